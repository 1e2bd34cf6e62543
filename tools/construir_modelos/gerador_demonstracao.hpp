#pragma once

// A financial statement sheet generated from a rubric tree: one row per rubric, its figures read
// by code from the SNC sheet of 01_BL.xlsx, so the statement and the program's rubric files never
// drift apart.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/demonstracoes_financeiras/balancete.hpp"
#include "app/demonstracoes_financeiras/rubricas.hpp"
#include "geradores.hpp"

// One period's columns: where its figures go, and which SNC columns hold its balance (debit −
// credit), debit and credit. `resultado` names the net result's cell: the income statement
// defines it, the balance sheet reads it for "RL_DR".
struct PeriodoDemonstracao {
  std::string coluna;
  std::string saldo;
  std::string debito;
  std::string credito;
  std::string resultado;
};

enum class TipoDemonstracao { BALANCO, DR };

// The formula term of one leaf code for a period, signed as the statement shows it (`sinal`
// -1 for the rubrics shown negated, such as equity and liabilities). A formula text without "=",
// the link written "[01_BL.xlsx]".
std::string termo_da_folha(std::string_view folha, TipoDemonstracao tipo, const PeriodoDemonstracao& periodo, int sinal,
                           const corvalis::PlanoSnc& plano);

// Writes the statement from the configured first row: headings (when asked) and rubric rows in
// tree order, every rubric after the ones inside it, leaves as the sum of their codes' terms,
// the others as the SUM of their children. `tratar` turns a formula's link names into their
// indices. Returns the defined names to add (name, absolute reference).
std::vector<std::pair<std::string, std::string>> gerar_demonstracao(
    ooxml::Worksheet& folha, const nlohmann::json& config, const corvalis::NoRubricas& arvore, const corvalis::PlanoSnc& plano,
    const EstilosModelo& estilos, const std::function<std::string(std::string)>& tratar);
