// The ledger dump of the real built 01_BL.xlsx: what each column of a journal line becomes, the
// registration date, the auditor's cells beside the ledger, the row limit, a ledger sheet missing
// from an older file, and a dump repeated over the same file.
#include "app/excel_writer/zeroum.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "apoio/temporario.hpp"
#include "ooxml/styles.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"
#include "teste_apoio.hpp"

using namespace corvalis;

namespace {

namespace fs = std::filesystem;
using Z = ZeroUm;

// One posting line of the hand-made SAF-T.
struct LinhaFeita {
  // The defaults describe a line on cash account 111 registered 2024-03-01 10:00 with document "FT
  // 1". Each test sets only the fields it is about.
  std::string conta = "111";
  std::string descricao = "Venda";
  std::string registo = "2024-03-01T10:00:00";
  // A non-empty debit makes the line a DebitLine, and the credit field is then ignored. With both
  // empty the line becomes a CreditLine with an empty amount.
  std::string debito = "";
  std::string credito = "";
  // Empty omits SourceDocumentID entirely. The ledger then shows the account in the document
  // column.
  std::string documento = "FT 1";
};

// Cash 111 (opening debit 50, named "Caixa") and sales 711; every line in one transaction of
// journal "D1", posted 2024-03-01. Records: the opening balance of 111, then the lines.
std::string saft(const std::vector<LinhaFeita>& linhas) {
  // Account 11 is a GA total repeating 111's opening debit of 50. The expectations below show only
  // 111's opening row on row 3, and 711, opening at zero, gets none, so the journal lines start on
  // row 4.
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><AuditFile xmlns=\"urn:OECD:StandardAuditFile-Tax:PT_1.04_01\">"
      "<Header><FiscalYear>2024</FiscalYear><StartDate>2024-01-01</StartDate><EndDate>2024-12-31</EndDate></Header>"
      "<MasterFiles><GeneralLedgerAccounts>"
      "<Account><AccountID>11</AccountID><AccountDescription>Caixa e bancos</AccountDescription>"
      "<OpeningDebitBalance>50</OpeningDebitBalance><OpeningCreditBalance>0</OpeningCreditBalance>"
      "<GroupingCategory>GA</GroupingCategory></Account>"
      "<Account><AccountID>111</AccountID><AccountDescription>Caixa</AccountDescription>"
      "<OpeningDebitBalance>50</OpeningDebitBalance><OpeningCreditBalance>0</OpeningCreditBalance>"
      "<GroupingCategory>GM</GroupingCategory><GroupingCode>11</GroupingCode></Account>"
      "<Account><AccountID>711</AccountID><AccountDescription>Vendas</AccountDescription>"
      "<OpeningDebitBalance>0</OpeningDebitBalance><OpeningCreditBalance>0</OpeningCreditBalance>"
      "<GroupingCategory>GM</GroupingCategory></Account>"
      "</GeneralLedgerAccounts></MasterFiles><GeneralLedgerEntries><Journal><JournalID>D1</JournalID>"
      "<Transaction><TransactionID>T1</TransactionID><TransactionDate>2024-03-01</TransactionDate>"
      "<SourceID>a</SourceID><Description>Vendas de março</Description><TransactionType>N</TransactionType>"
      "<GLPostingDate>2024-03-01</GLPostingDate><Lines>";
  for (const LinhaFeita& l : linhas) {
    const bool debito = !l.debito.empty();
    const std::string elemento = debito ? "DebitLine" : "CreditLine";
    s += "<" + elemento + "><AccountID>" + l.conta + "</AccountID>";
    if (!l.documento.empty()) s += "<SourceDocumentID>" + l.documento + "</SourceDocumentID>";
    s += "<SystemEntryDate>" + l.registo + "</SystemEntryDate><Description>" + l.descricao + "</Description>";
    // Exactly one amount element is written, chosen by the same debito test as the element name.
    s += debito ? "<DebitAmount>" + l.debito + "</DebitAmount>" : "<CreditAmount>" + l.credito + "</CreditAmount>";
    s += "</" + elemento + ">";
  }
  return s + "</Lines></Transaction></Journal></GeneralLedgerEntries></AuditFile>";
}

// What a cell shows and how: value, formula, number format and font.
struct Celula {
  // Holds the cell's own value only when it has no formula (see celulas). Two snapshots therefore
  // compare formulas by their text, never by any cached result.
  ooxml::CellValue valor;
  std::string formula;
  std::string formato;
  std::string fonte;
  double tamanho = 0;
  bool negrito = false;
  bool operator==(const Celula&) const = default;
};

// Snapshots every cell present in a sheet together with its resolved number format and font, so a
// whole sheet can be compared with a single equality.
std::map<ooxml::CellRef, Celula> celulas(const std::string& livro, const std::string& folha) {
  ooxml::Workbook wb(livro);
  const ooxml::Worksheet& ws = wb.sheet(folha);
  std::map<ooxml::CellRef, Celula> todas;
  ws.for_each_cell([&](const ooxml::CellRef& ref) {
    const ooxml::CellFormat estilo = wb.styles().resolve(ws.style(ref));
    const auto formula = ws.formula(ref);
    // Font name and size fall back to "" and 0 when the resolved style leaves them unset.
    todas[ref] = {formula ? ooxml::CellValue() : ws.value(ref), formula ? formula->text : "", estilo.number_format,
                  estilo.font.name.value_or(""), estilo.font.size.value_or(0), estilo.font.bold};
  });
  return todas;
}

// A temporary folder holding a fresh copy of the template workbook. Every dump and edit acts on
// that same file, so each one sees what the previous one left.
struct Compromisso {
  apoio::PastaTemporaria pasta;
  std::string livro;

