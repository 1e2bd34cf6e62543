// The substantive battery over stand-in fillers: which run, which are skipped and why, the
// warnings in order, and the periods each is lent.
#include "app/excel_writer/substantive/bateria.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "apoio/temporario.hpp"
#include "app/erros.hpp"
#include "app/excel_writer/balancetes_analiticos.hpp"
#include "documentais_apoio.hpp"

using namespace corvalis;
using namespace corvalis::apoio_documentais;

namespace {

struct Falso : Teste {
  std::size_t maior = 0, soma = 0;
  const char* falha = nullptr;
  std::vector<std::string>* corridos = nullptr;
  ExtratoPartilhado visto;

  Falso(std::string caminho, std::vector<std::string>* registo) : Teste(std::move(caminho)), corridos(registo) {}
  std::optional<std::size_t> linhas_extrato_previstas() const override { return soma; }
  std::optional<std::size_t> linhas_da_maior_folha_prevista() const override { return maior; }
  void fill_excel_file() override {
    corridos->push_back(fs::path(file_name).filename().string());
    visto = extrato;
    avisos.push_back(fs::path(file_name).filename().string() + ": aviso do preenchimento");
    if (falha) throw ErroEsperado(falha);
  }
};

TEST(Bateria, CadaFolhaDeTrabalhoPorSi) {
  apoio::PastaTemporaria pasta;
  const std::string n = escrever_saft(pasta.caminho(), "n.xml", {{"1", "1", "2024-01-02", "X", {{"6221", 10, 0}, {"2211", 0, 10}}}});
  for (const char* f : {"a.xlsx", "limite.xlsx", "soma.xlsx", "falha.xlsx", "d.xlsx"}) std::ofstream(pasta / f) << "x";
  std::vector<std::string> corridos;
  std::vector<std::unique_ptr<Teste>> fillers;
  const auto falso = [&](const char* nome) {
    auto f = std::make_unique<Falso>((pasta / nome).string(), &corridos);
    Falso* p = f.get();
    fillers.push_back(std::move(f));
    return p;
  };
  falso("a.xlsx");
  falso("nao-existe.xlsx");
  falso("limite.xlsx")->maior = LIMITE_LINHAS_FOLHA + 1;
  Falso* soma = falso("soma.xlsx");
  soma->maior = LIMITE_LINHAS_FOLHA;  // the largest sheet at the limit still fills...
  soma->soma = 3 * LIMITE_LINHAS_FOLHA;  // ...however many rows all its sheets take together
  falso("falha.xlsx")->falha = "o ficheiro está aberto noutro programa";
  Falso* ultimo = falso("d.xlsx");

  testing::internal::CaptureStdout();
  Orchestrator bateria(n, "", "", "", (pasta / "01_BL.xlsx").string());
  bateria.run(fillers);
  const std::string saida = testing::internal::GetCapturedStdout();

  EXPECT_EQ(corridos, (std::vector<std::string>{"a.xlsx", "soma.xlsx", "falha.xlsx", "d.xlsx"}));
  EXPECT_EQ(bateria.avisos,
            (std::vector<std::string>{
                "01_BL.xlsx não existe - as referências externas '=[..]SNC!' ('Total em Balanço') nas folhas de teste "
                "ficarão a zero até preencher a folha 01.",
                "a.xlsx: aviso do preenchimento",
                "nao-existe.xlsx não existe - a avançar.",
                "limite.xlsx: teria mais de 1 040 000 linhas de extrato, o que excede o limite de linhas do Excel - não "
                "foi preenchido.",
                "soma.xlsx: aviso do preenchimento",
                "falha.xlsx: aviso do preenchimento",
                "falha.xlsx: falhou a preencher - o ficheiro está aberto noutro programa",
                "d.xlsx: aviso do preenchimento",
            }));
  EXPECT_EQ(saida,
            "A ler o SAF-T de 'N'...\nA preencher a.xlsx...\nA preencher soma.xlsx...\nA preencher falha.xlsx...\n"
            "A preencher d.xlsx...\nBateria de testes substantivos terminada.\n");
  ASSERT_TRUE(ultimo->visto);
  EXPECT_EQ(std::get<Extrato>(*ultimo->visto).linhas().size(), 2u) << "the N read once, lent to each";
  EXPECT_EQ(ultimo->visto, soma->visto);
}

TEST(Bateria, PeriodoCorrenteVazioEFontes) {
  apoio::PastaTemporaria pasta;
  const std::string livro = (pasta / "01_BL.xlsx").string();
  fs::copy_file(fs::path(CORVALIS_BIN) / "01_BL.xlsx", livro);
  testing::internal::CaptureStdout();
  Orchestrator bateria("", "", "", "", livro, "Extratos");
  bateria.run({});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Bateria de testes substantivos terminada.\n");
  EXPECT_EQ(bateria.avisos, std::vector<std::string>{"Período corrente: não foi carregado SAF-T de N nem de Interinos e as "
                                                     "folhas 'Extrato N' e 'Extrato Interinos' de 01_BL.xlsx estão vazias - "
                                                     "os testes do período corrente serão saltados."});

  try {
    Orchestrator("", "", "", "", livro, "Excel");
    ADD_FAILURE() << "devia falhar";
  } catch (const ErroDeValor& erro) {
    EXPECT_STREQ(erro.what(), "fonte inválida: 'Excel' - deve ser uma de ['Balancetes', 'Extratos', 'SAF-T'].");
  }
}

// "Balancetes" with N ignored: the Interinos analytic sheet is the current period, read as a
// trial balance, and every SAF-T path is dropped unread.
TEST(Bateria, BalancetesComNIgnorado) {
  apoio::PastaTemporaria pasta;
  const std::string livro = (pasta / "01_BL.xlsx").string();
  fs::copy_file(fs::path(CORVALIS_BIN) / "01_BL.xlsx", livro);
  {
    BalancetesAnaliticos analiticos(livro);
    analiticos.saft_interim = escrever_saft(pasta.caminho(), "i.xml", {{"1", "1", "2024-05-02", "X", {{"6221", 10, 0}, {"2211", 0, 10}}}});
    analiticos.saft_n = analiticos.saft_interim;
    analiticos.fill_excel_file();
  }
  std::ofstream(pasta / "a.xlsx") << "x";
  std::vector<std::string> corridos;
  std::vector<std::unique_ptr<Teste>> fillers;
  fillers.push_back(std::make_unique<Falso>((pasta / "a.xlsx").string(), &corridos));
  auto* falso = static_cast<Falso*>(fillers.back().get());
  testing::internal::CaptureStdout();
  Orchestrator bateria((pasta / "nao-lido.xml").string(), "", "", "", livro, "Balancetes", {"extrato"});
  bateria.run(fillers);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(bateria.avisos, std::vector<std::string>{"a.xlsx: aviso do preenchimento"}) << "no current-period warning";
  EXPECT_FALSE(falso->extrato) << "N ignored";
  ASSERT_TRUE(falso->extrato_interim);
  const Balancete& interinos = std::get<Balancete>(*falso->extrato_interim);
  ASSERT_TRUE(interinos.get_conta("6221"));
  EXPECT_DOUBLE_EQ(interinos.get_conta("6221")->saldo(), 10.0);

  // With N and Interinos ignored, the trial-balance wording of the current-period warning.
  Orchestrator vazia("", "", "", "", livro, "Balancetes", {"extrato", "extrato_interim"});
  vazia.run({});
  EXPECT_EQ(vazia.avisos, std::vector<std::string>{
                              "Período corrente: as folhas do balancete analítico 'N' e 'Interinos' de 01_BL.xlsx não "
                              "têm dados (ou foram marcadas para ignorar) - os testes do período corrente serão saltados."});
}

// The real battery in its order: a missing workbook and a corrupt one are warned where they fall,
// and the others fill.
TEST(Bateria, TodosPorOrdemComLivrosEmFaltaECorrompidos) {
  apoio::PastaTemporaria pasta;
  const std::string n = escrever_saft(pasta.caminho(), "n.xml", {{"1", "1", "2024-01-02", "X", {{"6221", 10, 0}, {"2211", 0, 10}}}});
  const std::string corrompido = "03_Ativo_Ativos Intangiveis.xlsx";
  std::ofstream(pasta / corrompido) << "isto não é um livro";
  const std::vector<std::string> bons = {"06_Resultados_Gastos.xlsx", "04_Passivo_Dividas a pagar.xlsx"};
  for (const std::string& livro : bons) copia_do_modelo(pasta.caminho(), livro);
  std::vector<std::unique_ptr<Teste>> fillers;
  for (const ClasseSubstantiva& c : TODOS()) {
    fillers.push_back(c.criar());
    fillers.back()->file_name = (pasta / fillers.back()->file_name).string();
  }
  testing::internal::CaptureStdout();
  Orchestrator bateria(n, "", "", "", (pasta / "01_BL.xlsx").string());
  bateria.run(fillers);
  const std::string saida = testing::internal::GetCapturedStdout();

  std::vector<std::string> esperados;
  for (const ClasseSubstantiva& c : TODOS()) {
    const std::string livro = c.criar()->file_name;
    if (livro == corrompido) {
      esperados.push_back(livro + ": falhou a preencher - ");
    } else if (std::find(bons.begin(), bons.end(), livro) == bons.end()) {
      esperados.push_back(livro + " não existe - a avançar.");
    }
  }
  std::vector<std::string> vistos;
  for (const std::string& aviso : bateria.avisos) {
    for (const std::string& e : esperados) {
      if (aviso.starts_with(e)) vistos.push_back(e);
    }
  }
  EXPECT_EQ(vistos, esperados);
  for (const std::string& livro : bons) {
    EXPECT_NE(saida.find("A preencher " + livro + "..."), std::string::npos) << saida;
    EXPECT_EQ(std::find_if(bateria.avisos.begin(), bateria.avisos.end(),
                           [&](const std::string& a) { return a.starts_with(livro + ": falhou"); }),
              bateria.avisos.end());
  }
}

// Nothing no filler uses is read: Interinos beside an N with lines, and for the letters any period
// but the current one (paths that do not exist would fail if they were opened).
TEST(Bateria, SoLeOQueOsTestesUsam) {
  apoio::PastaTemporaria pasta;
  const std::string n = escrever_saft(pasta.caminho(), "n.xml", {{"1", "1", "2024-01-02", "X", {{"6221", 10, 0}, {"2211", 0, 10}}}});
  const std::string falta = (pasta / "nao-existe.xml").string();
  const std::string livro = (pasta / "01_BL.xlsx").string();
  testing::internal::CaptureStdout();
  EXPECT_NO_THROW((void)Orchestrator(n, n, n, falta, livro));
  EXPECT_NO_THROW((void)Orchestrator(n, falta, falta, falta, livro, "SAF-T", {}, true));
  EXPECT_ANY_THROW((void)Orchestrator(n, falta, "", "", livro));
  const std::string saida = testing::internal::GetCapturedStdout();
  EXPECT_EQ(saida.find("Interinos"), std::string::npos);
}

}  // namespace
