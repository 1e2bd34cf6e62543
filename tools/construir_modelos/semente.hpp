#pragma once

// The seed package of a template: a valid workbook holding the template's sheets (empty) with
// the sheet settings the workbook library has no call for (tab colour, autofilter, drop-down
// lists, print set-up) and the links to other workbooks, for the library to fill in.

#include <filesystem>

#include <nlohmann/json.hpp>

// Writes the seed of the template described by `fonte` at `destino`.
void escrever_semente(const nlohmann::json& fonte, const std::filesystem::path& destino);
