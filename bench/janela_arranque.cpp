// Start-up of the main window to its first paint, against a bare Qt main window of the same size
// started the same way in the same run. Each sample is a whole new process (dynamic loading, the
// Qt application, the window, the first paint), timed by the parent from before the start until
// the child says it has painted; the child then ends. Samples of both kinds alternate.
//
//   bench_janela_arranque [AMOSTRAS]     (15 of each by default; needs a display: run it under
//                                         xvfb-run with QT_QPA_PLATFORM=xcb, see bench/README.md)
//   bench_janela_arranque --filho corvalis|nua PASTA   (internal: one start, prints "pintado")

#include <QApplication>
#include <QMainWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/gui/primeiro_desenho.hpp"
#include "app/gui/ui.hpp"

using namespace corvalis;

namespace {

namespace fs = std::filesystem;

int filho(int argc, char** argv, const std::string& tipo, const fs::path& pasta) {
  QApplication aplicacao(argc, argv);
  QMainWindow janela;
  Ui ui;
  if (tipo == "corvalis") {
    ui.setupUI(&janela, pasta);
    ui.initialiseUi();
  } else {
    janela.resize(847, 542);
    janela.setWindowTitle(QStringLiteral("Corvalis"));
  }
  ao_primeiro_desenho(&janela, [] {
    std::fputs("pintado\n", stdout);
    std::fflush(stdout);
    QCoreApplication::exit(0);
  });
  janela.show();
  return aplicacao.exec();
}

// Seconds from before the child's start to its "pintado" line.
double amostra(const std::string& programa, const std::string& tipo, const fs::path& pasta) {
  const std::string comando = "'" + programa + "' --filho " + tipo + " '" + pasta.string() + "' 2>/dev/null";
  const auto inicio = std::chrono::steady_clock::now();
  std::FILE* saida = popen(comando.c_str(), "r");
  if (saida == nullptr) throw std::runtime_error("não arranca: " + comando);
  char linha[64] = {};
  const bool pintou = std::fgets(linha, sizeof linha, saida) != nullptr && std::string(linha) == "pintado\n";
  const auto fim = std::chrono::steady_clock::now();
  pclose(saida);
  if (!pintou) throw std::runtime_error("o processo não chegou a pintar a janela (" + tipo + ")");
  return std::chrono::duration<double>(fim - inicio).count();
}

double mediana(std::vector<double> valores) {
  std::sort(valores.begin(), valores.end());
  return valores[valores.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--filho") return filho(argc, argv, argv[2], argv[3]);
  const int amostras = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  if (std::getenv("DISPLAY") == nullptr && std::getenv("QT_QPA_PLATFORM") == nullptr) {
    std::cerr << "Sem ecrã: corra-o com xvfb-run -a -s \"-screen 0 1280x800x24\" env QT_QPA_PLATFORM=xcb ...\n";
    return 2;
  }
  const std::string programa = fs::canonical("/proc/self/exe").string();
  const fs::path pasta = fs::temp_directory_path() / "corvalis-bench-janela" / "Cliente";
  fs::create_directories(pasta);

  amostra(programa, "nua", pasta);  // warm the file cache for both
  amostra(programa, "corvalis", pasta);
  std::vector<double> nua, corvalis, razoes;
  for (int i = 0; i < amostras; ++i) {
    nua.push_back(amostra(programa, "nua", pasta));
    corvalis.push_back(amostra(programa, "corvalis", pasta));
    razoes.push_back(corvalis.back() / nua.back());
  }
  fs::remove_all(pasta.parent_path());

  std::printf("arranque até à primeira pintura, %d amostras de cada (mediana, mínimo):\n", amostras);
  std::printf("  janela Qt nua        %7.1f ms  %7.1f ms\n", mediana(nua) * 1e3, *std::min_element(nua.begin(), nua.end()) * 1e3);
  std::printf("  janela do Corvalis   %7.1f ms  %7.1f ms\n", mediana(corvalis) * 1e3,
              *std::min_element(corvalis.begin(), corvalis.end()) * 1e3);
  std::printf("  razão Corvalis/nua   %7.2f (mediana das razões por par)\n", mediana(razoes));
  return 0;
}
