// construir_modelos: turns the template sources (templates/*.json) into the .xlsx templates of
// the install folder, and writes the firm's logo there as logo.ico.
//
//   construir_modelos <pasta das fontes> <plano de contas .csv> <pasta de destino>

#include <exception>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "logotipo.hpp"
#include "modelo.hpp"

using namespace corvalis;

namespace {

void escrever_ficheiro(const std::filesystem::path& caminho, const std::string& bytes) {
  std::ofstream saida(caminho, std::ios::binary | std::ios::trunc);
  saida.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!saida) throw std::runtime_error("não foi possível escrever " + caminho.string());
}

// Code -> name of every account of the official chart; empty when the file is not there (a
// template that needs it then says so).
std::map<std::string, std::string, std::less<>> ler_nomes_oficiais(const std::filesystem::path& caminho) {
  std::map<std::string, std::string, std::less<>> nomes;
  std::ifstream ficheiro(caminho, std::ios::binary);
  if (!ficheiro) return nomes;
  for (const nlohmann::json& conta : nlohmann::json::parse(ficheiro)) {
    const nlohmann::json& numero = conta.at("number");
    nomes[numero.is_string() ? numero.get<std::string>() : numero.dump()] = conta.at("name").get<std::string>();
  }
  return nomes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "uso: construir_modelos <pasta das fontes> <plano de contas .csv> <pasta de destino>\n";
    return 2;
  }
  try {
    const std::filesystem::path fontes = argv[1];
    const std::filesystem::path destino = argv[3];
    std::ifstream csv(argv[2], std::ios::binary);
    if (!csv) throw std::runtime_error(std::string("não foi possível ler ") + argv[2]);
    const PlanoSnc plano = ler_plano_snc(csv);
    // The official chart lives beside the SNC chart, in the program's data files.
    const auto nomes_oficiais = ler_nomes_oficiais(std::filesystem::path(argv[2]).parent_path() / "Plano de Contas Oficial.json");
    std::filesystem::create_directories(destino);
    for (const auto& entrada : std::filesystem::directory_iterator(fontes)) {
      if (entrada.path().extension() != ".json") continue;
      std::ifstream ficheiro(entrada.path(), std::ios::binary);
      const nlohmann::json fonte = nlohmann::json::parse(ficheiro);
      construir_modelo(fonte, {fontes, &plano, &nomes_oficiais, std::filesystem::path(argv[2]).parent_path()}, destino / std::filesystem::path(fonte.at("ficheiro").get<std::string>()).filename());
    }
    escrever_ficheiro(destino / "logo.ico", logotipo_ico());
  } catch (const std::exception& e) {
    std::cerr << "construir_modelos: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
