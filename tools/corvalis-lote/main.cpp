// corvalis-lote: runs an action of the window without it, on an engagement folder, and prints what
// the progress dialog would show, then each warning prefixed "Aviso: ".
//
//   corvalis-lote ACAO PASTA [--n F] [--n-1 F] [--n+1 F] [--interinos F] [--ignorar PERIODO]...
//                 [--fonte SAF-T|Extratos|Balancetes] [--sim] [--manifesto URL] [--ca FICHEIRO]
//
// The update actions check the manifest (at URL instead of the configured address, trusting
// only the authority in FICHEIRO when given) and install as the window's "Ajuda" menu does; the
// install hands over to the new version, which replaces this tool's folder once it has ended.
//
// Exit status: 0 done (with warnings or not), 1 an error (its Portuguese message on standard
// error), 2 bad usage.

#include <any>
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
#include "app/update/atualizacoes.hpp"
#include "app/update/versao.hpp"

using namespace corvalis;

namespace {

struct Pedido {
  std::string pasta;
  FicheirosSaft ficheiros;
  ExtratosIgnorados ignorados;
  std::string fonte;  // empty: as the window would choose
  bool sim = false;
  OrigemAtualizacoes atualizacoes;
};

std::string mais_recente() {
  std::string linha = "Já está a utilizar a versão mais recente (";
  linha += VERSAO;
  linha += ").";
  return linha;
}

// The check's line, as the window's box says it; its warning is printed with the others.
ResultadoAcao verificar(const Pedido& pedido) {
  ResultadoAcao resultado = verificar_atualizacoes(pedido.atualizacoes);
  if (const auto* info = std::any_cast<InfoAtualizacao>(&resultado.valor)) {
    std::cout << "Está disponível a versão " << info->versao << "." << std::endl;
  } else if (resultado.avisos.empty()) {
    std::cout << mais_recente() << std::endl;
  }
  return resultado;
}

// "Instalar Atualização": check, then install what the check found. An impossible check is a
// failed install here: the auditor asked for it.
ResultadoAcao instalar(const Pedido& pedido) {
  const ResultadoAcao verificacao = verificar_atualizacoes(pedido.atualizacoes);
  if (!verificacao.avisos.empty()) throw ErroAtualizacao(verificacao.avisos.front());
  const auto* info = std::any_cast<InfoAtualizacao>(&verificacao.valor);
  if (!info) {
    std::cout << mais_recente() << std::endl;
    return {};
  }
  // The dialog replaces the carriage-return lines; on a terminal the next line must start afresh.
  const Progresso linha = _progresso_download();
  bool terminada = false;
  const Progresso progresso = [linha, &terminada](std::uint64_t lidos, std::uint64_t total) {
    linha(lidos, total);
    if (total > 0 && lidos >= total && !terminada) std::cout << std::endl;
    terminada = terminada || (total > 0 && lidos >= total);
  };
  return instalar_atualizacao(*info, pedido.pasta, progresso, pedido.atualizacoes.ligacao);
}

// The actions, by their name on the command line.
const std::map<std::string, std::function<ResultadoAcao(const Pedido&)>, std::less<>>& acoes() {
  static const std::map<std::string, std::function<ResultadoAcao(const Pedido&)>, std::less<>> tabela = {
      {"balancetes",
       [](const Pedido& p) { return preencher_balancetes(p.pasta, p.ficheiros, p.ignorados, p.fonte); }},
      {"extratos", [](const Pedido& p) { return preencher_extratos(p.pasta, p.ficheiros); }},
      {"verificar-atualizacoes", &verificar},
      {"instalar-atualizacao", &instalar},
  };
  return tabela;
}

int uso(const std::string& erro) {
  std::cerr << "corvalis-lote: " << erro << "\n"
            << "uso: corvalis-lote ACAO PASTA [--n F] [--n-1 F] [--n+1 F] [--interinos F] [--ignorar PERIODO]...\n"
            << "                   [--fonte SAF-T|Extratos|Balancetes] [--sim] [--manifesto URL] [--ca FICHEIRO]\n"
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
    } else if (opcao == "--manifesto") {
      pedido.atualizacoes.url_manifesto = valor;
    } else if (opcao == "--ca") {
      pedido.atualizacoes.ligacao.autoridade = absoluto(valor);
    } else {
      return uso("opção desconhecida: " + opcao);
    }
  }
  if (!std::filesystem::is_directory(pedido.pasta)) return uso("a pasta do compromisso não existe: " + pedido.pasta);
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
  } catch (const ErroAtualizacao& erro) {
    std::cout.flush();
    std::cerr << erro.what() << "\n";
    return 1;
  } catch (const std::exception& erro) {
    std::cout.flush();
    std::cerr << "ERRO: " << erro.what() << "\n";
    return 1;
  }
}
