/*
 * Checks the ledger extract read from a semicolon CSV export, a SAF-T file and an "Extrato N"
 * worksheet into one list of lines holding account, names, date, journal, movement, document and a
 * balance of debit minus credit. The date and CSV amount parsers are tested alone first; each
 * reader then gets a small file written to a temporary folder, with rows to skip, trim or reject
 * with a message naming the line. The last tests cover prefix and exact account lookups, the
 * latest date, and a large ledger built through Extrato::Construtor and read back after a move.
 */
#include "app/demonstracoes_financeiras/extrato.hpp"

#include <gtest/gtest.h>

#include "apoio/pacotes.hpp"
#include "apoio/temporario.hpp"
#include "app/erros.hpp"

using namespace corvalis;

namespace {

using namespace std::chrono;

TEST(Extrato, RegraDasDatas) {
  const Data fim_de_marco = 2024y / March / 31d;
  struct Caso {
    const char* texto;
    std::optional<Data> esperado;
  };
  // Day-first and year-first orders joined by - are read, outer spaces trimmed and one-digit
  // fields accepted; slashes, missing or extra parts, non-digits and days that do not exist (30
  // February, 29 February 2023) give nullopt.
  const Caso casos[] = {
      {"2024-03-31", fim_de_marco},  {"31-03-2024", fim_de_marco}, {" 2024-03-31 ", fim_de_marco},
      {"1-3-2024", 2024y / March / 1d},
      {"31/03/2024", std::nullopt},  {"2024-02-30", std::nullopt}, {"2024-13-01", std::nullopt},
      {"", std::nullopt},            {"2024-03", std::nullopt},    {"2024-03-31-1", std::nullopt},
      {"2024-0x-01", std::nullopt},  {"aaaa-bb-cc", std::nullopt}, {"2023-02-29", std::nullopt},
      {"2024-02-29", 2024y / February / 29d},
  };
  for (const Caso& caso : casos) {
    EXPECT_EQ(ler_data(caso.texto), caso.esperado) << caso.texto;
  }
}

TEST(Extrato, MontantesDoCsv) {
  struct Caso {
    const char* texto;
    std::optional<double> esperado;
  };
  // Spaces, a no-break space among them, group thousands and the comma is the decimal mark; a
  // blank cell is 0, while a dot, a second comma or text such as nan is rejected.
  const Caso casos[] = {
      {"1 234 567,89", 1234567.89}, {"", 0.0},          {"  ", 0.0},         {"-3,50", -3.5},
      {"12", 12.0},                 {"1\xC2\xA0" "234,5", 1234.5},           {"1.234,56", std::nullopt},
      {"abc", std::nullopt},        {"1,2,3", std::nullopt}, {"nan", std::nullopt},
  };
  for (const Caso& caso : casos) {
    EXPECT_EQ(ler_montante_csv(caso.texto), caso.esperado) << caso.texto;
  }
}

// A byte-order mark and a title row precede the header; of five data records only three become
// lines, as the all-empty row and the short row are dropped. Quoted fields keep their ; and line
// break.
constexpr std::string_view CSV =
    "\xEF\xBB\xBF" "Extrato N;;;;;;;;\n"
    "Conta;Descrição;Data;Movimento;Descrição;Diário;Documento;Débito;Crédito\n"
    "211;Clientes;2024-01-05;17;\"Venda; a prazo\";VND;FT 1;1 234,50;\n"
    ";;;;;;;;\n"
    "curta;1;2\n"
    "2111;Cliente A;05-01-2024;18;Recebimento;BCO;2111;;100,00\n"
    " 6221 ;FSE;;19;\"Linha\ncom quebra\";DIV;;0;0\n";

TEST(Extrato, LeOCsvExportado) {
  apoio::PastaTemporaria pasta;
  const Extrato extrato = Extrato::from_csv(pasta.escrever("extrato.csv", CSV));
  ASSERT_EQ(extrato.linhas().size(), 3u);

  const LinhaExtrato& venda = extrato.linhas()[0];
  EXPECT_EQ(venda.conta, "211");
  EXPECT_EQ(venda.descricao, "Venda; a prazo");
  EXPECT_EQ(venda.documento, "FT 1");
  EXPECT_EQ(venda.diario, "VND");
  EXPECT_EQ(venda.movimento, "17");
  EXPECT_DOUBLE_EQ(venda.saldo, 1234.5);
  EXPECT_EQ(venda.data, 2024y / January / 5d);

  // Credit 100 with no debit gives -100.
  EXPECT_EQ(extrato.linhas()[1].documento, "") << "the account code as document is no document";
  EXPECT_DOUBLE_EQ(extrato.linhas()[1].saldo, -100.0);
  EXPECT_EQ(extrato.linhas()[2].conta, "6221");
  // The padded " 6221 " is trimmed, and an empty date column leaves the date unset instead of
  // failing.
  EXPECT_EQ(extrato.linhas()[2].descricao, "Linha\ncom quebra");
  EXPECT_FALSE(extrato.linhas()[2].data.has_value());
}

TEST(Extrato, MontanteInvalidoNoCsvDizALinha) {
  apoio::PastaTemporaria pasta;
  const std::string caminho = pasta.escrever("mau.csv",
                                             "a\nb\n"
                                             "211;X;;;\"duas\nlinhas\";;;1.234,56;\n");
  try {
    Extrato::from_csv(caminho);
    FAIL() << "a thousands point must fail";
  } catch (const ErroDeValor& erro) {
    // rfind at 0 checks only that the message starts with path, line and reason.
    EXPECT_EQ(std::string(erro.what()).rfind(caminho + ", linha 4: valor de Débito/Crédito inválido (", 0), 0u)
        << erro.what();
  }
}

// Account 111 opens with debit 250 and 711 with nothing, so only 111 gets an opening line; the one
// transaction has document date 30 March and posting date 31 March.
constexpr std::string_view SAFT = R"(<?xml version="1.0" encoding="UTF-8"?>
<AuditFile xmlns="urn:OECD:StandardAuditFile-Tax:PT_1.04_01">
 <Header><StartDate>2024-01-01</StartDate><EndDate>2024-12-31</EndDate></Header>
 <MasterFiles><GeneralLedgerAccounts>
  <Account><AccountID>111</AccountID><AccountDescription> Caixa </AccountDescription>
   <OpeningDebitBalance>250.00</OpeningDebitBalance><OpeningCreditBalance>0</OpeningCreditBalance>
   <GroupingCategory>GM</GroupingCategory></Account>
  <Account><AccountID>711</AccountID><AccountDescription>Vendas</AccountDescription>
   <OpeningDebitBalance>0</OpeningDebitBalance><OpeningCreditBalance>0</OpeningCreditBalance>
   <GroupingCategory>GM</GroupingCategory></Account>
 </GeneralLedgerAccounts></MasterFiles>
 <GeneralLedgerEntries><TotalDebit>100.00</TotalDebit><TotalCredit>100.00</TotalCredit>
  <Journal><JournalID>VND</JournalID>
   <Transaction><TransactionID>2024-03-31 VND 1</TransactionID><TransactionDate>2024-03-30</TransactionDate>
    <SourceID>ana</SourceID><Description>Venda</Description><GLPostingDate>2024-03-31</GLPostingDate>
    <TransactionType>N</TransactionType>
    <Lines>
     <DebitLine><AccountID>111</AccountID><Description>Recebido</Description><DebitAmount>100.00</DebitAmount></DebitLine>
     <CreditLine><AccountID>711</AccountID><SourceDocumentID> FT 7 </SourceDocumentID><Description>Venda</Description><CreditAmount>100.00</CreditAmount></CreditLine>
    </Lines>
   </Transaction>
  </Journal>
 </GeneralLedgerEntries>
</AuditFile>
)";

