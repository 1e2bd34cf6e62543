#include "comandos_revisao.hpp"

#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "app/audit_tests/revisao_analitica.hpp"
#include "app/erros.hpp"

using namespace corvalis;

namespace {

// One line per section and per field; each text as it is, ended by a line break.
void escrever_texto(const ResultadoRevisao& revisao, std::ostream& saida) {
  for (const SecaoRevisao& secao : revisao) {
    saida << "== " << secao.nome << '\n';
    for (const CampoRevisao& campo : secao.campos) {
      saida << "-- " << campo.nome << '\n';
      if (const auto* texto = std::get_if<std::string>(&campo.valor)) {
        saida << *texto << '\n';
      } else {
        for (const std::string& t : std::get<std::vector<std::string>>(campo.valor)) saida << t << '\n';
      }
    }
  }
}

// section -> field -> text, an array for a tuple; in the review's order.
void escrever_json(const ResultadoRevisao& revisao, std::ostream& saida) {
  nlohmann::ordered_json raiz = nlohmann::ordered_json::object();
  for (const SecaoRevisao& secao : revisao) {
    nlohmann::ordered_json campos = nlohmann::ordered_json::object();
    for (const CampoRevisao& campo : secao.campos) {
      std::visit([&](const auto& valor) { campos[campo.nome] = valor; }, campo.valor);
    }
    raiz[secao.nome] = std::move(campos);
  }
  saida << raiz.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

// The Portuguese text of a failure.
std::string causa(const std::exception& erro) {
  if (const auto* ficheiro = dynamic_cast<const std::filesystem::filesystem_error*>(&erro)) {
    return mensagem_de_ficheiro(*ficheiro);
  }
  return erro.what();
}

}  // namespace

int comando_revisao_analitica(const std::vector<std::string>& args) {
  std::vector<std::string> ficheiros;
  bool json = false;
  for (const std::string& arg : args) {
    if (arg == "--json" && !json) json = true;
    else if (!arg.starts_with("--")) ficheiros.push_back(arg);
    else return 2;
  }
  if (ficheiros.size() != 2) return 2;
  try {
    const ResultadoRevisao revisao = RevisaoAnalitica(ficheiros[0], ficheiros[1]).perform_analytical_review();
    if (json) escrever_json(revisao, std::cout);
    else escrever_texto(revisao, std::cout);
    return 0;
  } catch (const std::exception& erro) {
    // The chart is read on construction: a failure there is the review's failure too.
    std::cerr << RevisaoAnalitica::MENSAGEM_FALHA << '\n';
    try {
      std::rethrow_if_nested(erro);
      std::cerr << causa(erro) << '\n';
    } catch (const std::exception& origem) {
      std::cerr << causa(origem) << '\n';
    } catch (...) {
      std::cerr << "Erro desconhecido.\n";
    }
    return 1;
  }
}
