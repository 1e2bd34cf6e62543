#pragma once

// The planning working paper Planeamento.xlsx: "Conhecimento do Negócio" (the entity's activity
// code, seasonality, dependencies and filing deadline), "Revisão Analítica" (N against N-1) and
// "Estratégia Global de Auditoria" (company type and framework), from the SAF-T files, else the
// ledger sheets of 01_BL.xlsx, or, under the "Balancetes" source, its analytic sheets.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/audit_tests/conhecimento_negocio.hpp"
#include "app/excel_writer/teste.hpp"

namespace ooxml {
class Workbook;
class Worksheet;
}  // namespace ooxml

namespace corvalis {

class Planeamento : public Teste {
 public:
  static constexpr std::string_view NOME_FICHEIRO = "Planeamento.xlsx";
  static constexpr std::string_view sheet_business_knowledge = "Conhecimento do Negócio";
  static constexpr std::string_view sheet_analytic_review = "Revisão Analítica";
  static constexpr std::string_view sheet_ega = "Estratégia Global de Auditoria";

  // Conhecimento do Negócio.
  static constexpr std::string_view CAES = "G12";
  static constexpr std::string_view SAZONALIDADE = "G16";
  static constexpr std::string_view DEPENDENCIA_CLIENTES_FORNECEDORES = "G26";
  static constexpr std::string_view DATAS_RELEVANTES = "G37";
  // Estratégia Global de Auditoria.
  static constexpr std::string_view COMPANY_TYPE = "F15";
  static constexpr std::string_view REPORTING_FRAMEWORK = "F16";

  // Revisão Analítica: columns.
  static constexpr std::uint32_t VALOR_INICIAL = 6, VALOR_FINAL = 7, PERCENTAGEM = 8, COMENTARIO = 10;
  static constexpr std::uint32_t EXPLICACAO_SUBCONTA = VALOR_INICIAL, EXPLICACAO_RATIO = PERCENTAGEM;
  static constexpr std::array<std::uint32_t, 3> COLS_COM_VALOR_E_PERCENTAGEM = {VALOR_INICIAL, VALOR_FINAL, PERCENTAGEM};
  static constexpr std::array<std::uint32_t, 2> COLS_SALDOS = {VALOR_INICIAL, VALOR_FINAL};
  static constexpr std::array<std::uint32_t, 2> COLS_DIFERENCA = {EXPLICACAO_SUBCONTA, EXPLICACAO_RATIO};

  // Revisão Analítica: rows.
  static constexpr std::uint32_t AFT_EVOLUCAO_RUBRICA = 10, AFT_EXPLICACAO_DIFERENCA = 11, AFT_PRINCIPAIS_SALDOS = 12;
  static constexpr std::uint32_t PI_EVOLUCAO_RUBRICA = 13, PI_EXPLICACAO_DIFERENCA = 14, PI_PRINCIPAIS_SALDOS = 15;
  static constexpr std::uint32_t AI_EVOLUCAO_RUBRICA = 16, AI_EXPLICACAO_DIFERENCA = 17, AI_PRINCIPAIS_SALDOS = 18;
  static constexpr std::uint32_t IF_EVOLUCAO_RUBRICA = 19, IF_EXPLICACAO_DIFERENCA = 20;
  static constexpr std::uint32_t INV_EVOLUCAO_RUBRICA = 21, INV_EXPLICACAO_DIFERENCA = 22, INV_PRINCIPAIS_SALDOS = 23,
                                 INV_DME = 24;
  static constexpr std::uint32_t CONTAS_A_RECEBER_PMR = 25;
  static constexpr std::uint32_t CAIXA_EVOLUCAO_RUBRICA = 26, CAIXA_EXPLICACAO_DIFERENCA = 27;
  static constexpr std::uint32_t CP_EVOLUCAO_RUBRICA = 28, CP_EXPLICACAO_DIFERENCA = 29, CP_AUTONOMIA_FINANCEIRA = 30,
                                 CP_FUNDO_MANEIO = 31, CP_WORKING_CAPITAL = 32, CP_TESOURARIA_LIQUIDA = 33;
  static constexpr std::uint32_t PROV_EVOLUCAO_RUBRICA = 34, PROV_EXPLICACAO_DIFERENCA = 35;
  static constexpr std::uint32_t CONTAS_A_PAGAR_PMP = 36, CONTAS_A_PAGAR_LG = 37, CONTAS_A_PAGAR_LR = 38;
  static constexpr std::uint32_t FIN_OBT_EVOLUCAO_RUBRICA = 39, FIN_OBT_EXPLICACAO_DIFERENCA = 40,
                                 FIN_OBT_TAXA_MEDIA_FINANCIAMENTO = 41, FIN_OBT_IAF = 42;
  static constexpr std::uint32_t DIF_EVOLUCAO_RUBRICA = 43, DIF_EXPLICACAO_DIFERENCA = 44;
  static constexpr std::uint32_t REND_EVOLUCAO_RUBRICA = 45, REND_EXPLICACAO_DIFERENCA = 46;
  static constexpr std::uint32_t GASTOS_EVOLUCAO_RUBRICA = 47, GASTOS_EXPLICACAO_DIFERENCA = 48, GASTOS_RBV = 49;
  static constexpr std::uint32_t IMP_DIF_EVOLUCAO_RUBRICA = 50, IMP_DIF_EXPLICACAO_DIFERENCA = 51;

  // A section of the review, the row of its comment and each field's row.
  struct Secao {
    std::string_view nome;
    std::uint32_t linha_comentario;
    std::vector<std::pair<std::string_view, std::uint32_t>> campos;
  };
  static const std::vector<Secao>& SECTIONS();

  // `fonte` outside FONTES_VALIDAS: ErroDeValor. Under "Balancetes" both SAF-T paths are dropped.
  explicit Planeamento(std::string saft_n = "", std::string saft_n_minus_1 = "", std::string ledger_workbook = "01_BL.xlsx",
                       std::string fonte = "SAF-T");

  void fill_excel_file() override;

  std::string ledger_workbook;
  std::string fonte;
  // How long the company page may take (the tests and benchmarks shorten it).
  std::chrono::milliseconds tempo_limite_cae = ConhecimentoNegocio::TEMPO_LIMITE;

 private:
  // A period's trial balance and, without a SAF-T, its ledger; with the current SAF-T also the
  // monthly revenue, summed in the same read.
  struct DadosPeriodo {
    std::optional<Balancete> balancete;
    std::shared_ptr<const Extrato> extrato;
    std::optional<ReceitaMensal> receita;
  };
  std::shared_ptr<const Extrato> _extrato_do_periodo(std::string_view folha_extrato) const;
  DadosPeriodo _balancete_do_periodo(const std::string& saft, std::string_view folha_extrato,
                                     std::string_view folha_analitica, bool com_receita);
  DadosPeriodo _balancete_do_periodo_corrente();

  void _fill_conhecimento_negocio(ooxml::Workbook& wb, const DadosPeriodo& corrente);
  void _fill_revisao_analitica(ooxml::Workbook& wb, const DadosPeriodo& corrente, const DadosPeriodo& anterior);
  void _fill_ega(ooxml::Workbook& wb);

  bool _balancetes() const { return fonte == "Balancetes"; }
  std::string _ficheiro() const;
  std::string _livro() const;
};

// Writes a text by plain assignment, the template's style kept; an empty text empties the
// cell. The row grows to the height the text needs over the cell's merged area.
void atribuir_texto(ooxml::Worksheet& ws, const ooxml::CellRef& celula, const std::string& texto);

}  // namespace corvalis
