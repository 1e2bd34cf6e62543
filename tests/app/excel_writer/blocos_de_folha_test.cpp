/*
 * Tests the helpers that handle blocks of rows on a sheet: finding data below a blank key row,
 * clearing data rows while keeping what lies to the right, checking a heading row, and the
 * user-facing messages. `livro_com` wraps any sheetData markup in a minimal one-sheet xlsx
 * package. `celula` builds a cell that holds a number, inline text or style only. Each search case
 * runs against both the in-memory `Workbook` sheet and the streaming `SheetReader`, so the two
 * paths must agree. The streaming test also checks that a search resumes where the reader stopped.
 */
#include "app/excel_writer/blocos_de_folha.hpp"

#include <gtest/gtest.h>

#include "apoio/pacotes.hpp"
#include "apoio/temporario.hpp"
#include "ooxml/sheet_reader.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"

using namespace corvalis;

namespace {

// A one-sheet workbook ("Folha") whose sheetData is `linhas`.
std::string livro_com(const apoio::PastaTemporaria& pasta, const std::string& linhas) {
  const apoio::Partes partes = {
      {"[Content_Types].xml",
       R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>)"},
      {"_rels/.rels",
       R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
      {"xl/workbook.xml",
       R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Folha" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels",
       R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)"},
      {"xl/worksheets/sheet1.xml",
       R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
           linhas + "</sheetData></worksheet>"},
  };
  // The file name depends only on the length of the markup.
  return apoio::escrever_pacote(pasta.caminho() / ("livro" + std::to_string(linhas.size()) + ".xlsx"), partes);
}

std::string celula(const std::string& ref, const std::string& valor) {
  // An empty value gives a cell with a style and no value, which the tests treat as holding no
  // data.
  if (valor.empty()) return "<c r=\"" + ref + "\" s=\"0\"/>";
  // Text made only of digits, '.' and '-' becomes a numeric <v>, e.g. "0" or "2024". A lone "." is
  // kept as text.
  if (valor.find_first_not_of("0123456789.-") == std::string::npos && valor != ".") {
    return "<c r=\"" + ref + "\"><v>" + valor + "</v></c>";
  }
  // xml:space="preserve" keeps values such as "  " and "  Conta " with their spaces when read
  // back.
  return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + valor + "</t></is></c>";
}

TEST(BlocosDeFolha, DadosAbaixoDeUmaLinhaEmBranco) {
  struct Caso {
    const char* nome;
    std::string linhas;
    std::vector<std::uint32_t> colunas;
    std::optional<std::uint32_t> esperado;
  };
  // The table fills A10..A12, so row 13 is the blank row passed as the start of each search below.
  const std::string tabela = "<row r=\"10\">" + celula("A10", "x") + "</row><row r=\"11\">" + celula("A11", "y") +
                             "</row><row r=\"12\">" + celula("A12", "z") + "</row>";
  // Expected results: "." and a style-only cell are not data, while "0" and spaces are. Data
  // outside the listed columns, or only above the blank row, yields nullopt.
  const Caso casos[] = {
      {"dados na linha 15", tabela + "<row r=\"15\">" + celula("A15", "w") + "</row>", {1}, 15},
      {"ponto nao e conteudo", tabela + "<row r=\"15\">" + celula("A15", ".") + "</row>", {1}, std::nullopt},
      {"zero e conteudo", tabela + "<row r=\"20\">" + celula("B20", "0") + "</row>", {1, 2}, 20},
      {"espacos sao conteudo", tabela + "<row r=\"16\">" + celula("C16", "  ") + "</row>", {3}, 16},
      {"texto vazio e so estilo nao", tabela + "<row r=\"14\">" + celula("A14", "") + "</row>", {1}, std::nullopt},
      {"fora das colunas pedidas", tabela + "<row r=\"15\">" + celula("B15", "w") + "</row>", {1, 3}, std::nullopt},
      {"acima da linha em branco nao conta", tabela, {1}, std::nullopt},
  };
  apoio::PastaTemporaria pasta;
  for (const Caso& caso : casos) {
    const std::string caminho = livro_com(pasta, caso.linhas);
    ooxml::Workbook livro(caminho);
    // Columns are 1-based (A = 1), and the search looks at rows below 13.
    EXPECT_EQ(primeira_linha_com_dados_abaixo(livro.sheet("Folha"), 13, caso.colunas), caso.esperado) << caso.nome;
    ooxml::SheetReader leitor(caminho, "Folha");
    EXPECT_EQ(primeira_linha_com_dados_abaixo(leitor, 13, caso.colunas), caso.esperado) << caso.nome << " (streamed)";
  }
}

TEST(BlocosDeFolha, DadosAbaixoNaMesmaPassagemDeQuemLeuATabela) {
  // A reader of the table stops at the blank key cell and looks on from there, in the same pass.
  apoio::PastaTemporaria pasta;
  std::string linhas;
  // `ref + 1` drops the column letter, so "A10" gives row "10".
  for (const char* ref : {"A10", "A11", "A12"}) linhas += "<row r=\"" + std::string(ref + 1) + "\">" + celula(ref, "x") + "</row>";
  linhas += "<row r=\"14\">" + celula("A14", ".") + celula("B14", "nota") + "</row>";
  linhas += "<row r=\"15\">" + celula("D15", "0") + "</row><row r=\"30\">" + celula("B30", "fim") + "</row>";
  ooxml::SheetReader leitor(livro_com(pasta, linhas), "Folha");
  std::uint32_t lidas = 0;
  while (lidas < 3 && leitor.next()) ++lidas;
  // Row 14 holds only "." in A and text in B, which is not a listed column. D15 holds "0", which
  // is data, so the answer is 15.
  EXPECT_EQ(primeira_linha_com_dados_abaixo(leitor, 13, {1, 4}), 15u);
  // The second search resumes after row 15. Row 14's "nota" in B was already passed, so B30 is
  // found.
  EXPECT_EQ(primeira_linha_com_dados_abaixo(leitor, 13, {2}), 30u) << "reads on after row 15";
  EXPECT_EQ(primeira_linha_com_dados_abaixo(leitor, 13, {2}), std::nullopt) << "at the end of the sheet";
}

TEST(BlocosDeFolha, LimparGuardaOQueEstaADireita) {
  apoio::PastaTemporaria pasta;
  std::string linhas = "<row r=\"2\">" + celula("A2", "Conta") + "</row>";
  // P3 is column 16, the last column cleared. The custom row height is also expected to go.
  linhas += "<row r=\"3\" ht=\"30\" customHeight=\"1\">" + celula("A3", "211") + celula("P3", "9") + "</row>";
  // R40 is column 18, right of the cleared columns, so its value and the auditor's note there must
  // survive.
  linhas += "<row r=\"40\">" + celula("B40", "velho") + "<c r=\"R40\" s=\"0\"><v>123</v></c></row>";
  ooxml::Workbook livro(livro_com(pasta, linhas));
  ooxml::Worksheet& folha = livro.sheet("Folha");
  folha.set_note({40, 18}, "Auditor", "Confirmado com o extrato");
  folha.set_note({3, 2}, "Corvalis", "nota da ferramenta");

  // Clears from row 3 down, in columns 1 to 16. The tool's note at B3 goes with its cell.
  limpar_linhas_de_dados(folha, 3, 16);

  EXPECT_EQ(folha.value({2, 1}), ooxml::CellValue(std::string("Conta"))) << "above the table: untouched";
  for (const ooxml::CellRef& apagada : {ooxml::CellRef{3, 1}, ooxml::CellRef{3, 16}, ooxml::CellRef{40, 2}}) {
    EXPECT_FALSE(folha.has_cell(apagada)) << apagada.to_string();
  }
  EXPECT_EQ(folha.value({40, 18}), ooxml::CellValue(123.0));
  ASSERT_TRUE(folha.note({40, 18}).has_value());
  EXPECT_EQ(folha.note({40, 18})->text, "Confirmado com o extrato");
  EXPECT_FALSE(folha.note({3, 2}).has_value());
  EXPECT_FALSE(folha.row_info(3).has_value() && folha.row_info(3)->height.has_value()) << "custom heights go";

  // Saved and opened again, the auditor's cell and note are still at R40.
  const auto guardado = pasta.caminho() / "guardado.xlsx";
  // A save and reopen checks that the kept cell and note are really written to the file.
  livro.save(guardado);
  ooxml::Workbook reaberto(guardado);
  EXPECT_EQ(reaberto.sheet("Folha").value({40, 18}), ooxml::CellValue(123.0));
  EXPECT_TRUE(reaberto.sheet("Folha").note({40, 18}).has_value());
}

TEST(BlocosDeFolha, CabecalhoConfere) {
  apoio::PastaTemporaria pasta;
  ooxml::Workbook livro(livro_com(pasta, "<row r=\"7\">" + celula("C7", "  Conta ") + celula("D7", "2024") + "</row>"));
  using R = std::map<std::uint32_t, ooxml::CellValue>;
  // Heading text matches after trimming ("  Conta " equals "Conta"), and D7 matches as the number
  // 2024.
  EXPECT_TRUE(cabecalho_confere(livro, "Folha", 7, R{{3, std::string("Conta")}, {4, 2024.0}}));
  // A number cell does not match the same digits given as text.
  EXPECT_FALSE(cabecalho_confere(livro, "Folha", 7, R{{4, std::string("2024")}})) << "a number is not its text";
  EXPECT_FALSE(cabecalho_confere(livro, "Folha", 7, R{{5, std::string("Saldo")}}));
  // A sheet that does not exist gives false, even with nothing to check.
  EXPECT_FALSE(cabecalho_confere(livro, "Não existe", 7, R{}));
}

TEST(BlocosDeFolha, Mensagens) {
  // The messages are compared word for word, so any change to the wording must be made here too.
  EXPECT_EQ(mensagem_de_dados_abaixo("Amostra", 13, 15, "a amostragem"),
            "Folha 'Amostra': a linha 13 está em branco na coluna da conta, mas há dados a partir da linha 15 - a "
            "amostragem pára na primeira linha em branco e não vê o que está abaixo. Elimine a linha em branco (botão "
            "direito > Eliminar) ou preencha-a, e volte a tentar.");
  EXPECT_EQ(mensagem_de_modelo_anterior("01_BL.xlsx", "Alterações"),
            "01_BL.xlsx: a folha Alterações não existe ou é de um modelo anterior - não foi preenchida; para a "
            "preencher, reponha o ficheiro (Editar ▸ Limpar Folha).");
}

}  // namespace
