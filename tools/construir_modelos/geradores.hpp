#pragma once

// Sheet contents generated from the chart of accounts, so that a template and the chart file
// never drift apart.

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "app/demonstracoes_financeiras/balancete.hpp"
#include "ooxml/workbook.hpp"

using EstilosModelo = std::map<std::string, std::uint32_t, std::less<>>;

// The column a generator's configuration names under `chave` (a letter).
std::uint32_t coluna(const nlohmann::json& config, const char* chave);

// The style `nomes` names under `chave` (none when absent); an unknown style stops the build.
std::uint32_t estilo(const EstilosModelo& estilos, const nlohmann::json& nomes, const char* chave);

// A plain formula (text without "=").
ooxml::Formula formula(std::string texto);

// "SUM(E10:E12,E15)" of column `letra` over `linhas`: runs of consecutive rows as ranges.
std::string soma_de_linhas(const std::string& letra, const std::vector<std::uint32_t>& linhas);

// A per-row formula with every "{r}" made row `linha`.
std::string com_linha(std::string modelo, std::uint32_t linha);

// One row per chart row from the configured first row: code, name and nature, the period
// column pairs (aggregator rows as subtotals of their children), and per-row formulas.
void gerar_plano_snc(ooxml::Worksheet& folha, const nlohmann::json& config, const corvalis::PlanoSnc& plano,
                     const EstilosModelo& estilos);

// The formatted names of the terminal chart codes, in chart order, down one column; returns
// the absolute range they fill (for a list name).
std::string gerar_contas_terminais(ooxml::Worksheet& folha, const nlohmann::json& config, const corvalis::PlanoSnc& plano,
                                   const EstilosModelo& estilos);

// The row pairs of the risk analysis's analysed accounts (N, then N-1, per account, in the
// filler's order): code and official name merged over the pair, the period, and the value
// columns' styles and per-row formulas.
void gerar_contas_analisadas(ooxml::Worksheet& folha, const nlohmann::json& config,
                             const std::map<std::string, std::string, std::less<>>& nomes, const EstilosModelo& estilos);

// The direct children of an aggregator: the chart rows below it with no nearer chart row between
// (the detail rows that never count twice are skipped), then its "DNA" residual row. Positions
// in the chart.
std::vector<std::size_t> filhos_do_agregador(const corvalis::PlanoSnc& plano, std::string_view agregador);
