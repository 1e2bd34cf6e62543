// The statement workbooks after command 1: in an engagement folder holding the built templates,
// `corvalis-lote balancetes` fills 01_BL.xlsx from a generated SAF-T pair; LibreOffice then opens
// each statement workbook with its link to 01_BL.xlsx updated, recalculates it, and every rubric
// must equal what `corvalis-saft balanco` / `dr` computes from the same SAF-T, to the euro.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apoio/ferramentas.hpp"
#include "apoio/libreoffice.hpp"
#include "apoio/temporario.hpp"
#include "ooxml/workbook.hpp"

namespace {

const char* const CONTROLO = "Controlo: Ativo - (Capital próprio + Passivo)";

struct Rubrica {
  std::string nome;
  double valor = 0;
};

// The records "name,total" of corvalis-saft (a name with a comma comes quoted).
std::vector<Rubrica> ler_csv(const std::string& texto) {
  std::vector<Rubrica> rubricas;
  std::size_t pos = 0;
  while (pos < texto.size()) {
    std::string nome;
    if (texto[pos] == '"') {
      for (++pos; pos < texto.size(); ++pos) {
        if (texto[pos] == '"' && pos + 1 < texto.size() && texto[pos + 1] == '"') nome += texto[++pos];
        else if (texto[pos] == '"') break;
        else nome += texto[pos];
      }
      pos += 2;  // the quote and the comma
    } else {
      const std::size_t virgula = texto.find(',', pos);
      nome = texto.substr(pos, virgula - pos);
      pos = virgula + 1;
    }
    const std::size_t fim = texto.find("\r\n", pos);
    rubricas.push_back({nome, std::stod(texto.substr(pos, fim - pos))});
    pos = fim + 2;
  }
  return rubricas;
}

// The rubric rows of a recalculated statement sheet, in order: the rows whose period column holds
// a number, down to the check row (headings hold none).
std::vector<Rubrica> rubricas_da_folha(const ooxml::Worksheet& folha, std::uint32_t coluna, double* controlo = nullptr) {
  std::vector<Rubrica> rubricas;
  for (std::uint32_t r = 8; r < 200; ++r) {
    const ooxml::CellValue nome = folha.value({r, 2});
    if (!std::holds_alternative<std::string>(nome)) continue;
    const ooxml::CellValue valor = folha.value({r, coluna});
    if (std::get<std::string>(nome) == CONTROLO) {
      if (controlo) *controlo = std::holds_alternative<double>(valor) ? std::get<double>(valor) : NAN;
      break;
    }
    if (std::holds_alternative<double>(valor)) rubricas.push_back({std::get<std::string>(nome), std::get<double>(valor)});
    else EXPECT_TRUE(std::holds_alternative<std::monostate>(valor)) << folha.name() << " row " << r << " is not a number";
  }
  return rubricas;
}

double valor_de(const std::vector<Rubrica>& rubricas, const std::string& nome) {
  for (const Rubrica& r : rubricas) {
    if (r.nome == nome) return r.valor;
  }
  ADD_FAILURE() << "no rubric " << nome;
  return NAN;
}

class DemonstracoesAposComando1 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    _pasta = new apoio::PastaTemporaria;
    const std::filesystem::path compromisso = _pasta->caminho() / "compromisso";
    std::filesystem::create_directories(compromisso);
    if (!apoio::ha_libreoffice(_pasta->caminho())) return;
    for (const char* modelo : {"01_BL.xlsx", "02_RA_M_PL.xlsx", "DF's NCRF.xlsx", "DF's NCRF PE.xlsx", "DF's NCRF ME.xlsx"}) {
      std::filesystem::copy_file(std::filesystem::path(CORVALIS_BIN) / modelo, compromisso / modelo);
    }
    const std::string pasta = "'" + compromisso.string() + "'";
    const auto demo = apoio::executar_ferramenta(_pasta->caminho(), "gerar_saft", "demo " + pasta);
    ASSERT_EQ(demo.estado, 0) << demo.erros;
    const std::string n = "'" + (compromisso / "SAF-T 2025.xml").string() + "'";
    const std::string n_1 = "'" + (compromisso / "SAF-T 2024.xml").string() + "'";
    const auto comando1 = apoio::executar_ferramenta(_pasta->caminho(), "corvalis-lote", "balancetes " + pasta + " --n " + n + " --n-1 " + n_1);
    ASSERT_EQ(comando1.estado, 0) << comando1.erros;
    for (const auto& [periodo, saft] : {std::pair{0, n}, {1, n_1}}) {
      for (const auto& [demonstracao, destino] : {std::pair{"balanco", &_balanco}, {"dr", &_dr}}) {
        const auto csv = apoio::executar_ferramenta(_pasta->caminho(), "corvalis-saft", std::string(demonstracao) + " " + saft);
        ASSERT_EQ(csv.estado, 0) << csv.erros;
        (*destino)[periodo] = ler_csv(csv.saida);
      }
    }
    _pronto = true;
  }
  static void TearDownTestSuite() {
    delete _pasta;
    _pasta = nullptr;
  }
  void SetUp() override {
    if (!apoio::ha_libreoffice(_pasta->caminho())) GTEST_SKIP() << "LibreOffice not installed";
    ASSERT_TRUE(_pronto);
  }

  // The workbook recalculated by LibreOffice with its link to 01_BL.xlsx updated.
  static ooxml::Workbook recalculado(const std::string& ficheiro) {
    const std::filesystem::path destino = _pasta->caminho() / "lo" / ficheiro;
    std::filesystem::create_directories(destino.parent_path());
    const auto execucao = apoio::recalcular_com_ligacoes(_pasta->caminho(), _pasta->caminho() / "compromisso" / ficheiro, destino);
    EXPECT_EQ(execucao.estado, 0) << execucao.saida;
    return ooxml::Workbook(destino);
  }

  static apoio::PastaTemporaria* _pasta;
  static bool _pronto;
  static std::vector<Rubrica> _balanco[2];
  static std::vector<Rubrica> _dr[2];
};

