// Real exports are messier than the schema; broken or hostile files must fail cleanly.
#include <gtest/gtest.h>

#include <fstream>


#include "app/saft_parser/saft_apoio.hpp"

using namespace corvalis;

namespace {

// Part of every invalid-XML message; the cut test looks for it without caring which libxml2
// description follows.
const std::string MSG_XML = "não é um XML válido";

// One opening balance and two lines, in the layout of a given schema version.
std::string versao(std::string_view ns, bool com_lines) {
  // The debit line on account 21 and the credit line on 72 balance at 10.00, so the last record of
  // each file is the one on 72.
  const std::string l1 = "<RecordID>1</RecordID><AccountID>21</AccountID><SystemEntryDate>2024-01-01T00:00:00"
                         "</SystemEntryDate><Description>Linha</Description><DebitAmount>10.00</DebitAmount>";
  const std::string l2 = "<RecordID>2</RecordID><AccountID>72</AccountID><SystemEntryDate>2024-01-01T00:00:00"
                         "</SystemEntryDate><Description>Linha</Description><CreditAmount>10.00</CreditAmount>";
  // The 1.04_01 layout nests DebitLine and CreditLine inside Lines, while the older layouts put
  // Line elements straight into Transaction.
  const std::string linhas = com_lines ? "<Lines><DebitLine>" + l1 + "</DebitLine><CreditLine>" + l2 + "</CreditLine></Lines>"
                                       : "<Line>" + l1 + "</Line><Line>" + l2 + "</Line>";
  // Only the Lines layout adds an opening balance, so that file yields three records (one opening
  // plus two lines) and the others two.
  const std::string abertura = com_lines ? conta("11", "GM", "5", "0") : "";
  // transacao with no lines contains "<Lines></Lines>", exactly 15 characters, which replace swaps
  // for the layout's lines; for the older layouts this drops the Lines wrapper as well.
  return "<?xml version=\"1.0\"?>\n<AuditFile xmlns=\"" + std::string(ns) + "\">" + cabecalho() +
         "<MasterFiles><GeneralLedgerAccounts>" + abertura +
         "</GeneralLedgerAccounts></MasterFiles><GeneralLedgerEntries><Journal><JournalID>1</JournalID>" +
         transacao("T1", "").replace(transacao("T1", "").find("<Lines></Lines>"), 15, linhas) +
         "</Journal></GeneralLedgerEntries></AuditFile>";
}

// The namespace URI, or its absence, and an element prefix must not change what is read; the
// prefixed file has a single DebitLine on 21 with no amount, so its one record is checked against
// "21", and every last record belongs to Journal "1".
TEST(Variantes, EspacosDeNomesAntigoNovoENenhum) {
  struct Caso {
    const char* nome;
    std::string xml;
    std::size_t registos;
  };
  const Caso casos[] = {
      {"1.04_01", versao("urn:OECD:StandardAuditFile-Tax:PT_1.04_01", true), 3},
      {"1.03_01 with Line elements", versao("urn:OECD:StandardAuditFile-Tax:PT_1.03_01", false), 2},
      {"1.02_01", versao("urn:OECD:StandardAuditFile-Tax:PT_1.02_01", false), 2},
      {"1.01_01", versao("urn:OECD:StandardAuditFile-Tax:PT_1.01_01", false), 2},
      {"no namespace", versao("", true), 3},
      {"prefixed elements",
       "<s:AuditFile xmlns:s=\"urn:x\"><s:GeneralLedgerEntries><s:Journal><s:JournalID>1</s:JournalID>"
       "<s:Transaction><s:TransactionID>T</s:TransactionID><s:TransactionType>N</s:TransactionType>"
       "<s:GLPostingDate>2024-01-01</s:GLPostingDate><s:Lines><s:DebitLine><s:AccountID>21</s:AccountID>"
       "</s:DebitLine></s:Lines></s:Transaction></s:Journal></s:GeneralLedgerEntries></s:AuditFile>",
       1},
  };
  PastaTemporaria pasta;
  for (const Caso& caso : casos) {
    const auto linhas = todas_as_linhas(pasta.escrever("a.xml", caso.xml));
    ASSERT_EQ(linhas.size(), caso.registos) << caso.nome;
    EXPECT_EQ(linhas.back().Account, caso.registos == 1 ? "21" : "72") << caso.nome;
    EXPECT_EQ(linhas.back().JournalID, "1") << caso.nome;
  }
}

// Text declared as Windows-1252 or ISO-8859-1 must come out as the UTF-8 shown; a BOM is skipped,
// UTF-8 replacement characters pass through unchanged, CRLF inside text becomes LF, and entity
// references, character references and CDATA are resolved.
TEST(Variantes, CodificacoesEFinsDeLinhaSaemEmUtf8) {
  struct Caso {
    const char* nome;
    std::string xml;
    std::string nome_empresa;
  };
  const std::string corpo = "<AuditFile><Header><CompanyName>";
  const Caso casos[] = {
      {"windows-1252", "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>" + corpo + "Demonstra\xe7\xe3o \x80</CompanyName></Header></AuditFile>",
       "Demonstração €"},
      {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + corpo + "Jo\xe3o</CompanyName></Header></AuditFile>",
       "João"},
      {"UTF-8 with BOM and replacement characters",
       "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + corpo + "Demonstra\xef\xbf\xbd\xef\xbf\xbdo</CompanyName></Header></AuditFile>",
       "Demonstra\xef\xbf\xbd\xef\xbf\xbdo"},
      {"CRLF line ends", "<?xml version=\"1.0\"?>\r\n" + corpo + "Linha 1\r\nLinha 2</CompanyName>\r\n</Header></AuditFile>\r\n",
       "Linha 1\nLinha 2"},
      {"character references and CDATA", corpo + "A &amp; B &#233; <![CDATA[<C>]]></CompanyName></Header></AuditFile>",
       "A & B é <C>"},
  };
  PastaTemporaria pasta;
  for (const Caso& caso : casos) {
    EXPECT_EQ(read_saft_header(pasta.escrever("a.xml", caso.xml))["CompanyName"], caso.nome_empresa) << caso.nome;
  }
}

// Every kind of broken XML reaches the journal reader and the header reader as the same message,
// naming the file only by its name and carrying libxml2's own description in parentheses.
TEST(Variantes, FicheirosEstragadosDaoAMensagem) {
  struct Caso {
    const char* nome;
    std::string conteudo;
    const char* erro;  // libxml2's description inside the message
  };
  // 100000 nested elements go past the depth of 256 that the expected message reports.
  std::string fundo = "<AuditFile>";
  for (int i = 0; i < 100000; ++i) fundo += "<a>";
  // An empty file and plain text both fail as an empty document; an entity reference fails because
  // nothing declares it; a byte the declared encoding lacks, or Latin-1 bytes in a file declared
  // UTF-8, fail during conversion.
  const Caso casos[] = {
      {"empty file", "", "Document is empty"},
      {"plain text", "Isto não é um SAF-T.\n", "Document is empty"},
      {"truncated", "<AuditFile><Header><FiscalYear>20", "Premature end of data in tag FiscalYear line 1"},
      {"undeclared entity", "<AuditFile><Header><CompanyName>&lol3;</CompanyName></Header></AuditFile>",
       "Entity 'lol3' not defined"},
      {"deeply nested elements", fundo, "Excessive depth in document: 256 use XML_PARSE_HUGE option"},
      {"undeclared byte in windows-1252",
       "<?xml version=\"1.0\" encoding=\"windows-1252\"?><AuditFile><Header><CompanyName>\x81</CompanyName></Header></AuditFile>",
       "input conversion failed due to input error, bytes 0x81 0x3C 0x2F 0x43"},
      {"Latin-1 bytes in a UTF-8 file",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><AuditFile><Header><CompanyName>Jo\xe3o</CompanyName></Header></AuditFile>",
       "Input is not proper UTF-8, indicate encoding ! Bytes: 0xE3 0x6F 0x3C 0x2F"},
  };
  PastaTemporaria pasta;
  for (const Caso& caso : casos) {
    const std::string caminho = pasta.escrever("f.xml", caso.conteudo);
    const std::string esperada = "SAF-T 'f.xml': o ficheiro não é um XML válido (" + std::string(caso.erro) +
                                 "). Pode estar truncado ou corrompido - volte a exportá-lo do software de contabilidade.";
    EXPECT_EQ(mensagem_de([&] { todas_as_linhas(caminho); }), esperada) << caso.nome;
    EXPECT_EQ(mensagem_de([&] { read_saft_header(caminho); }), esperada) << caso.nome;
  }
}

// Any DOCTYPE, even a bare one, gets the same refusal from both readers, whatever entities or
// external files it declares.
TEST(Variantes, DoctypeIsRefused) {
  // An export never has one; with it come entity declarations, external files and entity bombs.
  struct Caso {
    const char* nome;
    std::string conteudo;
  };
  // The body uses &lol3;, which only the DOCTYPE of the first two cases defines; without a DOCTYPE
  // the same body fails as an undefined entity in the previous test.
  const std::string corpo = "<AuditFile><Header><CompanyName>&lol3;</CompanyName></Header></AuditFile>";
  const Caso casos[] = {
      {"billion laughs",
       "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;\">"
       "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\"><!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;\">]>" +
           corpo},
      {"external entity", "<!DOCTYPE AuditFile [<!ENTITY lol3 SYSTEM \"file:///etc/passwd\">]>" + corpo},
      {"bare DOCTYPE", "<?xml version=\"1.0\"?>\n<!DOCTYPE AuditFile>\n<AuditFile><Header/></AuditFile>"},
  };
  PastaTemporaria pasta;
  const std::string esperada =
      "SAF-T 'f.xml': o ficheiro tem uma declaração DOCTYPE, que um SAF-T não tem e que por segurança não se lê. "
      "Volte a exportá-lo do software de contabilidade.";
  for (const Caso& caso : casos) {
    const std::string caminho = pasta.escrever("f.xml", caso.conteudo);
    EXPECT_EQ(mensagem_de([&] { todas_as_linhas(caminho); }), esperada) << caso.nome;
    EXPECT_EQ(mensagem_de([&] { read_saft_header(caminho); }), esperada) << caso.nome;
  }
}

// Every proper prefix of a valid file, up to the end of its ledger entries, must fail with the
// invalid-XML message, and any records that came out before the failure must be the first records
// of the full file, unchanged.
TEST(Variantes, CortadoEmQualquerByte) {
  const std::string completo =
      documento(cabecalho() + "<MasterFiles><GeneralLedgerAccounts>" + conta("11", "GM", "5", "0") +
                "</GeneralLedgerAccounts></MasterFiles><GeneralLedgerEntries><TotalDebit>10</TotalDebit>"
                "<TotalCredit>10</TotalCredit><Journal><JournalID>1</JournalID>" +
                transacao("T1", linha("DebitLine", "21", "<DebitAmount>10</DebitAmount>") +
                                    linha("CreditLine", "72", "<CreditAmount>10</CreditAmount>")) +
                "</Journal></GeneralLedgerEntries>");
  PastaTemporaria pasta;
  // Three records: the opening balance of account 11 and the two lines.
  const auto todas = todas_as_linhas(pasta.escrever("inteiro.xml", completo));
  ASSERT_EQ(todas.size(), 3u);
  // The reader stops when the ledger entries close: a cut after that goes unseen, rightly.
  const std::size_t fim_do_razao = completo.find("</GeneralLedgerEntries>") + 23;
  // "</GeneralLedgerEntries>" has 23 characters, so fim_do_razao is the offset just past it;
  // staying below it makes every cut, from the empty file at 0 to one byte short of that tag,
  // incomplete.
  for (std::size_t corte = 0; corte < fim_do_razao; ++corte) {
    const std::string caminho = pasta.escrever("f.xml", completo.substr(0, corte));
    std::vector<LinhaDiario> lidas;
    std::string mensagem;
    try {
      auto leitor = get_journal_entries(caminho);
      while (auto registo = leitor.proxima()) lidas.push_back(*registo);
    } catch (const ErroEsperado& erro) {
      mensagem = erro.mensagem();
    }
    // No cut may read to the end without an error, not even the empty file.
    EXPECT_NE(mensagem.find(MSG_XML), std::string::npos) << "cut at " << corte << ": " << mensagem;
    // The size check comes before std::equal so that the comparison never walks past the end of
    // todas.
    ASSERT_LE(lidas.size(), todas.size()) << "cut at " << corte;
    EXPECT_TRUE(std::equal(lidas.begin(), lidas.end(), todas.begin())) << "cut at " << corte;
  }
}

// A file with 100 MB of text between `antes` and `depois`, written piece by piece.
std::string com_texto_enorme(const PastaTemporaria& pasta, const std::string& nome, const std::string& antes,
                             const std::string& depois) {
  const std::string caminho = (pasta.caminho() / nome).string();
  std::ofstream saida(caminho, std::ios::binary);
  saida << antes;
  // One piece is 1u << 20 = 1,048,576 bytes of 'x'; writing it 100 times gives 104,857,600 bytes
  // without holding the whole text in memory.
  const std::string mega(1u << 20, 'x');
  for (int i = 0; i < 100; ++i) saida << mega;
  saida << depois;
  return caminho;
}

TEST(Variantes, TextosEnormes) {
  // 100 MB in a text the reader keeps fails at libxml2's own limit; in one it skips, it streams.
  PastaTemporaria pasta;
  // The JournalID is text the journal reader keeps, so its 100 MB must end in libxml2's
  // huge-text-node error wrapped in the usual message.
  const std::string guardado = com_texto_enorme(pasta, "guardado.xml",
                                                "<AuditFile><GeneralLedgerEntries><Journal><JournalID>",
                                                "</JournalID></Journal></GeneralLedgerEntries></AuditFile>");
  EXPECT_EQ(mensagem_de([&] { todas_as_linhas(guardado); }),
            "SAF-T 'guardado.xml': o ficheiro não é um XML válido (xmlSAX2Characters: huge text node). Pode estar "
            "truncado ou corrompido - volte a exportá-lo do software de contabilidade.");
  // The CompanyName under Customer is skipped by the totals reader, which still reaches the
  // TotalDebit of 1 after it.
  const std::string ignorado =
      com_texto_enorme(pasta, "ignorado.xml", "<AuditFile><MasterFiles><Customer><CompanyName>",
                       "</CompanyName></Customer></MasterFiles><GeneralLedgerEntries><TotalDebit>1</TotalDebit>"
                       "</GeneralLedgerEntries></AuditFile>");
  EXPECT_EQ(ler_totais(ignorado).debito_declarado, Decimal::ler("1"));
}

// A file that cannot be opened raises std::filesystem::filesystem_error rather than ErroEsperado,
// already when get_journal_entries is called and before any proxima; ler_totais given the folder
// itself raises the same.
TEST(Variantes, ErrosDeFicheiroSaoOsDaPlataforma) {
  PastaTemporaria pasta;
  const std::string ausente = (pasta.caminho() / "nao-existe.xml").string();
  EXPECT_THROW(get_journal_entries(ausente), std::filesystem::filesystem_error);
  EXPECT_THROW(read_saft_header(ausente), std::filesystem::filesystem_error);
  EXPECT_THROW(ler_totais(pasta.caminho().string()), std::filesystem::filesystem_error);
}

// Reads two real exports from the folder under CORVALIS_REFERENCIA and is skipped when it is
// absent; each case fixes the record count, how many records are opening balances, the debit and
// credit sums, the declared totals and openings, and the taxonomy reference.
TEST(Variantes, ExportacoesReais) {
  const std::filesystem::path amostras = std::filesystem::path(CORVALIS_REFERENCIA) / "saft" / "samples";
  if (!std::filesystem::is_directory(amostras)) GTEST_SKIP() << "no sample folder";
  struct Caso {
    const char* ficheiro;
    std::size_t registos, aberturas;
    const char *debito, *credito, *total_debito, *total_credito, *abertura_devedora, *abertura_credora;
    std::optional<std::string> taxonomia;
  };
  // In the second file the record sums are the declared totals plus the openings, 65240.01 +
  // 35581.05 = 100821.06 on debit and 66240.01 + 30746.07 = 96986.08 on credit; the first has no
  // openings, so its sums equal its totals.
  const Caso casos[] = {
      {"primavera-v10-priva-2018-contabilidade.xml", 83, 0, "65226.91", "66226.91", "65226.91", "66226.91", "0", "0",
       std::nullopt},
      {"primavera-v10-priva-2018-integrado.xml", 100, 13, "100821.06", "96986.08", "65240.01", "66240.01", "35581.05",
       "30746.07", "M"},
  };
  for (const Caso& caso : casos) {
    const std::string caminho = (amostras / caso.ficheiro).string();
    Decimal debito, credito;
    std::size_t aberturas = 0;
    const auto linhas = todas_as_linhas(caminho);
    for (const LinhaDiario& l : linhas) {
      // Amounts carry two decimals: their shortest text is the file's figure.
      debito += *Decimal::ler(texto_curto(l.Debit));
      credito += *Decimal::ler(texto_curto(l.Credit));
      // A record counts as an opening balance when it has no JournalID and the fixed description;
      // the bool adds 1 when both hold.
      aberturas += l.JournalID.empty() && l.Description == DESCRICAO_SALDO_ABERTURA;
    }
    EXPECT_EQ(linhas.size(), caso.registos) << caso.ficheiro;
    EXPECT_EQ(aberturas, caso.aberturas) << caso.ficheiro;
    EXPECT_EQ(debito, *Decimal::ler(caso.debito)) << caso.ficheiro;
    EXPECT_EQ(credito, *Decimal::ler(caso.credito)) << caso.ficheiro;
    // Opening balances come first, so index aberturas is the first journal line, which is the same
    // in both files.
    const LinhaDiario& primeira = linhas[caso.aberturas];
    EXPECT_EQ(primeira.Account, "111");
    EXPECT_EQ(primeira.SourceDocumentID, "211 2009/1");
    EXPECT_EQ(primeira.Date, "2018-10-17");
    EXPECT_EQ(primeira.TransactionID, "2018-01-31 00021 10001");
    EXPECT_EQ(primeira.Credit, 560.0);

    // The totals reader reads the same file again on its own, apart from the journal records.
    const TotaisSaft totais = ler_totais(caminho);
    EXPECT_EQ(totais.debito_declarado, Decimal::ler(caso.total_debito)) << caso.ficheiro;
    EXPECT_EQ(totais.credito_declarado, Decimal::ler(caso.total_credito)) << caso.ficheiro;
    EXPECT_EQ(totais.abertura_devedora, *Decimal::ler(caso.abertura_devedora)) << caso.ficheiro;
    EXPECT_EQ(totais.abertura_credora, *Decimal::ler(caso.abertura_credora)) << caso.ficheiro;
    EXPECT_EQ(read_saft_header(caminho)["CompanyName"], "Empresa de demonstração (PRIVA)") << caso.ficheiro;
    EXPECT_EQ(read_taxonomy_reference(caminho), caso.taxonomia) << caso.ficheiro;
  }
}

}  // namespace
