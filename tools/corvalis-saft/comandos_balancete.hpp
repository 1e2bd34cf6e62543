#pragma once

#include <string>

// corvalis-saft subcommands over the trial balance, its roll-up onto the SNC chart and the
// financial statements.

// `balancete FICHEIRO`: the turnover of each account, in CSV (;) with amounts to the cent.
int comando_balancete(const std::string& ficheiro);

// `snc FICHEIRO`: the roll-up onto "Contas SNC.csv", its header and rows as computed.
int comando_snc(const std::string& ficheiro);

// `balanco FICHEIRO`: the balance sheet's rubrics as its CSV export writes them.
int comando_balanco(const std::string& ficheiro);

// `dr FICHEIRO`: the income statement's rubrics as its CSV export writes them.
int comando_dr(const std::string& ficheiro);
