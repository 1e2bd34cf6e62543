// A ledger-sized sheet written through the row store and the streaming save, opened by others:
// openpyxl in read-only mode and LibreOffice headless; a small one checked against the schemas.

#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <sstream>

#include "ooxml/apoio.hpp"
#include "ooxml/row_store.hpp"
#include "ooxml/workbook.hpp"

namespace {

using apoio::PastaTemporaria;

// One data row per ledger line; with the two header rows the sheet ends on row LINHAS + 2, which
// is the count both openpyxl and LibreOffice are expected to report below.
constexpr std::uint32_t LINHAS = 1040000;
// Rows 1 and 2 are the template's header rows, so ledger line i lands on sheet row 3 + i. The
// expectation functions and the sample lookups all add the same offset.
constexpr std::uint32_t PRIMEIRA = 3;

// Style indices returned by with_number_format for the three formats the ledger uses. Style 0 is
// what lancamento gives cells that need no number format.
struct Estilos {
  std::uint32_t valor = 0, data = 0, registo = 0;
};

// std::to_chars with no format gives the shortest text that reads back as the same double, e.g.
// 554.33 gives "554.33" and 0.0 gives "0". Any double fits in the 32-char buffer in this form.
std::string numero(double x) {
  char texto[32];
  const auto fim = std::to_chars(texto, texto + sizeof texto, x);
  return std::string(texto, fim.ptr);
}

// Two-digit padding for month, day, hour and minute, e.g. 7 gives "07" and 12 gives "12". It
// expects n between 0 and 99.
std::string dois(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Ledger line `i` on row PRIMEIRA + i: the sixteen columns of the ledger dump.
std::vector<ooxml::RowCell> lancamento(std::uint32_t i, const Estilos& e) {
  const std::string r = std::to_string(PRIMEIRA + i);
  // A deterministic amount from 0.00 to 9999.99: i * 7919 mod 1000000, read as cents. For i = 7,
  // 55433 gives 554.33. The same expression is repeated in esperado_openpyxl and in the
  // LibreOffice check, so a change here must be made in all three places.
  const double valor = static_cast<double>((i * 7919u) % 1000000u) / 100.0;
  // Each entry gives the column, the style index, the value and the formula text. Odd lines put
  // the amount in the debit column (8) and even lines in the credit column (9). The date moves one
  // day every 2900 lines, and every line with i % 1000 == 7 carries markup characters and accents
  // that the writer must escape. Formula cells hold std::monostate, so no cached result is stored.
  // Column 16 adds i % 1440 minutes to the day.
  return {{1, 0, std::to_string(6000 + i % 400), ""},
          {2, 0, "Conta " + std::to_string(6000 + i % 400), ""},
          {3, e.data, 45292.0 + i / 2900, ""},
          {4, 0, "VND " + std::to_string(i / 5), ""},
          {5, 0, "Fatura FT 2024/" + std::to_string(i / 5) + (i % 1000 == 7 ? " <&> ção" : ""), ""},
          {6, 0, std::string("VND"), ""},
          {7, 0, "FT 2024/" + std::to_string(i / 5), ""},
          {8, e.valor, i % 2 ? valor : 0.0, ""},
          {9, e.valor, i % 2 ? 0.0 : valor, ""},
          {10, e.valor, std::monostate{}, "H" + r + "-I" + r},
          {11, 0, std::monostate{}, "MONTH(C" + r + ")"},
          {12, 0, std::monostate{}, "LEFT(A" + r + ",2)"},
          {13, 0, std::monostate{}, "LEFT(A" + r + ",3)"},
          {14, 0, std::monostate{}, "LEFT(A" + r + ",4)"},
          {15, 0, std::monostate{}, "LEN(A" + r + ")"},
          {16, e.registo, 45292.0 + i / 2900 + (i % 1440) / 1440.0, ""}};
}

// Writes the ledger of `linhas` rows under the two header rows of sheet "Extrato N".
void escrever_extrato(const PastaTemporaria& pasta, const std::filesystem::path& saida, std::uint32_t linhas) {
  // The template holds the two header rows, whose shared strings 0 and 1 are the two texts passed
  // here.
  const auto modelo = pasta / "modelo.xlsx";
  apoio::escrever_pacote(modelo, apoio::livro_minimo("Extrato N",
                                                     "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
                                                     "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c></row>",
                                                     {"Extrato N", "Conta"}));
  ooxml::Workbook livro(modelo);
  Estilos e;
  e.valor = livro.styles().with_number_format(0, "#,##0.00");
  e.data = livro.styles().with_number_format(0, "DD-MM-YYYY");
  e.registo = livro.styles().with_number_format(0, "DD-MM-YYYY HH:MM");
  // Every row is appended before the save, in ascending row order.
  ooxml::RowStore armazem;
  for (std::uint32_t i = 0; i < linhas; ++i) armazem.append(PRIMEIRA + i, lancamento(i, e));
  // Only a pointer is passed, so armazem must stay alive until save has written the sheet, as it
  // does in this scope.
  livro.sheet("Extrato N").attach_rows(&armazem);
  livro.save(saida);
}

// What openpyxl prints for line `i` (see the script below).
std::string esperado_openpyxl(std::uint32_t i) {
  const std::string r = std::to_string(PRIMEIRA + i);
  const std::string conta = std::to_string(6000 + i % 400);
  const double valor = static_cast<double>((i * 7919u) % 1000000u) / 100.0;
  // The serials used here are small positive day numbers, so the optional is dereferenced without
  // a check.
  const ooxml::DateTime d = *ooxml::serial_to_date(45292.0 + i / 2900, ooxml::DateSystem::d1900);
  const std::string data = std::to_string(d.year) + "-" + dois(d.month) + "-" + dois(d.day);
  // Minutes into the day from 0 to 1439, e.g. i = 1001 gives 16:41:00 in the last field.
  const int minutos = static_cast<int>(i % 1440);
  // openpyxl, loaded without data_only, returns each formula as its text with a leading "=". Dates
  // come back as datetimes printed as "YYYY-MM-DD HH:MM:SS", so the plain date column ends in
  // 00:00:00.
  return conta + "|Conta " + conta + "|" + data + " 00:00:00|VND " + std::to_string(i / 5) +
         "|Fatura FT 2024/" + std::to_string(i / 5) + (i % 1000 == 7 ? " <&> ção" : "") + "|VND|FT 2024/" +
         std::to_string(i / 5) + "|" + numero(i % 2 ? valor : 0.0) + "|" + numero(i % 2 ? 0.0 : valor) + "|=H" + r +
         "-I" + r + "|=MONTH(C" + r + ")|=LEFT(A" + r + ",2)|=LEFT(A" + r + ",3)|=LEFT(A" + r + ",4)|=LEN(A" + r +
         ")|" + data + " " + dois(minutos / 60) + ":" + dois(minutos % 60) + ":00";
}

TEST(StreamingWrite, MillionRowSheetOpensInOpenpyxlAndLibreOffice) {
  PastaTemporaria pasta;

  // The schemas, on a small sheet written the same way.
  const std::filesystem::path ooxml = apoio::pasta_ooxml();
  // The schema check runs only when the schema folder is found. Without it, the large-sheet checks
  // below still run.
  if (!ooxml.empty()) {
    escrever_extrato(pasta, pasta / "pequeno.xlsx", 50);
    const apoio::Saida validacao = apoio::correr("/usr/bin/python3 " + apoio::aspas(ooxml / "tools" / "validate_xlsx.py") +
                                                 " " + apoio::aspas(pasta / "pequeno.xlsx"));
    EXPECT_EQ(validacao.codigo, 0) << validacao.texto;
  }

  const auto grande = pasta / "extrato.xlsx";
  escrever_extrato(pasta, grande, LINHAS);
  // Sorted ascending: the first line, the first line with the escaped text (i = 7), one past a
  // thousand, a middle line and the last line. Both readers below walk the rows in this same
  // order.
  const std::uint32_t amostra[] = {0, 7, 1001, LINHAS / 2 + 3, LINHAS - 1};

  // openpyxl, read-only: the row count, and whole rows from the start, the middle and the end.
  std::ofstream script(pasta / "ler.py");
  // The script prints the reported dimensions, then each requested row as its number followed by
  // its values joined by '|', and finally how many rows iter_rows yielded. Because the sheet
  // starts at row 1, the counter n equals the sheet row number.
  script << "import sys, openpyxl, warnings\nwarnings.simplefilter('ignore')\n"
            "ws = openpyxl.load_workbook(sys.argv[1], read_only=True)['Extrato N']\n"
            "print(ws.max_row, ws.max_column)\n"
            "queridas = set(int(a) for a in sys.argv[2:])\n"
            "n = 0\n"
            "for linha in ws.iter_rows(values_only=True):\n"
            "    n += 1\n"
            "    if n in queridas:\n"
            "        print(n, '|'.join(str(v) for v in linha))\n"
            "print(n)\n";
  script.close();
  std::string linhas_pedidas;
  for (const std::uint32_t i : amostra) linhas_pedidas += " " + std::to_string(PRIMEIRA + i);
  const apoio::Saida lido = apoio::correr("/usr/bin/python3 " + apoio::aspas(pasta / "ler.py") + " " +
                                          apoio::aspas(grande) + linhas_pedidas);
  ASSERT_EQ(lido.codigo, 0) << lido.texto.substr(0, 2000);
  std::istringstream saida(lido.texto);
  std::string linha;
  std::getline(saida, linha);
  // LINHAS data rows plus the 2 header rows, and 16 columns.
  EXPECT_EQ(linha, std::to_string(LINHAS + 2) + " 16") << "dimensão da folha";
  for (const std::uint32_t i : amostra) {
    std::getline(saida, linha);
    EXPECT_EQ(linha, std::to_string(PRIMEIRA + i) + " " + esperado_openpyxl(i)) << "linha " << PRIMEIRA + i;
  }
  std::getline(saida, linha);
  EXPECT_EQ(linha, std::to_string(LINHAS + 2)) << "linhas percorridas";

  // LibreOffice opens it, recalculates the formulas that have no stored value, and writes it out.
  const auto csv = pasta / "csv";
  // A profile folder inside the temporary folder keeps this headless run apart from any other
  // LibreOffice profile. The filter option string selects the comma-separated form that the checks
  // below parse.
  const apoio::Saida lo = apoio::correr(
      "soffice --headless -env:UserInstallation=file://" + (pasta / "perfil-lo").string() +
      " --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1' --outdir " +
      apoio::aspas(csv) + " " + apoio::aspas(grande));
  ASSERT_EQ(lo.codigo, 0) << lo.texto;
  // The CSV export writes one file per sheet, named after the workbook and the sheet.
  std::ifstream folha(csv / "extrato-Extrato N.csv");
  ASSERT_TRUE(folha) << lo.texto;
  std::vector<std::string> guardadas;
  std::uint32_t numero_da_linha = 0;
  std::size_t proxima = 0;
  while (std::getline(folha, linha)) {
    ++numero_da_linha;
    // Because amostra is ascending, one index into it is enough while the file is read line by
    // line.
    if (proxima < std::size(amostra) && numero_da_linha == PRIMEIRA + amostra[proxima]) {
      guardadas.push_back(linha);
      ++proxima;
    }
  }
  EXPECT_EQ(numero_da_linha, LINHAS + 2);
  ASSERT_EQ(guardadas.size(), std::size(amostra));
  for (std::size_t k = 0; k < std::size(amostra); ++k) {
    const std::uint32_t i = amostra[k];
    const std::string conta = std::to_string(6000 + i % 400);
    const double valor = static_cast<double>((i * 7919u) % 1000000u) / 100.0;
    const double saldo = (i % 2 ? valor : 0.0) - (i % 2 ? 0.0 : valor);
    const std::string esperado_inicio = conta + ",Conta " + conta + ",";
    EXPECT_EQ(guardadas[k].substr(0, esperado_inicio.size()), esperado_inicio) << guardadas[k];
    const int mes = ooxml::serial_to_date(45292.0 + i / 2900, ooxml::DateSystem::d1900)->month;
    // The five formula results are searched for anywhere in the line rather than at a fixed field.
    // This avoids depending on how LibreOffice renders the earlier date and text fields. Every
    // account has four digits, so LEFT(A,4) is the whole account and LEN gives 4.
    const std::string formulas = "," + numero(saldo) + "," + std::to_string(mes) + "," + conta.substr(0, 2) + "," + conta.substr(0, 3) + "," +
                                 conta.substr(0, 4) + "," + std::to_string(conta.size()) + ",";
    EXPECT_NE(guardadas[k].find(formulas), std::string::npos) << "fórmulas calculadas: " << formulas << " em "
                                                                << guardadas[k];
  }
}

}  // namespace
