#pragma once

// xlsx-tool commands over the streaming reader and the formula translation.

#include <optional>
#include <ostream>
#include <string>

#include "ooxml/cell.hpp"

// A cell's value as the tool prints it: a date as "2024-03-31" or "2024-03-31 10:15:00", a number in
// its shortest form, TRUE/FALSE, an error by its code.
std::string texto_de_valor(const ooxml::CellValue& valor, const std::optional<ooxml::DateTime>& data);

// Writes the rows of sheet `folha` of `ficheiro` as CSV, read in one pass: the row number, then
// one field per column from A to the row's last value (dates as "2024-03-31" or
// "2024-03-31 10:15:00", formula cells by their stored value).
void escrever_linhas_csv(const std::string& ficheiro, const std::string& folha, std::ostream& saida);

// The formula written at cell `de` as it reads once copied to `para` (a leading "=" is kept).
std::string traduzir_formula(const std::string& formula, const std::string& de, const std::string& para);