  Compromisso() { livro = apoio_teste::copia_do_modelo(pasta.caminho()); }

  std::vector<std::string> despejar(const std::string& saft_n, std::uint32_t limite = LIMITE_LINHAS_FOLHA) {
    // A new ZeroUm for each dump, so nothing carries over between dumps except what is in the
    // file.
    Z filler(livro, true);
    filler.saft_n = saft_n;
    // Lowering limite lets a test reach the row-limit path with only a few records.
    filler.limite_linhas = limite;
    filler.fill_excel_file();
    return filler.avisos;
  }
  std::vector<std::string> despejar(const std::vector<LinhaFeita>& linhas, std::uint32_t limite = LIMITE_LINHAS_FOLHA) {
    // The SAF-T is always written as n.xml, replacing the one from any earlier dump.
    return despejar(pasta.escrever("n.xml", saft(linhas)), limite);
  }
  // Changes the working file as the auditor would, with the workbook library.
  template <typename F>
  void editar(F&& mudar) {
    ooxml::Workbook wb(livro);
    mudar(wb);
    // Saving here is what lets the next dump find the auditor's changes.
    wb.save(livro);
  }
};

ooxml::DateTime data_hora(int ano, int mes, int dia, int hora = 0, int minuto = 0) {
  ooxml::DateTime d;
  d.year = ano;
  d.month = mes;
  d.day = dia;
  d.hour = hora;
  d.minute = minuto;
  return d;
}

ooxml::CellValue texto(const std::string& t) { return ooxml::CellValue(t); }

TEST(ZeroUmExtratos, CadaColunaDeUmaLinhaDoDiario) {
  Compromisso c;
  // A line whose texts begin with "=" must not turn any of them into a formula.
  const std::vector<std::string> avisos =
      c.despejar({{.conta = "111", .descricao = "=Ajuste", .debito = "1234.565", .documento = "=FT 1"},
                  {.conta = "711", .descricao = "Venda", .credito = "0.1", .documento = ""}});
  // The credit line's empty document is not a problem for the dump: no warnings are expected.
  EXPECT_TRUE(avisos.empty());

  ooxml::Workbook wb(c.livro);
  const ooxml::Worksheet& ws = wb.sheet("Extrato N");
  struct Caso {
    const char* nome;
    ooxml::CellRef ref;
    ooxml::CellValue valor;
    std::string formula;
    std::string formato;
  };
  const std::string geral = "General";
  // Row 3 is 111's opening balance, rows 4 and 5 are the debit and credit lines, and row 6 must be
  // empty.
  const Caso casos[] = {
      {"abertura: conta", {3, 1}, texto("111"), "", geral},
      {"abertura: nome da conta", {3, 2}, texto("Caixa"), "", geral},
      {"abertura: data de início", {3, 3}, ooxml::date_to_serial(data_hora(2024, 1, 1), wb.date_system()), "",
       "DD-MM-YYYY"},
      {"abertura: descrição", {3, 5}, texto("Saldo de abertura"), "", geral},
      {"abertura: documento vazio", {3, 7}, ooxml::CellValue(), "", geral},
      {"abertura: débito", {3, 8}, 50.0, "", "#,##0.00"},
      {"abertura: crédito", {3, 9}, 0.0, "", "#,##0.00"},
      {"abertura: sem data de registo", {3, 16}, ooxml::CellValue(), "", geral},
      {"conta com =", {4, 1}, texto("111"), "", geral},
      {"data do lançamento", {4, 3}, ooxml::date_to_serial(data_hora(2024, 3, 1), wb.date_system()), "", "DD-MM-YYYY"},
      {"transação", {4, 4}, texto("T1"), "", geral},
      {"descrição =Ajuste fica texto", {4, 5}, texto("=Ajuste"), "", geral},
      {"diário", {4, 6}, texto("D1"), "", geral},
      {"documento =FT 1 fica texto", {4, 7}, texto("=FT 1"), "", geral},
      {"débito tal como lido, sem arredondar", {4, 8}, 1234.565, "", "#,##0.00"},
      {"saldo", {4, 10}, ooxml::CellValue(), "H4-I4", "#,##0.00"},
      {"mês", {4, 11}, ooxml::CellValue(), "MONTH(C4)", geral},
      {"conta (2)", {4, 12}, ooxml::CellValue(), "LEFT(A4,2)", geral},
      {"conta (3)", {4, 13}, ooxml::CellValue(), "LEFT(A4,3)", geral},
      {"conta (4)", {4, 14}, ooxml::CellValue(), "LEFT(A4,4)", geral},
      {"n.º de dígitos", {4, 15}, ooxml::CellValue(), "LEN(A4)", geral},
      {"data de registo", {4, 16}, ooxml::date_to_serial(data_hora(2024, 3, 1, 10), wb.date_system()), "",
       "DD-MM-YYYY HH:MM"},
      {"linha sem documento: a conta no seu lugar", {5, 7}, texto("711"), "", geral},
      {"crédito", {5, 9}, 0.1, "", "#,##0.00"},
      {"nada abaixo da última linha", {6, 1}, ooxml::CellValue(), "", geral},
  };
  // The formula text is checked for every case. The stored value is checked only where there is no
  // formula, since formula cases leave their expected value empty.
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const auto formula = ws.formula(caso.ref);
    EXPECT_EQ(formula ? formula->text : "", caso.formula);
    if (!formula) {
      EXPECT_EQ(ws.value(caso.ref), caso.valor);
    }
    // Cells absent from the sheet have no style, so only present cells must show the expected
    // format in Verdana 8.
    if (!ws.has_cell(caso.ref)) continue;
    const ooxml::CellFormat estilo = wb.styles().resolve(ws.style(caso.ref));
    EXPECT_EQ(estilo.number_format, caso.formato);
    EXPECT_EQ(estilo.font.name.value_or(""), "Verdana");
    EXPECT_EQ(estilo.font.size.value_or(0), 8);
  }
  // The header: the title row plain, the labels bold, both in the house font.
  EXPECT_FALSE(wb.styles().resolve(ws.style({1, 1})).font.bold);
  EXPECT_TRUE(wb.styles().resolve(ws.style({2, 16})).font.bold);
  EXPECT_EQ(wb.styles().resolve(ws.style({2, 16})).font.name.value_or(""), "Verdana");
}

