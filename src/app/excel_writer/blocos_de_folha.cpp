/*
 * Implements the helpers that warn when a table read stopped at a blank key cell while rows below
 * still hold content, find where appended rows go, empty the program's columns of a table before a
 * refill, and check a sheet's header. The lookup for content below a blank row exists twice, once
 * on a loaded Worksheet and once on a streamed SheetReader. Both share the column rule of
 * ColunasProcuradas and the no-content test `_e_sem_conteudo`. `aviso_de_dados_abaixo` runs the
 * loaded lookup only when the key cell is blank, then builds its text with
 * `mensagem_de_dados_abaixo`.
 */
#include "app/excel_writer/blocos_de_folha.hpp"

#include <algorithm>

#include "ooxml/sheet_reader.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"
#include "parsing/text.hpp"

namespace corvalis {

// A text is no content only when it equals an entry of SEM_CONTEUDO exactly, so " " counts as
// content here. Any non-text value, 0 included, is content.
bool _e_sem_conteudo(const ooxml::CellValue& valor) noexcept {
  if (std::holds_alternative<std::monostate>(valor)) return true;
  const std::string* texto = std::get_if<std::string>(&valor);
  return texto && std::find(SEM_CONTEUDO.begin(), SEM_CONTEUDO.end(), *texto) != SEM_CONTEUDO.end();
}

namespace {

// The listed columns and whether a cell among them holds content: the rule of both the loaded and
// the streamed look below a blank row. Only the span from the smallest to the largest listed
// column is looked at.
class ColunasProcuradas {
 public:
  // Keeps a reference to the caller's vector, which must outlive this object; both lookups build
  // it locally within their call. With no columns, `_menor` and `_maior` stay 0, and callers
  // return on `nenhuma()` before any lookup.
  explicit ColunasProcuradas(const std::vector<std::uint32_t>& colunas) : _colunas(colunas) {
    if (colunas.empty()) return;
    const auto [menor, maior] = std::minmax_element(colunas.begin(), colunas.end());
    _menor = *menor;
    _maior = *maior;
  }

  bool nenhuma() const noexcept { return _colunas.empty(); }
  std::uint32_t menor() const noexcept { return _menor; }
  std::uint32_t maior() const noexcept { return _maior; }

  // True when `coluna` is one of the listed columns and `valor` is content.
  bool tem_dados(std::uint32_t coluna, const ooxml::CellValue& valor) const {
    // The span test filters cheaply before the linear find. With columns {1, 3}, column 2 passes
    // the span but fails the find, and column 4 fails the span.
    if (coluna < _menor || coluna > _maior) return false;
    return std::find(_colunas.begin(), _colunas.end(), coluna) != _colunas.end() && !_e_sem_conteudo(valor);
  }

