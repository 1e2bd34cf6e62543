#pragma once

// The four analytic trial-balance sheets of 01_BL.xlsx ("N-1", "N", "N+1", "Interinos"): the
// entity's own accounts level by level, one sheet per period, with check totals; on "N" the
// variations against "Interinos" and "N-1". Before a sheet is rewritten its balances are read and
// the changes go to the "Alterações" log. Also the reader of a filled sheet, for the fills that
// take the trial balances themselves as their source.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/demonstracoes_financeiras/balancete_analitico.hpp"
#include "app/excel_writer/diff_balancete.hpp"
#include "app/excel_writer/teste.hpp"

namespace corvalis {

class BalancetesAnaliticos : public Teste {
 public:
  static constexpr std::string_view NOME_FICHEIRO = "01_BL.xlsx";
  static constexpr std::uint32_t PRIMEIRA_LINHA_DADOS = 3;
  static constexpr std::uint32_t COLUNA_CODIGO = 1;                 // A
  static constexpr std::uint32_t COLUNA_DESCRICAO = 2;              // B
  static constexpr std::uint32_t COLUNA_TIPO = 3;                   // C
  static constexpr std::uint32_t COLUNA_ABERTURA_DEVEDORA = 4;      // D
  static constexpr std::uint32_t COLUNA_ABERTURA_CREDORA = 5;       // E
  static constexpr std::uint32_t COLUNA_MOVIMENTO_DEVEDOR = 6;      // F
  static constexpr std::uint32_t COLUNA_MOVIMENTO_CREDOR = 7;       // G
  static constexpr std::uint32_t COLUNA_SALDO_DEVEDOR = 8;          // H
  static constexpr std::uint32_t COLUNA_SALDO_CREDOR = 9;           // I
  static constexpr std::uint32_t COLUNA_LIQUIDO = 10;               // J
  static constexpr std::uint32_t COLUNA_PREFIXO_2 = 11;             // K
  static constexpr std::uint32_t COLUNA_PREFIXO_3 = 12;             // L
  static constexpr std::uint32_t COLUNA_PREFIXO_4 = 13;             // M
  static constexpr std::uint32_t COLUNA_COMPRIMENTO = 14;           // N
  static constexpr std::uint32_t COLUNA_RUBRICA = 15;               // O
  static constexpr std::uint32_t ULTIMA_COLUNA = COLUNA_RUBRICA;
  static constexpr std::uint32_t COLUNA_VAR_INTERINOS_LIQUIDO = 16;      // P
  static constexpr std::uint32_t COLUNA_VAR_INTERINOS_ABSOLUTA = 17;     // Q
  static constexpr std::uint32_t COLUNA_VAR_INTERINOS_PERCENTUAL = 18;   // R
  static constexpr std::uint32_t COLUNA_VAR_N_MENOS_1_LIQUIDO = 19;      // S
  static constexpr std::uint32_t COLUNA_VAR_N_MENOS_1_ABSOLUTA = 20;     // T
  static constexpr std::uint32_t COLUNA_VAR_N_MENOS_1_PERCENTUAL = 21;   // U
  static constexpr std::string_view FOLHA_COM_VARIACAO = "N";
  static constexpr std::string_view ROTULO_TOTAL = "Total";
  static constexpr std::string_view ROTULO_CONTROLO = "Controlo";
  static constexpr std::string_view FORMATO_MONTANTE = "#,##0.00";
  static constexpr std::string_view FORMATO_PERCENTAGEM = "#,##0.00%";

  // `caminho`: the working file (UTF-8), normally <engagement>/01_BL.xlsx; the SAF-T slots are set
  // on the filler before the fill.
  explicit BalancetesAnaliticos(std::string caminho = std::string(NOME_FICHEIRO)) : Teste(std::move(caminho)) {}

  void fill_excel_file() override;

 protected:
  // The four ledger sheets, set aside and kept: read from the file on disk, never edited here.
  std::vector<FolhaGrande> _folhas_grandes() const override;

 private:
  class Folha;

  // Logs on "Alterações" what the refill of `periodo` changed (nothing on a first fill).
  void _registar_alteracoes(ooxml::Workbook& wb, const std::string& periodo,
                            const diff_balancete::SaldosPorConta& antigos,
                            const std::vector<LinhaBalanceteAnalitico>& linhas, const ooxml::DateTime& momento,
                            const std::string& ficheiro);
};

// The rows of one filled analytic sheet, or nullopt when the workbook or the sheet is missing or
// the sheet has no rows. One read-only pass with the formulas' cached values; the workbook is
// closed on return and on throw.
std::optional<std::vector<LinhaBalanceteAnalitico>> ler_balancete_analitico(const std::string& caminho_excel,
                                                                            const std::string& folha,
                                                                            const Avisar& avisar);

}  // namespace corvalis
