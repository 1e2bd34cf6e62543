#include "comandos_balancete.hpp"

#include <charconv>
#include <iostream>
#include <variant>
#include <vector>

#include "app/csv.hpp"
#include "app/demonstracoes_financeiras/balancete.hpp"
#include "app/demonstracoes_financeiras/demonstracao_financeira.hpp"

using namespace corvalis;

namespace {

// Two decimals and a decimal point, whatever the locale; no "-0.00".
std::string duas_casas(double valor) {
  char buffer[400];
  return std::string(buffer,
                     std::to_chars(buffer, buffer + sizeof buffer, valor + 0.0, std::chars_format::fixed, 2).ptr);
}

}  // namespace

int comando_balancete(const std::string& ficheiro) {
  const Balancete balancete = Balancete::from_saft(ficheiro);
  escrever_registo_csv(std::cout, {"numero", "descricao", "debito", "credito", "saldo"});
  for (const Conta& conta : balancete.contas()) {
    escrever_registo_csv(std::cout, {conta.numero, conta.descricao, duas_casas(conta.debito),
                                     duas_casas(conta.credito), duas_casas(conta.saldo())});
  }
  return 0;
}

int comando_snc(const std::string& ficheiro) {
  const BalanceteSnc snc = get_balancete_01(ficheiro);
  escrever_registo_csv(std::cout, snc.header);
  std::vector<std::string> campos;
  for (const auto& row : snc.rows) {
    campos.clear();
    for (const ValorSnc& valor : row) {
      campos.push_back(std::holds_alternative<double>(valor) ? duas_casas(std::get<double>(valor))
                                                             : std::get<std::string>(valor));
    }
    escrever_registo_csv(std::cout, campos);
  }
  return 0;
}

int comando_balanco(const std::string& ficheiro) {
  Balanco(ficheiro).write_to_csv(std::cout);
  return 0;
}

int comando_dr(const std::string& ficheiro) {
  DemonstracaoResultados(ficheiro).write_to_csv(std::cout);
  return 0;
}
