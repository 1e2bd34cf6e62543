// corvalis-amostragem: the statistical sample size outside a working paper, one case or many.
//
//   corvalis-amostragem dimensao POPULACAO ERRO_TOLERADO CONFIANCA FALHAS_ESPERADAS
//   corvalis-amostragem dimensao -        (one "P;E;C;F" case per line of standard input)
//
// One case prints the size (monetary units), or the message with status 1. From standard input
// each line gets one answer: the size, "totalidade" when only the whole rubric would do, or
// "erro: {mensagem}". Status 2 on bad usage.

#include <charconv>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/audit_tests/amostragem.hpp"
#include "app/demonstracoes_financeiras/extrato.hpp"
#include "app/erros.hpp"
#include "parsing/text.hpp"

using namespace corvalis;

namespace {

int uso(const std::string& erro) {
  std::cerr << "corvalis-amostragem: " << erro << "\n"
            << "uso: corvalis-amostragem dimensao POPULACAO ERRO_TOLERADO CONFIANCA FALHAS_ESPERADAS\n"
            << "     corvalis-amostragem dimensao -   (um caso \"P;E;C;F\" por linha)\n";
  return 2;
}

// A number as typed ("0,95", "25 000"); nothing for an empty or unreadable value.
std::optional<double> numero(const std::string& texto) {
  return parsing::trim(texto).empty() ? std::nullopt : ler_montante_csv(texto);
}

struct Resposta {
  std::optional<std::uint32_t> dimensao;
  bool totalidade = false;
  std::string erro;
};

Resposta responder(const std::vector<std::string>& campos) {
  std::vector<double> v;
  for (const std::string& c : campos) {
    const auto n = numero(c);
    if (!n) return {std::nullopt, false, "valor inválido: '" + c + "'"};
    v.push_back(*n);
  }
  try {
    return {amostragem::dimensao_amostra(v[0], v[1], v[2], v[3]), false, {}};
  } catch (const ConfiancaExigeTotalidade& e) {
    return {std::nullopt, true, e.what()};
  } catch (const ErroDeDados& e) {
    return {std::nullopt, false, e.what()};
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] != "dimensao") return uso("falta o comando 'dimensao'");
  if (args.size() == 2 && args[1] == "-") {
    std::string linha;
    while (std::getline(std::cin, linha)) {
      if (!linha.empty() && linha.back() == '\r') linha.pop_back();
      std::vector<std::string> campos;
      for (std::size_t inicio = 0;;) {
        const std::size_t fim = linha.find(';', inicio);
        campos.push_back(linha.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio));
        if (fim == std::string::npos) break;
        inicio = fim + 1;
      }
      if (campos.size() != 4) {
        std::cout << "erro: a linha devia ter quatro valores separados por ';'\n";
        continue;
      }
      const Resposta r = responder(campos);
      if (r.dimensao) std::cout << *r.dimensao << "\n";
      else if (r.totalidade) std::cout << "totalidade\n";
      else std::cout << "erro: " << r.erro << "\n";
    }
    return 0;
  }
  if (args.size() != 5) return uso("dimensao leva quatro valores, ou '-'");
  const Resposta r = responder({args[1], args[2], args[3], args[4]});
  if (r.dimensao) {
    std::cout << *r.dimensao << "\n";
    return 0;
  }
  std::cerr << r.erro << "\n";
  return r.erro.rfind("valor inválido", 0) == 0 ? 2 : 1;
}