TEST(Extrato, DoSaft) {
  apoio::PastaTemporaria pasta;
  const Extrato extrato = Extrato::from_saft(pasta.escrever("saft.xml", SAFT));
  ASSERT_EQ(extrato.linhas().size(), 3u);

  // The opening line is dated the header's StartDate, takes the trimmed account description and
  // leaves journal, movement and document empty.
  const LinhaExtrato& abertura = extrato.linhas()[0];
  EXPECT_EQ(abertura.descricao, "Saldo de abertura");
  EXPECT_EQ(abertura.descricao_conta, "Caixa");
  EXPECT_DOUBLE_EQ(abertura.saldo, 250.0);
  EXPECT_EQ(abertura.data, 2024y / January / 1d);
  EXPECT_EQ(std::string(abertura.diario) + std::string(abertura.movimento) + std::string(abertura.documento), "");

  EXPECT_DOUBLE_EQ(extrato.linhas()[1].saldo, 100.0);
  EXPECT_EQ(extrato.linhas()[1].documento, "") << "no fallback to the account code";
  EXPECT_EQ(extrato.linhas()[1].data, 2024y / March / 31d) << "the posting date, not the document date";
  EXPECT_DOUBLE_EQ(extrato.linhas()[2].saldo, -100.0);
  EXPECT_EQ(extrato.linhas()[2].documento, "FT 7");
  // The movement is the TransactionID; the latest line date, 31 March, becomes the extract's date.
  EXPECT_EQ(extrato.linhas()[2].movimento, "2024-03-31 VND 1");
  EXPECT_EQ(extrato.data_extrato(), 2024y / March / 31d);
}

