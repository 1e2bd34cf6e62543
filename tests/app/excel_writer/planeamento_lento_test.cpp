// The planning fill on the demo pair of generated SAF-T files, checked against a script's own
// working from the XML; a second fill over the auditor's hand-made additions; the filled workbook
// through LibreOffice, openpyxl and the package validator; and the threshold the risk analysis
// reads once LibreOffice has calculated "Materialidade".
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "apoio/ferramentas.hpp"
#include "apoio/imagens.hpp"
#include "apoio/planeamento.hpp"
#include "apoio/portas.hpp"
#include "apoio/temporario.hpp"
#include "app/excel_writer/analise_risco.hpp"
#include "app/excel_writer/planeamento.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"

using namespace corvalis;
using ::testing::HasSubstr;

namespace {

namespace fs = std::filesystem;

class PlaneamentoLento : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(fs::path(CORVALIS_BIN) / "Planeamento.xlsx", livro());
    n = gerar("n.xml", "--linhas 4000 --semente 2025 --ano 2025");
    n1 = gerar("n1.xml", "--linhas 4000 --semente 2024 --ano 2024");
  }
  std::string gerar(const std::string& nome, const std::string& opcoes) {
    const std::string saft = (pasta / nome).string();
    const auto r = apoio::executar_ferramenta(pasta.caminho(), "gerar_saft", opcoes + " '" + saft + "'");
    EXPECT_EQ(r.estado, 0) << r.erros;
    return saft;
  }
  std::string livro() const { return (pasta / "Planeamento.xlsx").string(); }
  std::vector<std::string> preencher() {
    Planeamento p(n, n1, (pasta / "01_BL.xlsx").string());
    p.file_name = livro();
    apoio::impresso([&] { p.fill_excel_file(); });
    return p.avisos;
  }

  apoio::PastaTemporaria pasta;
  apoio::Endereco endereco{"http://127.0.0.1:" + std::to_string(apoio::porta_fechada())};
  std::string n, n1;
};

// Every value and row height of the three sheets the fill writes.
std::map<std::string, std::string> escrito(const std::string& livro) {
  std::map<std::string, std::string> celulas;
  ooxml::Workbook wb(livro);
  for (std::string_view folha : {Planeamento::sheet_business_knowledge, Planeamento::sheet_analytic_review, Planeamento::sheet_ega}) {
    const ooxml::Worksheet& ws = wb.sheet(folha);
    ws.for_each_cell([&](const ooxml::CellRef& c) {
      const ooxml::CellValue v = ws.value(c);
      if (const auto* t = std::get_if<std::string>(&v)) celulas[std::string(folha) + "!" + c.to_string()] = *t;
    });
    for (std::uint32_t r : ws.row_numbers()) {
      const auto info = ws.row_info(r);
      if (info && info->height) celulas[std::string(folha) + "!altura " + std::to_string(r)] = std::to_string(*info->height);
    }
  }
  return celulas;
}

TEST_F(PlaneamentoLento, ParDeDemonstracaoContraAsContasDoScript) {
  const auto avisos = preencher();
  ASSERT_EQ(avisos.size(), 1u) << ::testing::PrintToString(avisos);  // the activity code, on a closed port
  const fs::path script = fs::path(CORVALIS_FONTES) / "tests" / "app" / "excel_writer" / "planeamento_contas.py";
  const auto r = apoio::correr("/usr/bin/python3 '" + script.string() + "' '" + livro() + "' '" + n + "' '" + n1 + "'",
                               pasta / "script.txt");
  EXPECT_EQ(r.estado, 0) << r.saida;
  EXPECT_THAT(r.saida, HasSubstr("19 células comparadas"));
}

