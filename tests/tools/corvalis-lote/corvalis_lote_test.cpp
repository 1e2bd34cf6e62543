// corvalis-lote: the window's actions without the window, on an engagement folder made from the
// built template: the usage errors, the question a mismatched set raises, and commands 1 and 2.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "apoio/ferramentas.hpp"
#include "apoio/portas.hpp"
#include "apoio/temporario.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"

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
  if (aviso != std::string::npos) {
    EXPECT_GT(aviso, progresso);
  }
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

namespace {

TEST_F(CorvalisLote, TestesSubstantivos) {
  for (const char* modelo : {"06_Resultados_Gastos.xlsx", "03_Ativo_Inventarios.xlsx"}) {
    fs::copy_file(fs::path(CORVALIS_BIN) / modelo, pasta / modelo);
  }
  const std::string base = "testes-substantivos " + p("") + " --n " + p("n.xml");
  const auto r = lote(base + " --classes Inventários,Gastos");
  ASSERT_EQ(r.estado, 0) << r.erros;
  const std::vector<std::string> progresso = {"A ler o SAF-T de 'N'...\n", "A preencher 03_Ativo_Inventarios.xlsx...\n",
                                              "A preencher 06_Resultados_Gastos.xlsx...\n",
                                              "Bateria de testes substantivos terminada.\n"};
  std::size_t onde = 0;
  for (const std::string& linha : progresso) {
    onde = r.saida.find(linha, onde);
    ASSERT_NE(onde, std::string::npos) << linha << " in order, in:\n" << r.saida;
  }

  // Every class: the one without its working file is a warning, after the progress lines.
  const auto todos = lote(base);
  ASSERT_EQ(todos.estado, 0) << todos.erros;
  EXPECT_NE(todos.saida.find("Bateria de testes substantivos terminada.\nAviso: 06_Resultados_Rendimentos.xlsx não existe - "
                             "a avançar.\n"),
            std::string::npos)
      << todos.saida;

  const auto classe = lote(base + " --classes Gastos,AFT");
  EXPECT_EQ(classe.estado, 2);
  EXPECT_NE(classe.erros.find("'AFT'"), std::string::npos) << classe.erros;
  const auto fonte = lote(base + " --fonte Balancetes");
  EXPECT_EQ(fonte.estado, 1);
  EXPECT_NE(fonte.erros.find("balancetes analíticos"), std::string::npos) << fonte.erros;
}

}  // namespace

