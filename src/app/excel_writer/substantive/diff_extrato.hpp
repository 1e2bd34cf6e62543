#pragma once

// Re-importing a corrected SAF-T over a ledger sheet that already carries the auditor's work: every
// new ledger line is matched against the rows on the sheet, and a plan says which rows to rewrite
// in place, which lines to append, which rows to tint and which tinted rows to bring back, and what
// to log. The planning is pure: the same inputs give the same plan, and nothing is read or written.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <functional>

#include "app/demonstracoes_financeiras/balancete.hpp"
#include "app/demonstracoes_financeiras/balancete_analitico.hpp"
#include "app/demonstracoes_financeiras/extrato.hpp"
#include "app/excel_writer/teste.hpp"
#include "ooxml/cell.hpp"

namespace ooxml {
class Workbook;
class Worksheet;
}  // namespace ooxml

namespace corvalis {
class ConfiguracaoSubstantiva;
}  // namespace corvalis

namespace corvalis::diff_extrato {

inline constexpr std::string_view DESCRICAO_ABERTURA = "Saldo de abertura";
// The row the new SAF-T no longer has, or the old side of an ambiguity.
inline constexpr std::string_view COR_LARANJA = "FFFCE4D6";
// The new side of an ambiguity.
inline constexpr std::string_view COR_AMARELO = "FFFFF2CC";
inline constexpr std::string_view ESTADO_MOVIMENTO_REMOVIDO = "Movimento removido";
inline constexpr std::string_view ESTADO_LINHA_REMOVIDA = "Linha removida";
inline constexpr std::string_view ESTADO_LINHA_NOVA = "Linha nova";
inline constexpr std::string_view ESTADO_MOVIMENTO_RECONFIRMADO = "Movimento reconfirmado";

// One data row already on the sheet.
struct LinhaExistente {
  std::uint32_t physical_row = 0;
  std::uint32_t numero_linha = 0;  // the row's number in the "Linha" column
  std::string conta;
  std::string nome_conta;
  std::optional<Data> data;
  std::string descricao;
  std::string documento;
  std::string movimento;  // transaction id
  std::string diario;     // journal id
  double saldo = 0.0;     // as the sheet shows it
  std::optional<std::string> tinta;  // COR_LARANJA, COR_AMARELO or none
  std::optional<std::string> tipo;

  // Awaiting the auditor's decision: out of the baseline the new lines are compared with.
  bool sinalizada() const noexcept { return tinta.has_value(); }
};

// The plan holds views into the new lines: it is applied while their ledger lives.
struct Reescrita {
  std::uint32_t physical_row = 0;
  std::uint32_t numero_linha = 0;  // kept
  LinhaExtrato linha_nova;
  LinhaExistente linha_antiga;
};

struct Acrescento {
  LinhaExtrato linha;
  std::uint32_t numero_linha = 0;
  std::optional<std::string> cor;  // COR_AMARELO for the new side of an ambiguity
};

// One row of the change log. Where a side has no real account, its account holds a status.
struct EntradaAlteracao {
  std::string folha;
  std::uint32_t numero_linha = 0;
  std::string conta_antiga;
  std::string conta_nova;
  std::optional<Data> data_antiga;
  std::optional<Data> data_nova;
  std::optional<double> valor_antigo;
  std::optional<double> valor_novo;
  bool operator==(const EntradaAlteracao&) const = default;
};

// One row of the ambiguity log: the old rows' numbers and the appended ones', each joined by ", ".
struct EntradaAmbiguidade {
  std::string folha;
  std::string numeros_existentes;
  std::string numeros_novos;
  bool operator==(const EntradaAmbiguidade&) const = default;
};

struct PlanoMerge {
  std::vector<Reescrita> reescritas;
  std::vector<Acrescento> acrescentos;  // in the order they are to be appended
  std::vector<std::uint32_t> marcar_laranja;  // physical rows
  std::vector<EntradaAlteracao> alteracoes;
  std::vector<EntradaAmbiguidade> ambiguidades;
  bool populacao_cresceu = false;  // a wholly new movement was appended
  std::vector<std::uint32_t> reconfirmadas;  // physical rows of orange rows brought back
  std::vector<std::uint32_t> ambiguidades_pendentes;  // "Linha" numbers of yellow rows still waiting

  bool tem_situacoes_por_analisar() const noexcept {
    return !alteracoes.empty() || !ambiguidades.empty() || !ambiguidades_pendentes.empty();
  }
};

// The plan for re-importing `linhas_novas` (in ledger order, in the sheet's own sign) over
// `existentes` (in sheet order, tinted rows included); `folha_nome` goes into every log entry.
PlanoMerge planear_merge(const std::vector<LinhaExistente>& existentes, const std::vector<LinhaExtrato>& linhas_novas,
                         std::string_view folha_nome, std::string_view descricao_abertura = DESCRICAO_ABERTURA);

// ---------------------------------------------------------------------------------------------
// The workbook side (diff_extrato_folha.cpp)

// One ledger sheet and its change log; rows and columns 1-based.
struct EspecFolha {
  std::string folha_extrato;
  std::uint32_t linha1 = 0;
  std::uint32_t coluna_linha = 0;
  std::uint32_t coluna_conta = 0;  // also the cell whose fill carries the tint
  std::uint32_t coluna_nome_conta = 0;
  std::uint32_t coluna_data = 0;
  std::uint32_t coluna_descricao = 0;
  std::uint32_t coluna_documento = 0;
  std::uint32_t coluna_movimento = 0;
  std::uint32_t coluna_diario = 0;
  std::uint32_t coluna_saldo = 0;
  std::pair<std::uint32_t, std::uint32_t> colunas_marcar;  // first and last, inclusive
  std::optional<std::uint32_t> coluna_tipo;
  std::string folha_log;
  std::uint32_t linha1_log = 0;
  std::uint32_t col_amb_data = 0, col_amb_folha = 0, col_amb_existentes = 0, col_amb_novas = 0;
  std::uint32_t col_alt_data = 0, col_alt_folha = 0, col_alt_linha = 0, col_alt_conta_antiga = 0,
                col_alt_conta_nova = 0, col_alt_data_antiga = 0, col_alt_data_nova = 0, col_alt_valor_antigo = 0,
                col_alt_valor_novo = 0;

