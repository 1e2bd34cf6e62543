// The chart, control-total, header and taxonomy readers, and how far each one reads.
#include <gtest/gtest.h>

#include "app/saft_parser/saft_apoio.hpp"

using namespace corvalis;

namespace {

// Text that would fail any reader that went on into it.
const std::string LIXO = "<Journal><Transaction><DebitAmount>x</DebitAmount></Transaction><Account><GroupingCategory>GM"
                         "</GroupingCategory><OpeningDebitBalance>x</OpeningDebitBalance></Account><<<";

// Moves every account that get_general_ledger_accounts yields into a vector, so a test can compare
// the whole chart, in file order, with one EXPECT_EQ.
std::vector<ContaSaft> contas_de(const std::string& caminho) {
  std::vector<ContaSaft> contas;
  for (ContaSaft& conta : get_general_ledger_accounts(caminho)) contas.push_back(std::move(conta));
  return contas;
}

// Checks that each Account becomes one record with its text trimmed (" 11 " gives "11", " GM "
// gives "GM"), that an empty OpeningCreditBalance reads as 0 and absent elements as "" or 0, and
// that reading ends with the chart, since LIXO after it would throw if it were parsed.
TEST(Contas, UmRegistoPorContaAparadoEParaDepoisDoPlano) {
  const std::string contas =
      "<Account><AccountID> 11 </AccountID><AccountDescription> Caixa </AccountDescription>"
      "<OpeningDebitBalance>10.5</OpeningDebitBalance><OpeningCreditBalance></OpeningCreditBalance>"
      "<ClosingDebitBalance>x</ClosingDebitBalance><GroupingCategory> GM </GroupingCategory>"
      "<GroupingCode> 1 </GroupingCode></Account>"
      "<Account><AccountID>1</AccountID><GroupingCategory>GR</GroupingCategory></Account>";
  PastaTemporaria pasta;
  // The TaxonomyReference before the accounts and the Customer after them are not accounts and
  // must add no records.
  const std::string caminho = pasta.escrever(
      "a.xml", "<AuditFile>" + cabecalho() + "<MasterFiles><GeneralLedgerAccounts><TaxonomyReference>S</TaxonomyReference>" +
                   contas + "</GeneralLedgerAccounts><Customer/></MasterFiles>" + LIXO);
  // The second account has only an ID and a category, so its description and grouping code come
  // back empty and both opening balances 0; the 'x' in ClosingDebitBalance raises no error, so
  // this reader does not check that element.
  EXPECT_EQ(contas_de(caminho), (std::vector<ContaSaft>{{"11", "Caixa", "GM", "1", 10.5, 0.0}, {"1", "", "GR", "", 0, 0}}));
}

// With no chart before GeneralLedgerEntries the reader returns nothing and stops there, before
// LIXO; a decimal comma in an opening balance is refused with a message naming the file and the
// account's ID.
TEST(Contas, FicheiroSemPlanoNaoDaNada) {
  PastaTemporaria pasta;
  EXPECT_TRUE(contas_de(pasta.escrever("a.xml", "<AuditFile>" + cabecalho() + "<GeneralLedgerEntries>" + LIXO)).empty());
  const std::string mau = pasta.escrever(
      "f.xml", documento("<MasterFiles><GeneralLedgerAccounts>" + conta("12", "GA", "1,5") +
                         "</GeneralLedgerAccounts></MasterFiles>"));
  EXPECT_EQ(mensagem_de([&] { contas_de(mau); }),
            "SAF-T 'f.xml', conta '12': o elemento <OpeningDebitBalance> tem o valor '1,5', que não é um número (use "
            "o ponto como separador decimal, sem separador de milhares).");
}

TEST(Totais, OQueSeLeEOndeALeituraPara) {
  struct Caso {
    const char* nome;
    std::string xml;
    std::optional<std::string> debito, credito;
    bool analiticas;
    std::string abertura_devedora, abertura_credora;
  };
  // GM accounts 11 and 21 give an opening debit of 100.10 + 0.005 = 100.105 and a credit of 0 +
  // 50.015 = 50.015, exact to the third decimal; the GA account's 999 values are in neither sum.
  const std::string contas = "<MasterFiles><GeneralLedgerAccounts>" + conta("11", "GM", "100.10", "0") +
                             conta("21", "GM", "0.005", "50.015") + conta("1", "GA", "999", "999") +
                             "</GeneralLedgerAccounts><Customer><AccountID>21</AccountID></Customer></MasterFiles>";
  // The category " AR " is trimmed before it is recognised, so the file counts as having
  // cost-accounting accounts, while its balances of 5 stay out of the opening totals.
  const std::string analitica = "<MasterFiles><GeneralLedgerAccounts>" + conta("91", " AR ", "5", "5") +
                                "</GeneralLedgerAccounts></MasterFiles>";
  // The first case also checks that a total keeps its written digits once trimmed (" 10.50 " reads
  // as "10.50", not "10.5") and that reading stops after the totals; the others show a missing
  // TotalCredit stays empty and that only direct children of GeneralLedgerEntries count.
  const Caso casos[] = {
      {"totals, then ledger lines never read",
       "<AuditFile>" + contas + "<GeneralLedgerEntries><NumberOfEntries>1</NumberOfEntries><TotalDebit> 10.50 </TotalDebit>"
           "<TotalCredit>10.5</TotalCredit>" + LIXO,
       "10.50", "10.5", false, "100.105", "50.015"},
      {"no TotalCredit", documento("<GeneralLedgerEntries><TotalDebit>3</TotalDebit></GeneralLedgerEntries>"), "3",
       std::nullopt, false, "0", "0"},
      {"totals nested deeper do not count",
       documento("<GeneralLedgerEntries><X><TotalDebit>3</TotalDebit></X></GeneralLedgerEntries>"), std::nullopt,
       std::nullopt, false, "0", "0"},
      {"invoicing-only: the documents' totals are not the ledger's",
       "<AuditFile>" + cabecalho() + "<SourceDocuments><SalesInvoices><TotalDebit>1</TotalDebit>" + LIXO, std::nullopt,
       std::nullopt, false, "0", "0"},
      {"cost-accounting account", documento(analitica), std::nullopt, std::nullopt, true, "0", "0"},
  };
  PastaTemporaria pasta;
  for (const Caso& caso : casos) {
    const TotaisSaft totais = ler_totais(pasta.escrever("a.xml", caso.xml));
    // Comparing each Decimal's text rather than its value tells "10.50" from "10.5" and an absent
    // total from zero.
    auto texto = [](const std::optional<Decimal>& d) { return d ? std::optional(d->texto()) : std::nullopt; };
    EXPECT_EQ(texto(totais.debito_declarado), caso.debito) << caso.nome;
    EXPECT_EQ(texto(totais.credito_declarado), caso.credito) << caso.nome;
    EXPECT_EQ(totais.tem_contas_analiticas, caso.analiticas) << caso.nome;
    // Every expected opening is a valid number, so the optional from Decimal::ler is dereferenced
    // directly.
    EXPECT_EQ(totais.abertura_devedora, *Decimal::ler(caso.abertura_devedora)) << caso.nome;
    EXPECT_EQ(totais.abertura_credora, *Decimal::ler(caso.abertura_credora)) << caso.nome;
  }
}

// Totals and opening balances accept only plain decimals with a point: an exponent, NaN or a
// decimal comma each throw, and the message says where, GeneralLedgerEntries for a total and the
// account's ID for a balance.
TEST(Totais, RegraExataRecusaOQueARegraDosMontantesAceita) {
  struct Caso {
    const char* nome;
    std::string xml;
    const char* mensagem;
  };
  const Caso casos[] = {
      {"exponent in a total", documento("<GeneralLedgerEntries><TotalDebit>1E3</TotalDebit></GeneralLedgerEntries>"),
       "SAF-T 'f.xml', GeneralLedgerEntries: o elemento <TotalDebit> tem o valor '1E3', que não é um número (use o "
       "ponto como separador decimal, sem separador de milhares)."},
      {"NaN in a total", documento("<GeneralLedgerEntries><TotalCredit>NaN</TotalCredit></GeneralLedgerEntries>"),
       "SAF-T 'f.xml', GeneralLedgerEntries: o elemento <TotalCredit> tem o valor 'NaN', que não é um número (use "
       "o ponto como separador decimal, sem separador de milhares)."},
      {"decimal comma in an opening balance",
       documento("<MasterFiles><GeneralLedgerAccounts>" + conta("11", "GM", "0", "2,50") +
                 "</GeneralLedgerAccounts></MasterFiles>"),
       "SAF-T 'f.xml', conta '11': o elemento <OpeningCreditBalance> tem o valor '2,50', que não é um número (use "
       "o ponto como separador decimal, sem separador de milhares)."},
  };
  PastaTemporaria pasta;
  for (const Caso& caso : casos) {
    const std::string caminho = pasta.escrever("f.xml", caso.xml);
    EXPECT_EQ(mensagem_de([&] { ler_totais(caminho); }), caso.mensagem) << caso.nome;
  }
}

// Only the first Header is read and only its direct children become keys: values keep their
// spaces, empty or self-closing elements map to nullopt, CompanyAddress, holding only a child and
// line breaks, maps to "" with no City key, a repeated TaxEntity keeps its last value, and reading
// stops before the second Header and LIXO.
TEST(Cabecalho, FilhosDiretosDoPrimeiroCabecalho) {
  PastaTemporaria pasta;
  const std::string caminho = pasta.escrever(
      "a.xml", "<AuditFile><Header><FiscalYear> 2025 </FiscalYear><CompanyID/><BusinessName></BusinessName>"
               "<CompanyAddress>\n  <City>Porto</City>\n</CompanyAddress><TaxEntity>A</TaxEntity>"
               "<TaxEntity>B</TaxEntity></Header><Header><FiscalYear>1999</FiscalYear></Header>" + LIXO);
  const std::map<std::string, std::optional<std::string>> esperado{{"FiscalYear", " 2025 "},
                                                                    {"CompanyID", std::nullopt},
                                                                    {"BusinessName", std::nullopt},
                                                                    {"CompanyAddress", ""},
                                                                    {"TaxEntity", "B"}};
  EXPECT_EQ(read_saft_header(caminho), esperado);
}

// A file without a Header gives an empty map; when MasterFiles comes first the reader gives up
// there without parsing the junk after it.
TEST(Cabecalho, FicheiroSemCabecalho) {
  PastaTemporaria pasta;
  EXPECT_TRUE(read_saft_header(pasta.escrever("a.xml", documento("<MasterFiles/>"))).empty());
  EXPECT_TRUE(read_saft_header(pasta.escrever("b.xml", "<AuditFile><MasterFiles>" + LIXO)).empty());
}

// The first TaxonomyReference wins and reading stops on it; a file with only a header, or one that
// reaches GeneralLedgerEntries first, gives nullopt.
TEST(Taxonomia, PrimeiraReferenciaOuNenhuma) {
  PastaTemporaria pasta;
  EXPECT_EQ(read_taxonomy_reference(pasta.escrever(
                "a.xml", "<AuditFile><MasterFiles><GeneralLedgerAccounts><TaxonomyReference>S</TaxonomyReference>"
                         "<TaxonomyReference>M</TaxonomyReference>" + LIXO)),
            "S");
  EXPECT_EQ(read_taxonomy_reference(pasta.escrever("b.xml", documento(cabecalho()))), std::nullopt);
  EXPECT_EQ(read_taxonomy_reference(pasta.escrever("c.xml", "<AuditFile><GeneralLedgerEntries>" + LIXO)), std::nullopt);
}

}  // namespace
