#pragma once

// A template source (JSON) turned into a workbook through the workbook library.

#include <filesystem>
#include <map>
#include <string>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "app/demonstracoes_financeiras/balancete.hpp"

// A template source the builder cannot follow (the message names what and where).
class ErroModelo : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where a template's source may take its images and its chart rows from.
struct RecursosModelo {
  std::filesystem::path pasta_fontes;  // folder of the template sources (images are relative to it)
  const corvalis::PlanoSnc* plano = nullptr;     // the chart, for the sheets generated from it
  // Official chart names by account code ("Plano de Contas Oficial.json"), for the analysed accounts.
  const std::map<std::string, std::string, std::less<>>* nomes_oficiais = nullptr;
  // The program's data files (the rubric trees of the statements sit beside the chart).
  std::filesystem::path pasta_dados;
};

// Column `coluna` of chart code `codigo` on the SNC sheet of 01_BL.xlsx, looked up by code
// (INDEX/MATCH over the chart's rows), with the link written "[01_BL.xlsx]" as in the sources.
// An unknown code or column stops the build. Sources write it "{snc:62:I}".
std::string valor_snc(std::string_view codigo, std::string_view coluna, const corvalis::PlanoSnc& plano);

// "[01_BL.xlsx]" in a formula becomes the index of that workbook's link among `ligacoes` ("[1]").
std::string com_ligacoes(std::string formula, const nlohmann::json& ligacoes);

// Builds the template described by `fonte` at `destino` (replaced when present). On an error
// nothing is left at `destino` nor beside it.
void construir_modelo(const nlohmann::json& fonte, const RecursosModelo& recursos, const std::filesystem::path& destino);
