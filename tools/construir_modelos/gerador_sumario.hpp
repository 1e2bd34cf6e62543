#pragma once

// The lead sheet of an area workbook: the chart rows of the area, each read by its code from the
// SNC sheet of 01_BL.xlsx, with the variation and the auditor's columns.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "geradores.hpp"

// Positions in the chart of the rows an area covers, in chart order: the codes starting with one
// of `prefixos`, and the "DNA" residual rows of the aggregators among them.
std::vector<std::size_t> linhas_da_area(const corvalis::PlanoSnc& plano, const std::vector<std::string>& prefixos);

// One row per chart row of the area from the configured first row, then a total of the rows no
// other row of the area already sums. `ligacoes` are the source's linked workbooks (01_BL.xlsx
// among them).
void gerar_sumario_area(ooxml::Worksheet& folha, const nlohmann::json& config, const corvalis::PlanoSnc& plano,
                        const EstilosModelo& estilos, const nlohmann::json& ligacoes);
