// corvalis-saft revisao-analitica: on the demo pair and on the two real exports (one as N-1), a
// script of its own rolls the per-account balances up onto the chart and the rubric trees and must
// find the same texts, character for character; the plain output holds the JSON's texts; a failure
// says the review's message and its cause.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string_view>

#include "apoio/ferramentas.hpp"
#include "apoio/temporario.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view MENSAGEM_FALHA =
    "Não foi possível calcular a Revisão Analítica. Verifique se os ficheiros SAF-T do ano corrente e do ano "
    "anterior foram corretamente selecionados e não estão corrompidos.";

std::string citado(const fs::path& caminho) { return "'" + caminho.string() + "'"; }

// The plain layout, rebuilt from the JSON.
std::string texto_do_json(const nlohmann::ordered_json& revisao) {
  std::string texto;
  for (const auto& [secao, campos] : revisao.items()) {
    texto += "== " + secao + "\n";
    for (const auto& [campo, valor] : campos.items()) {
      texto += "-- " + campo + "\n";
      if (valor.is_string()) {
        texto += valor.get<std::string>() + "\n";
      } else {
        for (const auto& t : valor) texto += t.get<std::string>() + "\n";
      }
    }
  }
  return texto;
}

void conferir_par(const apoio::PastaTemporaria& pasta, const fs::path& n, const fs::path& n_menos_1) {
  SCOPED_TRACE(n.filename().string() + " / " + n_menos_1.filename().string());
  for (const auto& [ficheiro, csv] : {std::pair{n, "n.csv"}, std::pair{n_menos_1, "n1.csv"}}) {
    const auto balancete =
        apoio::executar_ferramenta(pasta.caminho(), "corvalis-saft", "balancete " + citado(ficheiro));
    ASSERT_EQ(balancete.estado, 0) << balancete.erros;
    pasta.escrever(csv, balancete.saida);
  }
  const std::string pares = citado(n) + " " + citado(n_menos_1);
  const auto json =
      apoio::executar_ferramenta(pasta.caminho(), "corvalis-saft", "revisao-analitica " + pares + " --json");
  ASSERT_EQ(json.estado, 0) << json.erros;
  pasta.escrever("revisao.json", json.saida);
  const auto texto = apoio::executar_ferramenta(pasta.caminho(), "corvalis-saft", "revisao-analitica " + pares);
  ASSERT_EQ(texto.estado, 0) << texto.erros;

  const auto revisao = nlohmann::ordered_json::parse(json.saida);
  EXPECT_EQ(revisao.size(), 15u);
  EXPECT_EQ(texto.saida, texto_do_json(revisao));

  const fs::path recursos = fs::path(CORVALIS_FONTES) / "data" / "resources";
  const fs::path script =
      fs::path(CORVALIS_FONTES) / "tests" / "tools" / "corvalis-saft" / "rever_revisao_analitica.py";
  const auto conferencia =
      apoio::correr("/usr/bin/python3 " + citado(script) + " " + citado(recursos / "Contas SNC.csv") + " " +
                        citado(recursos / "Rubricas Balanco.json") + " " + citado(recursos / "Rubricas DR.json") + " " +
                        citado(pasta / "n.csv") + " " + citado(pasta / "n1.csv") + " " + citado(pasta / "revisao.json"),
                    pasta / "conferencia.txt");
  EXPECT_EQ(conferencia.estado, 0) << conferencia.saida;
  EXPECT_NE(conferencia.saida.find(" 0 diferentes"), std::string::npos) << conferencia.saida;
}

TEST(RevisaoAnaliticaComando, ParDeDemonstracaoConfereComOScript) {
  apoio::PastaTemporaria pasta;
  const auto demo = apoio::executar_ferramenta(pasta.caminho(), "gerar_saft", "demo " + citado(pasta / "demo"));
  ASSERT_EQ(demo.estado, 0) << demo.erros;
  conferir_par(pasta, pasta / "demo" / "SAF-T 2025.xml", pasta / "demo" / "SAF-T 2024.xml");
}