apoio::PastaTemporaria* DemonstracoesAposComando1::_pasta = nullptr;
bool DemonstracoesAposComando1::_pronto = false;
std::vector<Rubrica> DemonstracoesAposComando1::_balanco[2];
std::vector<Rubrica> DemonstracoesAposComando1::_dr[2];

// The balance sheet reads equity and liabilities positive where corvalis-saft writes magnitudes;
// the income statement keeps its signs. N in column D, N-1 in E.
TEST_F(DemonstracoesAposComando1, CadaRubricaIgualAoCorvalisSaft) {
  for (const char* ficheiro : {"02_RA_M_PL.xlsx", "DF's NCRF.xlsx"}) {
    ooxml::Workbook livro = recalculado(ficheiro);
    for (int periodo : {0, 1}) {
      const std::uint32_t coluna = 4 + periodo;
      double controlo = NAN;
      const auto balanco = rubricas_da_folha(livro.sheet("Balanço"), coluna, &controlo);
      EXPECT_EQ(controlo, 0.0) << ficheiro << " period " << periodo;
      ASSERT_EQ(balanco.size(), _balanco[periodo].size()) << ficheiro;
      for (std::size_t i = 0; i < balanco.size(); ++i) {
        EXPECT_EQ(balanco[i].nome, _balanco[periodo][i].nome) << ficheiro << " row " << i;
        EXPECT_LE(std::abs(std::abs(balanco[i].valor) - _balanco[periodo][i].valor), 0.5 + 1e-6)
            << ficheiro << " " << balanco[i].nome << " period " << periodo << ": " << balanco[i].valor;
      }
      const auto dr = rubricas_da_folha(livro.sheet("DR"), coluna);
      ASSERT_EQ(dr.size(), _dr[periodo].size()) << ficheiro;
      for (std::size_t i = 0; i < dr.size(); ++i) {
        EXPECT_EQ(dr[i].nome, _dr[periodo][i].nome) << ficheiro << " row " << i;
        EXPECT_LE(std::abs(dr[i].valor - _dr[periodo][i].valor), 0.5 + 1e-6)
            << ficheiro << " " << dr[i].nome << " period " << periodo << ": " << dr[i].valor;
      }
      // Signs as the reader expects: assets, equity and liabilities positive on this company.
      for (const char* total : {"Total do ACTIVO", "Total do CAPITAL PRÓPRIO", "Total do PASSIVO"}) {
        EXPECT_GT(valor_de(balanco, total), 0) << ficheiro << " " << total;
      }
    }
  }
}

// The smaller regimes merge lines: their totals and net result equal the full statements'.
TEST_F(DemonstracoesAposComando1, RegimesSimplificadosComOsMesmosTotais) {
  for (const char* ficheiro : {"DF's NCRF PE.xlsx", "DF's NCRF ME.xlsx"}) {
    ooxml::Workbook livro = recalculado(ficheiro);
    for (int periodo : {0, 1}) {
      double controlo = NAN;
      const auto balanco = rubricas_da_folha(livro.sheet("Balanço"), 4 + periodo, &controlo);
      EXPECT_EQ(controlo, 0.0) << ficheiro;
      for (const char* total : {"Total do ACTIVO", "Activo corrente", "Total do CAPITAL PRÓPRIO", "Total do PASSIVO"}) {
        EXPECT_NEAR(valor_de(balanco, total), valor_de(_balanco[periodo], total), 0.5 + 1e-6) << ficheiro << " " << total;
      }
      const auto dr = rubricas_da_folha(livro.sheet("DR"), 4 + periodo);
      for (const char* total : {"Resultado operacional (antes de gastos de financiamento e impostos)", "Resultado líquido do período"}) {
        EXPECT_NEAR(valor_de(dr, total), valor_de(_dr[periodo], total), 0.5 + 1e-6) << ficheiro << " " << total;
      }
    }
  }
}

