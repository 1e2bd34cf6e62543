// corvalis-lote's engagement commands, run from an install folder of the test's own whose
// templates name themselves: what the window would ask is refused without --sim.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "apoio/temporario.hpp"
#include "app/actions_compromisso.hpp"
#include "atualizacoes_apoio.hpp"

namespace {

namespace fs = std::filesystem;

class LoteCompromissos : public ::testing::Test {
 protected:
  void SetUp() override {
    apoio::instalar_programas(instalacao(), {"corvalis-lote"});
    for (std::string_view nome : corvalis::TEMPLATES_COMPROMISSO) {
      pasta.escrever("instalacao/" + std::string(nome), "modelo " + std::string(nome));
    }
  }
  fs::path instalacao() const { return pasta / "instalacao"; }
  apoio::Execucao lote(const std::string& argumentos) {
    return apoio::correr_lote(instalacao(), argumentos, pasta.caminho(), "LANG=C.UTF-8");
  }
  std::string p(const std::string& nome) const { return "'" + (pasta / nome).string() + "'"; }
  static std::string linhas(const std::vector<std::string_view>& nomes) {
    std::string texto;
    for (std::string_view nome : nomes) (texto += nome) += "\n";
    return texto;
  }

  apoio::PastaTemporaria pasta;
};

TEST_F(LoteCompromissos, NovoCompromissoListaOQueCriou) {
  const auto r = lote("novo-compromisso " + p("clientes/Cliente A/"));
  ASSERT_EQ(r.estado, 0) << r.erros;
  EXPECT_EQ(r.saida, "Compromisso criado em: " + (pasta / "clientes/Cliente A").string() + "\n" +
                         linhas(corvalis::TEMPLATES_COMPROMISSO));
  EXPECT_EQ(apoio::ler_ficheiro(pasta / "clientes/Cliente A/01_BL.xlsx"), "modelo 01_BL.xlsx");

  const auto de_novo = lote("novo-compromisso " + p("clientes/Cliente A"));
  EXPECT_EQ(de_novo.estado, 1);
  EXPECT_NE(de_novo.erros.find("já existe e não está vazia."), std::string::npos) << de_novo.erros;
  const auto nome_mau = lote("novo-compromisso " + p("clientes/a:b"));
  EXPECT_EQ(nome_mau.estado, 1);
  EXPECT_NE(nome_mau.erros.find("Nome de compromisso inválido: 'a:b'."), std::string::npos) << nome_mau.erros;
  EXPECT_FALSE(fs::exists(pasta / "clientes/a:b"));

  // A template missing from the install folder: refused, naming it, and no folder made.
  fs::remove(instalacao() / "DF's SNC AP.xlsx");
  const auto sem_modelo = lote("novo-compromisso " + p("clientes/Cliente B"));
  EXPECT_EQ(sem_modelo.estado, 1);
  EXPECT_EQ(sem_modelo.saida, "");
  EXPECT_NE(sem_modelo.erros.find("O modelo 'DF's SNC AP.xlsx' não existe na pasta de instalação ("), std::string::npos)
      << sem_modelo.erros;
  EXPECT_FALSE(fs::exists(pasta / "clientes/Cliente B"));
}

TEST_F(LoteCompromissos, AbrirCompromissoVazioSoComSim) {
  fs::create_directories(pasta / "vazia");
  const auto recusado = lote("abrir-compromisso " + p("vazia"));
  EXPECT_EQ(recusado.estado, 1);
  EXPECT_EQ(recusado.erros,
            "Não foram encontradas folhas de trabalho nesta pasta.\nCriar aqui um novo compromisso?\n"
            "Volte a correr com --sim para continuar.\n");
  EXPECT_TRUE(fs::is_empty(pasta / "vazia"));
  const auto aceite = lote("abrir-compromisso " + p("vazia") + " --sim");
  ASSERT_EQ(aceite.estado, 0) << aceite.erros;
  EXPECT_EQ(aceite.saida, linhas(corvalis::TEMPLATES_COMPROMISSO));

  pasta.escrever("so-df/DF's NCRF.xlsx", "do auditor");
  const auto core = lote("abrir-compromisso " + p("so-df"));
  ASSERT_EQ(core.estado, 0) << core.erros;
  EXPECT_EQ(core.saida, linhas(corvalis::CORE_COMPROMISSO));
  EXPECT_EQ(apoio::ler_ficheiro(pasta / "so-df/DF's NCRF.xlsx"), "do auditor");
}

TEST_F(LoteCompromissos, LimparFolhaPerguntaAntes) {
  pasta.escrever("c/01_BL.xlsx", "do auditor");
  pasta.escrever("c/Planeamento.xlsx", "do auditor");
  struct Caso {
    std::string argumentos;
    int estado;
    std::string saida, erros;
  };
  const Caso casos[] = {
      {" --folha 01", 1, "", "Limpar a folha 01?\nVolte a correr com --sim para continuar.\n"},
      {"", 1, "", "Limpar todas as folhas?\nVolte a correr com --sim para continuar.\n"},
      {" --folha Balanço --sim", 1, "", "Folha desconhecida: 'Balanço'.\n"},
      {" --folha 01 --sim", 0, "01_BL.xlsx\n", ""},
  };
  for (const Caso& caso : casos) {
    const auto r = lote("limpar-folha " + p("c") + caso.argumentos);
    EXPECT_EQ(r.estado, caso.estado) << caso.argumentos;
    EXPECT_EQ(r.saida, caso.saida) << caso.argumentos;
    EXPECT_EQ(r.erros, caso.erros) << caso.argumentos;
  }
  EXPECT_EQ(apoio::ler_ficheiro(pasta / "c/01_BL.xlsx"), "modelo 01_BL.xlsx");
  EXPECT_EQ(apoio::ler_ficheiro(pasta / "c/Planeamento.xlsx"), "do auditor");

  const auto todas = lote("limpar-folha " + p("c") + " --sim");
  ASSERT_EQ(todas.estado, 0) << todas.erros;
  std::vector<std::string_view> chaves;
  for (const auto& [chave, nome] : corvalis::FOLHAS_TESTE) chaves.push_back(nome);
  EXPECT_EQ(todas.saida, linhas(chaves));
  EXPECT_FALSE(fs::exists(pasta / "c/DF's NCRF.xlsx"));
}

TEST_F(LoteCompromissos, Acerca) {
  const auto sem = lote("acerca");
  ASSERT_EQ(sem.estado, 0) << sem.erros;
  EXPECT_NE(sem.saida.find("Versão: "), std::string::npos);
  EXPECT_NE(sem.saida.find("Pasta de instalação: " + fs::canonical(instalacao()).string() + "\n"), std::string::npos)
      << sem.saida;
  EXPECT_EQ(sem.saida.find("Pasta do compromisso"), std::string::npos);
  fs::create_directories(pasta / "c");
  const auto com = lote("acerca " + p("c"));
  EXPECT_NE(com.saida.find("Pasta do compromisso: " + (pasta / "c").string() + "\n"), std::string::npos) << com.saida;
}

}  // namespace
