// The template builder over any JSON source, with the real chart of accounts: it builds a
// workbook or throws one of its expected errors (JSON, the builder's own, the workbook
// library's). A workbook built opens again with the sheets the source names, in its order; a
// build that fails leaves neither the workbook nor its seed behind.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "apoio.hpp"
#include "app/demonstracoes_financeiras/balancete.hpp"
#include "modelo.hpp"
#include "ooxml/error.hpp"
#include "ooxml/workbook.hpp"

namespace {

using corvalis_fuzz::falha;
namespace fs = std::filesystem;

const corvalis::PlanoSnc& plano() {
  static const corvalis::PlanoSnc lido = [] {
    std::ifstream csv(fs::path(CORVALIS_FONTES) / "data" / "resources" / "Contas SNC.csv", std::ios::binary);
    if (!csv) throw std::runtime_error("fuzz: o plano de contas não se lê");
    return corvalis::ler_plano_snc(csv);
  }();
  return lido;
}

// An empty folder of its own, as the sources' folder and the destination.
struct Pasta {
  fs::path caminho = fs::temp_directory_path() / ("corvalis_fuzz_modelo_" + std::to_string(::getpid()));
  Pasta() {
    fs::remove_all(caminho);
    fs::create_directories(caminho / "fontes");
  }
  ~Pasta() {
    std::error_code ignorado;
    fs::remove_all(caminho, ignorado);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  nlohmann::json fonte;
  try {
    fonte = nlohmann::json::parse(corvalis_fuzz::texto(dados, tamanho));
  } catch (const nlohmann::json::exception&) {
    return 0;
  }
  const Pasta pasta;
  const fs::path destino = pasta.caminho / "modelo.xlsx";
  bool construido = false;
  try {
    construir_modelo(fonte, {pasta.caminho / "fontes", &plano(), nullptr, {}}, destino);
    construido = true;
  } catch (const nlohmann::json::exception&) {
  } catch (const ooxml::Error&) {
  } catch (const ErroModelo&) {
  }
  if (!construido) {
    for (const auto& entrada : fs::directory_iterator(pasta.caminho)) {
      if (entrada.path().filename() != "fontes") falha("o modelo recusado deixou " + entrada.path().filename().string());
    }
    return 0;
  }
  try {
    const ooxml::Workbook livro(destino);
    const std::vector<std::string> nomes = livro.sheet_names();
    const nlohmann::json& folhas = fonte.at("folhas");
    if (nomes.size() != folhas.size()) falha("o modelo construído não tem as folhas da fonte");
    for (std::size_t i = 0; i < nomes.size(); ++i) {
      if (nomes[i] != folhas[i].at("nome").get<std::string>()) falha("folha " + std::to_string(i + 1) + " com outro nome");
    }
  } catch (const ooxml::Error& erro) {
    falha(std::string("o modelo construído não abre: ") + erro.what());
  }
  return 0;
}