TEST(ZeroUmExtratos, DataDeRegistoComoDataHoraOuComoOTextoQueE) {
  struct Caso {
    const char* registo;
    std::optional<ooxml::DateTime> data;  // nullopt: the text stays as it is
  };
  // Offsets and a trailing Z are dropped and the written clock is kept. Surrounding spaces are
  // trimmed, and a space separator or a bare date also parse. Impossible days or hours, day-first
  // order and trailing words keep the text unchanged in General format.
  const Caso casos[] = {
      {"2024-03-01T10:15:00+01:00", data_hora(2024, 3, 1, 10, 15)},  // the clock as written, no shift
      {"2024-03-01T10:15:00Z", data_hora(2024, 3, 1, 10, 15)},
      {"2024-03-01T23:59:00-05:00", data_hora(2024, 3, 1, 23, 59)},
      {"  2024-03-01T10:15:00  ", data_hora(2024, 3, 1, 10, 15)},
      {"2024-03-01 10:15", data_hora(2024, 3, 1, 10, 15)},
      {"2024-03-01", data_hora(2024, 3, 1)},
      {"ontem à tarde", std::nullopt},
      {"2024-02-30T10:00:00", std::nullopt},
      {"2024-03-01T25:00:00", std::nullopt},
      {"01-03-2024 10:15", std::nullopt},
      {"2024-03-01T10:15:00+01:00 e mais", std::nullopt},
  };
  std::vector<LinhaFeita> linhas;
  // One debit of 1 per case, in case order, so the k-th case (counting from zero) lands on row 4 +
  // k.
  for (const Caso& caso : casos) linhas.push_back({.registo = caso.registo, .debito = "1"});
  Compromisso c;
  c.despejar(linhas);

  ooxml::Workbook wb(c.livro);
  const ooxml::Worksheet& ws = wb.sheet("Extrato N");
  std::uint32_t r = 4;  // after the opening balance
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.registo);
    const ooxml::CellRef ref{r++, Z::_LEDGER_DATA_REGISTO_COLUMN};
    const std::string formato = wb.styles().resolve(ws.style(ref)).number_format;
    if (caso.data) {
      EXPECT_EQ(ws.value(ref), ooxml::CellValue(ooxml::date_to_serial(*caso.data, wb.date_system())));
      EXPECT_EQ(formato, Z::_LEDGER_DATA_REGISTO_FORMAT);
    } else {
      EXPECT_EQ(ws.value(ref), texto(caso.registo));
      EXPECT_EQ(formato, "General");
    }
  }
}