  // From the filler's configuration and what the filler knows itself; a missing key is an error.
  static EspecFolha a_partir_de(const ConfiguracaoSubstantiva& config, std::string folha_extrato,
                                std::uint32_t coluna_saldo, std::pair<std::uint32_t, std::uint32_t> colunas_marcar,
                                std::optional<std::uint32_t> coluna_tipo = std::nullopt);
};

// COR_LARANJA or COR_AMARELO when the cell has that solid fill (compared on the colour's last six
// digits, so "00FCE4D6" is orange too), else nothing.
std::optional<std::string_view> tinta_da_celula(const ooxml::Worksheet& ws, const ooxml::CellRef& celula);

// The data rows of the ledger sheet, from `linha1` to the first account cell that is empty or ".".
// An amount that is no number stops with an ErroEsperado naming the sheet and the row.
std::vector<LinhaExistente> ler_existentes(const ooxml::Worksheet& ws, const EspecFolha& espec);

// What the re-imports of one workbook leave for the auditor, said once as one warning.
class ResumoReimportacao {
 public:
  static constexpr std::size_t _MAX_LINHAS_AVISO = 10;

  // One sheet's plan; with a sample on the sheet, the sampled "Linha" numbers the plan touched.
  void registar(const std::string& folha, const PlanoMerge& plano, bool tem_amostra = false,
                const std::vector<std::uint32_t>& linhas_da_amostra_afetadas = {});
  // The workbook's warning, or nothing when there is nothing to say.
  std::optional<std::string> aviso(std::string_view ficheiro, std::string_view folha_log) const;

  std::vector<std::string> folhas_por_analisar;
  std::vector<std::pair<std::string, std::vector<std::uint32_t>>> folhas_amostradas;
  std::vector<std::string> folhas_amostradas_que_cresceram;
};

// Writes a data row: (sheet, row, new line, its "Linha" number, the row it replaces — absent for
// an append, where the caller also sets its own columns, such as a new sampling mark).
using EscreverLinha = std::function<void(ooxml::Worksheet&, std::uint32_t, const LinhaExtrato&, std::uint32_t,
                                         const LinhaExistente*)>;

// Re-imports `linhas_novas` into the ledger sheet: reads its rows, plans, applies the plan (rows
// rewritten in place, appends below the last row, tints) and appends the plan's entries to the
// two log tables, once each. Writes through the filler's `escrever` and warns through `avisar`.
// An append that would land on a row already holding data stops everything before any write.
PlanoMerge merge(const Escrita& escrever, const Avisar& avisar, ooxml::Workbook& wb, const EspecFolha& espec,
                 const std::vector<LinhaExtrato>& linhas_novas, const EscreverLinha& escrever_linha,
                 std::optional<Data> data_importacao = std::nullopt);

// ---------------------------------------------------------------------------------------------
// Tables of one row per account

inline constexpr std::string_view SITUACAO_CONTA_NOVA = "Conta nova";
inline constexpr std::string_view SITUACAO_CONTA_REMOVIDA = "Conta removida";
inline constexpr std::string_view SITUACAO_CONTA_RECONFIRMADA = "Conta reconfirmada";

struct EspecAgregado {
  std::string folha;
  std::uint32_t linha1 = 0;
  std::uint32_t coluna_conta = 0;
  std::uint32_t coluna_descricao = 0;
  std::pair<std::uint32_t, std::uint32_t> colunas_estilo;  // inclusive span for styles and tints
  std::optional<std::string> folha_log;  // with its four columns, or no log at all
  std::uint32_t linha1_log = 0, col_log_data = 0, col_log_conta = 0, col_log_descricao = 0, col_log_situacao = 0;
};

struct ResultadoAgregado {
  std::vector<std::string> novas, removidas, reconfirmadas;
};

using EscreverConta = std::function<void(ooxml::Worksheet&, std::uint32_t, const Conta&)>;

// Merges `contas` (in the order they are to appear) into the table: accounts already there keep
// their rows (un-tinted if they were tinted), new ones go below, gone ones turn orange; each
// situation is logged at most once per account. Stops before any write when an account repeats
// or a new row would land on one that holds something.
ResultadoAgregado merge_agregado(const Escrita& escrever, ooxml::Workbook& wb, const EspecAgregado& espec,
                                 const std::vector<Conta>& contas, const EscreverConta& escrever_conta,
                                 std::optional<Data> data_importacao = std::nullopt);

// Today's date on this machine: the import date of a log entry.
Data hoje_local();

struct EntradaLogAgregado {
  std::string conta, descricao, situacao;
};

// Appends the entries whose (account, situation) the table does not hold yet, below its last row.
void acrescentar_log_agregado(const Escrita& escrever, ooxml::Worksheet& log, const Data& data_importacao,
                              std::uint32_t linha1, std::uint32_t col_data, std::uint32_t col_conta,
                              std::uint32_t col_descricao, std::uint32_t col_situacao,
                              const std::vector<EntradaLogAgregado>& entradas);

}  // namespace corvalis::diff_extrato
