#pragma once

// Small SAF-T files for the analytic trial-balance tests: a chart of cash 11/111, payables
// 22/221 and sales 71/711, opening balances, and one sale posted.

#include <string>
#include <vector>

namespace corvalis::apoio_teste {

struct Conta {
  std::string codigo, categoria, pai, abertura_d, abertura_c;
};

// The SAF-T of `contas` with one sale of `venda` (cash 111 against sales 711).
std::string saft(const std::vector<Conta>& contas, double venda);

// The tiny chart, with 50 of cash against 50 of payables at the opening.
extern const std::vector<Conta> CONTAS;

}  // namespace corvalis::apoio_teste
