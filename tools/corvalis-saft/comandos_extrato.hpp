#pragma once

#include <string>

// corvalis-saft subcommands over the ledger and the analytic trial balance.

// `extrato FICHEIRO [FOLHA]`: the ledger of a SAF-T, or of a workbook's ledger sheet, as the CSV
// export the ledger reader takes back.
int comando_extrato(const std::string& ficheiro, const std::string& folha = {});

// `balancete-analitico FICHEIRO`: the analytic trial balance, warnings on standard error.
int comando_balancete_analitico(const std::string& ficheiro);
