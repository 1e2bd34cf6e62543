// The built templates against the outside world: LibreOffice recalculates the subtotals of
// 01_BL.xlsx over typed-in figures, openpyxl opens the templates, and their parts validate against
// the ECMA-376 schemas.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/demonstracoes_financeiras/balancete.hpp"
#include "apoio/ferramentas.hpp"
#include "apoio/temporario.hpp"
#include "ooxml/workbook.hpp"

using namespace corvalis;

namespace {

const std::filesystem::path MODELO = std::filesystem::path(CORVALIS_BIN) / "01_BL.xlsx";
// Chart line k sits on row 9 + k of the SNC sheet.
constexpr std::uint32_t PRIMEIRA_LINHA_SNC = 9;

// std::system returns a wait status; a command ended by a signal gives -1, so it never passes as
// exit code 0.
int correr(const std::string& comando) {
  const int estado = std::system(comando.c_str());
  return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
}

// Runs a Python script with the system interpreter; its output and errors go to `saida`.
apoio::Execucao python(const apoio::PastaTemporaria& pasta, const std::string& argumentos) {
  const std::filesystem::path saida = pasta.caminho() / "saida.txt";
  // Standard output and errors both go to one file, which is read back afterwards so the assertion
  // messages can show them.
  const int estado = correr("/usr/bin/python3 " + argumentos + " >'" + saida.string() + "' 2>&1");
  return {estado, apoio::ler_ficheiro(saida), {}};
}

bool e_detalhe_repetido(const std::string& codigo) {
  // Codes in this list are left out of every expected subtotal below.
  return std::ranges::find(ACCOUNTS_TO_NOT_CONSIDER_FOR_DNA, codigo) != ACCOUNTS_TO_NOT_CONSIDER_FOR_DNA.end();
}

TEST(ConstruirModelosLento, LibreOfficeSomaOsSubtotais) {
  // Skips rather than fails when soffice is not on PATH.
  if (correr("command -v soffice >/dev/null") != 0) GTEST_SKIP() << "LibreOffice not installed";
  apoio::PastaTemporaria pasta;
  std::ifstream csv(std::filesystem::path(CORVALIS_FONTES) / "data" / "resources" / "Contas SNC.csv", std::ios::binary);
  const PlanoSnc plano = ler_plano_snc(csv);
  const ConjuntoCodigos agregadores = codigos_agregadores(plano);
  // Each figure is set by the row and the column alone, e.g. chart line k = 2 in column 6 holds 3
  // × 6 = 18, so the expected sums can be rebuilt without reading the filled file.
  const auto figura = [](std::size_t k, std::uint32_t coluna) { return static_cast<double>((k + 1) * coluna); };
  const std::uint32_t colunas[] = {5, 6, 7, 8, 13, 14, 19, 20};  // E F G H M N S T
  {
    // Scoped so the filled workbook is saved and its object destroyed before LibreOffice opens the
    // file.
    ooxml::Workbook livro(MODELO);
    ooxml::Worksheet& snc = livro.sheet("SNC");
    for (std::size_t k = 0; k < plano.linhas.size(); ++k) {
      // Aggregator rows are left as they are, so they keep the template's subtotal formulas for
      // LibreOffice to recalculate.
      if (agregadores.contains(PlanoSnc::codigo(plano.linhas[k]))) continue;
      for (std::uint32_t c : colunas) snc.set_number({PRIMEIRA_LINHA_SNC + static_cast<std::uint32_t>(k), c}, figura(k, c));
    }
    livro.save(pasta.caminho() / "preenchido.xlsx");
  }
  // A separate user profile inside the temporary folder, given as a file URL, keeps the run apart
  // from any profile of the user running the tests.
  const std::string perfil = "file://" + (pasta.caminho() / "perfil").string();
  // Converting xlsx to xlsx makes LibreOffice load, recalculate and write the workbook again, so
  // formula cells come back with its results; timeout stops a hung run after 300 seconds.
  ASSERT_EQ(correr("cd '" + pasta.caminho().string() + "' && timeout 300 soffice -env:UserInstallation=" + perfil +
                   " --headless --convert-to xlsx --outdir recalculado preenchido.xlsx >/dev/null 2>&1"),
            0);
  ooxml::Workbook recalculado(pasta.caminho() / "recalculado" / "preenchido.xlsx");
  const ooxml::Worksheet& snc = recalculado.sheet("SNC");
  for (std::size_t k = 0; k < plano.linhas.size(); ++k) {
    const std::string& codigo = PlanoSnc::codigo(plano.linhas[k]);
    if (!agregadores.contains(codigo)) continue;
    for (std::uint32_t c : colunas) {
      double esperado = 0;
      for (std::size_t j = 0; j < plano.linhas.size(); ++j) {
        const std::string& outro = PlanoSnc::codigo(plano.linhas[j]);
        // A residual row is one whose code is "DNA" followed by text starting with the
        // aggregator's code.
        const bool residual = outro.starts_with("DNA") && outro.substr(3).starts_with(codigo);
        // Counted rows lie strictly below the aggregator by code prefix, are not aggregators
        // themselves and are not on the excluded list; e.g. under "31", a plain row "311" counts
        // but the aggregator "31" itself does not.
        const bool abaixo = outro != codigo && outro.starts_with(codigo) && !agregadores.contains(outro) && !e_detalhe_repetido(outro);
        if (residual || abaixo) esperado += figura(j, c);
      }
      const ooxml::CellValue valor = snc.value({PRIMEIRA_LINHA_SNC + static_cast<std::uint32_t>(k), c});
      // LibreOffice must have written a number; empty or text cells fail here rather than compare
      // as zero.
      ASSERT_TRUE(std::holds_alternative<double>(valor)) << codigo << " column " << ooxml::column_name(c);
      EXPECT_DOUBLE_EQ(std::get<double>(valor), esperado) << codigo << " column " << ooxml::column_name(c);
    }
  }
}

TEST(ConstruirModelosLento, OpenpyxlAbreOModelo) {
  if (correr("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") != 0) GTEST_SKIP() << "openpyxl not installed";
  apoio::PastaTemporaria pasta;
  // Every warning is turned into an error so openpyxl's complaints fail the run; the script prints
  // the sheet names joined by "|", four heading cells, then each data validation as formula@range.
  std::ofstream(pasta.caminho() / "ler.py") << R"(import sys, warnings
warnings.simplefilter("error")
import openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print("|".join(wb.sheetnames))
print(wb["Extrato N"]["P2"].value, wb["N"]["U2"].value, wb["Alterações"]["C7"].value, wb["Mapear Contas"]["F6"].value)
print(" ".join(dv.formula1 + "@" + str(dv.sqref) for dv in wb["Mapear Contas"].data_validations.dataValidation))
)";
  const auto execucao = python(pasta, "'" + (pasta.caminho() / "ler.py").string() + "' '" + MODELO.string() + "'");
  ASSERT_EQ(execucao.estado, 0) << execucao.saida;
  // The sheet names must appear in exactly this order.
  EXPECT_NE(execucao.saida.find("SNC|Extrato N-1|Extrato N|Extrato N+1|Extrato Interinos|N-1|N|N+1|Interinos|Alterações|Mapear Contas"),
            std::string::npos)
      << execucao.saida;
  // The four values print on one line separated by spaces: P2 of Extrato N, U2 of N, C7 of
  // Alterações and F6 of Mapear Contas.
  EXPECT_NE(execucao.saida.find("Data de registo Variação % Data da importação Conta Designada"), std::string::npos) << execucao.saida;
  // The drop-down on Mapear Contas must take its items from the name ContasSNCTerminais and cover
  // F7:F5000.
  EXPECT_NE(execucao.saida.find("ContasSNCTerminais@F7:F5000"), std::string::npos) << execucao.saida;
}