namespace {

TEST_F(CorvalisLote, AmostragemDeUmaFolha) {
  fs::copy_file(fs::path(CORVALIS_BIN) / "06_Resultados_Gastos.xlsx", pasta / "06_Resultados_Gastos.xlsx");
  ASSERT_EQ(lote("testes-substantivos " + p("") + " --n " + p("n.xml") + " --classes Gastos").estado, 0);
  const fs::path livro = pasta / "06_Resultados_Gastos.xlsx";
  const std::string parametros = " --grupo Gastos --folha 1600.102.3 --confianca 'Risco moderado - 95%' --erro-tolerado 20000 "
                                 "--falhas-esperadas 1";
  const std::string cheio = apoio::ler_ficheiro(livro);
  const auto previsto = lote("dimensao-amostra " + p("") + parametros);
  ASSERT_EQ(previsto.estado, 0) << previsto.erros;
  EXPECT_EQ(apoio::ler_ficheiro(livro), cheio) << "sizing changes no byte";
  const std::string marcador = "Semente que 'Gerar amostra' vai usar: ";
  const std::size_t onde = previsto.saida.find(marcador);
  ASSERT_NE(onde, std::string::npos) << previsto.saida;
  const std::string semente = previsto.saida.substr(onde + marcador.size(), previsto.saida.find('\n', onde) - onde - marcador.size());

  const auto feito = lote("gerar-amostra " + p("") + parametros);
  ASSERT_EQ(feito.estado, 0) << feito.erros;
  EXPECT_NE(feito.saida.find("Semente (para reproduzir): " + semente), std::string::npos) << feito.saida;
  const std::string amostrado = apoio::ler_ficheiro(livro);
  EXPECT_NE(amostrado, cheio);
  const std::string primeiro = apoio::ler_ficheiro(livro);

  // The draw replayed from a fresh fill with the seed shown reaches its target: "complementar"
  // then adds nothing.
  fs::copy_file(fs::path(CORVALIS_BIN) / "06_Resultados_Gastos.xlsx", livro, fs::copy_options::overwrite_existing);
  ASSERT_EQ(lote("testes-substantivos " + p("") + " --n " + p("n.xml") + " --classes Gastos").estado, 0);
  ASSERT_EQ(lote("gerar-amostra " + p("") + parametros + " --semente " + semente).estado, 0);
  const auto marcas = [&] {
    const auto r = lote("dimensao-amostra " + p("") + parametros + " --modo complementar");
    return r.saida.substr(r.saida.find("Elementos a selecionar"));
  };
  EXPECT_EQ(apoio::ler_ficheiro(livro).size(), primeiro.size()) << "the same marks, the same cells";
  const std::string depois = marcas();
  EXPECT_NE(depois.find("já está coberto"), std::string::npos) << depois;

  // A refused run: a window with no row in it, and the file as it was.
  const std::string antes = apoio::ler_ficheiro(livro);
  const auto recusado = lote("gerar-amostra " + p("") + parametros + " --de 2031-01-01 --ate 2031-12-31");
  EXPECT_EQ(recusado.estado, 1);
  EXPECT_NE(recusado.erros.find("Nenhuma linha da folha tem data no período 01-01-2031 a 31-12-2031"), std::string::npos)
      << recusado.erros;
  EXPECT_EQ(apoio::ler_ficheiro(livro), antes);

  // Only the whole rubric would do: a warning, status 0.
  const auto totalidade = lote("dimensao-amostra " + p("") +
                               " --grupo Gastos --folha 1600.102.3 --confianca 0.99 --erro-tolerado 0.4 --falhas-esperadas 0");
  EXPECT_EQ(totalidade.estado, 0);
  EXPECT_NE(totalidade.saida.find("Aviso: O nível de confiança pretendido só é atingível"), std::string::npos)
      << totalidade.saida;
  EXPECT_EQ(lote("gerar-amostra " + p("") + " --grupo Gastos --folha 1600.102.99 --confianca 0.95 --erro-tolerado 1 "
                                             "--falhas-esperadas 0").estado,
            2);
}

// Command 5 reads only Planeamento.xlsx: no period, source nor ignore flag; its progress line,
// then its warnings.
TEST_F(CorvalisLote, RiscosDasRubricas) {
  for (const std::string& opcoes : {" --n " + p("n.xml"), std::string(" --fonte SAF-T"), std::string(" --ignorar N")}) {
    const auto r = lote("riscos-rubricas " + p("") + opcoes);
    EXPECT_EQ(r.estado, 2) << opcoes;
    EXPECT_NE(r.erros.find("riscos-rubricas não leva"), std::string::npos) << r.erros;
  }
  const auto sem_livro = lote("riscos-rubricas " + p(""));
  EXPECT_EQ(sem_livro.estado, 1);
  EXPECT_EQ(sem_livro.erros, "Planeamento.xlsx não existe.\n");

  fs::copy_file(fs::path(CORVALIS_BIN) / "Planeamento.xlsx", pasta / "Planeamento.xlsx");
  {
    ooxml::Workbook wb(pasta / "Planeamento.xlsx");
    ooxml::Worksheet& ti = wb.sheet("TI");
    ti.set_text(ooxml::CellRef::parse("J12"), "Imobilizado");
    ti.set_text(ooxml::CellRef::parse("K12"), "Alto");
    wb.save(pasta / "Planeamento.xlsx");
  }
  const auto r = lote("riscos-rubricas " + p(""));
  ASSERT_EQ(r.estado, 0) << r.erros;
  EXPECT_EQ(r.saida,
            "A computar os Riscos das Rúbricas...\n"
            "Aviso: TI!J12: a rúbrica 'Imobilizado' não é reconhecida - a situação de risco (Alto) não foi incluída na "
            "matriz 'Risco das rúbricas'. Escolha uma rúbrica da lista ou corrija o nome.\n");
}

}  // namespace

namespace {

TEST_F(CorvalisLote, Planeamento) {
  const std::string par = "planeamento " + p("") + " --n " + p("n.xml") + " --n-1 " + p("n1.xml");
  const auto ignorar = lote(par + " --ignorar N-1");
  EXPECT_EQ(ignorar.estado, 2);
  EXPECT_NE(ignorar.erros.find("--ignorar não se aplica a planeamento"), std::string::npos) << ignorar.erros;

  const auto sem_livro = lote(par);
  EXPECT_EQ(sem_livro.estado, 1);
  EXPECT_EQ(sem_livro.erros, "Planeamento.xlsx não existe.\n");

  fs::copy_file(fs::path(CORVALIS_BIN) / "Planeamento.xlsx", pasta.caminho() / "Planeamento.xlsx");
  // Never the internet: the address is a closed port of this machine.
  const std::string endereco = "CORVALIS_INFO_EMPRESAS=http://127.0.0.1:" + std::to_string(apoio::porta_fechada()) + " ";
  const auto feito = apoio::correr(endereco + "'" + (fs::path(CORVALIS_BIN) / "corvalis-lote").string() + "' " + par,
                                   pasta / "saida.txt");
  ASSERT_EQ(feito.estado, 0) << feito.saida;
  EXPECT_NE(feito.saida.find("A ler os ficheiros SAF-T...\nA preencher Conhecimento do Negócio (inclui consulta do CAE "
                             "online)...\nErro ao consultar o 127.0.0.1: "),
            std::string::npos)
      << feito.saida;
  EXPECT_NE(feito.saida.find("A preencher Revisão Analítica...\nA preencher Estratégia Global de Auditoria...\n"),
            std::string::npos)
      << feito.saida;
  EXPECT_NE(feito.saida.find("Aviso: Conhecimento do Negócio: CAE não obtido (sem resposta do 127.0.0.1: "),
            std::string::npos)
      << feito.saida;
}

}  // namespace
