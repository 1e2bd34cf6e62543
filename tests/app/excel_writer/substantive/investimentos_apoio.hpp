#pragma once

// Ledgers and sheet reads for the rollforward fillers' tests.

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "app/excel_writer/teste.hpp"

namespace corvalis::apoio_investimentos {

// One ledger line as a test gives it; owns the texts the ledger copies in.
struct Lanc {
  std::string conta;
  double saldo = 0;
  std::string movimento;  // "" for none
  unsigned dia = 1;       // of 2024, day of the year; 0 for no date
  std::string descricao = "Lançamento";
  std::string diario = "1";
  std::string documento = "DOC";
};

// The ledger of these lines, in this order, as a battery lends it.
ExtratoPartilhado ledger(const std::deque<Lanc>& lancamentos);

// One data row of an extrato sheet from row 10, as text: "Linha Conta Saldo Tipo LEFT3 LEFT4 Mês".
std::vector<std::string> linhas_do_extrato(const std::filesystem::path& livro, const std::string& folha);

}  // namespace corvalis::apoio_investimentos