// A 01_BL-like workbook whose sheet "Extrato N" holds `linhas`; style 1 is a date format.
std::string livro_com_extrato(const apoio::PastaTemporaria& pasta, const std::string& linhas) {
  const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  // The smallest package the reader opens: content types, relationships, a workbook naming one
  // sheet, styles and the sheet, whose rows 1 and 2 are the title and header so callers' rows
  // start at 3.
  const apoio::Partes partes = {
      {"[Content_Types].xml",
       R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/></Types>)"},
      {"_rels/.rels", R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type=")" + rel + R"(/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
      {"xl/workbook.xml", R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns=")" + ns + R"(" xmlns:r=")" + rel + R"("><sheets><sheet name="Extrato N" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels", R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type=")" + rel + R"(/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type=")" + rel + R"(/styles" Target="styles.xml"/></Relationships>)"},
      {"xl/styles.xml", R"(<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns=")" + ns + R"("><fonts count="1"><font><sz val="8"/><name val="Verdana"/></font></fonts><fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills><borders count="1"><border/></borders><cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/><xf numFmtId="14" fontId="0" fillId="0" borderId="0" applyNumberFormat="1"/></cellXfs></styleSheet>)"},
      {"xl/worksheets/sheet1.xml", R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns=")" + ns + R"("><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>Extrato N</t></is></c></row><row r="2"><c r="A2" t="inlineStr"><is><t>Conta</t></is></c><c r="H2" t="inlineStr"><is><t>Débito</t></is></c></row>)" + linhas + "</sheetData></worksheet>"},
  };
  return apoio::escrever_pacote(pasta.caminho() / "01_BL.xlsx", partes);
}

// An inline-string cell, so the value reaches the reader as text, never as a number.
std::string texto(const char* ref, const char* valor) {
  return std::string("<c r=\"") + ref + "\" t=\"inlineStr\"><is><t>" + valor + "</t></is></c>";
}

TEST(Extrato, LeAFolhaDoExtrato) {
  apoio::PastaTemporaria pasta;
  const std::string linhas =
      // account typed as a number; document repeats the account; a real date cell (45382 = 2024-03-31)
      R"(<row r="3"><c r="A3"><v>6221</v></c>)" + texto("B3", " FSE ") + R"(<c r="C3" s="1"><v>45382</v></c>)" +
      texto("D3", "17") + texto("E3", "Luz") + texto("F3", "DIV") + R"(<c r="G3"><v>6221</v></c><c r="H3"><v>12.5</v></c></row>)" +
      // blank row in the middle, then a row with text dates and amounts, its trailing cells missing
      R"(<row r="4"><c r="A4" t="inlineStr"><is><t> </t></is></c><c r="H4"><v>99</v></c></row>)" +
      R"(<row r="6">)" + texto("A6", "211") + texto("C6", "31-03-2024") + texto("G6", "FT 1") +
      texto("H6", "") + R"(<c r="I6" t="str"><f>H3*8</f><v>100</v></c></row>)" +
      R"(<row r="7">)" + texto("A7", "2111") + texto("C7", "31/03/2024") + texto("H7", " 7 ") + "</row>";
  // Three lines come from rows 3, 6 and 7; row 4's account cell is only a space, so its 99 is
  // never read.
  const Extrato extrato = Extrato::from_ledger_sheet(livro_com_extrato(pasta, linhas), "Extrato N");
  ASSERT_EQ(extrato.linhas().size(), 3u);

  const LinhaExtrato& luz = extrato.linhas()[0];
  EXPECT_EQ(luz.conta, "6221");
  EXPECT_EQ(luz.descricao_conta, "FSE");
  EXPECT_EQ(luz.data, 2024y / March / 31d);
  EXPECT_EQ(luz.movimento, "17");
  EXPECT_EQ(luz.descricao, "Luz");
  EXPECT_EQ(luz.diario, "DIV");
  EXPECT_EQ(luz.documento, "") << "the account code as document is no document";
  EXPECT_DOUBLE_EQ(luz.saldo, 12.5);

  const LinhaExtrato& cliente = extrato.linhas()[1];
  EXPECT_EQ(cliente.conta, "211");
  // A text "31-03-2024" gives the same date as the date-styled numeric cell of row 3.
  EXPECT_EQ(cliente.data, 2024y / March / 31d);
  EXPECT_EQ(cliente.documento, "FT 1");
  EXPECT_DOUBLE_EQ(cliente.saldo, -100.0) << "an empty debit is 0; a formula gives its cached value";

  // A slash date does not reject the row: it reads as no date, and the text amount " 7 " trims to
  // 7.
  EXPECT_FALSE(extrato.linhas()[2].data.has_value());
  EXPECT_DOUBLE_EQ(extrato.linhas()[2].saldo, 7.0);
}

TEST(Extrato, FolhaComMontanteInvalido) {
  struct Caso {
    const char* nome;
    std::string celula;
    const char* erro;
  };
  // Each case puts a bad credit on row 5 after a good row 3, and the message names sheet row 5,
  // not the line's position; a number styled as a date is refused as an amount.
  const Caso casos[] = {
      {"text", texto("I5", "abc"), "(não é um número: 'abc')."},
      {"error value", R"(<c r="I5" t="e"><v>#N/A</v></c>)", "(erro na célula: #N/A)."},
      {"date", R"(<c r="I5" s="1"><v>45382</v></c>)", "(uma data não é um montante)."},
  };
  for (const Caso& caso : casos) {
    apoio::PastaTemporaria pasta;
    const std::string linhas = R"(<row r="3"><c r="A3"><v>11</v></c><c r="H3"><v>1</v></c></row><row r="5">)" +
                               texto("A5", "12") + caso.celula + "</row>";
    try {
      Extrato::from_ledger_sheet(livro_com_extrato(pasta, linhas), "Extrato N");
      ADD_FAILURE() << caso.nome << ": no error";
    } catch (const ErroDeValor& erro) {
      EXPECT_EQ(std::string(erro.what()), std::string("Folha 'Extrato N', linha 5: valor de Débito/Crédito inválido ") +
                                              caso.erro)
          << caso.nome;
    }
  }
}

TEST(Extrato, FolhaInexistenteFalhaComOErroDaBiblioteca) {
  apoio::PastaTemporaria pasta;
  const std::string livro = livro_com_extrato(pasta, "");
  // An empty sheet gives no lines, while an unknown sheet or a missing file throws.
  EXPECT_TRUE(Extrato::from_ledger_sheet(livro, "Extrato N").linhas().empty());
  EXPECT_ANY_THROW(Extrato::from_ledger_sheet(livro, "Extrato N-1"));
  EXPECT_ANY_THROW(Extrato::from_ledger_sheet((pasta.caminho() / "nada.xlsx").string(), "Extrato N"));
}

TEST(Extrato, ContasEDatas) {
  auto linha = [](std::string_view conta, std::optional<Data> data = std::nullopt) {
    LinhaExtrato l;
    l.conta = conta;
    l.data = data;
    return l;
  };
  // Lines keep insertion order: get_subcontas matches by prefix and get_linhas_conta the exact
  // code, so 22 and 2 are left out. data_extrato is the latest date, 2 May, not the last line's,
  // and nullopt when no line has one.
  const Extrato extrato({linha("21"), linha("2111", 2024y / May / 2d), linha("22"), linha("211"),
                         linha("2", 2024y / January / 9d)});
  auto contas = [](const std::vector<LinhaExtrato>& linhas) {
    std::string texto;
    for (const auto& l : linhas) texto += std::string(l.conta) + " ";
    return texto;
  };
  EXPECT_EQ(contas(extrato.get_subcontas("21")), "21 2111 211 ");
  EXPECT_EQ(contas(extrato.get_linhas_conta("21")), "21 ");
  EXPECT_EQ(extrato.data_extrato(), 2024y / May / 2d);
  EXPECT_FALSE(Extrato({linha("1")}).data_extrato().has_value());
}

}  // namespace

