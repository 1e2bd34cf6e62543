#include "analise_risco_apoio.hpp"

#include <set>
#include <stdexcept>

#include "teste_apoio.hpp"

namespace corvalis::apoio_teste {

namespace {

std::string montante(double v) {
  char texto[64];
  std::snprintf(texto, sizeof texto, "%.2f", v);
  return texto;
}

}  // namespace

std::string saft_risco(const std::string& ano, const std::vector<Lancamento>& linhas, const std::string& inicio,
                       const std::string& fim) {
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><AuditFile xmlns=\"urn:OECD:StandardAuditFile-Tax:PT_1.04_01\"><Header>"
      "<TaxRegistrationNumber>500000000</TaxRegistrationNumber><CompanyName>Exemplo, Lda</CompanyName><FiscalYear>" +
      ano + "</FiscalYear>";
  if (inicio != "-") s += "<StartDate>" + (inicio.empty() ? ano + "-01-01" : inicio) + "</StartDate>";
  if (fim != "-") s += "<EndDate>" + (fim.empty() ? ano + "-12-31" : fim) + "</EndDate>";
  s += "</Header><MasterFiles><GeneralLedgerAccounts><TaxonomyReference>S</TaxonomyReference>";
  std::set<std::string> contas;
  for (const Lancamento& l : linhas) contas.insert(l.conta);
  for (const std::string& c : contas) {
    s += "<Account><AccountID>" + c + "</AccountID><AccountDescription>Conta " + c +
         "</AccountDescription><OpeningDebitBalance>0</OpeningDebitBalance><OpeningCreditBalance>0</OpeningCreditBalance>"
         "<ClosingDebitBalance>0</ClosingDebitBalance><ClosingCreditBalance>0</ClosingCreditBalance>"
         "<GroupingCategory>GM</GroupingCategory></Account>";
  }
  double debito = 0, credito = 0;
  for (const Lancamento& l : linhas) {
    debito += l.debito;
    credito += l.credito;
  }
  s += "</GeneralLedgerAccounts></MasterFiles><GeneralLedgerEntries><NumberOfEntries>1</NumberOfEntries><TotalDebit>" +
       montante(debito) + "</TotalDebit><TotalCredit>" + montante(credito) +
       "</TotalCredit><Journal><JournalID>1</JournalID><Description>Diário</Description>";
  int registo = 0;
  for (std::size_t i = 0; i < linhas.size();) {
    const Lancamento& t = linhas[i];
    const std::string documento = t.data_documento.empty() ? t.data : t.data_documento;
    s += "<Transaction><TransactionID>" + t.transacao + "</TransactionID><Period>1</Period><TransactionDate>" + documento +
         "</TransactionDate><SourceID>" + t.utilizador + "</SourceID><Description>Lançamento</Description>"
         "<DocArchivalNumber>1</DocArchivalNumber><TransactionType>N</TransactionType><GLPostingDate>" + t.data +
         "</GLPostingDate><Lines>";
    for (; i < linhas.size() && linhas[i].transacao == t.transacao; ++i) {
      const Lancamento& l = linhas[i];
      const bool debito_lado = l.debito != 0 || l.credito == 0;
      const std::string elemento = debito_lado ? "DebitLine" : "CreditLine";
      s += "<" + elemento + "><RecordID>" + std::to_string(++registo) + "</RecordID><AccountID>" + l.conta +
           "</AccountID>";
      if (!l.data_sistema.empty()) s += "<SystemEntryDate>" + l.data_sistema + "</SystemEntryDate>";
      s += "<Description>" + (l.descricao.empty() ? std::string("Linha") : l.descricao) + "</Description>";
      s += debito_lado ? "<DebitAmount>" + montante(l.debito) + "</DebitAmount>"
                       : "<CreditAmount>" + montante(l.credito) + "</CreditAmount>";
      s += "</" + elemento + ">";
    }
    s += "</Lines></Transaction>";
  }
  return s + "</Journal></GeneralLedgerEntries></AuditFile>";
}

CompromissoRisco::CompromissoRisco() {
  const std::filesystem::path modelo = std::filesystem::path(CORVALIS_BIN) / "AnaliseRisco.xlsx";
  if (!std::filesystem::exists(modelo)) throw std::runtime_error(modelo.string() + " is missing: build corvalis_modelos");
  livro = (pasta.caminho() / "AnaliseRisco.xlsx").string();
  std::filesystem::copy_file(modelo, livro);
}

void CompromissoRisco::trivialidade(double valor) const {
  std::string numero = std::to_string(valor);
  escrever_livro(planeamento(), {{"Materialidade", "<row r=\"48\"><c r=\"G48\"><v>" + numero + "</v></c></row>", "", ""}});
}

}  // namespace corvalis::apoio_teste
