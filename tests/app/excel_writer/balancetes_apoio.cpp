#include "balancetes_apoio.hpp"

namespace corvalis::apoio_teste {

std::string saft(const std::vector<Conta>& contas, double venda) {
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><AuditFile xmlns=\"urn:OECD:StandardAuditFile-Tax:PT_1.04_01\"><Header>"
      "<TaxRegistrationNumber>500000000</TaxRegistrationNumber><FiscalYear>2024</FiscalYear><StartDate>2024-01-01</StartDate>"
      "<EndDate>2024-12-31</EndDate></Header><MasterFiles><GeneralLedgerAccounts><TaxonomyReference>S</TaxonomyReference>";
  for (const Conta& c : contas) {
    s += "<Account><AccountID>" + c.codigo + "</AccountID><AccountDescription>Conta " + c.codigo +
         "</AccountDescription><OpeningDebitBalance>" + c.abertura_d + "</OpeningDebitBalance><OpeningCreditBalance>" +
         c.abertura_c + "</OpeningCreditBalance><ClosingDebitBalance>0</ClosingDebitBalance><ClosingCreditBalance>0"
         "</ClosingCreditBalance><GroupingCategory>" + c.categoria + "</GroupingCategory>" +
         (c.pai.empty() ? std::string() : "<GroupingCode>" + c.pai + "</GroupingCode>") + "</Account>";
  }
  const std::string v = std::to_string(venda);
  s += "</GeneralLedgerAccounts></MasterFiles><GeneralLedgerEntries><NumberOfEntries>1</NumberOfEntries><TotalDebit>" + v +
       "</TotalDebit><TotalCredit>" + v + "</TotalCredit><Journal><JournalID>1</JournalID><Description>V</Description>"
       "<Transaction><TransactionID>1</TransactionID><Period>3</Period><TransactionDate>2024-03-01</TransactionDate>"
       "<SourceID>a</SourceID><Description>Venda</Description><DocArchivalNumber>1</DocArchivalNumber><TransactionType>N"
       "</TransactionType><GLPostingDate>2024-03-01</GLPostingDate><Lines><DebitLine><RecordID>1</RecordID><AccountID>111"
       "</AccountID><SystemEntryDate>2024-03-01T10:00:00</SystemEntryDate><Description>Venda</Description><DebitAmount>" + v +
       "</DebitAmount></DebitLine><CreditLine><RecordID>2</RecordID><AccountID>711</AccountID><SystemEntryDate>"
       "2024-03-01T10:00:00</SystemEntryDate><Description>Venda</Description><CreditAmount>" + v +
       "</CreditAmount></CreditLine></Lines></Transaction></Journal></GeneralLedgerEntries></AuditFile>";
  return s;
}

const std::vector<Conta> CONTAS = {
    {"11", "GA", "", "0", "0"},      {"111", "GM", "11", "50.00", "0"}, {"22", "GA", "", "0", "0"},
    {"221", "GM", "22", "0", "50.00"}, {"71", "GA", "", "0", "0"},    {"711", "GM", "71", "0", "0"},
};

}  // namespace corvalis::apoio_teste