TEST(ZeroUmExtratos, CelulasDoAuditorADireitaSobrevivemAoNovoDespejo) {
  // A note in the data area keeps the sheet from being set aside; a plain value does not: the
  // auditor's cells must survive both ways of writing the rows.
  struct Caso {
    const char* nome;
    bool com_nota;
  };
  // Each case starts from its own fresh template copy.
  for (const Caso caso : {Caso{"valor simples (folha posta de parte)", false}, Caso{"nota (folha carregada)", true}}) {
    SCOPED_TRACE(caso.nome);
    Compromisso c;
    // Two balanced transactions give four journal lines on rows 4 to 7, below the opening row 3.
    c.despejar({{.debito = "10"}, {.conta = "711", .credito = "10"}, {.debito = "5"}, {.conta = "711", .credito = "5"}});
    c.editar([&](ooxml::Workbook& wb) {
      ooxml::Worksheet& ws = wb.sheet("Extrato N");
      // Both auditor cells are in column R. Row 500 lies far below the ledger and row 4 lies
      // inside it.
      ws.set_text({500, 18}, "visto");
      ws.set_text({4, 18}, "confere");
      if (caso.com_nota) ws.set_note({500, 18}, "Auditor", "pedir o extrato bancário");
    });
    // Fewer lines than before: no row of the old ledger may stay below the new one.
    c.despejar({{.debito = "20"}, {.conta = "711", .credito = "20"}});

    ooxml::Workbook wb(c.livro);
    const ooxml::Worksheet& ws = wb.sheet("Extrato N");
    EXPECT_EQ(ws.value({500, 18}), texto("visto"));
    EXPECT_EQ(ws.value({4, 18}), texto("confere"));
    // Row 4 now holds the new debit of 20 and row 5 the 711 credit.
    EXPECT_EQ(ws.value({4, 8}), ooxml::CellValue(20.0));
    EXPECT_EQ(ws.value({5, 1}), texto("711"));
    // Rows 6 and 7 held the old lines and must be gone from every ledger column.
    for (std::uint32_t coluna = 1; coluna <= Z::_LEDGER_COLUMN_COUNT; ++coluna) {
      EXPECT_FALSE(ws.has_cell({6, coluna})) << ooxml::CellRef{6, coluna}.to_string();
      EXPECT_FALSE(ws.has_cell({7, coluna})) << ooxml::CellRef{7, coluna}.to_string();
    }
    if (caso.com_nota) {
      const auto nota = ws.note({500, 18});
      ASSERT_TRUE(nota);
      EXPECT_EQ(nota->text, "pedir o extrato bancário");
    }
  }
}

