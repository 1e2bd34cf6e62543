#include "app/excel_writer/substantive/inventarios.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "app/excel_writer/blocos_de_folha.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"

namespace corvalis {

void Inventarios::_testes_extra(ooxml::Workbook& wb) {
  // Only the year's own ledger: an interim one would cut the year off at the wrong date.
  const Extrato* n = _ledger(extrato);
  if (!n) return;
  std::map<std::uint32_t, ooxml::CellValue> rotulos;
  for (const std::uint32_t c : {_COMPRAS_N, _VENDAS_N, _COMPRAS_N_MAIS_1, _VENDAS_N_MAIS_1}) {
    rotulos[c] = std::string(_ROTULO_DATA);
  }
  if (!cabecalho_confere(wb, _ENTRADAS_SAIDAS_SHEET, _ENTRADAS_SAIDAS_FIRST_ROW - 1, rotulos)) {
    _avisar(mensagem_de_modelo_anterior(_ficheiro(), _ENTRADAS_SAIDAS_SHEET));
    return;
  }
  ooxml::Worksheet& ws = wb.sheet(_ENTRADAS_SAIDAS_SHEET);
  _bloco(ws, _COMPRAS_N, *n, "31", true, true);
  _bloco(ws, _VENDAS_N, *n, "71", false, true);
  if (const Extrato* n1 = _ledger(extrato_n_plus_1)) {
    _bloco(ws, _COMPRAS_N_MAIS_1, *n1, "31", true, false);
    _bloco(ws, _VENDAS_N_MAIS_1, *n1, "71", false, false);
  }
}

void Inventarios::_bloco(ooxml::Worksheet& ws, std::uint32_t coluna, const Extrato& ledger, std::string_view prefixo,
                         bool debito, bool ultimas) {
  std::vector<LinhaExtrato> linhas;
  for (const LinhaExtrato& l : ledger.get_subcontas(prefixo)) {
    if (l.data && (debito ? l.saldo > 0 : l.saldo < 0)) linhas.push_back(l);
  }
  std::stable_sort(linhas.begin(), linhas.end(), [](const LinhaExtrato& a, const LinhaExtrato& b) { return *a.data < *b.data; });
  const std::size_t n = std::min<std::size_t>(linhas.size(), _ENTRADAS_SAIDAS_MAX);
  const auto inicio = ultimas ? linhas.end() - static_cast<std::ptrdiff_t>(n) : linhas.begin();
  for (std::uint32_t r = _ENTRADAS_SAIDAS_FIRST_ROW; r < _ENTRADAS_SAIDAS_FIRST_ROW + _ENTRADAS_SAIDAS_MAX; ++r) {
    for (std::uint32_t c = coluna; c < coluna + 3; ++c) _write(ws, r, c, std::monostate{});
  }
  for (std::size_t i = 0; i < n; ++i) {
    const LinhaExtrato& l = *(inicio + static_cast<std::ptrdiff_t>(i));
    const std::uint32_t r = _ENTRADAS_SAIDAS_FIRST_ROW + static_cast<std::uint32_t>(i);
    _write(ws, r, coluna, *l.data);
    _write(ws, r, coluna + 1, std::string(l.documento));
    _write(ws, r, coluna + 2, std::fabs(l.saldo));
  }
}

}  // namespace corvalis