// The document-level workbooks: every sheet, in order, and the drop-downs openpyxl reads back.
TEST(ConstruirModelosLento, OpenpyxlAbreOsModelosDocumentais) {
  if (correr("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") != 0) GTEST_SKIP() << "openpyxl not installed";
  apoio::PastaTemporaria pasta;
  std::ofstream(pasta.caminho() / "ler.py") << R"(import sys, warnings
warnings.simplefilter("error")
import openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print("|".join(wb.sheetnames))
print(wb[wb.sheetnames[1]].cell(9, 2).value, wb[wb.sheetnames[1]].cell(9, 10).value, wb["Alterações"].cell(7, 13).value)
print(" ".join(str(dv.sqref) for dv in wb[wb.sheetnames[1]].data_validations.dataValidation))
)";
  // Each template is paired with its sheet names as the script prints them, joined by "|".
  const std::pair<const char*, const char*> casos[] = {
      {"06_Resultados_Gastos.xlsx",
       "Procedimentos|1600.102.3|1600.102.4|1600.102.7|1600.102.9|1600.102.10|1600.102.11|1600.102.12|Alterações"},
      {"06_Resultados_Rendimentos.xlsx", "Procedimentos|1500.102.2|1500.102.4|1500.102.4.1|1500.102.5|1500.102.3|Alterações"},
      {"03_Ativo_Inventarios.xlsx", "Procedimentos|100.102.3|100.102.4|100.102.2|Alterações"},
  };
  for (const auto& [ficheiro, folhas] : casos) {
    const std::filesystem::path modelo = std::filesystem::path(CORVALIS_BIN) / ficheiro;
    const auto execucao = python(pasta, "'" + (pasta.caminho() / "ler.py").string() + "' '" + modelo.string() + "'");
    ASSERT_EQ(execucao.estado, 0) << ficheiro << ": " << execucao.saida;
    // The trailing newline keeps a longer name list with the same start from passing.
    EXPECT_NE(execucao.saida.find(std::string(folhas) + "\n"), std::string::npos) << ficheiro << ": " << execucao.saida;
    // B9 and J9 of the second sheet and M7 of Alterações, printed in that order.
    EXPECT_NE(execucao.saida.find("Linha Quantia Data da importação\n"), std::string::npos) << ficheiro << ": " << execucao.saida;
    // The validations cover columns K and M from row 10 down to 1048576, the last row an xlsx
    // sheet has.
    EXPECT_NE(execucao.saida.find("K10:K1048576 M10:M1048576"), std::string::npos) << ficheiro << ": " << execucao.saida;
  }
}

