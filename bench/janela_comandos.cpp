// The window's commands against the headless tool, in the same run:
//   (a) command 2 on a SAF-T of LINHAS posting lines through the scripted window (CORVALIS_ROTEIRO:
//       load N, then "2) Preencher folhas de extratos") against `corvalis-lote extratos` on the
//       same files (which also checks the totals, as a load does): best of two, each a process of
//       its own on a fresh 01_BL.xlsx (targets: time <= 1.1x, peak memory at most 60 MB above);
//   (b) the reforço peek before "Gerar amostra" on a test sheet of ROWS rows, on the worker: the
//       longest gap between ticks of a 1 ms timer on the main thread meanwhile, against the peek's
//       own time (target <= 5%).
//
//   bench_janela_comandos [LINHAS, default 1000000] [ROWS, default 1000000]
// Needs no display: the window processes and this one use Qt's offscreen platform.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMainWindow>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "app/gui/ui.hpp"
#include "app/paths.hpp"
#include "medicao.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"

using namespace corvalis;
namespace fs = std::filesystem;

namespace {

struct Processo {
  double segundos = 0;
  double mib = 0;
};

// One process running `comando` through the shell's exec: its time and its own peak memory.
Processo correr(const std::string& comando) {
  const auto inicio = std::chrono::steady_clock::now();
  const pid_t filho = ::fork();
  if (filho == 0) {
    ::execl("/bin/sh", "sh", "-c", ("exec " + comando).c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int estado = 0;
  rusage uso{};
  ::wait4(filho, &estado, 0, &uso);
  if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0) {
    std::cerr << "falhou: " << comando << "\n";
    std::exit(1);
  }
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count(),
          static_cast<double>(uso.ru_maxrss) / 1024.0};
}

// Built in steps: a chain of + gives a false -Wrestrict warning in Release.
std::string aspas(const fs::path& p) {
  std::string texto = "'";
  texto += p.string();
  texto += "'";
  return texto;
}

// (a) Best time and greatest peak of each side over two alternating rounds.
void comando_2(long linhas, const fs::path& pasta) {
  const fs::path saft = medicao::saft_gerado("corvalis-bench-extratos", linhas);
  const fs::path bin = diretorio_instalacao();
  const fs::path roteiro = pasta / "roteiro.txt";
  std::ofstream(roteiro) << "carregar N " << saft.string() << "\nclicar preencherFolhasExtratos\n";
  Processo janela{1e300, 0}, lote{1e300, 0};
  for (int ronda = 0; ronda < 2; ++ronda) {
    for (const bool pela_janela : {false, true}) {
      const fs::path compromisso = pasta / (pela_janela ? "janela" : "lote");
      fs::remove_all(compromisso);
      fs::create_directories(compromisso);
      fs::copy_file(bin / "01_BL.xlsx", compromisso / "01_BL.xlsx");
      std::string comando;
      if (pela_janela) {
        comando = "env CORVALIS_ROTEIRO=" + aspas(roteiro) + " QT_QPA_PLATFORM=offscreen " + aspas(bin / "Corvalis") +
                  " " + aspas(compromisso) + " >/dev/null 2>&1";
      } else {
        comando = aspas(bin / "corvalis-lote") + " extratos " + aspas(compromisso) + " --n " + aspas(saft) + " >/dev/null";
      }
      const Processo p = correr(comando);
      Processo& lado = pela_janela ? janela : lote;
      lado.segundos = std::min(lado.segundos, p.segundos);
      lado.mib = std::max(lado.mib, p.mib);
    }
  }
  std::printf("(a) comando 2, SAF-T de %ld linhas (%ju MiB):\n", linhas,
              static_cast<std::uintmax_t>(fs::file_size(saft) / (1024 * 1024)));
  std::printf("    corvalis-lote extratos   %7.2f s  pico %7.1f MiB\n", lote.segundos, lote.mib);
  std::printf("    janela (roteiro)         %7.2f s  pico %7.1f MiB\n", janela.segundos, janela.mib);
  std::printf("    razão de tempo %.3f (alvo <= 1.1), memória a mais %.1f MiB (alvo <= 60)\n",
              janela.segundos / lote.segundos, janela.mib - lote.mib);
}

// A "Gastos" workbook whose sheet 1600.102.3 holds `linhas` postings of 2024, an earlier sample
// marked in the second half of the year.
void folha_grande(const fs::path& livro, std::uint32_t linhas) {
  ooxml::Workbook wb(diretorio_instalacao() / "06_Resultados_Gastos.xlsx");
  ooxml::Worksheet& ws = wb.sheet("1600.102.3");
  for (std::uint32_t i = 0; i < linhas; ++i) {
    const std::uint32_t r = 10 + i;
    const int mes = 1 + static_cast<int>(i % 12);
    ws.set_text({r, 2}, std::to_string(i + 1));
    ws.set_text({r, 3}, "622" + std::to_string(1 + i % 8));
    ws.set_text({r, 4}, "Serviços especializados");
    ws.set_text({r, 5}, "CMP");
    ws.set_date({r, 6}, ooxml::DateTime{2024, mes, 1 + static_cast<int>(i % 28), 0, 0, 0});
    ws.set_text({r, 7}, std::to_string(i / 3));
    ws.set_text({r, 8}, "FT " + std::to_string(i));
    ws.set_text({r, 9}, "Fornecimento");
    ws.set_number({r, 10}, 10.0 + static_cast<double>((i * 7919) % 50'000) / 100.0);
    ws.set_text({r, 11}, mes > 6 && i % 997 == 0 ? "Sim (amostragem estat.)" : "Não");
  }
  wb.save(livro);
}

// (b) The peek on the worker, the main thread's event loop timed meanwhile.
void espreitadela(std::uint32_t linhas, const fs::path& pasta) {
  const fs::path compromisso = pasta / "amostragem";
  fs::create_directories(compromisso);
  folha_grande(compromisso / "06_Resultados_Gastos.xlsx", linhas);

  QMainWindow janela;
  Ui ui;
  ui.setupUI(&janela, compromisso);
  ui.initialiseUi();
  janela.show();
  ui.comboBoxFolhaProcedimento->setCurrentText(QStringLiteral("Gastos - 1600.102.3 - FSE N"));
  ui.spinBoxMaterialidadeExecucao->setValue(20'000);
  ui.radioButtonComplementar->setChecked(true);
  ui.checkBoxTodaPopulacao->setChecked(false);
  ui.dateEditDe->setDate(QDate(2024, 1, 1));
  ui.dateEditA->setDate(QDate(2024, 6, 30));
  const std::optional<PedidoAmostragem> pedido = ui._obterParametrosAmostragem();
  if (!pedido) std::exit(1);

  QElapsedTimer desde_o_ultimo;
  qint64 maior_paragem_ns = 0;
  QTimer batida;
  batida.setTimerType(Qt::PreciseTimer);
  batida.setInterval(1);
  QObject::connect(&batida, &QTimer::timeout, [&] { maior_paragem_ns = std::max(maior_paragem_ns, desde_o_ultimo.nsecsElapsed()); desde_o_ultimo.restart(); });

  QEventLoop ciclo;
  std::size_t reforco = 0;
  QElapsedTimer total;
  total.start();
  desde_o_ultimo.start();
  batida.start();
  ui._espreitarReforco(*pedido, [&](std::size_t n) {
    reforco = n;
    ciclo.quit();
  });
  ciclo.exec();
  const double segundos = static_cast<double>(total.nsecsElapsed()) / 1e9;
  batida.stop();
  const double paragem = static_cast<double>(maior_paragem_ns) / 1e9;
  std::printf("(b) espreitadela do reforço, folha de %u linhas: %.2f s (reforço %zu), maior paragem da thread "
              "principal %.1f ms = %.2f%% (alvo <= 5%%)\n",
              linhas, segundos, reforco, paragem * 1e3, 100.0 * paragem / segundos);
}

}  // namespace

int main(int argc, char** argv) {
  const long linhas = argc > 1 ? std::atol(argv[1]) : 1'000'000;
  const auto linhas_folha = static_cast<std::uint32_t>(argc > 2 ? std::atol(argv[2]) : 1'000'000);
  const fs::path pasta = fs::temp_directory_path() / ("corvalis-bench-janela-comandos-" + std::to_string(::getpid()));
  fs::create_directories(pasta);
  comando_2(linhas, pasta);

  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication aplicacao(argc, argv);
  espreitadela(linhas_folha, pasta);
  fs::remove_all(pasta);
  return 0;
}
