#pragma once

// Small SAF-T files and engagement folders for the risk-analysis tests.

#include <filesystem>
#include <string>
#include <vector>

#include "apoio/temporario.hpp"

namespace corvalis::apoio_teste {

// One journal line. Consecutive lines with the same `transacao` make one transaction, whose
// preparer, posting date and document date are those of its first line.
struct Lancamento {
  std::string transacao;
  std::string utilizador;
  std::string conta;
  double debito = 0;
  double credito = 0;
  std::string data = "2024-03-04";  // GLPostingDate
  std::string data_documento;       // TransactionDate ("" = the posting date)
  std::string data_sistema;         // the line's SystemEntryDate ("" = none)
  std::string descricao;            // the line's Description ("" = "Linha")
};

// A line, the dates defaulting as in Lancamento.
inline Lancamento lanc(std::string transacao, std::string utilizador, std::string conta, double debito, double credito,
                       std::string data = "2024-03-04", std::string data_documento = "", std::string data_sistema = "") {
  return {std::move(transacao), std::move(utilizador), std::move(conta), debito, credito, std::move(data),
          std::move(data_documento), std::move(data_sistema), {}};
}

// A SAF-T (1.04_01) of fiscal year `ano` with these lines; StartDate and EndDate default to
// the calendar year, "-" leaves them out.
std::string saft_risco(const std::string& ano, const std::vector<Lancamento>& linhas, const std::string& inicio = "",
                       const std::string& fim = "");

// The same line with its own description.
inline Lancamento descrita(Lancamento l, std::string descricao) {
  l.descricao = std::move(descricao);
  return l;
}

// An engagement folder with a copy of the built AnaliseRisco.xlsx.
struct CompromissoRisco {
  apoio::PastaTemporaria pasta;
  std::string livro;
  CompromissoRisco();
  std::string planeamento() const { return (pasta.caminho() / "Planeamento.xlsx").string(); }
  // A Planeamento.xlsx whose final threshold (Materialidade!G48) holds `valor`.
  void trivialidade(double valor) const;
};

}  // namespace corvalis::apoio_teste
