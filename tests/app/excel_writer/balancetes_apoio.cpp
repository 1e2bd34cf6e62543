/*
 * Builds small SAF-T XML texts for the trial-balance tests and works out, apart from the program,
 * what a SAF-T file should yield. `saft` joins a header, one Account per `Conta` and a single
 * balanced sale into one string. `ler_a_parte` reads a file path, not XML text, so a string from
 * `saft` must be written to disk first. It reads the file once with libxml2's pull reader: the
 * accounts first, then the lines of each transaction. `ficheiros_saft` makes a generated file with
 * an external tool and adds any `.xml` samples from the reference folder.
 */
#include "balancetes_apoio.hpp"

#include <libxml/xmlreader.h>

#include <gtest/gtest.h>

#include "apoio/ferramentas.hpp"

namespace corvalis::apoio_teste {

std::string saft(const std::vector<Conta>& contas, double venda, const std::string& credito, const std::string& ano) {
  // Only the header uses `ano`; the transaction below keeps its dates at 2024-03-01 whatever the
  // year.
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><AuditFile xmlns=\"urn:OECD:StandardAuditFile-Tax:PT_1.04_01\"><Header>"
      "<TaxRegistrationNumber>500000000</TaxRegistrationNumber><CompanyName>Exemplo, Lda</CompanyName><FiscalYear>" + ano +
      "</FiscalYear><StartDate>" + ano + "-01-01</StartDate><EndDate>" + ano + "-12-31</EndDate></Header><MasterFiles><GeneralLedgerAccounts><TaxonomyReference>S</TaxonomyReference>";
  for (const Conta& c : contas) {
    // Closing balances are always written as 0, and GroupingCode is left out for an account with
    // an empty `pai`, so a root account has no parent.
    s += "<Account><AccountID>" + c.codigo + "</AccountID><AccountDescription>Conta " + c.codigo +
         "</AccountDescription><OpeningDebitBalance>" + c.abertura_d + "</OpeningDebitBalance><OpeningCreditBalance>" +
         c.abertura_c + "</OpeningCreditBalance><ClosingDebitBalance>0</ClosingDebitBalance><ClosingCreditBalance>0"
         "</ClosingCreditBalance><GroupingCategory>" + c.categoria + "</GroupingCategory>" +
         (c.pai.empty() ? std::string() : "<GroupingCode>" + c.pai + "</GroupingCode>") + "</Account>";
  }
  // std::to_string gives six decimals (50 → "50.000000"). The same text fills both totals and both
  // lines, so the entry always balances.
  const std::string v = std::to_string(venda);
  s += "</GeneralLedgerAccounts></MasterFiles><GeneralLedgerEntries><NumberOfEntries>1</NumberOfEntries><TotalDebit>" + v +
       "</TotalDebit><TotalCredit>" + v + "</TotalCredit><Journal><JournalID>1</JournalID><Description>V</Description>"
       "<Transaction><TransactionID>1</TransactionID><Period>3</Period><TransactionDate>2024-03-01</TransactionDate>"
       "<SourceID>a</SourceID><Description>Venda</Description><DocArchivalNumber>1</DocArchivalNumber><TransactionType>N"
       "</TransactionType><GLPostingDate>2024-03-01</GLPostingDate><Lines><DebitLine><RecordID>1</RecordID><AccountID>111"
       "</AccountID><SystemEntryDate>2024-03-01T10:00:00</SystemEntryDate><Description>Venda</Description><DebitAmount>" + v +
       "</DebitAmount></DebitLine><CreditLine><RecordID>2</RecordID><AccountID>" + credito + "</AccountID><SystemEntryDate>"
       "2024-03-01T10:00:00</SystemEntryDate><Description>Venda</Description><CreditAmount>" + v +
       "</CreditAmount></CreditLine></Lines></Transaction></Journal></GeneralLedgerEntries></AuditFile>";
  return s;
}

// Three GA roots, each with one GM child. 111 opens with 50.00 debit and 221 with 50.00 credit, so
// the opening nets to zero across the chart.
const std::vector<Conta> CONTAS = {
    {"11", "GA", "", "0", "0"},      {"111", "GM", "11", "50.00", "0"}, {"22", "GA", "", "0", "0"},
    {"221", "GM", "22", "0", "50.00"}, {"71", "GA", "", "0", "0"},    {"711", "GM", "71", "0", "0"},
};

// One pass of libxml2's pull reader: the accounts, then every line of every non-closing
// transaction, by element name.
Esperado ler_a_parte(const std::string& saft) {
  Esperado e;
  // XML_PARSE_NONET stops libxml2 from fetching anything over the network while it parses.
  xmlTextReaderPtr leitor = xmlReaderForFile(saft.c_str(), nullptr, XML_PARSE_NONET);
  EXPECT_NE(leitor, nullptr);
  std::set<std::string> analiticas;
  std::map<std::string, std::string> campos;  // last text per element name, within the record
  std::string elemento, tipo_transacao;
  std::vector<std::pair<std::string, std::pair<double, double>>> linhas;
  // A field missing from the record counts as 0.0; std::stod throws on text that is not a number.
  const auto numero = [&](const char* nome) { return campos.count(nome) ? std::stod(campos[nome]) : 0.0; };
  while (xmlTextReaderRead(leitor) == 1) {
    const int no = xmlTextReaderNodeType(leitor);
    const std::string nome = reinterpret_cast<const char*>(xmlTextReaderConstLocalName(leitor));
    if (no == XML_READER_TYPE_ELEMENT) {
      elemento = nome;
      // Fields are reset at the start of each record, so a DebitLine cannot inherit the
      // CreditAmount or AccountID of the line before it.
      if (nome == "Account" || nome == "DebitLine" || nome == "CreditLine") campos.clear();
      if (nome == "Transaction") {
        linhas.clear();
        tipo_transacao.clear();
      }
    } else if (no == XML_READER_TYPE_TEXT) {
      // Text is filed under the latest start element, so nested Description elements simply
      // overwrite each other.
      campos[elemento] = reinterpret_cast<const char*>(xmlTextReaderConstValue(leitor));
      if (elemento == "TransactionType") tipo_transacao = campos[elemento];
    } else if (no == XML_READER_TYPE_END_ELEMENT) {
      if (nome == "Account") {
        const std::string conta = campos["AccountID"];
        const std::string categoria = campos["GroupingCategory"];
        // Accounts of categories AA, AM and AR are analytic. Their set must be complete before any
        // transaction is summed, which relies on MasterFiles coming before GeneralLedgerEntries.
        if (categoria == "AA" || categoria == "AM" || categoria == "AR") analiticas.insert(conta);
        // Net opening is debit minus credit. For CONTAS, 111 → 50 and 221 → 0 − 50 = −50.
        e.abertura[conta] = numero("OpeningDebitBalance") - numero("OpeningCreditBalance");
        if (!campos["GroupingCode"].empty()) e.pai[conta] = campos["GroupingCode"];
        if (categoria == "GM") e.movimento.insert(conta);
        const double d = numero("OpeningDebitBalance"), c = numero("OpeningCreditBalance");
        // Only movement accounts with a non-zero side give an opening line. CONTAS yields two: 111
        // on the debit side and 221 on the credit side.
        if (categoria == "GM" && (d > 0 || c > 0)) {
          e.debito_centimos[conta] += centimos(d);
          e.credito_centimos[conta] += centimos(c);
          ++e.aberturas;
        }
      } else if (nome == "DebitLine" || nome == "CreditLine") {
        // A DebitLine has no CreditAmount, so it is stored as (amount, 0), and a CreditLine the
        // other way round.
        linhas.push_back({campos["AccountID"], {numero("DebitAmount"), numero("CreditAmount")}});
      } else if (nome == "Transaction" && tipo_transacao != "A") {
        for (const auto& [conta, par] : linhas) {
          // A line on an analytic account adds to no total and does not count in `linhas`.
          if (analiticas.count(conta)) continue;
          e.debito[conta] += par.first;
          e.credito[conta] += par.second;
          // Cents are rounded per line and then summed, as a line-by-line dump would total them.
          e.debito_centimos[conta] += centimos(par.first);
          e.credito_centimos[conta] += centimos(par.second);
          ++e.linhas;
        }
      }
    }
  }
  xmlFreeTextReader(leitor);
  return e;
}


std::vector<std::string> ficheiros_saft(const std::filesystem::path& pasta) {
  namespace fs = std::filesystem;
  std::vector<std::string> todos;
  // The output path is wrapped in single quotes for the shell. The fixed seed makes the generated
  // file the same on each run.
  const auto gerado =
      apoio::executar_ferramenta(pasta, "gerar_saft", "--linhas 3000 --semente 11 '" + (pasta / "gerado.xml").string() + "'");
  // A failed generation is reported, but the path is still returned.
  EXPECT_EQ(gerado.estado, 0) << gerado.erros;
  todos.push_back((pasta / "gerado.xml").string());
  // The reference samples are optional. directory_iterator gives them in no set order.
  const fs::path amostras = fs::path(CORVALIS_REFERENCIA) / "saft" / "samples";
  if (fs::is_directory(amostras)) {
    for (const auto& f : fs::directory_iterator(amostras)) {
      if (f.path().extension() == ".xml") todos.push_back(f.path().string());
    }
  }
  return todos;
}

}  // namespace corvalis::apoio_teste