TEST(ConstruirModelosLento, PartesValidamNosEsquemas) {
  const std::filesystem::path validador = std::filesystem::path(CORVALIS_REFERENCIA) / "ooxml" / "tools" / "validate_xlsx.py";
  // Skips when the reference tree has no validator script.
  if (!std::filesystem::exists(validador)) GTEST_SKIP() << "no schema reference";
  apoio::PastaTemporaria pasta;
  for (const char* ficheiro : {"01_BL.xlsx", "06_Resultados_Gastos.xlsx", "06_Resultados_Rendimentos.xlsx", "03_Ativo_Inventarios.xlsx",
                               "02_RA_M_PL.xlsx", "DF's NCRF.xlsx", "DF's NCRF PE.xlsx", "DF's NCRF ME.xlsx", "DF's SNC AP.xlsx",
                               "03_Ativo_Ativos não correntes detidos para venda.xlsx", "03_Ativo_Estado.xlsx",
                               "03_Ativo_Gastos a reconhecer.xlsx", "03_Ativo_Instrumentos financeiros.xlsx",
                               "04_Passivo_Impostos diferidos.xlsx", "04_Passivo_Provisoes.xlsx",
                               "04_Passivo_Rendimentos a Reconhecer.xlsx", "05_Capital.xlsx", "07_IRC_2026.xlsx",
                               "Form Divulgacoes Obrigatorias.xlsx"}) {
    const std::filesystem::path modelo = std::filesystem::path(CORVALIS_BIN) / ficheiro;
    // Double quotes: some template names hold an apostrophe.
    const auto execucao = python(pasta, "'" + validador.string() + "' \"" + modelo.string() + "\"");
    EXPECT_EQ(execucao.estado, 0) << ficheiro << ": " << execucao.saida;
    // The validator's summary must also report " 0 invalid"; the exit status alone is not taken as
    // proof.
    EXPECT_NE(execucao.saida.find(" 0 invalid"), std::string::npos) << ficheiro << ": " << execucao.saida;
  }
}

}  // namespace