// The ratios read the recalculated statements: the current ratio is current assets over current
// liabilities, and the net result sits on the adjustments sheet.
TEST_F(DemonstracoesAposComando1, RaciosEAjustamentosLeemAsDemonstracoes) {
  ooxml::Workbook livro = recalculado("02_RA_M_PL.xlsx");
  const auto balanco = rubricas_da_folha(livro.sheet("Balanço"), 4);
  const ooxml::Worksheet& racios = livro.sheet("Rácios");
  bool encontrado = false;
  for (std::uint32_t r = 8; r < 60; ++r) {
    const ooxml::CellValue nome = racios.value({r, 2});
    if (!std::holds_alternative<std::string>(nome) || std::get<std::string>(nome) != "Liquidez geral") continue;
    encontrado = true;
    ASSERT_TRUE(std::holds_alternative<double>(racios.value({r, 4})));
    EXPECT_NEAR(std::get<double>(racios.value({r, 4})), valor_de(balanco, "Activo corrente") / valor_de(balanco, "Passivo corrente"), 1e-9);
  }
  EXPECT_TRUE(encontrado);
  const ooxml::CellValue resultado = livro.sheet("Ajustamentos").value(ooxml::CellRef::parse("K3"));
  ASSERT_TRUE(std::holds_alternative<double>(resultado));
  EXPECT_NEAR(std::get<double>(resultado), valor_de(_dr[0], "Resultado líquido do período"), 0.5 + 1e-6);
}

// Every statement template opens in LibreOffice and in openpyxl, with its sheets in order.
TEST(ModelosDemonstracoesLento, AbremNoLibreOfficeENoOpenpyxl) {
  apoio::PastaTemporaria pasta;
  const bool libreoffice = apoio::ha_libreoffice(pasta.caminho());
  const bool openpyxl = apoio::correr("/usr/bin/python3 -c 'import openpyxl'", pasta.caminho() / "py.txt").estado == 0;
  if (!libreoffice && !openpyxl) GTEST_SKIP() << "neither LibreOffice nor openpyxl";
  std::ofstream(pasta.caminho() / "ler.py") << R"(import sys, warnings
warnings.simplefilter("error")
import openpyxl
print("|".join(openpyxl.load_workbook(sys.argv[1]).sheetnames))
)";
  const std::pair<const char*, const char*> casos[] = {
      {"02_RA_M_PL.xlsx", "Balanço|DR|Rácios|Ajustamentos"}, {"DF's NCRF.xlsx", "Balanço|DR"}, {"DF's NCRF PE.xlsx", "Balanço|DR"},
      {"DF's NCRF ME.xlsx", "Balanço|DR"},                   {"DF's SNC AP.xlsx", "Balanço|DR"},
  };
  for (const auto& [ficheiro, folhas] : casos) {
    const std::filesystem::path modelo = std::filesystem::path(CORVALIS_BIN) / ficheiro;
    if (openpyxl) {
      const auto execucao = apoio::correr("/usr/bin/python3 '" + (pasta.caminho() / "ler.py").string() + "' \"" + modelo.string() + "\"",
                                          pasta.caminho() / "saida.txt");
      EXPECT_EQ(execucao.estado, 0) << ficheiro << ": " << execucao.saida;
      EXPECT_EQ(execucao.saida, std::string(folhas) + "\n") << ficheiro;
    }
    if (libreoffice) {
      // A copy under a plain name: the helper quotes the path for the shell with apostrophes.
      std::filesystem::copy_file(modelo, pasta.caminho() / "modelo.xlsx", std::filesystem::copy_options::overwrite_existing);
      std::filesystem::remove(pasta.caminho() / "lo" / "modelo.xlsx");
      const auto execucao = apoio::converter_no_libreoffice(pasta.caminho(), (pasta.caminho() / "modelo.xlsx").string());
      EXPECT_EQ(execucao.estado, 0) << ficheiro << ": " << execucao.saida;
      EXPECT_TRUE(std::filesystem::exists(pasta.caminho() / "lo" / "modelo.xlsx")) << ficheiro << ": " << execucao.saida;
    }
  }
}

}  // namespace
