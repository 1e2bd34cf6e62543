// A filler killed at random moments while it saves leaves the working file whole: the old one or
// the new one, never a mix.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <thread>

#include "apoio/temporario.hpp"
#include "app/excel_writer/reparacoes_apoio.hpp"
#include "app/excel_writer/teste.hpp"
#include "ooxml/row_writer.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"
#include "teste_apoio.hpp"

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace corvalis;

namespace {

using apoio_teste::Preenchedor;

constexpr std::uint32_t LINHAS_DO_EXTRATO = 2000;

// Adds one to SNC!A1 and saves, with the ledger sheet set aside or loaded in full.
void somar_um(const std::string& caminho, bool posto_de_parte) {
  Preenchedor p(caminho);
  if (posto_de_parte) p.grandes = {FolhaGrande{"Extrato N", 3, std::nullopt}};
  p.preencher = [](Preenchedor& f, ooxml::Workbook& wb) {
    ooxml::Worksheet& ws = wb.sheet("SNC");
    f._write(ws, 1, 1, std::get<double>(ws.value({1, 1})) + 1);
  };
  p.fill_excel_file();
}

TEST(TesteLento, ProcessoMortoAMeioDeGuardarDeixaOLivroAntigoOuONovo) {
  apoio::PastaTemporaria pasta;
  const std::string caminho = (pasta.caminho() / "01_BL.xlsx").string();
  apoio_teste::escrever_livro(caminho, {{"SNC", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>", "", ""},
                                        {"Extrato N", apoio_teste::linhas_de_extrato(LINHAS_DO_EXTRATO), "", ""}},
                              {"texto partilhado"});
  // Kills spread over a few saves' time, so that they land in every step.
  const auto inicio = std::chrono::steady_clock::now();
  somar_um(caminho, true);
  const auto duracao = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - inicio);
  std::mt19937 aleatorio(20240531);
  std::uniform_int_distribution<long> espera(0, 3 * duracao.count());

  double ultimo = 2;
  for (int vez = 0; vez < 40; ++vez) {
    SCOPED_TRACE("vez " + std::to_string(vez));
    const bool posto_de_parte = vez % 2 == 0;
    const pid_t filho = fork();
    ASSERT_GE(filho, 0);
    if (filho == 0) {
      try {
        for (;;) somar_um(caminho, posto_de_parte);
      } catch (...) {
        _exit(1);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(espera(aleatorio)));
    kill(filho, SIGKILL);
    int estado = 0;
    waitpid(filho, &estado, 0);
    ASSERT_TRUE(WIFSIGNALED(estado)) << "the child stopped saving on its own";

    ooxml::Workbook wb(caminho);
    const double valor = std::get<double>(wb.sheet("SNC").value({1, 1}));
    EXPECT_GE(valor, ultimo);
    const ooxml::Worksheet& extrato = wb.sheet("Extrato N");
    ASSERT_EQ(extrato.row_numbers().size(), LINHAS_DO_EXTRATO + 2);
    EXPECT_EQ(extrato.value({LINHAS_DO_EXTRATO + 2, 3}), ooxml::CellValue(std::string("texto partilhado")));
    ultimo = valor;
  }
  EXPECT_GT(ultimo, 2) << "no save finished between the kills";
}

// Kills for the test below: CORVALIS_MORTES, or a count CI affords (scripts/matar_gravacoes.sh runs 1 000).
int mortes_pedidas() {
  const char* pedidas = std::getenv("CORVALIS_MORTES");
  const int mortes = pedidas ? std::atoi(pedidas) : 0;
  return mortes > 0 ? mortes : 80;
}

// One way a save can go, on its own working paper in its own folder.
struct Caminho {
  const char* nome;
  std::function<void(const std::string&)> criar;
  std::function<void(const std::string&)> guardar;  // adds one to the counter and saves
  std::function<double(const std::string&)> ler;     // the counter, after checking the rest is whole
};

double contador(ooxml::Workbook& wb, const std::string& folha, ooxml::CellRef celula) {
  const ooxml::CellValue valor = wb.sheet(folha).value(celula);
  return std::holds_alternative<double>(valor) ? std::get<double>(valor) : 0;
}

void criar_com_extrato(const std::string& caminho) {
  apoio_teste::escrever_livro(caminho, {{"SNC", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>", "", ""},
                                        {"Extrato N", apoio_teste::linhas_de_extrato(LINHAS_DO_EXTRATO), "", ""}},
                              {"texto partilhado"});
}

// SNC!A1, with the ledger whole: its rows as written, or (rewritten) as many, each marked with the counter.
double ler_com_extrato(const std::string& caminho) {
  ooxml::Workbook wb(caminho);
  const double valor = contador(wb, "SNC", {1, 1});
  const ooxml::Worksheet& extrato = wb.sheet("Extrato N");
  EXPECT_EQ(extrato.row_numbers().size(), LINHAS_DO_EXTRATO + 2);
  const ooxml::CellValue ultima = extrato.value({LINHAS_DO_EXTRATO + 2, 3});
  if (std::holds_alternative<double>(ultima)) {
    EXPECT_EQ(std::get<double>(ultima), valor) << "the rewritten ledger and SNC come from one save";
  } else {
    EXPECT_EQ(ultima, ooxml::CellValue(std::string("texto partilhado")));
  }
  return valor;
}

// Rewrites every ledger row, its third column holding the counter the save writes to SNC!A1.
void reescrever(const std::string& caminho) {
  Preenchedor p(caminho);
  p.grandes = {FolhaGrande{"Extrato N", 3, 3}};
  p.preencher = [](Preenchedor& f, ooxml::Workbook& wb) {
    const double novo = contador(wb, "SNC", {1, 1}) + 1;
    f._write(wb.sheet("SNC"), 1, 1, novo);
    LinhasNovas* novas = f._folhas_postas_de_parte->linhas_novas("Extrato N");
    std::vector<ooxml::RowCell> celulas(3);
    for (std::uint32_t linha = 3; linha < LINHAS_DO_EXTRATO + 3; ++linha) {
      celulas[0] = {1, 0, ooxml::CellValue(std::string("nova")), ""};
      celulas[1] = {2, 0, ooxml::CellValue(linha + 0.5), ""};
      celulas[2] = {3, 0, ooxml::CellValue(novo), ""};
      novas->escrever(linha, celulas);
    }
  };
  p.fill_excel_file();
}

// A counter in Mapa!C10 of the working paper every repair has work on.
void reparar(const std::string& caminho) {
  Preenchedor p(caminho);
  p.preencher = [](Preenchedor& f, ooxml::Workbook& wb) {
    f._write(wb.sheet("Mapa"), 10, 3, contador(wb, "Mapa", {10, 3}) + 1);
  };
  p.fill_excel_file();
}

double ler_reparado(const std::string& caminho) {
  static const auto originais = [] {
    apoio::PastaTemporaria pasta;
    apoio::escrever_livro_com_tudo(pasta / "origem.xlsx");
    return apoio::partes_do_pacote(pasta / "origem.xlsx");
  }();
  const auto partes = apoio::partes_do_pacote(caminho);
  for (const auto& [nome, bytes] : originais) {
    if (nome.starts_with("xl/externalLinks/")) {
      EXPECT_EQ(partes.count(nome) ? partes.at(nome) : "(absent)", bytes) << nome;
    }
  }
  ooxml::Workbook wb(caminho);
  return contador(wb, "Mapa", {10, 3});
}

TEST(TesteLento, MortesEmCadaCaminhoDeGuardarDeixamOLivroAntigoOuONovoESemRestos) {
  const Caminho caminhos[] = {
      {"guardar simples", criar_com_extrato, [](const std::string& c) { somar_um(c, false); }, ler_com_extrato},
      {"extrato posto de parte e mantido", criar_com_extrato, [](const std::string& c) { somar_um(c, true); },
       ler_com_extrato},
      {"extrato posto de parte e reescrito", criar_com_extrato, reescrever, ler_com_extrato},
      {"todas as reparações", [](const std::string& c) { apoio::escrever_livro_com_tudo(c); }, reparar, ler_reparado},
  };
  struct Estado {
    std::unique_ptr<apoio::PastaTemporaria> pasta;
    std::string caminho;
    long duracao_us = 0;
    double ultimo = 0;
  };
  std::vector<Estado> estados;
  for (const Caminho& c : caminhos) {
    Estado e{std::make_unique<apoio::PastaTemporaria>(), "", 0, 0};
    e.caminho = (e.pasta->caminho() / "01_BL.xlsx").string();
    c.criar(e.caminho);
    const auto inicio = std::chrono::steady_clock::now();
    c.guardar(e.caminho);
    e.duracao_us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - inicio).count();
    e.ultimo = c.ler(e.caminho);
    estados.push_back(std::move(e));
  }
  std::mt19937 aleatorio(20250214);
  const int mortes = mortes_pedidas();
  int corrompidos = 0, restos = 0;
  for (int vez = 0; vez < mortes; ++vez) {
    const Caminho& c = caminhos[vez % std::size(caminhos)];
    Estado& e = estados[vez % std::size(caminhos)];
    SCOPED_TRACE(std::string(c.nome) + ", vez " + std::to_string(vez));
    const pid_t filho = fork();
    ASSERT_GE(filho, 0);
    if (filho == 0) {
      try {
        for (;;) c.guardar(e.caminho);
      } catch (...) {
        _exit(1);
      }
    }
    // Up to two saves' time, so that kills land in every step of the first or second save.
    std::uniform_int_distribution<long> espera(0, 2 * e.duracao_us);
    std::this_thread::sleep_for(std::chrono::microseconds(espera(aleatorio)));
    kill(filho, SIGKILL);
    int estado = 0;
    waitpid(filho, &estado, 0);
    ASSERT_TRUE(WIFSIGNALED(estado)) << "the child stopped saving on its own";

    double valor = -1;
    try {
      valor = c.ler(e.caminho);
    } catch (const std::exception& erro) {
      ADD_FAILURE() << erro.what();
    }
    if (valor < e.ultimo) ++corrompidos;
    EXPECT_GE(valor, e.ultimo);
    // The next run saves over whatever the killed one left, and leaves nothing beside the file.
    c.guardar(e.caminho);
    const auto deixados = apoio_teste::restos(e.pasta->caminho().string(), "01_BL.xlsx");
    if (!deixados.empty()) ++restos;
    EXPECT_EQ(deixados, std::vector<std::string>{});
    e.ultimo = c.ler(e.caminho);
    if (HasFatalFailure()) return;
  }
  std::cout << "mortes: " << mortes << ", livros estragados: " << corrompidos << ", restos: " << restos << "\n";
}

}  // namespace
#endif