TEST(RevisaoAnaliticaComando, ExportacoesReaisConferemComOScript) {
  const fs::path amostras = fs::path(CORVALIS_REFERENCIA) / "saft" / "samples";
  const fs::path integrado = amostras / "primavera-v10-priva-2018-integrado.xml";
  const fs::path contabilidade = amostras / "primavera-v10-priva-2018-contabilidade.xml";
  if (!fs::exists(integrado) || !fs::exists(contabilidade)) GTEST_SKIP() << "no reference samples";
  apoio::PastaTemporaria pasta;
  conferir_par(pasta, integrado, contabilidade);
  conferir_par(pasta, contabilidade, integrado);
}

TEST(RevisaoAnaliticaComando, FalhasEUsoErrado) {
  apoio::PastaTemporaria pasta;
  const std::string existe = pasta.escrever("vazio.xml", "<AuditFile/>");
  const auto falha = apoio::executar_ferramenta(
      pasta.caminho(), "corvalis-saft", "revisao-analitica " + citado(pasta / "nao-existe.xml") + " '" + existe + "'");
  EXPECT_EQ(falha.estado, 1);
  EXPECT_EQ(falha.saida, "");
  EXPECT_EQ(falha.erros, std::string(MENSAGEM_FALHA) + "\nNão foi possível ler '" +
                             (pasta / "nao-existe.xml").string() + "': o ficheiro não existe.\n");
  for (const std::string& argumentos : std::vector<std::string>{
           "revisao-analitica", "revisao-analitica '" + existe + "'", "revisao-analitica a.xml b.xml c.xml",
           "revisao-analitica a.xml b.xml --csv", "revisao-analitica a.xml b.xml --json --json"}) {
    const auto uso = apoio::executar_ferramenta(pasta.caminho(), "corvalis-saft", argumentos);
    EXPECT_EQ(uso.estado, 2) << argumentos;
    EXPECT_NE(uso.erros.find("revisao-analitica N.xml N-1.xml [--json]"), std::string::npos) << argumentos;
  }
}

// A damaged or missing data file of the program is a failure of the review, its cause said.
TEST(RevisaoAnaliticaComando, FicheiroDeDadosDanificado) {
  apoio::PastaTemporaria pasta;
  const fs::path copia = pasta / "instalacao";
  fs::create_directories(copia);
  fs::copy_file(fs::path(CORVALIS_BIN) / "corvalis-saft", copia / "corvalis-saft");
  fs::copy(fs::path(CORVALIS_BIN) / "data", copia / "data", fs::copy_options::recursive);
  const std::string saft = pasta.escrever("s.xml",
                                          "<AuditFile><MasterFiles><GeneralLedgerAccounts/></MasterFiles>"
                                          "<GeneralLedgerEntries/></AuditFile>");
  struct Caso {
    const char* ficheiro;
    const char* conteudo;  // nullptr: the file is removed
    std::string causa;
  } casos[] = {
      {"Rubricas DR.json", "{mal", "O ficheiro de dados 'Rubricas DR.json' do Corvalis está danificado ("},
      {"Rubricas Balanco.json", "[1, 2]", "O ficheiro de dados 'Rubricas Balanco.json' do Corvalis está danificado ("},
      {"Contas SNC.csv", nullptr, "Não foi possível abrir '"}};
  const std::string mensagem(MENSAGEM_FALHA);
  for (const Caso& caso : casos) {
    const fs::path dados = copia / "data" / "resources" / caso.ficheiro;
    const std::string original = apoio::ler_ficheiro(dados);
    if (caso.conteudo)
      std::ofstream(dados, std::ios::binary | std::ios::trunc) << caso.conteudo;
    else
      fs::remove(dados);
    const std::string comando =
        "'" + (copia / "corvalis-saft").string() + "' revisao-analitica '" + saft + "' '" + saft + "'";
    // Nothing reaches standard output: what `correr` captured is the error stream alone.
    const auto execucao = apoio::correr(comando, pasta / "saida.txt");
    EXPECT_EQ(execucao.estado, 1) << caso.ficheiro;
    EXPECT_EQ(execucao.saida.rfind(mensagem + "\n" + caso.causa, 0), 0u) << caso.ficheiro << ": " << execucao.saida;
    std::ofstream(dados, std::ios::binary | std::ios::trunc) << original;
  }
}

}  // namespace
