// The substantive battery over stand-in fillers: which run, which are skipped and why, the
// warnings in order, and the periods each is lent.
#include "app/excel_writer/substantive/bateria.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "apoio/temporario.hpp"
#include "app/erros.hpp"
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

  EXPECT_THROW(Orchestrator("", "", "", "", livro, "Balancetes"), ErroEsperado);
  try {
    Orchestrator("", "", "", "", livro, "Excel");
    ADD_FAILURE() << "devia falhar";
  } catch (const ErroDeValor& erro) {
    EXPECT_STREQ(erro.what(), "fonte inválida: 'Excel' - deve ser uma de ['Balancetes', 'Extratos', 'SAF-T'].");
  }
}

}  // namespace
