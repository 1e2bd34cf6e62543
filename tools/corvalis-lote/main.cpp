// corvalis-lote: runs an action of the window without it, on an engagement folder, and prints what
// the progress dialog would show, then each warning prefixed "Aviso: ".
//
//   corvalis-lote ACAO PASTA [--n F] [--n-1 F] [--n+1 F] [--interinos F] [--ignorar PERIODO]...
//                 [--fonte SAF-T|Extratos|Balancetes] [--sim]
//
// `analise-risco` takes no --ignorar nor --fonte.
//
// Exit status: 0 done (with warnings or not), 1 an error (its Portuguese message on standard
// error), 2 bad usage.

#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/actions.hpp"
#include "app/erros.hpp"
#include "app/periodos.hpp"

using namespace corvalis;

namespace {

struct Pedido {
  std::string pasta;
  FicheirosSaft ficheiros;
  ExtratosIgnorados ignorados;
  std::string fonte;  // empty: as the window would choose
  bool sim = false;
};

// Command 3 runs only on a set the window enables it for: a pair of periods for a cut-off.
ResultadoAcao analise_risco(const Pedido& p) {
  if (!analise_risco_habilitado(p.ficheiros)) {
    throw ErroEsperado("A análise de risco precisa de um par de períodos: N-1 com N (ou com Interinos), ou N com N+1.");
  }
  return preencher_analise_risco(p.pasta, p.ficheiros);
}

// The actions, by their name on the command line.
const std::map<std::string, std::function<ResultadoAcao(const Pedido&)>, std::less<>>& acoes() {
  static const std::map<std::string, std::function<ResultadoAcao(const Pedido&)>, std::less<>> tabela = {
      {"balancetes",
       [](const Pedido& p) { return preencher_balancetes(p.pasta, p.ficheiros, p.ignorados, p.fonte); }},
      {"extratos", [](const Pedido& p) { return preencher_extratos(p.pasta, p.ficheiros); }},
      {"analise-risco", analise_risco},
  };
  return tabela;
}

int uso(const std::string& erro) {
  std::cerr << "corvalis-lote: " << erro << "\n"
            << "uso: corvalis-lote ACAO PASTA [--n F] [--n-1 F] [--n+1 F] [--interinos F] [--ignorar PERIODO]...\n"
            << "                   [--fonte SAF-T|Extratos|Balancetes] [--sim]\n"
            << "ações:";
  for (const auto& [nome, acao] : acoes()) std::cerr << " " << nome;
  std::cerr << "\n";
  return 2;
}

// A SAF-T path as the window keeps it: absolute.
std::string absoluto(const std::string& caminho) { return std::filesystem::absolute(caminho).string(); }

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 2) return uso("faltam a ação e a pasta do compromisso");
  const auto acao = acoes().find(args[0]);
  if (acao == acoes().end()) return uso("ação desconhecida: " + args[0]);
  Pedido pedido;
  pedido.pasta = absoluto(args[1]);
  const std::map<std::string_view, Periodo> slots = {
      {"--n", Periodo::N}, {"--n-1", Periodo::N_MINUS_1}, {"--n+1", Periodo::N_PLUS_1}, {"--interinos", Periodo::INTERINOS}};
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string& opcao = args[i];
    if (opcao == "--sim") {
      pedido.sim = true;
      continue;
    }
    if (i + 1 >= args.size()) return uso("falta o valor de " + opcao);
    const std::string& valor = args[++i];
    if (const auto slot = slots.find(opcao); slot != slots.end()) {
      pedido.ficheiros[slot->second] = absoluto(valor);
    } else if (opcao == "--ignorar") {
      const std::optional<Periodo> periodo = periodo_do_rotulo(valor);
      if (!periodo) return uso("período desconhecido: " + valor + " (N, N-1, N+1 ou Interinos)");
      pedido.ignorados[*periodo] = true;
    } else if (opcao == "--fonte") {
      if (valor != "SAF-T" && valor != "Extratos" && valor != "Balancetes") return uso("fonte desconhecida: " + valor);
      pedido.fonte = valor;
    } else {
      return uso("opção desconhecida: " + opcao);
    }
  }
  if (!std::filesystem::is_directory(pedido.pasta)) return uso("a pasta do compromisso não existe: " + pedido.pasta);
  // The risk analysis takes every loaded file as it is.
  if (args[0] == "analise-risco" && (!pedido.fonte.empty() || pedido.ignorados != ExtratosIgnorados{})) {
    return uso("--fonte e --ignorar não se aplicam a analise-risco");
  }
  if (pedido.fonte.empty()) pedido.fonte = fonte_da_informacao(pedido.ficheiros);

  try {
    // The set the window would question before loading it.
    const std::vector<std::string> incoerencias = incoerencias_entre_saft(pedido.ficheiros);
    if (!incoerencias.empty() && !pedido.sim) {
      for (const std::string& mensagem : incoerencias) std::cerr << "- " << mensagem << "\n\n";
      std::cerr << "Carregar estes ficheiros mesmo assim? Volte a correr com --sim para continuar.\n";
      return 1;
    }
    // What the window does on each load: the control totals.
    ResultadoAcao resultado;
    for (const Periodo periodo : PERIODOS) {
      const std::string& saft = pedido.ficheiros[periodo];
      if (saft.empty()) continue;
      ResultadoAcao totais = verificar_totais_do_saft(saft, rotulo(periodo));
      resultado.avisos.insert(resultado.avisos.end(), totais.avisos.begin(), totais.avisos.end());
    }
    ResultadoAcao feito = acao->second(pedido);
    resultado.avisos.insert(resultado.avisos.end(), feito.avisos.begin(), feito.avisos.end());
    std::cout.flush();
    for (const std::string& aviso : resultado.avisos) std::cout << "Aviso: " << aviso << "\n";
    return 0;
  } catch (const ErroEsperado& erro) {
    std::cout.flush();
    std::cerr << erro.what() << "\n";
    return 1;
  } catch (const std::exception& erro) {
    std::cout.flush();
    std::cerr << "ERRO: " << erro.what() << "\n";
    return 1;
  }
}