TEST_F(PlaneamentoLento, SegundoPreenchimentoGuardaOQueOAuditorAcrescentou) {
  preencher();
  const auto primeiro = escrito(livro());
  // By hand: a conclusion in K, an impact in I, a note, a picture, and a drop-down of the auditor's own.
  {
    ooxml::Workbook wb(livro());
    ooxml::Worksheet& ws = wb.sheet(Planeamento::sheet_analytic_review);
    ws.set_text(ooxml::CellRef::parse("K28"), "Sem reservas quanto ao capital.");
    ws.set_text(ooxml::CellRef::parse("I28"), "Alto");
    ws.set_note(ooxml::CellRef::parse("F10"), "Auditor", "Conferido com o relatório de gestão.");
    ws.add_picture(ooxml::CellRef::parse("L12"), apoio::PNG);
    wb.save(livro());
  }
  const fs::path script = pasta / "lista.py";
  std::ofstream(script) << "import sys, zipfile, re\n"
                           "origem, destino = sys.argv[1], sys.argv[2]\n"
                           "with zipfile.ZipFile(origem) as z, zipfile.ZipFile(destino, 'w', zipfile.ZIP_DEFLATED) as s:\n"
                           "    for i in z.infolist():\n"
                           "        dados = z.read(i.filename)\n"
                           "        if i.filename == 'xl/worksheets/sheet6.xml':  # Revisão Analítica, the sixth sheet\n"
                           "            t = dados.decode('utf-8')\n"
                           "            t = re.sub(r'<dataValidations count=\"(\\d+)\">', lambda m: '<dataValidations count=\"%d\">' % (int(m.group(1)) + 1), t)\n"
                           "            t = t.replace('</dataValidations>', '<dataValidation type=\"list\" allowBlank=\"1\" sqref=\"L20\"><formula1>\"Revisto,Pendente\"</formula1></dataValidation></dataValidations>')\n"
                           "            dados = t.encode('utf-8')\n"
                           "        s.writestr(i, dados)\n";
  const auto r = apoio::correr("/usr/bin/python3 '" + script.string() + "' '" + livro() + "' '" + (pasta / "mao.xlsx").string() + "'",
                               pasta / "lista.txt");
  ASSERT_EQ(r.estado, 0) << r.saida;
  fs::rename(pasta / "mao.xlsx", livro());
  const auto com_validacao = [&] {
    ooxml::Workbook wb(livro());
    const auto v = wb.sheet(Planeamento::sheet_analytic_review).data_validations();
    return std::count_if(v.begin(), v.end(), [](const ooxml::DataValidation& d) { return d.sqref == "L20"; });
  };
  ASSERT_EQ(com_validacao(), 1);
  const auto maos = escrito(livro());

  preencher();
  EXPECT_EQ(escrito(livro()), maos);  // no filled cell, no height changed; K and I kept
  for (const auto& [chave, texto] : primeiro) EXPECT_EQ(maos.at(chave), texto) << chave;
  ooxml::Workbook wb(livro());
  ooxml::Worksheet& ws = wb.sheet(Planeamento::sheet_analytic_review);
  EXPECT_EQ(ws.value(ooxml::CellRef::parse("K28")), ooxml::CellValue(std::string("Sem reservas quanto ao capital.")));
  EXPECT_EQ(ws.value(ooxml::CellRef::parse("I28")), ooxml::CellValue(std::string("Alto")));
  ASSERT_TRUE(ws.note(ooxml::CellRef::parse("F10")));
  EXPECT_EQ(ws.pictures().size(), 1u + 1u);  // the logo and the auditor's
  EXPECT_EQ(com_validacao(), 1);
}

TEST_F(PlaneamentoLento, LibreOfficeOpenpyxlValidadorEMaterialidade) {
  if (!apoio::ha_libreoffice(pasta.caminho())) GTEST_SKIP() << "sem LibreOffice";
  preencher();
  const fs::path validador = fs::path(CORVALIS_REFERENCIA) / "ooxml" / "tools" / "validate_xlsx.py";
  const auto valido = apoio::correr("/usr/bin/python3 '" + validador.string() + "' '" + livro() + "'", pasta / "v.txt");
  EXPECT_EQ(valido.estado, 0) << valido.saida;
  EXPECT_THAT(valido.saida, HasSubstr("0 invalid"));
  const auto aberto = apoio::correr("/usr/bin/python3 -c \"import openpyxl, sys; wb = openpyxl.load_workbook(sys.argv[1]); "
                                    "print(wb['Revisão Analítica']['B10'].value)\" '" + livro() + "'",
                                    pasta / "o.txt");
  EXPECT_EQ(aberto.estado, 0) << aberto.saida;
  EXPECT_THAT(aberto.saida, HasSubstr("Ativos fixos tangíveis"));

  // The auditor types the materiality; LibreOffice calculates and saves; the risk analysis reads G48.
  {
    ooxml::Workbook wb(livro());
    ooxml::Worksheet& ws = wb.sheet("Materialidade");
    ws.set_number(ooxml::CellRef::parse("D32"), 20000);
    ws.set_number(ooxml::CellRef::parse("D33"), 24000);
    wb.save(livro());
  }
  const auto convertido = apoio::converter_no_libreoffice(pasta.caminho(), livro());
  ASSERT_EQ(convertido.estado, 0) << convertido.saida;
  const fs::path calculado = pasta / "lo" / "Planeamento.xlsx";
  ASSERT_TRUE(fs::exists(calculado));
  fs::copy_file(fs::path(CORVALIS_BIN) / "AnaliseRisco.xlsx", pasta / "AnaliseRisco.xlsx");
  AnaliseRisco analise((pasta / "AnaliseRisco.xlsx").string());
  analise.saft_n = n;
  analise.saft_n_minus_1 = n1;
  analise.caminho_planeamento = calculado.string();
  apoio::impresso([&] { analise.fill_excel_file(); });
  EXPECT_DOUBLE_EQ(analise.TRIVIALIDADE, 1200);  // 5 % of the final materiality
}

}  // namespace