 private:
  const std::vector<std::uint32_t>& _colunas;
  std::uint32_t _menor = 0;
  std::uint32_t _maior = 0;
};

}  // namespace

std::optional<std::uint32_t> primeira_linha_com_dados_abaixo(const ooxml::Worksheet& worksheet,
                                                            std::uint32_t linha_em_branco,
                                                            const std::vector<std::uint32_t>& colunas) {
  const ColunasProcuradas procuradas(colunas);
  if (procuradas.nenhuma()) return std::nullopt;
  // Returns at the first cell with content, so the row found is the first one after
  // `linha_em_branco` in `row_numbers()` order.
  for (std::uint32_t linha : worksheet.row_numbers()) {
    if (linha <= linha_em_branco) continue;
    for (const ooxml::CellRef& celula : worksheet.cells_in_row(linha)) {
      // Skips cells outside the span before their value is fetched.
      if (celula.column < procuradas.menor() || celula.column > procuradas.maior()) continue;
      if (procuradas.tem_dados(celula.column, worksheet.value(celula))) return linha;
    }
  }
  return std::nullopt;
}

std::optional<std::uint32_t> primeira_linha_com_dados_abaixo(ooxml::SheetReader& leitor,
                                                            std::uint32_t linha_em_branco,
                                                            const std::vector<std::uint32_t>& colunas) {
  const ColunasProcuradas procuradas(colunas);
  if (procuradas.nenhuma()) return std::nullopt;
  // Consumes the reader, so the rows read here, the returned one included, are not given again by
  // `next()`.
  while (const ooxml::SheetRow* linha = leitor.next()) {
    if (linha->number <= linha_em_branco) continue;
    for (const ooxml::SheetCell& celula : linha->cells) {
      // Relies on ascending column order. Cells left of the span still reach `tem_dados`, which
      // rejects them.
      if (celula.column > procuradas.maior()) break;  // cells come in column order
      if (procuradas.tem_dados(celula.column, celula.value)) return linha->number;
    }
  }
  return std::nullopt;
}

std::string mensagem_de_dados_abaixo(std::string_view titulo_da_folha, std::uint32_t linha_em_branco,
                                     std::uint32_t linha_com_dados, std::string_view o_que_faz) {
  return "Folha '" + std::string(titulo_da_folha) + "': a linha " + std::to_string(linha_em_branco) +
         " está em branco na coluna da conta, mas há dados a partir da linha " + std::to_string(linha_com_dados) +
         " - " + std::string(o_que_faz) +
         " pára na primeira linha em branco e não vê o que está abaixo. Elimine a linha em branco (botão direito > "
         "Eliminar) ou preencha-a, e volte a tentar.";
}

std::optional<std::string> aviso_de_dados_abaixo(const ooxml::Worksheet& worksheet, std::uint32_t linha_em_que_parou,
                                                 const std::vector<std::uint32_t>& colunas,
                                                 std::string_view o_que_faz) {
  if (colunas.empty()) return std::nullopt;
  // The key cell is the first column as listed in `colunas`, not the smallest one.
  const ooxml::CellValue chave = worksheet.value({linha_em_que_parou, colunas.front()});
  const auto* texto = std::get_if<std::string>(&chave);
  // Absent, or a text of only spaces, counts as blank. A "." is not blank, so a table ended by "."
  // gives no warning.
  const bool vazia = std::holds_alternative<std::monostate>(chave) || (texto && parsing::trim(*texto).empty());
  if (!vazia) return std::nullopt;  // a "." or any content ended the table on purpose
  const auto abaixo = primeira_linha_com_dados_abaixo(worksheet, linha_em_que_parou, colunas);
  if (!abaixo) return std::nullopt;
  return mensagem_de_dados_abaixo(worksheet.name(), linha_em_que_parou, *abaixo, o_que_faz);
}

std::uint32_t linha_depois_dos_dados(const ooxml::Worksheet& worksheet, std::uint32_t primeira_linha,
                                     const std::vector<std::uint32_t>& colunas) {
  // A cell counts when its column is listed and it has a formula, whatever its cached value.
  // Otherwise it counts when its value is anything but absent, spaces-only text or ".", so 0
  // counts.
  const auto tem_algo = [&](const ooxml::CellRef& celula) {
    if (std::find(colunas.begin(), colunas.end(), celula.column) == colunas.end()) return false;
    if (worksheet.formula(celula)) return true;
    const ooxml::CellValue valor = worksheet.value(celula);
    if (const auto* texto = std::get_if<std::string>(&valor)) {
      const std::string_view limpo = parsing::trim(*texto);
      return !limpo.empty() && limpo != ".";
    }
    return !std::holds_alternative<std::monostate>(valor);
  };
  std::uint32_t seguinte = primeira_linha;
  // Does not stop at a gap. With `primeira_linha` 3 and rows 3, 4 and 6 holding something, the
  // result is 7.
  for (std::uint32_t linha : worksheet.row_numbers()) {
    if (linha < primeira_linha) continue;
    const std::vector<ooxml::CellRef> celulas = worksheet.cells_in_row(linha);
    if (std::any_of(celulas.begin(), celulas.end(), tem_algo)) seguinte = linha + 1;
  }
  return seguinte;
}

void limpar_linhas_de_dados(ooxml::Worksheet& worksheet, std::uint32_t primeira_linha,
                            std::uint32_t ultima_coluna_da_ferramenta) {
  // The auditor's cells to the right are simply never touched: they keep value, style and note
  // exactly, which is what taking them out and putting them back would achieve.
  for (const ooxml::Note& nota : worksheet.notes()) {
    if (nota.cell.row >= primeira_linha && nota.cell.column <= ultima_coluna_da_ferramenta) {
      worksheet.remove_note(nota.cell);
    }
  }
  for (std::uint32_t linha : worksheet.row_numbers()) {
    if (linha < primeira_linha) continue;
    for (const ooxml::CellRef& celula : worksheet.cells_in_row(linha)) {
      if (celula.column <= ultima_coluna_da_ferramenta) worksheet.erase(celula);
    }
    // The row record is removed for every row from `primeira_linha` down, including rows that
    // still hold auditor cells to the right.
    worksheet.remove_row_record(linha);
  }
}

bool cabecalho_confere(ooxml::Workbook& workbook, std::string_view folha, std::uint32_t linha,
                       const std::map<std::uint32_t, ooxml::CellValue>& rotulos) {
  // A missing sheet returns false before `sheet()` is reached.
  if (!workbook.sheet_index(folha)) return false;
  const ooxml::Worksheet& sheet = workbook.sheet(folha);
  for (const auto& [coluna, esperado] : rotulos) {
    ooxml::CellValue valor = sheet.value({linha, coluna});
    // Only the cell's text is trimmed; the expected labels are compared as given. Variant equality
    // also makes the number 1 differ from the text "1".
    if (const std::string* texto = std::get_if<std::string>(&valor)) valor = std::string(parsing::trim(*texto));
    if (valor != esperado) return false;
  }
  return true;
}

std::string mensagem_de_modelo_anterior(std::string_view ficheiro, std::string_view folha) {
  return std::string(ficheiro) + ": a folha " + std::string(folha) +
         " não existe ou é de um modelo anterior - não foi preenchida; para a preencher, reponha o ficheiro "
         "(Editar ▸ Limpar Folha).";
}

}  // namespace corvalis
