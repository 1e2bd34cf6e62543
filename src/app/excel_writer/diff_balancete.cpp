/*
 * Turns two states of an analytic trial-balance sheet into rows of a change log and appends them.
 * saldos_das_linhas reduces the movement rows to a net opening and closing balance per account
 * code. planear_alteracoes walks the old and new maps together in key order and emits one entry
 * per added, removed or changed account. escrever_alteracoes then writes those entries, one per
 * row, below the log's last used row, stamping each with the same moment. Both maps are ordered by
 * code, and the merge depends on that to pair each account with itself.
 */
#include "app/excel_writer/diff_balancete.hpp"

#include "app/excel_writer/blocos_de_folha.hpp"
#include "app/numeros.hpp"
#include "ooxml/styles.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"

namespace corvalis::diff_balancete {

namespace {

constexpr std::string_view FORMATO_DATA_HORA = "DD-MM-YYYY HH:MM";
constexpr std::string_view FORMATO_MONTANTE = "#,##0.00";

// The log's columns C to J, used to find the last row that holds anything. The function-local
// static is built once, on the first call.
const std::vector<std::uint32_t>& colunas_do_registo() {
  static const std::vector<std::uint32_t> colunas = {
      COLUNA_DATA_HORA,         COLUNA_FOLHA,          COLUNA_SITUACAO,       COLUNA_CONTA,
      COLUNA_ABERTURA_ANTERIOR, COLUNA_ABERTURA_ATUALIZADO, COLUNA_FECHO_ANTERIOR, COLUNA_FECHO_ATUALIZADO};
  return colunas;
}

// The row of an account on both sides, when its opening or closing balance changed in cents.
std::optional<EntradaAlteracao> alteracao(std::string_view folha, const std::string& conta, const SaldosConta& antes,
                                          const SaldosConta& agora) {
  // Balances are compared after conversion by centimos rather than as raw doubles, so only a
  // difference that shows in cents produces an entry.
  const bool abertura = centimos(antes.abertura) != centimos(agora.abertura);
  const bool fecho = centimos(antes.fecho) != centimos(agora.fecho);
  if (!abertura && !fecho) return std::nullopt;
  // The early return guarantees at least one of the two changed, so when opening did not change
  // the label can only be the closing one.
  const std::string_view situacao = abertura && fecho ? SITUACAO_ALTERACAO_ABERTURA_E_FECHO
                                    : abertura        ? SITUACAO_ALTERACAO_ABERTURA
                                                      : SITUACAO_ALTERACAO_FECHO;
  // The unchanged pair is stored too, so a change row always carries all four amounts.
  return EntradaAlteracao{std::string(folha), conta,        std::string(situacao), antes.abertura,
                          agora.abertura,     antes.fecho, agora.fecho};
}

// Keeps the cell's current style (font, fill, borders) and swaps only its number format, through a
// style derived in the workbook's style table.
void formatar(ooxml::Worksheet& ws, const ooxml::CellRef& celula, std::string_view formato) {
  ws.set_style(celula, ws.workbook().styles().with_number_format(ws.style(celula), formato));
}

}  // namespace

SaldosPorConta saldos_das_linhas(const std::vector<LinhaBalanceteAnalitico>& linhas) {
  SaldosPorConta saldos;
  for (const LinhaBalanceteAnalitico& linha : linhas) {
    // Aggregator rows are skipped. When a code repeats, insert_or_assign keeps the last row's
    // balances.
    if (linha.tipo != TIPO_MOVIMENTO) continue;
    // Net balances are debit minus credit: an opening debit of 150.00 against a credit of 40.00
    // gives 110.00.
    saldos.insert_or_assign(linha.codigo,
                            SaldosConta{arredondar_centimos(linha.abertura_devedora - linha.abertura_credora),
                                        arredondar_centimos(linha.saldo_devedor - linha.saldo_credor)});
  }
  return saldos;
}

std::vector<EntradaAlteracao> planear_alteracoes(const SaldosPorConta& antigos, const SaldosPorConta& novos,
                                                 std::string_view folha) {
  std::vector<EntradaAlteracao> entradas;
  auto antigo = antigos.begin();
  auto novo = novos.begin();
  // One pass over both maps in code order.
  while (antigo != antigos.end() || novo != novos.end()) {
    // The key exists only in the old map, either because the new map is exhausted or because the
    // old key sorts first. For old {A, C} and new {B, C}, A becomes a removal, B an addition, and
    // C is compared.
    if (novo == novos.end() || (antigo != antigos.end() && antigo->first < novo->first)) {
      entradas.push_back({std::string(folha), antigo->first, std::string(SITUACAO_REMOCAO), antigo->second.abertura,
                          std::nullopt, antigo->second.fecho, std::nullopt});
      ++antigo;
    } else if (antigo == antigos.end() || novo->first < antigo->first) {
      entradas.push_back({std::string(folha), novo->first, std::string(SITUACAO_ADICAO), std::nullopt,
                          novo->second.abertura, std::nullopt, novo->second.fecho});
      ++novo;
    } else {
      // For the same code on both sides, an entry is added only if a balance changed, and both
      // iterators advance either way.
      if (auto entrada = alteracao(folha, novo->first, antigo->second, novo->second)) {
        entradas.push_back(std::move(*entrada));
      }
      ++antigo;
      ++novo;
    }
  }
  return entradas;
}

std::size_t escrever_alteracoes(const Escrita& escrever, ooxml::Worksheet& ws,
                                const std::vector<EntradaAlteracao>& entradas, const ooxml::DateTime& momento) {
  // Returns before scanning the sheet, so an empty plan leaves the sheet untouched.
  if (entradas.empty()) return 0;
  std::uint32_t linha = linha_depois_dos_dados(ws, PRIMEIRA_LINHA_DADOS, colunas_do_registo());
  for (const EntradaAlteracao& entrada : entradas) {
    // escrever returns the reference of the cell it wrote, and formatar uses it to apply the date
    // format to that exact cell.
    formatar(ws, escrever(ws, linha, COLUNA_DATA_HORA, momento), FORMATO_DATA_HORA);
    escrever(ws, linha, COLUNA_FOLHA, entrada.folha);
    escrever(ws, linha, COLUNA_SITUACAO, entrada.situacao);
    escrever(ws, linha, COLUNA_CONTA, entrada.conta);
    // The pairs bind references to the entry's optionals, so the loop reads the amounts without
    // copying them.
    const std::pair<std::uint32_t, const std::optional<double>&> montantes[] = {
        {COLUNA_ABERTURA_ANTERIOR, entrada.abertura_anterior},
        {COLUNA_ABERTURA_ATUALIZADO, entrada.abertura_atualizado},
        {COLUNA_FECHO_ANTERIOR, entrada.fecho_anterior},
        {COLUNA_FECHO_ATUALIZADO, entrada.fecho_atualizado},
    };
    for (const auto& [coluna, montante] : montantes) {
      // Absent amounts are neither written nor formatted.
      if (montante) formatar(ws, escrever(ws, linha, coluna, *montante), FORMATO_MONTANTE);
    }
    ++linha;
  }
  return entradas.size();
}

}  // namespace corvalis::diff_balancete