TEST(ZeroUmExtratos, NoLimiteDeLinhasEncheUmaAMaisDeixaAFolhaLimpaEAvisa) {
  // Four records: the opening balance and three lines.
  const std::vector<LinhaFeita> linhas = {{.debito = "1"}, {.debito = "2"}, {.conta = "711", .credito = "3"}};
  struct Caso {
    const char* nome;
    std::uint32_t limite;
    bool preenchida;
  };
  // The four records fill rows 3 to 6 and fit a limit of 4 exactly. A limit of 3 is one short, and
  // the sheet must then be left without data.
  for (const Caso& caso : {Caso{"no limite", 4, true}, Caso{"uma a mais", 3, false}}) {
    SCOPED_TRACE(caso.nome);
    Compromisso c;
    // A first dump of five lines fills rows 3 to 8, so the refused dump has to clear rows that
    // really held data.
    c.despejar({{.debito = "9"}, {.debito = "9"}, {.debito = "9"}, {.debito = "9"}, {.debito = "9"}});
    // The auditor's cell R5 sits inside those old rows.
    c.editar([](ooxml::Workbook& wb) { wb.sheet("Extrato N").set_text({5, 18}, "do auditor"); });
    const std::vector<std::string> avisos = c.despejar(linhas, caso.limite);

    ooxml::Workbook wb(c.livro);
    const ooxml::Worksheet& ws = wb.sheet("Extrato N");
    EXPECT_EQ(ws.value({5, 18}), texto("do auditor"));
    // The header title stays in both cases.
    EXPECT_EQ(ws.value({1, 1}), texto("Extrato N - linhas do diário"));
    if (caso.preenchida) {
      EXPECT_TRUE(avisos.empty());
      // Row 6 is the last record, the 711 credit of 3, and nothing follows it.
      EXPECT_EQ(ws.value({6, 9}), ooxml::CellValue(3.0));
      EXPECT_EQ(ws.value({7, 1}), ooxml::CellValue());
    } else {
      ASSERT_EQ(avisos.size(), 1u);
      // The warning quotes the limit, 3, rather than the number of records.
      EXPECT_EQ(avisos[0],
                "Período 'Extrato N': o SAF-T tem mais de 3 linhas de diário, o que excede o limite de linhas do "
                "Excel - a folha não foi preenchida.");
      // Rows 3 to 8 cover everything the earlier dump wrote.
      for (std::uint32_t r = 3; r <= 8; ++r) {
        for (std::uint32_t coluna = 1; coluna <= Z::_LEDGER_COLUMN_COUNT; ++coluna) {
          EXPECT_FALSE(ws.has_cell({r, coluna})) << ooxml::CellRef{r, coluna}.to_string();
        }
      }
    }
  }
}

TEST(ZeroUmExtratos, FolhaEmFaltaCriadaComOCabecalhoDoModeloEDadosDaLinha3) {
  Compromisso c;
  // The dump must create the deleted sheet from the template's header.
  c.editar([](ooxml::Workbook& wb) { wb.delete_sheet("Extrato N"); });
  c.despejar({{.debito = "10"}, {.conta = "711", .credito = "10"}});

  // The header the template gives the sheet, with the name of the sheet in the title.
  apoio::PastaTemporaria outra;
  const std::string modelo = apoio_teste::copia_do_modelo(outra.caminho());
  // A second, untouched template copy supplies the expected header.
  const auto do_modelo = celulas(modelo, "Extrato N");
  const auto criada = celulas(c.livro, "Extrato N");
  for (const auto& [ref, celula] : do_modelo) {
    // Only header cells holding a value are compared, in both directions, so blank styled cells
    // may differ.
    if (ref.row > Z::_LEDGER_HEADER_ROW_COUNT || std::holds_alternative<std::monostate>(celula.valor)) continue;
    SCOPED_TRACE(ref.to_string());
    ASSERT_TRUE(criada.count(ref));
    EXPECT_EQ(criada.at(ref).valor, celula.valor);
  }
  for (const auto& [ref, celula] : criada) {
    if (ref.row <= Z::_LEDGER_HEADER_ROW_COUNT && !std::holds_alternative<std::monostate>(celula.valor)) {
      EXPECT_TRUE(do_modelo.count(ref)) << ref.to_string() << " is not in the template's header";
    }
  }
  // What reads the ledger back from the sheet finds every line.
  const Extrato lido = Extrato::from_ledger_sheet(c.livro, "Extrato N");
  // Three lines: 111's opening balance and the two journal lines.
  EXPECT_EQ(lido.linhas().size(), 3u);
}

