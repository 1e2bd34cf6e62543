/*
 * Renders workbook cells as text and sheet rows as CSV, and moves formulas between cells.
 * texto_de_valor prints one value, preferring the date when one is given. escrever_linhas_csv
 * pulls rows from a SheetReader one at a time, formats each cell through texto_de_valor, and
 * quotes fields through _campo. traduzir_formula hands the ooxml translation a formula without its
 * "=".
 */
#include "fluxo.hpp"

#include <charconv>
#include <utility>
#include <vector>

#include "ooxml/formula.hpp"
#include "ooxml/sheet_reader.hpp"

namespace {

// Quotes only fields holding a comma, quote, CR or LF, or with a space at either end; inner quotes
// are doubled, so a"b is written as "a""b".
void _campo(std::ostream& saida, const std::string& campo) {
  const bool aspas = campo.find_first_of(",\"\r\n") != std::string::npos ||
                     (!campo.empty() && (campo.front() == ' ' || campo.back() == ' '));
  if (!aspas) {
    saida << campo;
    return;
  }
  saida << '"';
  for (const char c : campo) saida << (c == '"' ? "\"\"" : std::string(1, c));
  saida << '"';
}

// Appends the last two decimal digits of n, zero-padded: 7 gives "07".
void _dois(std::string& texto, int n) {
  texto.push_back(static_cast<char>('0' + n / 10 % 10));
  texto.push_back(static_cast<char>('0' + n % 10));
}

}  // namespace

std::string texto_de_valor(const ooxml::CellValue& v, const std::optional<ooxml::DateTime>& d) {
  if (d) {
    std::string texto = std::to_string(d->year) + "-";
    _dois(texto, d->month);
    texto += '-';
    _dois(texto, d->day);
    // A date whose time is midnight prints without a time part.
    if (d->hour || d->minute || d->second) {
      texto += ' ';
      _dois(texto, d->hour);
      texto += ':';
      _dois(texto, d->minute);
      texto += ':';
      _dois(texto, static_cast<int>(d->second));
    }
    return texto;
  }
  if (const double* n = std::get_if<double>(&v)) {
    char texto[32];
    // The general format gives the shortest text that reads back as the same double, such as "0.5"
    // or "1e+20".
    const auto fim = std::to_chars(texto, texto + sizeof texto, *n, std::chars_format::general);
    return std::string(texto, fim.ptr);
  }
  if (const std::string* t = std::get_if<std::string>(&v)) return *t;
  if (const bool* b = std::get_if<bool>(&v)) return *b ? "TRUE" : "FALSE";
  if (const ooxml::CellError* e = std::get_if<ooxml::CellError>(&v)) return e->code;
  return {};
}

void escrever_linhas_csv(const std::string& ficheiro, const std::string& folha, std::ostream& saida) {
  ooxml::SheetReader leitor(ficheiro, folha);
  std::vector<std::pair<std::uint32_t, std::string>> campos;
  while (const ooxml::SheetRow* linha = leitor.next()) {
    campos.clear();
    for (const ooxml::SheetCell& celula : linha->cells) campos.emplace_back(celula.column, texto_de_valor(celula.value, leitor.date(celula)));
    // Cells with a format and no value would only add empty fields at the end.
    while (!campos.empty() && campos.back().second.empty()) campos.pop_back();
    saida << linha->number;
    std::uint32_t coluna = 0;
    for (const auto& [numero, texto] : campos) {
      // Commas run until coluna reaches the cell's column, so a gap becomes empty fields: a cell
      // at column 3 after one at column 1 gets two commas.
      for (; coluna < numero; ++coluna) saida << ',';
      _campo(saida, texto);
    }
    saida << '\n';
  }
}

std::string traduzir_formula(const std::string& formula, const std::string& de, const std::string& para) {
  // Only a leading "=" is removed, and it is put back on the result.
  const bool igual = !formula.empty() && formula.front() == '=';
  const std::string traduzida = ooxml::translate_formula(std::string_view(formula).substr(igual ? 1 : 0),
                                                         ooxml::CellRef::parse(de), ooxml::CellRef::parse(para));
  return igual ? "=" + traduzida : traduzida;
}
