#include "comandos_extrato.hpp"

#include <charconv>
#include <cstdio>
#include <iostream>

#include "app/csv.hpp"
#include "app/demonstracoes_financeiras/balancete_analitico.hpp"
#include "app/demonstracoes_financeiras/extrato.hpp"

using namespace corvalis;

namespace {

// Portuguese notation with every digit kept (decimal comma, no grouping), so the export reads
// back as the same double.
std::string montante_exato(double valor) {
  if (valor == 0) return "";
  char buffer[400];
  std::string texto(buffer, std::to_chars(buffer, buffer + sizeof buffer, valor, std::chars_format::fixed).ptr);
  for (char& c : texto) {
    if (c == '.') c = ',';
  }
  return texto;
}

std::string data_portuguesa(const std::optional<Data>& data) {
  if (!data) return "";
  char texto[16];
  std::snprintf(texto, sizeof texto, "%02u-%02u-%04d", static_cast<unsigned>(data->day()),
                static_cast<unsigned>(data->month()), static_cast<int>(data->year()));
  return texto;
}

std::string duas_casas(double valor) {
  char buffer[400];
  return std::string(buffer,
                     std::to_chars(buffer, buffer + sizeof buffer, valor + 0.0, std::chars_format::fixed, 2).ptr);
}

}  // namespace

int comando_extrato(const std::string& ficheiro, const std::string& folha) {
  const Extrato extrato = folha.empty() ? Extrato::from_saft(ficheiro) : Extrato::from_ledger_sheet(ficheiro, folha);
  escrever_registo_csv(std::cout, {"Extrato", "", "", "", "", "", "", "", ""});
  escrever_registo_csv(std::cout, {"Conta", "Descrição da conta", "Data", "Movimento", "Descrição", "Diário",
                                   "Documento", "Débito", "Crédito"});
  for (const LinhaExtrato& l : extrato.linhas()) {
    escrever_registo_csv(std::cout, {std::string(l.conta), std::string(l.descricao_conta), data_portuguesa(l.data),
                                     std::string(l.movimento), std::string(l.descricao), std::string(l.diario),
                                     std::string(l.documento), montante_exato(l.saldo > 0 ? l.saldo : 0.0),
                                     montante_exato(l.saldo < 0 ? -l.saldo : 0.0)});
  }
  return 0;
}

int comando_balancete_analitico(const std::string& ficheiro) {
  const auto linhas =
      balancete_analitico_de_saft(ficheiro, [](const std::string& aviso) { std::cerr << aviso << '\n'; });
  escrever_registo_csv(std::cout, {"codigo", "descricao", "tipo", "abertura_devedora", "abertura_credora",
                                   "movimento_devedor", "movimento_credor", "saldo_devedor", "saldo_credor",
                                   "rubrica"});
  for (const LinhaBalanceteAnalitico& l : linhas) {
    escrever_registo_csv(std::cout, {l.codigo, l.descricao, l.tipo, duas_casas(l.abertura_devedora),
                                     duas_casas(l.abertura_credora), duas_casas(l.movimento_devedor),
                                     duas_casas(l.movimento_credor), duas_casas(l.saldo_devedor),
                                     duas_casas(l.saldo_credor), l.rubrica});
  }
  return 0;
}
