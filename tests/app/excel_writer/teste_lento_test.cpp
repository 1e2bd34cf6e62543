// A filler killed at random moments while it saves leaves the working file whole: the old one or
// the new one, never a mix.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "apoio/temporario.hpp"
#include "app/excel_writer/teste.hpp"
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

}  // namespace
#endif
