#pragma once

// Small SAF-T files for the analytic trial-balance tests: a chart of cash 11/111, payables
// 22/221 and sales 71/711, opening balances, and one sale posted.

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace corvalis::apoio_teste {

struct Conta {
  std::string codigo, categoria, pai, abertura_d, abertura_c;
};

// The SAF-T of `contas` with one sale of `venda` (cash 111 against `credito`, sales 711 unless
// told otherwise), for fiscal year `ano`.
std::string saft(const std::vector<Conta>& contas, double venda, const std::string& credito = "711",
                 const std::string& ano = "2024");

// The tiny chart, with 50 of cash against 50 of payables at the opening.
extern const std::vector<Conta> CONTAS;

// What a SAF-T holds, read apart from the program: libxml2's own pull reader over the file, the
// rules of a general ledger applied here (year-end closing transactions and cost-accounting
// accounts left out).
struct Esperado {
  std::map<std::string, double> abertura;         // net, of every declared account
  std::map<std::string, double> debito, credito;  // movement of the posted accounts
  std::map<std::string, std::string> pai;
  std::set<std::string> movimento;  // the declared movement ("GM") accounts
  // As a ledger dump lists them: an opening line per movement account with an opening balance,
  // then the lines; cents per account on each side, and how many of each kind.
  std::map<std::string, long long> debito_centimos, credito_centimos;
  std::size_t aberturas = 0;
  std::size_t linhas = 0;
};
Esperado ler_a_parte(const std::string& saft);

inline long centimos(double v) { return std::lround(v * 100); }

// A generated SAF-T of a few thousand lines in `pasta`, then each sample of the reference folder.
std::vector<std::string> ficheiros_saft(const std::filesystem::path& pasta);

}  // namespace corvalis::apoio_teste
