#pragma once

// Small SAF-T files and working-file copies for the document-level fillers' tests.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/excel_writer/teste.hpp"

namespace corvalis::apoio_documentais {

namespace fs = std::filesystem;

struct LinhaSaft {
  std::string conta;
  double debito = 0, credito = 0;
  std::string descricao = "Lançamento";
};

struct MovimentoSaft {
  std::string diario = "1";
  std::string id;
  std::string data;  // yyyy-mm-dd
  std::string documento;
  std::vector<LinhaSaft> linhas;
};

// A general-ledger SAF-T of fiscal year `ano` posting `movimentos`; every account used is declared
// as a movement account named "Conta <code>", opening with its balance in `aberturas` (debit
// positive) or zero.
std::string saft(const std::vector<MovimentoSaft>& movimentos, const std::string& ano = "2024",
                 const std::map<std::string, double>& aberturas = {});
// The same, written to `pasta`/`nome`; its path.
std::string escrever_saft(const fs::path& pasta, const std::string& nome, const std::vector<MovimentoSaft>& movimentos,
                          const std::string& ano = "2024", const std::map<std::string, double>& aberturas = {});

// The ledger of a SAF-T, as a battery lends it.
ExtratoPartilhado ledger(const std::string& caminho);

// A copy of the built template `nome` (e.g. "06_Resultados_Gastos.xlsx") in `pasta`; its path.
std::string copia_do_modelo(const fs::path& pasta, const std::string& nome);

// The first digit of an amount as the SAF-T writes it ("0.045" -> 4), read off the text; 0 for none.
int primeiro_digito_do_texto(const std::string& montante);
// The first-digit counts (index 1 to 9) of the posted lines of accounts under any of `prefixos`,
// debit lines only for "DEBITO", credit only for "CREDITO", read from the file by libxml2's pull
// reader (closing entries left out).
std::array<std::size_t, 10> digitos_a_parte(const std::string& saft, const std::vector<std::string>& prefixos,
                                            const std::string& lancamentos = "AMBOS");

}  // namespace corvalis::apoio_documentais
