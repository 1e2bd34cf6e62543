// The four rollforward workbooks filled by command 6 from a SAF-T with planted movements, checked
// by a script of their own against the SAF-T once LibreOffice has recalculated them beside the
// filled 01_BL.xlsx; the schemas and openpyxl open them.
#include <gtest/gtest.h>

#include "apoio/ferramentas.hpp"
#include "apoio/temporario.hpp"
#include "app/actions.hpp"
#include "documentais_apoio.hpp"

using namespace corvalis;
using namespace corvalis::apoio_documentais;

namespace {

// Acquisitions, a disposal with its depreciation written back, the year's depreciation, an
// impairment, imputed profit, a dividend, an impairment of a participation and a transfer.
const std::vector<MovimentoSaft> PLANTADOS = {
    {"1", "1", "2024-02-10", "FT 1", {{"433", 12000, 0, "Torno"}, {"12", 0, 12000}}},
    {"1", "2", "2024-03-15", "VD 1", {{"432", 0, 20000, "Venda do armazém"}, {"4382", 8000, 0, "Abate"}, {"12", 15000, 0}, {"7872", 0, 3000}}},
    {"2", "3", "2024-12-31", "DEP 1", {{"4382", 0, 5000, "Depreciação"}, {"4383", 0, 2000, "Depreciação"}, {"642", 7000, 0}}},
    {"2", "4", "2024-12-31", "IMP 1", {{"439", 0, 400, "Imparidade"}, {"655", 400, 0}}},
    {"1", "5", "2024-04-01", "FT 2", {{"443", 3000, 0, "Programa"}, {"12", 0, 3000}}},
    {"2", "6", "2024-12-31", "AMO 1", {{"4483", 0, 600, "Amortização"}, {"643", 600, 0}}},
    {"1", "7", "2024-05-05", "ESC 1", {{"422", 40000, 0, "Escritórios"}, {"12", 0, 40000}}},
    {"2", "8", "2024-12-31", "DEP 2", {{"4282", 0, 800, "Depreciação"}, {"642", 800, 0}}},
    {"3", "9", "2024-12-31", "MEP 1", {{"41111", 2500, 0, "Resultado da participada"}, {"7851", 0, 2500}}},
    {"3", "10", "2024-06-30", "DIV 1", {{"41111", 0, 1200, "Dividendo"}, {"12", 1200, 0}}},
    {"3", "11", "2024-12-31", "IMP 2", {{"4191", 0, 700, "Imparidade"}, {"6531", 700, 0}}},
    {"3", "12", "2024-09-30", "TRF 1", {{"41211", 0, 8000, "Passa a subsidiária"}, {"41311", 8000, 0, "Transferência"}}},
    {"1", "13", "2024-07-01", "FT 3", {{"4151", 900, 0, "Obrigações"}, {"12", 0, 900}}},
};

const std::map<std::string, double> ABERTURAS = {
    {"432", 100000}, {"4382", -30000}, {"433", 50000}, {"4383", -10000}, {"442", 5000}, {"4482", -1000},
    {"421", 70000},  {"4281", -5000},  {"41111", 20000}, {"41211", 8000}, {"4191", -1000}, {"12", 100000},
    {"511", -306000},
};

TEST(InvestimentosLento, PlantadosConferemComOSaftENoLibreOffice) {
  apoio::PastaTemporaria pasta;
  const fs::path n = escrever_saft(pasta.caminho(), "n.xml", PLANTADOS, "2024", ABERTURAS);
  struct Livro {
    std::string ficheiro, config;
  };
  const std::vector<Livro> livros = {{"03_Ativo_Ativos Fixos Tangiveis.xlsx", "Ativos Fixos Tangiveis"},
                                     {"03_Ativo_Ativos Intangiveis.xlsx", "Ativos Intangiveis"},
                                     {"03_Ativo_Propriedades de Investimento.xlsx", "Propriedades de Investimento"},
                                     {"03_Ativo_Investimentos financeiros.xlsx", "Investimentos Financeiros"}};
  copia_do_modelo(pasta.caminho(), "01_BL.xlsx");
  for (const Livro& l : livros) copia_do_modelo(pasta.caminho(), l.ficheiro);
  FicheirosSaft f;
  f[Periodo::N] = n.string();
  preencher_balancetes(pasta.caminho().string(), f, {});
  const ResultadoAcao r = preencher_testes_substantivos(pasta.caminho().string(), f, {},
                                                        std::vector<std::string>{"AFT", "AI", "PI", "Inv. Fin."});
  for (const std::string& aviso : r.avisos) EXPECT_EQ(aviso.find("03_Ativo"), std::string::npos) << aviso;

  const fs::path validador = fs::path(CORVALIS_REFERENCIA) / "ooxml" / "tools" / "validate_xlsx.py";
  for (const Livro& l : livros) {
    if (!fs::exists(validador)) break;
    const apoio::Execucao v = apoio::correr(
        "/usr/bin/python3 '" + validador.string() + "' '" + (pasta / l.ficheiro).string() + "'", pasta.caminho() / "v.txt");
    EXPECT_EQ(v.estado, 0) << l.ficheiro << ": " << v.saida;
  }

  if (!apoio::ha_libreoffice(pasta.caminho())) GTEST_SKIP() << "LibreOffice not installed";
  const apoio::Execucao bl = apoio::converter_no_libreoffice(pasta.caminho(), (pasta / "01_BL.xlsx").string());
  ASSERT_EQ(bl.estado, 0) << bl.saida;
  const fs::path script = fs::path(CORVALIS_FONTES) / "tests/app/excel_writer/substantive/verificar_rollforward.py";
  fs::create_directories(pasta.caminho() / "ligados");
  for (const Livro& l : livros) {
    SCOPED_TRACE(l.ficheiro);
    const fs::path ligado = pasta.caminho() / "ligados" / l.ficheiro;
    const apoio::Execucao c = apoio::correr("/usr/bin/python3 '" + script.string() + "' cache '" +
                                                (pasta.caminho() / "lo" / "01_BL.xlsx").string() + "' '" +
                                                (pasta / l.ficheiro).string() + "' '" + ligado.string() + "'",
                                            pasta.caminho() / "cache.txt");
    ASSERT_EQ(c.estado, 0) << c.saida;
    const apoio::Execucao lo = apoio::correr(
        "timeout 300 soffice --headless -env:UserInstallation=file://" + (pasta.caminho() / "perfil-lo").string() +
            " --convert-to xlsx --outdir '" + (pasta.caminho() / "recalculados").string() + "' '" + ligado.string() + "'",
        pasta.caminho() / "lo2.txt");
    ASSERT_EQ(lo.estado, 0) << lo.saida;
    const apoio::Execucao v = apoio::correr(
        "/usr/bin/python3 '" + script.string() + "' verificar '" + n.string() + "' '" +
            (fs::path(CORVALIS_FONTES) / "data/resources/configs" / (l.config + ".json")).string() + "' '" +
            (pasta.caminho() / "recalculados" / l.ficheiro).string() + "'",
        pasta.caminho() / "verificar.txt");
    EXPECT_EQ(v.saida, "OK\n");
  }
}

}  // namespace