TEST(ZeroUmExtratos, SegundoDespejoDoMesmoSaftNaoMudaNenhumaCelula) {
  Compromisso c;
  const std::string saft_n =
      c.pasta.escrever("n.xml", saft({{.descricao = "=Ajuste", .debito = "10"},
                                      {.conta = "711", .registo = "ontem", .credito = "10", .documento = ""}}));
  c.despejar(saft_n);
  const auto primeira = celulas(c.livro, "Extrato N");
  ooxml::Workbook antes(c.livro);
  // Column widths are not part of Celula, so they are recorded separately.
  std::vector<std::optional<double>> larguras;
  for (std::uint32_t coluna = 1; coluna <= Z::_LEDGER_COLUMN_COUNT; ++coluna) {
    larguras.push_back(antes.sheet("Extrato N").column_width(coluna));
  }
  c.despejar(saft_n);
  // Equality covers the same set of cells and, for each one, its value, formula, format, font,
  // size and bold.
  EXPECT_EQ(celulas(c.livro, "Extrato N"), primeira);
  ooxml::Workbook depois(c.livro);
  for (std::uint32_t coluna = 1; coluna <= Z::_LEDGER_COLUMN_COUNT; ++coluna) {
    EXPECT_EQ(depois.sheet("Extrato N").column_width(coluna), larguras[coluna - 1]) << coluna;
  }
  // The widths follow the longest value written: "Saldo de abertura" in E, the title in A.
  EXPECT_NEAR(*larguras[4], 17 * Teste::CHARACTER_WIDTH_FACTOR + 2, 1e-9);
}

TEST(ZeroUmExtratos, SoOsPeriodosComSaftSaoDespejados) {
  Compromisso c;
  Z filler(c.livro, true);
  // Only the N-1 SAF-T is given.
  filler.saft_n_minus_1 = c.pasta.escrever("n1.xml", saft({{.debito = "7"}}));
  filler.fill_excel_file();
  ooxml::Workbook wb(c.livro);
  // Row 4 of the N-1 sheet holds the single debit of 7.
  EXPECT_EQ(wb.sheet("Extrato N-1").value({4, 8}), ooxml::CellValue(7.0));
  for (const char* folha : {"Extrato N", "Extrato N+1", "Extrato Interinos"}) {
    // Row 3 is the first data row, so an empty A3 means nothing was dumped to that sheet.
    EXPECT_FALSE(wb.sheet(folha).has_cell({3, 1})) << folha;
  }
}

// The fit counts what the cells show: a date and an amount with its separators need a digit's
// width per character, not the factor text gets.
TEST(ZeroUmExtratos, LargurasMostramDatasEMontantesInteiros) {
  Compromisso c;
  // Both amounts show as 1,234,567.89, and the credit line's balance shows as its negative.
  c.despejar({{.debito = "1234567.89"}, {.conta = "711", .credito = "1234567.89"}});
  ooxml::Workbook wb(c.livro);
  const ooxml::Worksheet& ws = wb.sheet("Extrato N");
  struct Caso {
    std::uint32_t coluna;
    std::size_t mostrado;  // characters the widest cell shows
  };
  for (const Caso caso : {Caso{3, 10},                  // 01-03-2024
                          Caso{8, 12}, Caso{9, 12},     // 1,234,567.89
                          Caso{10, 13},                 // -1,234,567.89 on the credit line
                          Caso{16, 16}}) {              // 01-03-2024 10:00
    // Every checked column must have an explicit width set.
    ASSERT_TRUE(ws.column_width(caso.coluna)) << caso.coluna;
    // Each width must be at least the number of characters shown, since every digit takes a full
    // digit's width.
    EXPECT_GE(*ws.column_width(caso.coluna), static_cast<double>(caso.mostrado)) << "coluna " << caso.coluna;
  }
}

}  // namespace