// A ledger big enough to span several storage blocks and text arenas, with accounts interleaved,
// one account under two names, long and repeated texts and lines without a date: every line
// reads back as written, and the index answers as a plain scan of the lines would.
TEST(Extrato, GuardadoCompactoLeComoFoiEscrito) {
  struct Escrita {
    std::string conta, nome, descricao, documento, movimento, diario;
    double saldo;
    std::optional<Data> data;
  };
  // "21 " with a trailing space is its own account, matched by prefix "21" but not by exact "21";
  // 211 alternates between two names.
  const std::vector<std::string> contas = {"21", "211", "2111", "22", "3", "311", "21 ", "9"};
  std::vector<Escrita> escritas;
  std::uint32_t semente = 7;
  // A fixed-seed linear congruential step keeps the account sequence the same on every run; the
  // shift drops the low bits, which repeat in short cycles.
  const auto aleatorio = [&semente](std::uint32_t n) {
    semente = semente * 1664525u + 1013904223u;
    return (semente >> 8) % n;
  };
  for (int i = 0; i < 70'000; ++i) {
    Escrita e;
    e.conta = contas[aleatorio(static_cast<std::uint32_t>(contas.size()))];
    e.nome = e.conta == "211" && i % 2 == 0 ? "Clientes" : "Conta " + e.conta;
    e.descricao = i % 3 == 0 ? "Fatura " + std::to_string(i / 4) : "IVA";
    // One description of 200 000 characters, far longer than the rest.
    if (i == 40'000) e.descricao = std::string(200'000, 'x');
    e.documento = i % 5 == 0 ? "" : "FT " + std::to_string(i / 4);
    e.movimento = "2024-01-01 VND " + std::to_string(i / 4);
    e.diario = i % 2 == 0 ? "VND" : "CMP";
    e.saldo = (i % 2 == 0 ? 1 : -1) * (static_cast<double>(i) + 0.01);
    // Every seventh line has no date; offsets up to 365 from 1 January 2024, a leap year, reach 31
    // December, the expected latest date.
    if (i % 7 != 0) e.data = sys_days(2024y / January / 1d) + days(i % 366);
    escritas.push_back(std::move(e));
  }
  const auto vista = [](const Escrita& e) {
    // Aggregate order: account, account name, balance, date, description, document, movement,
    // journal.
    return LinhaExtrato{e.conta, e.nome, e.saldo, e.data, e.descricao, e.documento, e.movimento, e.diario};
  };
  Extrato::Construtor construtor;
  for (const Escrita& e : escritas) construtor.acrescentar(vista(e));
  Extrato construido = std::move(construtor).terminar();
  const LinhaExtrato primeira_antes = construido.linhas()[0];
  const Extrato extrato = std::move(construido);
  EXPECT_EQ(extrato.linhas()[0], primeira_antes) << "views survive a move of the ledger";

  ASSERT_EQ(extrato.linhas().size(), escritas.size());
  std::size_t i = 0;
  for (const LinhaExtrato& linha : extrato.linhas()) {
    ASSERT_EQ(linha, vista(escritas[i])) << "line " << i;
    ++i;
  }
  const auto procurar = [&](auto pertence) {
    std::vector<LinhaExtrato> esperadas;
    for (const Escrita& e : escritas) {
      if (pertence(e.conta)) esperadas.push_back(vista(e));
    }
    return esperadas;
  };
  // The prefixes cover a strict prefix (2), an absent one (4), the empty one, which takes every
  // line, and the trailing-space account; each result must equal a scan in write order.
  for (const std::string prefixo : {"21", "211", "2", "3", "31", "4", "", "21 "}) {
    EXPECT_EQ(extrato.get_subcontas(prefixo),
              procurar([&](const std::string& c) { return c.rfind(prefixo, 0) == 0; }))
        << "prefix '" << prefixo << "'";
    EXPECT_EQ(extrato.get_linhas_conta(prefixo), procurar([&](const std::string& c) { return c == prefixo; }))
        << "account '" << prefixo << "'";
  }
  EXPECT_EQ(extrato.data_extrato(), 2024y / December / 31d);
  // A default ledger is empty, and even the empty prefix finds nothing in it.
  EXPECT_TRUE(Extrato().linhas().empty());
  EXPECT_TRUE(Extrato().get_subcontas("").empty());
}
