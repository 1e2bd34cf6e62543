// What the library writes, checked by others: the ECMA-376 schemas, LibreOffice and openpyxl.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "apoio/imagens.hpp"
#include "ooxml/apoio_livro.hpp"
#include "ooxml/error.hpp"
#include "ooxml/workbook.hpp"

namespace {

using apoio::A;
using apoio::PastaTemporaria;
using apoio::PNG;
using ooxml::CellRef;

// The values every edited workbook gets on its first worksheet.
// (on the corpus, far to the right: away from the workbook's own merged and formatted cells).
void _editar(ooxml::Workbook& wb, const std::string& folha, std::uint32_t coluna = 1) {
  // Writes four cells on row 1 from `coluna`: a number, a text, a text starting with "=" that must
  // stay text, and a formula on the first cell whose cached value 2469.0 is 1234.5 times 2.
  ooxml::Worksheet& ws = wb.sheet(folha);
  ws.set_number(CellRef{1, coluna}, 1234.5);
  ws.set_text(CellRef{1, coluna + 1}, "Saldo líquido");
  ws.set_text(CellRef{1, coluna + 2}, "=NÃO É FÓRMULA");
  // With coluna = LONGE this yields "CV1", which is why the readers expect "=CV1*2".
  const std::string a1 = CellRef{1, coluna}.to_string();
  ws.set_formula(CellRef{1, coluna + 3}, {a1 + "*2", ooxml::FormulaKind::normal, "", {}, false, 2469.0});
}

// Column 100. The openpyxl script reads columns 100 to 103 of row 1, which are the four cells
// `_editar` sets there.
constexpr std::uint32_t LONGE = 100;  // column CV

// A workbook using every feature the library writes.
void _livro_completo(const std::filesystem::path& entrada, const std::filesystem::path& saida) {
  // Starts from the minimal package at `entrada`, edits its "Dados" sheet and saves the result to
  // `saida`.
  ooxml::Workbook wb(entrada);
  _editar(wb, "Dados");
  ooxml::Worksheet& ws = wb.sheet("Dados");
  ws.set_date(A("E1"), {2024, 12, 31});
  ws.set_bool(A("F1"), true);
  ws.set_error(A("G1"), "#N/A");
  ooxml::Styles& estilos = wb.styles();
  ooxml::CellFormat formato = estilos.resolve(0);
  formato.font.name = "Verdana";
  formato.font.size = 8;
  formato.font.bold = true;
  formato.number_format = "#,##0.00";
  formato.fill = ooxml::Fill::solid("FFFCE4D6");
  formato.border.bottom.style = "thin";
  formato.alignment.horizontal = "center";
  ws.set_style(A("A1"), estilos.find_or_add(formato));
  ws.set_note(A("B1"), "Auditor", "Conferido com o extrato");
  ws.add_picture(A("H2"), PNG);
  ws.merge(ooxml::RangeRef::parse("A3:C3"));
  ws.add_hyperlink({"A4", "https://exemplo.pt/", "", "", ""});
  ws.add_hyperlink({"A5", "", "'Dados'!A1", "", ""});
  ws.freeze_panes(A("A2"));
  ws.set_column_width(2, 40);
  ws.set_row_height(2, 30);
  wb.set_defined_name({"Montante", "Dados!$A$1", std::nullopt, false, ""});
  wb.copy_sheet("Dados", "Cópia");
  // The last argument 0 puts this copy first, so the expected sheet order is 'Outra cópia',
  // 'Dados', 'Cópia', 'Escondida'.
  wb.copy_sheet("Dados", "Outra cópia", 0);
  wb.add_sheet("Escondida");
  wb.set_sheet_state("Escondida", ooxml::SheetState::hidden);
  // Added and deleted at once, so "Apagada" must be absent from the sheet names read back.
  wb.add_sheet("Apagada");
  wb.delete_sheet("Apagada");
  wb.set_calc_id(0);
  wb.save(saida);
}

// Skipped without reference material. Each corpus workbook gets the four values on its first
// worksheet at column CV. A full workbook is built from a minimal one, and all outputs are then
// checked by the schema script, openpyxl and LibreOffice.
TEST(Readers, ValidateAndOpenInLibreOfficeAndOpenpyxl) {
  const std::filesystem::path ooxml = apoio::pasta_ooxml();
  if (ooxml.empty()) GTEST_SKIP() << "sem material de referência";
  PastaTemporaria pasta;
  std::vector<std::filesystem::path> saidas;
  std::vector<std::string> primeiras;
  for (const auto& livro : apoio::corpus()) {
    ooxml::Workbook wb(livro);
    std::string folha;
    for (const auto& info : wb.sheets()) {
      // The first sheet of kind "worksheet" is used, so sheets of any other kind are passed over.
      if (info.kind == "worksheet" && folha.empty()) folha = info.name;
    }
    _editar(wb, folha, LONGE);
    // Outputs are named "e_" plus the corpus name. Later steps expect the first of them to contain
    // "e_56502": the script derives the full workbook's path from it, and the LibreOffice CSV name
    // is built from it.
    saidas.push_back(pasta / ("e_" + livro.filename().string()));
    primeiras.push_back(folha);
    wb.save(saidas.back());
  }
  const auto minimo = pasta / "minimo.xlsx";
  apoio::escrever_pacote(minimo, apoio::livro_minimo("Dados", ""));
  const auto completo = pasta / "completo.xlsx";
  _livro_completo(minimo, completo);

  // The schemas, after the reference procedure's normalisation.
  std::string todos;
  for (const auto& s : saidas) todos += " " + apoio::aspas(s);
  const apoio::Saida validacao = apoio::correr("/usr/bin/python3 " + apoio::aspas(ooxml / "tools" / "validate_xlsx.py") +
                                               todos + " " + apoio::aspas(completo));
  EXPECT_EQ(validacao.codigo, 0) << validacao.texto;

  // openpyxl reads every value set, in every workbook.
  std::ofstream script(pasta / "ler.py");
  // Arguments come in path/sheet pairs. For each pair the script prints the four cells joined by
  // "|". It then loads the full workbook, found by renaming the first path, and prints its sheet
  // names, state, date, panes, note, link and merges.
  script << "import sys, openpyxl, warnings\nwarnings.simplefilter('ignore')\n"
            "for caminho, folha in zip(sys.argv[1::2], sys.argv[2::2]):\n"
            "    ws = openpyxl.load_workbook(caminho)[folha]\n"
            "    print(*(ws.cell(1, c).value for c in range(100, 104)), sep='|')\n"
            "wb = openpyxl.load_workbook(sys.argv[1].replace('e_56502', 'completo'))\n"
            "print(wb.sheetnames, wb['Escondida'].sheet_state, wb['Dados']['E1'].value, wb['Dados'].freeze_panes)\n"
            "print(wb['Cópia']['B1'].comment.text, wb['Dados']['A4'].hyperlink.target, wb['Dados'].merged_cells.ranges)\n";
  script.close();
  std::string argumentos;
  // Alternating path and sheet, to match zip(argv[1::2], argv[2::2]) in the script.
  for (std::size_t i = 0; i < saidas.size(); ++i) argumentos += " " + apoio::aspas(saidas[i]) + " " + apoio::aspas(primeiras[i]);
  const apoio::Saida lido = apoio::correr("/usr/bin/python3 " + apoio::aspas(pasta / "ler.py") + argumentos);
  ASSERT_EQ(lido.codigo, 0) << lido.texto;
  std::istringstream linhas(lido.texto);
  std::string linha;
  for (std::size_t i = 0; i < saidas.size(); ++i) {
    std::getline(linhas, linha);
    EXPECT_EQ(linha, "1234.5|Saldo líquido|=NÃO É FÓRMULA|=CV1*2") << saidas[i].filename();
  }
  std::getline(linhas, linha);
  EXPECT_EQ(linha, "['Outra cópia', 'Dados', 'Cópia', 'Escondida'] hidden 2024-12-31 00:00:00 A2");
  std::getline(linhas, linha);
  EXPECT_EQ(linha, "Conferido com o extrato https://exemplo.pt/ [<MergedCellRange A3:C3>]");

  // LibreOffice opens them and shows the values (each sheet to its own CSV).
  const auto csv = pasta / "csv";
  const apoio::Saida lo = apoio::correr(
      "soffice --headless -env:UserInstallation=file://" + (pasta / "perfil-lo").string() +
      " --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1' --outdir " +
      apoio::aspas(csv) + " " + apoio::aspas(completo) + " " + apoio::aspas(saidas.front()));
  ASSERT_EQ(lo.codigo, 0) << lo.texto;
  for (const std::string folha : {"Dados", "Cópia", "Outra cópia"}) {
    const std::string conteudo = apoio::ler_ficheiro(csv / ("completo-" + folha + ".csv"));
    EXPECT_EQ(conteudo.substr(0, conteudo.find('\n')), "1234.5,Saldo líquido,=NÃO É FÓRMULA,2469,12/31/2024,TRUE,#N/A")
        << folha;
  }
  // A corpus sheet may hold its own cells before column CV, so only the tail of its first line is
  // compared. The leading comma in `esperado` marks the column boundary.
  const std::string corpus = apoio::ler_ficheiro(csv / ("e_56502-" + primeiras.front() + ".csv"));
  const std::string primeira = corpus.substr(0, corpus.find('\n'));
  const std::string esperado = ",1234.5,Saldo líquido,=NÃO É FÓRMULA,2469";
  // Guards the substr below, which would throw if the line were shorter than the expected tail.
  ASSERT_GE(primeira.size(), esperado.size());
  EXPECT_EQ(primeira.substr(primeira.size() - esperado.size()), esperado) << primeira;
}

}  // namespace
