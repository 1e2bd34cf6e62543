// get_journal_entries: the records, the rules that drop lines, and the faults that stop reading.
#include <gtest/gtest.h>

#include "app/saft_parser/leitor_xml.hpp"
#include "app/saft_parser/saft_apoio.hpp"

using namespace corvalis;

namespace {

// Wraps a chart of accounts and journals in one SAF-T document with a general ledger;
// NumberOfEntries and the totals are fixed at 1 and 0 and do not follow the journals passed.
std::string razao(std::string_view contas, std::string_view diarios) {
  return documento(cabecalho() + "<MasterFiles><GeneralLedgerAccounts>" + std::string(contas) +
                   "</GeneralLedgerAccounts></MasterFiles><GeneralLedgerEntries><NumberOfEntries>1</NumberOfEntries>"
                   "<TotalDebit>0</TotalDebit><TotalCredit>0</TotalCredit>" +
                   std::string(diarios) + "</GeneralLedgerEntries>");
}

// Builds one journal; the id defaults to VND and the description is always Vendas.
std::string diario(std::string_view transacoes, std::string_view id = "VND") {
  return "<Journal><JournalID>" + std::string(id) + "</JournalID><Description>Vendas</Description>" +
         std::string(transacoes) + "</Journal>";
}

// Ten on either side, for lines whose amount does not matter to the test.
const std::string DEBITO_10 = "<DebitAmount>10.00</DebitAmount>";
const std::string CREDITO_10 = "<CreditAmount>10.00</CreditAmount>";

TEST(Diario, RegistoDeAberturaDeUmaContaDeMovimento) {
  PastaTemporaria pasta;
  // A GM account with 100 opening debit and an empty credit gives exactly one record.
  const auto linhas = todas_as_linhas(pasta.escrever("a.xml", razao(conta("111", "GM", "100", ""), "")));
  ASSERT_EQ(linhas.size(), 1u);
  // An opening record has no source document, journal, transaction, SourceID or entry time, uses
  // Saldo de abertura as both line and transaction description, and carries 2024-01-01 in both
  // date fields.
  const LinhaDiario esperada{"111", "", "Saldo de abertura", "2024-01-01", "", "", 100.0, 0.0, "",
                             "2024-01-01", "Saldo de abertura", ""};
  EXPECT_EQ(linhas[0], esperada);
}

TEST(Diario, ContasQueDaoRegistosDeAbertura) {
  struct Caso {
    const char* nome;
    std::string contas;
    std::size_t registos;
  };
  // Only GM accounts give an opening record, and only when a balance is above zero: a credit alone
  // is enough, negatives and blanks give none, and the category is matched with its blanks
  // trimmed.
  const Caso casos[] = {
      {"GM with both balances zero", conta("11", "GM", "0.00", "0.00"), 0},
      {"GM with negative balances", conta("11", "GM", "-5", "-1"), 0},
      {"GM with only a credit balance", conta("11", "GM", "0", "7.5"), 1},
      {"GA with a positive balance", conta("1", "GA", "100", "0"), 0},
      {"GR with a positive balance", conta("1", "GR", "100", "0"), 0},
      {"cost-accounting AM with a balance", conta("9", "AM", "100", "0"), 0},
      {"category with blanks around GM", conta("11", " GM ", "1", "0"), 1},
      {"blank opening balances", conta("11", "GM", "  ", ""), 0},
  };
  PastaTemporaria pasta;
  for (const Caso& caso : casos) {
    const auto linhas = todas_as_linhas(pasta.escrever("a.xml", razao(caso.contas, "")));
    EXPECT_EQ(linhas.size(), caso.registos) << caso.nome;
  }
}

TEST(Diario, LinhaDeLancamentoLevaATransacaoEODiario) {
  PastaTemporaria pasta;
  const std::string t = "<Transaction><TransactionID>2024-03-01 VND 7</TransactionID><Period>3</Period>"
                        "<TransactionDate>2024-02-28</TransactionDate><SourceID>ana</SourceID>"
                        "<Description>Venda</Description><DocArchivalNumber>7</DocArchivalNumber>"
                        "<TransactionType>N</TransactionType><GLPostingDate>2024-03-01</GLPostingDate><Lines>"
                        "<DebitLine><RecordID>1</RecordID><AccountID> 211 </AccountID><SourceDocumentID>FT 1</SourceDocumentID>"
                        "<SystemEntryDate>2024-03-01T10:00:00</SystemEntryDate><Description>IVA</Description>"
                        "<DebitAmount>123.45</DebitAmount></DebitLine></Lines></Transaction>";
  const auto linhas = todas_as_linhas(pasta.escrever("a.xml", razao("", diario(t))));
  ASSERT_EQ(linhas.size(), 1u);
  // Field order, as the values show: account with its blanks kept, source document, line
  // description, posting date, journal, transaction id, debit, credit, SourceID, TransactionDate,
  // transaction description and system entry time; Period, DocArchivalNumber and the type are not
  // carried.
  const LinhaDiario esperada{" 211 ", "FT 1", "IVA", "2024-03-01", "VND", "2024-03-01 VND 7", 123.45, 0.0, "ana",
                             "2024-02-28", "Venda", "2024-03-01T10:00:00"};
  EXPECT_EQ(linhas[0], esperada);
}

TEST(Diario, RegistosPelaOrdemDoFicheiro) {
  // Real exports write credit lines before debit lines too; the order is the file's.
  PastaTemporaria pasta;
  const std::string linhas_t1 = linha("CreditLine", "72", CREDITO_10) + linha("DebitLine", "21", DEBITO_10);
  const std::string linhas_t2 = linha("DebitLine", "62", DEBITO_10) + linha("CreditLine", "22", CREDITO_10);
  const auto linhas = todas_as_linhas(pasta.escrever(
      "a.xml", razao(conta("11", "GM", "5", "0"), diario(transacao("T1", linhas_t1)) +
                                                     diario(transacao("T2", linhas_t2), "COM"))));
  std::vector<std::string> ordem;
  for (const auto& l : linhas) ordem.push_back(l.Account + "/" + l.JournalID + "/" + l.TransactionID);
  // 11// is the opening record, which has no journal or transaction, and it comes before every
  // posting line.
  EXPECT_EQ(ordem, (std::vector<std::string>{"11//", "72/VND/T1", "21/VND/T1", "62/COM/T2", "22/COM/T2"}));
  // The credit line keeps its 10 in Credit and leaves zero in Debit.
  EXPECT_EQ(linhas[1].Credit, 10.0);
  EXPECT_EQ(linhas[1].Debit, 0.0);
}

TEST(Diario, LinhasQueNuncaChegamAoConsumidor) {
  PastaTemporaria pasta;
  // 91 is a cost-accounting AM account: its lines are dropped even when written " 91 " with
  // blanks, though the names map still gets its name.
  const std::string contas = conta("91", "AM", "0", "0", "Centro A") + conta("62", "GM");
  const std::string t = transacao("T1", linha("DebitLine", "62", DEBITO_10) + linha("DebitLine", "91", DEBITO_10) +
                                            linha("DebitLine", " 91 ", DEBITO_10));
  // A closing-of-results transaction is dropped even when it lacks its posting date.
  const std::string apuramento =
      "<Transaction><TransactionID>T2</TransactionID><TransactionType>A</TransactionType><Lines>" +
      linha("DebitLine", "81", DEBITO_10) + "</Lines></Transaction>";
  std::map<std::string, std::string> nomes;
  const auto linhas = todas_as_linhas(pasta.escrever("a.xml", razao(contas, diario(t + apuramento))), {}, &nomes);
  // Only the 62 line is left: both 91 lines and the whole type A transaction are dropped, and
  // nomes holds names from the chart, 62 taking Conta as conta gives when no name is passed.
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_EQ(linhas[0].Account, "62");
  EXPECT_EQ(nomes, (std::map<std::string, std::string>{{"62", "Conta"}, {"91", "Centro A"}}));
}

TEST(Diario, DocumentoDeOrigemNaFalta) {
  PastaTemporaria pasta;
  const std::string t = transacao("T1", linha("DebitLine", "21", DEBITO_10) +
                                            linha("DebitLine", "22", DEBITO_10, "<SourceDocumentID></SourceDocumentID>") +
                                            linha("DebitLine", "23", DEBITO_10, "<SourceDocumentID>FT 9</SourceDocumentID>"));
  const std::string caminho = pasta.escrever("a.xml", razao("", diario(t)));
  std::vector<std::string> com, sem;
  for (const auto& l : todas_as_linhas(caminho)) com.push_back(l.SourceDocumentID);
  for (const auto& l : todas_as_linhas(caminho, {}, nullptr, false)) sem.push_back(l.SourceDocumentID);
  // By default a missing or empty source document takes the line's account id; passing false keeps
  // it empty. A given id is kept either way.
  EXPECT_EQ(com, (std::vector<std::string>{"21", "22", "FT 9"}));
  EXPECT_EQ(sem, (std::vector<std::string>{"", "", "FT 9"}));
}

TEST(Diario, FiltroPorPrefixoAbrangeAberturasELinhas) {
  PastaTemporaria pasta;
  // 72 is GA, so its opening gives no record even though the prefix matches; 21 is GM but outside
  // the filter.
  const std::string contas = conta("71", "GM", "1", "0") + conta("21", "GM", "1", "0") + conta("72", "GA", "1", "0");
  const std::string t = transacao("T1", linha("CreditLine", "711", CREDITO_10) + linha("DebitLine", "21", DEBITO_10) +
                                            linha("DebitLine", "", DEBITO_10));
  std::vector<std::string> contas_lidas;
  // The prefixes filter opening records and posting lines alike: 711 passes on 71.
  for (const auto& l : todas_as_linhas(pasta.escrever("a.xml", razao(contas, diario(t))), {"71", "72"})) {
    contas_lidas.push_back(l.Account);
  }
  // The line without an account does not pass the filter, so it is not an error here.
  EXPECT_EQ(contas_lidas, (std::vector<std::string>{"71", "711"}));
}

TEST(Diario, MontantesPelaRegraDosNumeros) {
  struct Caso {
    const char* nome;
    std::string montante;
    double debito;
  };
  // Blanks around the number are trimmed; an exponent, a leading sign and a point on either side
  // are accepted; empty or absent reads as zero; and 1e-400 underflows to 0 rather than failing,
  // unlike 1e999 below.
  const Caso casos[] = {
      {"plain", "<DebitAmount>1234.56</DebitAmount>", 1234.56},
      {"blanks around", "<DebitAmount>  7.5\n</DebitAmount>", 7.5},
      {"exponent", "<DebitAmount>1E3</DebitAmount>", 1000.0},
      {"sign and leading point", "<DebitAmount>+.25</DebitAmount>", 0.25},
      {"trailing point", "<DebitAmount>5.</DebitAmount>", 5.0},
      {"empty", "<DebitAmount></DebitAmount>", 0.0},
      {"absent", "", 0.0},
      {"underflows to zero", "<DebitAmount>1e-400</DebitAmount>", 0.0},
  };
  PastaTemporaria pasta;
  for (const Caso& caso : casos) {
    const auto linhas = todas_as_linhas(
        pasta.escrever("a.xml", razao("", diario(transacao("T1", linha("DebitLine", "21", caso.montante))))));
    ASSERT_EQ(linhas.size(), 1u) << caso.nome;
    EXPECT_EQ(linhas[0].Debit, caso.debito) << caso.nome;
  }
}

TEST(Diario, FalhasEAsSuasMensagens) {
  struct Caso {
    const char* nome;
    std::string transacoes;
    const char* mensagem;
  };
  const std::string sem_data = "<Transaction><TransactionID>T1</TransactionID><TransactionType>N</TransactionType>"
                               "<Lines>" + linha("DebitLine", "21", DEBITO_10) + "</Lines></Transaction>";
  // Neither TransactionID nor type, inside a journal with no JournalID: the message names all
  // three in one sentence, type first, and, lacking an id, names the transaction by a phrase in
  // place of a quoted id.
  const std::string sem_id_nem_tipo = "<Transaction><GLPostingDate>2024-01-01</GLPostingDate><Lines>" +
                                      linha("DebitLine", "21", DEBITO_10) + "</Lines></Transaction>";
  // T1 is complete, so only T2's missing type is reported: each transaction is checked on its own
  // elements.
  const std::string segunda_sem_tipo =
      transacao("T1", linha("DebitLine", "21", DEBITO_10)) +
      "<Transaction><TransactionID>T2</TransactionID><GLPostingDate>2024-01-02</GLPostingDate><Lines>" +
      linha("DebitLine", "21", DEBITO_10) + "</Lines></Transaction>";
  // Each message names the file by its name alone, not its temporary folder, and quotes the bad
  // value with its blanks trimmed, as " 1234,56 " shows; NaN, 1e999 and a thousands space fail in
  // the same way as a decimal comma.
  const Caso casos[] = {
      {"no GLPostingDate", diario(sem_data),
       "SAF-T 'f.xml': a transação 'T1' não tem o(s) elemento(s) obrigatório(s) <GLPostingDate>. Corrija o ficheiro "
       "no software de contabilidade e volte a exportá-lo."},
      {"journal without JournalID, transaction without type nor id", "<Journal>" + sem_id_nem_tipo + "</Journal>",
       "SAF-T 'f.xml': a transação sem <TransactionID> não tem o(s) elemento(s) obrigatório(s) <TransactionType>, "
       "<JournalID>, <TransactionID>. Corrija o ficheiro no software de contabilidade e volte a exportá-lo."},
      {"second transaction does not inherit the first one's type", diario(segunda_sem_tipo),
       "SAF-T 'f.xml': a transação 'T2' não tem o(s) elemento(s) obrigatório(s) <TransactionType>. Corrija o "
       "ficheiro no software de contabilidade e volte a exportá-lo."},
      {"line without account", diario(transacao("T1", linha("DebitLine", "", DEBITO_10))),
       "SAF-T 'f.xml': uma linha da transação 'T1' não tem o(s) elemento(s) obrigatório(s) <AccountID>. Corrija o "
       "ficheiro no software de contabilidade e volte a exportá-lo."},
      {"decimal comma", diario(transacao("T1", linha("DebitLine", "21", "<DebitAmount> 1234,56 </DebitAmount>"))),
       "SAF-T 'f.xml', transação 'T1': o elemento <DebitAmount> tem o valor '1234,56', que não é um número (use o "
       "ponto como separador decimal, sem separador de milhares)."},
      {"NaN", diario(transacao("T1", linha("CreditLine", "21", "<CreditAmount>NaN</CreditAmount>"))),
       "SAF-T 'f.xml', transação 'T1': o elemento <CreditAmount> tem o valor 'NaN', que não é um número (use o "
       "ponto como separador decimal, sem separador de milhares)."},
      {"infinite", diario(transacao("T1", linha("CreditLine", "21", "<CreditAmount>1e999</CreditAmount>"))),
       "SAF-T 'f.xml', transação 'T1': o elemento <CreditAmount> tem o valor '1e999', que não é um número (use o "
       "ponto como separador decimal, sem separador de milhares)."},
      {"thousands separator", diario(transacao("T1", linha("CreditLine", "21", "<CreditAmount>1 000.00</CreditAmount>"))),
       "SAF-T 'f.xml', transação 'T1': o elemento <CreditAmount> tem o valor '1 000.00', que não é um número (use o "
       "ponto como separador decimal, sem separador de milhares)."},
  };
  PastaTemporaria pasta;
  for (const Caso& caso : casos) {
    const std::string caminho = pasta.escrever("f.xml", razao("", caso.transacoes));
    EXPECT_EQ(mensagem_de([&] { todas_as_linhas(caminho); }), caso.mensagem) << caso.nome;
  }
  // A bad opening balance names the account instead of a transaction; 1.5e has an exponent mark
  // with no digits after it.
  const std::string abertura = pasta.escrever("f.xml", razao(conta("11", "GM", "1.5e", "0"), ""));
  EXPECT_EQ(mensagem_de([&] { todas_as_linhas(abertura); }),
            "SAF-T 'f.xml', conta '11': o elemento <OpeningDebitBalance> tem o valor '1.5e', que não é um número "
            "(use o ponto como separador decimal, sem separador de milhares).");
}

TEST(Diario, RegistosAntesDeUmaFalhaSaoEntreguesPrimeiro) {
  PastaTemporaria pasta;
  const std::string t = transacao("T1", linha("DebitLine", "21", DEBITO_10) + linha("DebitLine", "22", DEBITO_10)) +
                        transacao("T2", linha("DebitLine", "23", "<DebitAmount>x</DebitAmount>"));
  // Records come one per proxima call: T1's two good lines are handed out before T2's bad amount
  // throws, and after the throw the reader gives nullptr, not more records.
  auto leitor = get_journal_entries(pasta.escrever("f.xml", razao("", diario(t))));
  EXPECT_EQ(leitor.proxima()->Account, "21");
  EXPECT_EQ(leitor.proxima()->Account, "22");
  EXPECT_THROW(leitor.proxima(), ErroEsperado);
  EXPECT_EQ(leitor.proxima(), nullptr);
}

TEST(Diario, DescricoesDaLinhaEDaTransacaoSeparadas) {
  PastaTemporaria pasta;
  const std::string sem_descricao = "<DebitLine><AccountID>21</AccountID><DebitAmount>1</DebitAmount></DebitLine>";
  const auto linhas = todas_as_linhas(pasta.escrever(
      "a.xml", razao("", diario(transacao("T1", linha("DebitLine", "21", DEBITO_10) + sem_descricao)))));
  ASSERT_EQ(linhas.size(), 2u);
  EXPECT_EQ(linhas[0].Description, "Linha");
  EXPECT_EQ(linhas[0].TransactionDescription, "Venda");
  // The line's own description and the transaction's are kept apart: a line without Description
  // gets an empty one, not Venda.
  EXPECT_EQ(linhas[1].Description, "");
  EXPECT_EQ(linhas[1].TransactionDescription, "Venda");
}

TEST(Diario, LeituraParaAntesDosDocumentosDeOrigem) {
  // An invoicing-only file: its document lines carry DebitAmount but are not postings.
  const std::string faturas = "<SourceDocuments><SalesInvoices><NumberOfEntries>1</NumberOfEntries>"
                              "<TotalDebit>0</TotalDebit><TotalCredit>10</TotalCredit><Invoice><InvoiceNo>FT 1</InvoiceNo>"
                              "<Line><LineNumber>1</LineNumber><DebitAmount>10.00</DebitAmount></Line></Invoice>"
                              "</SalesInvoices></SourceDocuments>";
  PastaTemporaria pasta;
  // Without GeneralLedgerEntries there is nothing to read, and with them the invoice's DebitAmount
  // is still not taken: one record, from T1 alone.
  EXPECT_TRUE(todas_as_linhas(pasta.escrever("a.xml", documento(cabecalho() + faturas))).empty());
  const std::string com_razao =
      documento(cabecalho() + "<GeneralLedgerEntries>" + diario(transacao("T1", linha("DebitLine", "21", DEBITO_10))) +
                "</GeneralLedgerEntries>" + faturas);
  EXPECT_EQ(todas_as_linhas(pasta.escrever("b.xml", com_razao)).size(), 1u);
}

TEST(Diario, ConsumidorQueParaCedoNaoLeMais) {
  // A chart of several chunks: the names map shows how far the reader went.
  std::string contas;
  int quantas = 0;
  // Accounts are added until the chart passes 3 MiB, so it spans several reads.
  for (; contas.size() < 3 * (1u << 20); ++quantas) contas += conta(std::to_string(10000 + quantas), "GM", "1", "0");
  PastaTemporaria pasta;
  const std::string caminho = pasta.escrever("a.xml", razao(contas, ""));
  std::map<std::string, std::string> nomes;
  auto leitor = get_journal_entries(caminho, {}, &nomes);
  EXPECT_EQ(leitor.proxima()->Account, "10000");
  EXPECT_GT(nomes.size(), 0u);
  // After one record fewer than half the names are in, so the chart is read as records are asked
  // for, not all up front; draining the reader brings in every name.
  EXPECT_LT(nomes.size(), static_cast<std::size_t>(quantas) / 2);
  // Empty body: proxima is called until it gives nullptr.
  while (leitor.proxima()) {
  }
  EXPECT_EQ(nomes.size(), static_cast<std::size_t>(quantas));
}

TEST(Diario, RegistosGuardamOsTextosEntreBlocosECopiasSobrevivem) {
  // Transactions of many lines over several 1 MiB reads: the lines of one transaction come from
  // two chunks, and the buffer behind the views is refilled in between.
  std::vector<LinhaDiario> esperadas{
      {"11", "", "Saldo de abertura", "2024-01-01", "", "", 5.0, 0.0, "", "2024-01-01", "Saldo de abertura", ""}};
  std::string transacoes;
  // Each transaction has 25 lines with distinct accounts and source documents, so a record built
  // from the wrong place or from a refilled buffer shows as a mismatch; transactions are added
  // until the text passes three chunks.
  for (int t = 0; transacoes.size() < 3 * leitor_xml::TAMANHO_BLOCO; ++t) {
    const std::string id = "2024-03-01 VND " + std::to_string(t);
    std::string linhas;
    for (int l = 0; l < 25; ++l) {
      const std::string conta_id = std::to_string(2110000 + t * 25 + l);
      const std::string documento = "FT " + std::to_string(t) + "/" + std::to_string(l);
      linhas += linha("DebitLine", conta_id, DEBITO_10, "<SourceDocumentID>" + documento + "</SourceDocumentID>");
      esperadas.push_back({conta_id, documento, "Linha", "2024-03-01", "VND", id, 10.0, 0.0, "ana", "2024-03-01",
                           "Venda", "2024-03-01T10:00:00"});
    }
    transacoes += transacao(id, linhas);
  }
  const std::string texto = razao(conta("11", "GM", "5", "0"), diario(transacoes));
  // Else this proves nothing: some chunk must end after a transaction's first line and before its end.
  bool atravessa = false;
  // For each chunk boundary, take the last transaction begun before it and check that one of its
  // lines ends before the boundary while the transaction itself ends after it.
  for (std::size_t fronteira = leitor_xml::TAMANHO_BLOCO; fronteira < texto.size();
       fronteira += leitor_xml::TAMANHO_BLOCO) {
    const std::size_t inicio = texto.rfind("<Transaction>", fronteira);
    atravessa |= texto.find("</DebitLine>", inicio) < fronteira && fronteira < texto.find("</Transaction>", inicio);
  }
  ASSERT_TRUE(atravessa);

  PastaTemporaria pasta;
  auto leitor = get_journal_entries(pasta.escrever("a.xml", texto));
  std::vector<LinhaDiario> copias;
  std::size_t primeira_errada = esperadas.size();
  // Each record is compared as soon as it is handed out and copied at once; comparing the copies
  // again at the end catches a copy that changed when the buffer was refilled.
  while (const RegistoDiario* registo = leitor.proxima()) {
    const std::size_t i = copias.size();
    // Only the first mismatch is kept, so a failure names one index instead of many.
    if (i < esperadas.size() && primeira_errada == esperadas.size() && LinhaDiario(*registo) != esperadas[i]) {
      primeira_errada = i;
    }
    copias.push_back(*registo);
  }
  EXPECT_EQ(primeira_errada, esperadas.size()) << "first wrong record as handed out: " << primeira_errada;
  ASSERT_EQ(copias.size(), esperadas.size());
  EXPECT_TRUE(copias == esperadas) << "a kept copy changed after later records";
}

}  // namespace
