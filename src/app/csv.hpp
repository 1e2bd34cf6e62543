#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace corvalis {

// CSV as spreadsheets export it in Portugal: ";" between fields, double quotes around fields that
// need them ("" for a quote inside), records that may span lines inside quotes.

// Reads records one at a time from a stream; a leading UTF-8 byte-order mark is ignored.
class LeitorCsv {
 public:
  explicit LeitorCsv(std::istream& entrada, char separador = ';');

  // The next record, or nullopt at the end of the input.
  std::optional<std::vector<std::string>> proximo();

  // The number of the last physical line read (1-based), for messages.
  std::size_t linha() const noexcept { return _linha; }

 private:
  std::istream& _entrada;
  char _separador;
  std::size_t _linha = 0;
  bool _inicio = true;
};

// Appends one field to `saida`, quoted when it holds the separator, a quote or a line break.
void acrescentar_campo_csv(std::string& saida, std::string_view campo, char separador = ';');

// Writes one record and its line end ("\n"), quoting the fields that need it.
void escrever_registo_csv(std::ostream& saida, const std::vector<std::string>& campos, char separador = ';');

}  // namespace corvalis
