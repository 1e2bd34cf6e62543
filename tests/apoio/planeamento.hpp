#pragma once

// Small SAF-T files for the business-knowledge and planning tests, the company-information
// address set for the length of a test, and what the code prints.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/audit_tests/conhecimento_negocio.hpp"

namespace apoio {

// One journal line of the fixture.
struct Linha {
  std::string conta;
  double debito = 0, credito = 0;
  std::string data = "2024-03-04";
};

inline std::string montante(double v) {
  char texto[64];
  std::snprintf(texto, sizeof texto, "%.2f", v);
  return texto;
}

// A SAF-T of fiscal year `ano` with this header, one transaction per line (the fixtures only need
// the lines, not balanced entries).
inline std::string saft(const std::string& interior_cabecalho, const std::vector<Linha>& linhas, const std::string& taxonomia = "S",
                        const std::string& ano = "2024") {
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><AuditFile xmlns=\"urn:OECD:StandardAuditFile-Tax:PT_1.04_01\"><Header>" +
      interior_cabecalho +
      "<FiscalYear>" + ano + "</FiscalYear><StartDate>" + ano + "-01-01</StartDate><EndDate>" + ano + "-12-31</EndDate></Header>"
      "<MasterFiles><GeneralLedgerAccounts><TaxonomyReference>" +
      taxonomia + "</TaxonomyReference>";
  std::vector<std::string> contas;
  for (const Linha& l : linhas) {
    if (std::find(contas.begin(), contas.end(), l.conta) == contas.end()) contas.push_back(l.conta);
  }
  for (const std::string& c : contas) {
    s += "<Account><AccountID>" + c + "</AccountID><AccountDescription>Conta " + c +
         "</AccountDescription><OpeningDebitBalance>0</OpeningDebitBalance><OpeningCreditBalance>0</OpeningCreditBalance>"
         "<ClosingDebitBalance>0</ClosingDebitBalance><ClosingCreditBalance>0</ClosingCreditBalance>"
         "<GroupingCategory>GM</GroupingCategory></Account>";
  }
  s += "</GeneralLedgerAccounts></MasterFiles><GeneralLedgerEntries><NumberOfEntries>1</NumberOfEntries>"
       "<TotalDebit>0</TotalDebit><TotalCredit>0</TotalCredit><Journal><JournalID>1</JournalID><Description>D</Description>";
  int n = 0;
  for (const Linha& l : linhas) {
    ++n;
    const bool debito = l.debito != 0 || l.credito == 0;
    const std::string elemento = debito ? "DebitLine" : "CreditLine";
    s += "<Transaction><TransactionID>T" + std::to_string(n) + "</TransactionID><Period>1</Period><TransactionDate>" +
         l.data + "</TransactionDate><SourceID>U</SourceID><Description>L</Description><DocArchivalNumber>1</DocArchivalNumber>"
         "<TransactionType>N</TransactionType><GLPostingDate>" + l.data + "</GLPostingDate><Lines><" + elemento +
         "><RecordID>" + std::to_string(n) + "</RecordID><AccountID>" + l.conta + "</AccountID><Description>L</Description>" +
         (debito ? "<DebitAmount>" + montante(l.debito) + "</DebitAmount>" : "<CreditAmount>" + montante(l.credito) + "</CreditAmount>") +
         "</" + elemento + "></Lines></Transaction>";
  }
  return s + "</Journal></GeneralLedgerEntries></AuditFile>";
}

inline std::string cabecalho_nif(const std::string& nif, const std::string& nome = "Exemplo, Lda") {
  return "<TaxRegistrationNumber>" + nif + "</TaxRegistrationNumber><CompanyName>" + nome + "</CompanyName>";
}

// The company-information address for the length of a test.
class Endereco {
 public:
  explicit Endereco(const std::string& valor) { ::setenv(corvalis::VARIAVEL_INFO_EMPRESAS, valor.c_str(), 1); }
  ~Endereco() { ::unsetenv(corvalis::VARIAVEL_INFO_EMPRESAS); }
};

// What the code prints while `trabalho` runs.
template <typename F>
std::string impresso(F&& trabalho) {
  std::ostringstream captura;
  std::streambuf* antigo = std::cout.rdbuf(captura.rdbuf());
  try {
    trabalho();
  } catch (...) {
    std::cout.rdbuf(antigo);
    throw;
  }
  std::cout.rdbuf(antigo);
  return captura.str();
}

}  // namespace apoio
