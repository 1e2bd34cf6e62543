#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/demonstracoes_financeiras/balancete.hpp"
#include "app/demonstracoes_financeiras/balancete_analitico.hpp"
#include "app/demonstracoes_financeiras/mapeamento_contas.hpp"
#include "app/excel_writer/teste.hpp"

namespace ooxml {
class Worksheet;
}

namespace corvalis::mapear_contas {

// The "Mapear Contas" sheet of 01_BL.xlsx: the posted accounts no terminal SNC row covers, each
// with a suggestion and, in "Conta Designada", the chart row the auditor binds it to. The program
// only appends rows for accounts not yet listed; every row already there stays as it is.
//
// The table runs from row 7 down to the first row whose code is blank (spaces are blank) or ".".
// A read that stops at a blank code while rows below hold data warns (`aviso_de_dados_abaixo`),
// since what lies below is not read. Codes and designations are read by the cell-text rule
// (`texto_da_celula`): a code typed as the number 4389 is "4389".

inline constexpr std::string_view FOLHA_MAPEAR_CONTAS = "Mapear Contas";
inline constexpr std::uint32_t PRIMEIRA_LINHA_DADOS = 7;

inline constexpr std::uint32_t COLUNA_CONTA = 3;            // C, the key
inline constexpr std::uint32_t COLUNA_NOME_CONTA = 4;       // D
inline constexpr std::uint32_t COLUNA_CONTA_SUGERIDA = 5;   // E
inline constexpr std::uint32_t COLUNA_CONTA_DESIGNADA = 6;  // F, as `nome_formatado` writes it

// The designations of the table and the warnings of reading them, in row order.
struct LeituraDesignacoes {
  Designacoes designacoes;
  std::vector<std::string> avisos;
};

// Every code on the sheet, below an emptied row too: what is listed there, wherever, is not
// appended again.
ConjuntoCodigos contas_ja_listadas(const ooxml::Worksheet& ws, const Avisar& avisar = {});

// Account code -> designated chart code, for each table row whose designation (its text before the
// first " - ") is one of `codigos_terminais`; a later row of the same code replaces an earlier one.
// Warns of repeated codes and of designations that are not terminal codes (those are ignored).
LeituraDesignacoes ler_designacoes(const ooxml::Worksheet& ws, const ConjuntoCodigos& codigos_terminais);

// How many table rows have no designation.
std::size_t contar_por_designar(const ooxml::Worksheet& ws, const Avisar& avisar = {});

// Appends one row per account, sorted by code, below the last row holding anything in C to F
// (rows the auditor emptied in between stay empty): code, name and suggestion as text, "Conta
// Designada" left to the auditor. Returns how many rows were written.
std::size_t escrever_novas_contas(const Escrita& escrever, ooxml::Worksheet& ws,
                                  const std::vector<ContaPorMapear>& entradas);

}  // namespace corvalis::mapear_contas
