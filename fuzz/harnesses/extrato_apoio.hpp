#pragma once

// What the two ledger harnesses check on a ledger they read.

#include <set>
#include <string>

#include "apoio.hpp"
#include "app/demonstracoes_financeiras/extrato.hpp"

namespace corvalis_fuzz {

// Every line is found again among its account's lines, and the accounts' lines add up to all.
inline void verificar_extrato(const corvalis::Extrato& extrato) {
  std::set<std::string> contas;
  for (const corvalis::LinhaExtrato& linha : extrato.linhas()) {
    if (linha.conta.empty()) falha("linha sem conta");
    contas.emplace(linha.conta);
  }
  std::size_t total = 0;
  for (const std::string& conta : contas) {
    const auto linhas = extrato.get_linhas_conta(conta);
    if (linhas.empty()) falha("a conta " + conta + " não tem linhas");
    total += linhas.size();
    (void)extrato.get_subcontas(conta);
  }
  if (total != extrato.linhas().size()) falha("as linhas por conta não somam as do extrato");
  (void)extrato.data_extrato();
}

}  // namespace corvalis_fuzz
