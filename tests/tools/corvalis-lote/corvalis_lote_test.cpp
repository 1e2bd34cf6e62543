// corvalis-lote: the window's actions without the window, on an engagement folder made from the
// built template: the usage errors, the question a mismatched set raises, and commands 1 and 2.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "apoio/ferramentas.hpp"
#include "apoio/temporario.hpp"

namespace {

namespace fs = std::filesystem;

class CorvalisLote : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(fs::path(CORVALIS_BIN) / "01_BL.xlsx", pasta.caminho() / "01_BL.xlsx");
    for (const auto& [nome, ano] : {std::pair{"n.xml", "2024"}, std::pair{"n1.xml", "2023"}, std::pair{"velho.xml", "2021"}}) {
      const auto gerado = apoio::executar_ferramenta(
          pasta.caminho(), "gerar_saft", std::string("--linhas 600 --semente 4 --ano ") + ano + " '" + (pasta / nome).string() + "'");
      ASSERT_EQ(gerado.estado, 0) << gerado.erros;
    }
  }
  apoio::Execucao lote(const std::string& argumentos) {
    return apoio::executar_ferramenta(pasta.caminho(), "corvalis-lote", argumentos);
  }
  std::string p(const std::string& nome) { return "'" + (pasta / nome).string() + "'"; }

  apoio::PastaTemporaria pasta;
};

TEST_F(CorvalisLote, UsoErradoSai2) {
  for (const std::string& argumentos :
       {std::string(), std::string("balancetes"), "voar " + p(""), "balancetes " + p("") + " --n",
        "balancetes " + p("") + " --ignorar N+2", "balancetes " + p("") + " --fonte Excel", "balancetes " + p("nao-existe")}) {
    const auto r = lote(argumentos);
    EXPECT_EQ(r.estado, 2) << argumentos << ": " << r.erros;
    EXPECT_NE(r.erros.find("uso: corvalis-lote"), std::string::npos) << argumentos;
  }
}

TEST_F(CorvalisLote, ConjuntoIncoerenteSoCorreComSim) {
  const std::string base = "balancetes " + p("") + " --n " + p("n.xml") + " --n-1 " + p("velho.xml");
  const std::string antes = apoio::ler_ficheiro(pasta / "01_BL.xlsx");
  const auto recusado = lote(base);
  EXPECT_EQ(recusado.estado, 1);
  EXPECT_NE(recusado.erros.find("O SAF-T de N-1 é do exercício 2021"), std::string::npos) << recusado.erros;
  EXPECT_NE(recusado.erros.find("--sim"), std::string::npos);
  EXPECT_EQ(apoio::ler_ficheiro(pasta / "01_BL.xlsx"), antes);

  const auto aceite = lote(base + " --sim");
  EXPECT_EQ(aceite.estado, 0) << aceite.erros;
  EXPECT_NE(aceite.saida.find("A calcular o balancete SNC de 'N'..."), std::string::npos) << aceite.saida;
}

TEST_F(CorvalisLote, BalancetesEExtratosComAvisosNoFim) {
  const auto r = lote("balancetes " + p("") + " --n " + p("n.xml") + " --n-1 " + p("n1.xml"));
  ASSERT_EQ(r.estado, 0) << r.erros;
  const std::size_t progresso = r.saida.find("A calcular o balancete SNC de 'N-1'...");
  ASSERT_NE(progresso, std::string::npos) << r.saida;
  // Warnings come after every progress line.
  const std::size_t aviso = r.saida.find("Aviso: ");
  if (aviso != std::string::npos) EXPECT_GT(aviso, progresso);
  const auto e = lote("extratos " + p("") + " --n " + p("n.xml"));
  EXPECT_EQ(e.estado, 0) << e.erros;
}

TEST_F(CorvalisLote, AnaliseDeRiscoSoComUmParDePeriodos) {
  fs::copy_file(fs::path(CORVALIS_BIN) / "AnaliseRisco.xlsx", pasta.caminho() / "AnaliseRisco.xlsx");
  const std::string par = "analise-risco " + p("") + " --n " + p("n.xml") + " --n-1 " + p("n1.xml");
  for (const std::string& a : {par + " --fonte SAF-T", par + " --ignorar N-1"}) {
    const auto r = lote(a);
    EXPECT_EQ(r.estado, 2) << a;
    EXPECT_NE(r.erros.find("não se aplicam a analise-risco"), std::string::npos) << r.erros;
  }
  const std::string antes = apoio::ler_ficheiro(pasta / "AnaliseRisco.xlsx");
  const auto so_n = lote("analise-risco " + p("") + " --n " + p("n.xml"));
  EXPECT_EQ(so_n.estado, 1);
  EXPECT_NE(so_n.erros.find("precisa de um par de períodos: N-1 com N (ou com Interinos), ou N com N+1"), std::string::npos)
      << so_n.erros;
  EXPECT_EQ(apoio::ler_ficheiro(pasta / "AnaliseRisco.xlsx"), antes);

  const auto r = lote(par);
  ASSERT_EQ(r.estado, 0) << r.erros;
  EXPECT_NE(r.saida.find("A preencher Análise Utilizadores...\nA preencher Análise Contas..."), std::string::npos) << r.saida;
  EXPECT_NE(r.saida.find("Aviso: Nível de distorções pouco significativas não está definido em Planeamento.xlsx"),
            std::string::npos)
      << r.saida;
}

}  // namespace
