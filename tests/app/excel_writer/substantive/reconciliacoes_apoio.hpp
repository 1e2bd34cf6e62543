#pragma once

// Ledgers built line by line and the built templates, for the reconciliation and current-account
// fillers' tests.

#include <filesystem>
#include <string>
#include <vector>

#include "app/excel_writer/teste.hpp"
#include "ooxml/cell.hpp"

namespace ooxml {
class Worksheet;
}

namespace corvalis::apoio_reconciliacoes {

namespace fs = std::filesystem;

// One posting: account, its name, signed amount (debit positive); an opening balance when `abertura`.
struct Lancamento {
  std::string conta;
  double saldo = 0;
  bool abertura = false;
  std::string nome = "";  // "Conta <code>" when empty
  std::string movimento = "1";
};

// A ledger of these postings, as a battery lends it.
ExtratoPartilhado ledger(const std::vector<Lancamento>& lancamentos);
// A trial balance as the "Balancetes" source lends it: (code, name, opening debit, opening credit,
// year debit, year credit) per account.
struct LinhaBalancete {
  std::string conta;
  double abertura_devedora = 0, abertura_credora = 0, movimento_devedor = 0, movimento_credor = 0;
};
ExtratoPartilhado balancete(const std::vector<LinhaBalancete>& linhas);

// A copy of the built template `nome` in `pasta`; its path.
std::string copia_do_modelo(const fs::path& pasta, const std::string& nome);

// A cell's value as text ("" when empty): numbers in plain notation, formulas as "=...".
std::string celula(const ooxml::Worksheet& ws, const ooxml::CellRef& ref);

// The cells of a row from `primeira` to `ultima` (1-based), each as `celula` gives it, joined by " | ".
std::string linha(const ooxml::Worksheet& ws, std::uint32_t r, std::uint32_t primeira, std::uint32_t ultima);

}  // namespace corvalis::apoio_reconciliacoes
