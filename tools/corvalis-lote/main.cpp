// corvalis-lote: runs an action of the window without it, on an engagement folder, and prints what
// the progress dialog would show, then each warning prefixed "Aviso: ".
//
//   corvalis-lote ACAO PASTA [--n F] [--n-1 F] [--n+1 F] [--interinos F] [--ignorar PERIODO]...
//                 [--fonte SAF-T|Extratos|Balancetes] [--classes C1,C2,...] [--sim] [--atualizar] [--manifesto URL] [--ca FICHEIRO]
//   corvalis-lote dimensao-amostra|gerar-amostra PASTA --grupo G --folha F --confianca C
//                 --erro-tolerado X --falhas-esperadas K [--modo nova|complementar]
//                 [--de AAAA-MM-DD --ate AAAA-MM-DD] [--semente S] [--reforco] [--semente-reforco S]
//
// `analise-risco` takes no --ignorar nor --fonte; `planeamento` no --ignorar; `riscos-rubricas` no
// period, --fonte nor --ignorar.
//
// The update actions check the manifest (at URL instead of the configured address, trusting
// only the authority in FICHEIRO when given) and install as the window's "Ajuda" menu does; the
// install hands over to the new version, which replaces this tool's folder once it has ended.
//
// Exit status: 0 done (with warnings or not), 1 an error (its Portuguese message on standard
// error), 2 bad usage.

#include <algorithm>
#include <any>
#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/actions.hpp"
#include "app/actions_compromisso.hpp"
#include "app/demonstracoes_financeiras/extrato.hpp"
#include "app/erros.hpp"
#include "app/excel_writer/substantive/bateria.hpp"
#include "app/periodos.hpp"
#include "app/update/atualizacoes.hpp"
#include "app/update/versao.hpp"
#include "parsing/text.hpp"

using namespace corvalis;

namespace {

struct Pedido {
  std::string pasta;
  FicheirosSaft ficheiros;
  ExtratosIgnorados ignorados;
  std::string fonte;  // empty: as the window would choose
  std::optional<std::vector<std::string>> classes;  // the substantive tests' check boxes; absent: all
  PedidoAmostragem amostragem;
  std::map<std::string, std::string, std::less<>> opcoes_amostragem;  // as typed, checked once parsed
  bool sim = false;
  bool atualizar = false;  // the letters: update rubrics already filled
  OrigemAtualizacoes atualizacoes;
};

// Command 3 runs only on a set the window enables it for: a pair of periods for a cut-off.
ResultadoAcao analise_risco(const Pedido& p) {
  if (!analise_risco_habilitado(p.ficheiros)) {
    throw ErroEsperado("A análise de risco precisa de um par de períodos: N-1 com N (ou com Interinos), ou N com N+1.");
  }
  return preencher_analise_risco(p.pasta, p.ficheiros);
}

// Command 7 as the window runs it: first the question whether rubrics were filled already; without
// --atualizar those are listed and skipped (the fill warns about each).
ResultadoAcao confirmacoes(const Pedido& p) {
  const std::vector<std::string> preenchidas = confirmacoes_externas_ja_preenchidas(p.pasta);
  if (!preenchidas.empty() && !p.atualizar) {
    std::cout << "Rubricas já preenchidas (não atualizadas; use --atualizar):" << std::endl;
    for (const std::string& rubrica : preenchidas) std::cout << "  - " << rubrica << std::endl;
  }
  return preencher_confirmacoes_externas(p.pasta, p.ficheiros, p.fonte, p.atualizar);
}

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

// The engagement commands. What the window would ask is refused unless --sim; the files
// created or reset are printed one a line; a template missing from the install folder fails.
void perguntar(const Pedido& pedido, const std::string& pergunta) {
  if (!pedido.sim) throw ErroEsperado(pergunta + "\nVolte a correr com --sim para continuar.");
}

template <typename Nomes>
ResultadoAcao listar(const Nomes& nomes) {
  for (const auto& nome : nomes) std::cout << nome << "\n";
  return {};
}

ResultadoAcao novo_compromisso(const Pedido& pedido) {
  // "Cliente/" names the folder Cliente.
  std::filesystem::path pasta = std::filesystem::path(pedido.pasta).lexically_normal();
  if (!pasta.has_filename()) pasta = pasta.parent_path();
  const std::string criada = criar_compromisso(pasta.parent_path().string(), pasta.filename().string());
  std::cout << "Compromisso criado em: " << criada << "\n";
  return listar(TEMPLATES_COMPROMISSO);
}

ResultadoAcao abrir_compromisso_lote(const Pedido& pedido) {
  const ResultadoAberturaCompromisso aberto = abrir_compromisso(pedido.pasta);
  if (aberto.vazio) {
    perguntar(pedido, "Não foram encontradas folhas de trabalho nesta pasta.\nCriar aqui um novo compromisso?");
    return listar(popular_compromisso_no_local(pedido.pasta));
  }
  return listar(aberto.core_criados);
}

ResultadoAcao limpar(const Pedido& pedido) {
  const auto folha = pedido.opcoes_amostragem.find("--folha");
  std::optional<std::string> chave;
  if (folha != pedido.opcoes_amostragem.end()) {
    chave = folha->second;
    perguntar(pedido, "Limpar a folha " + *chave + "?");
  } else {
    perguntar(pedido, "Limpar todas as folhas?");
  }
  try {
    return listar(limpar_folha(pedido.pasta, chave));
  } catch (const ErroDeValor& erro) {
    throw ErroEsperado(erro.mensagem());
  }
}

ResultadoAcao mostrar_acerca(const Pedido& pedido) {
  const auto pares = acerca(pedido.pasta.empty() ? std::nullopt : std::optional<std::string>(pedido.pasta));
  for (const auto& [rotulo, valor] : pares) std::cout << rotulo << ": " << valor << "\n";
  return {};
}

// The actions, by their name on the command line.
const std::map<std::string, std::function<ResultadoAcao(const Pedido&)>, std::less<>>& acoes() {
  static const std::map<std::string, std::function<ResultadoAcao(const Pedido&)>, std::less<>> tabela = {
      {"balancetes",
       [](const Pedido& p) { return preencher_balancetes(p.pasta, p.ficheiros, p.ignorados, p.fonte); }},
      {"extratos", [](const Pedido& p) { return preencher_extratos(p.pasta, p.ficheiros); }},
      {"dimensao-amostra", [](const Pedido& p) { return calcular_dimensao_amostra(p.pasta, p.amostragem); }},
      {"gerar-amostra", [](const Pedido& p) { return gerar_amostra(p.pasta, p.amostragem); }},
      {"testes-substantivos",
       [](const Pedido& p) {
         return preencher_testes_substantivos(p.pasta, p.ficheiros, p.ignorados, p.classes, p.fonte);
       }},
      {"analise-risco", analise_risco},
      {"planeamento", [](const Pedido& p) { return preencher_planeamento(p.pasta, p.ficheiros, p.fonte); }},
      {"riscos-rubricas", [](const Pedido& p) { return computar_riscos_rubricas(p.pasta); }},
      {"confirmacoes", confirmacoes},
      {"verificar-atualizacoes", &verificar},
      {"instalar-atualizacao", &instalar},
      {"novo-compromisso", &novo_compromisso},
      {"abrir-compromisso", &abrir_compromisso_lote},
      {"limpar-folha", &limpar},
      {"acerca", &mostrar_acerca},
  };
  return tabela;
}

const std::set<std::string, std::less<>> OPCOES_AMOSTRAGEM = {"--grupo", "--folha", "--confianca", "--erro-tolerado",
                                                               "--falhas-esperadas", "--modo", "--de", "--ate",
                                                               "--semente", "--semente-reforco"};

// A number as typed ("0,95", "25 000"); nothing for an empty or unreadable value.
std::optional<double> numero(const std::string& texto) {
  return parsing::trim(texto).empty() ? std::nullopt : ler_montante_csv(texto);
}

std::optional<Data> data(const std::string& texto) {
  int a = 0;
  unsigned m = 0, d = 0;
  char resto = 0;
  if (std::sscanf(texto.c_str(), "%4d-%2u-%2u%c", &a, &m, &d, &resto) != 3) return std::nullopt;
  const Data dia = std::chrono::year(a) / std::chrono::month(m) / std::chrono::day(d);
  if (!dia.ok()) return std::nullopt;
  return dia;
}

// The sampling options into the request; an error text, or empty when they are all right.
std::string ler_amostragem(Pedido& p) {
  const auto& o = p.opcoes_amostragem;
  for (const char* obrigatoria : {"--grupo", "--folha", "--confianca", "--erro-tolerado", "--falhas-esperadas"}) {
    if (!o.contains(obrigatoria)) return std::string("falta ") + obrigatoria;
  }
  PedidoAmostragem& a = p.amostragem;
  try {
    std::tie(a.grupo, a.folha) = resolver_folha_procedimento(o.at("--grupo") + " - " + o.at("--folha"));
  } catch (const std::exception& erro) {
    return erro.what();
  }
  if (const auto n = numero(o.at("--confianca"))) {
    a.nivel_confianca = *n;
  } else {
    try {
      a.nivel_confianca = resolver_nivel_confianca(o.at("--confianca"));
    } catch (const std::exception& erro) {
      return erro.what();
    }
  }
  const auto erro_tolerado = numero(o.at("--erro-tolerado"));
  const auto falhas = numero(o.at("--falhas-esperadas"));
  if (!erro_tolerado || !falhas) return "--erro-tolerado e --falhas-esperadas levam números";
  a.erro_tolerado = *erro_tolerado;
  a.falhas_esperadas = *falhas;
  if (o.contains("--modo")) a.modo = o.at("--modo");
  for (const auto& [opcao, destino] : {std::pair{"--de", &a.data_inicio}, std::pair{"--ate", &a.data_fim}}) {
    if (!o.contains(opcao)) continue;
    *destino = data(o.at(opcao));
    if (!*destino) return std::string(opcao) + " leva uma data AAAA-MM-DD";
  }
  for (const auto& [opcao, destino] : {std::pair{"--semente", &a.semente}, std::pair{"--semente-reforco", &a.semente_reforco}}) {
    if (!o.contains(opcao)) continue;
    std::uint32_t s = 0;
    const std::string& t = o.at(opcao);
    const auto [fim, erro] = std::from_chars(t.data(), t.data() + t.size(), s);
    if (erro != std::errc() || fim != t.data() + t.size()) return std::string(opcao) + " leva um número inteiro";
    *destino = s;
  }
  return {};
}

int uso(const std::string& erro) {
  std::cerr << "corvalis-lote: " << erro << "\n"
            << "uso: corvalis-lote ACAO PASTA [--n F] [--n-1 F] [--n+1 F] [--interinos F] [--ignorar PERIODO]...\n"
            << "                   [--fonte SAF-T|Extratos|Balancetes] [--classes C1,C2,...] [--sim] [--atualizar] [--manifesto URL] [--ca FICHEIRO]\n"
            << "       corvalis-lote dimensao-amostra|gerar-amostra PASTA --grupo G --folha F --confianca C\n"
            << "                   --erro-tolerado X --falhas-esperadas K [--modo nova|complementar]\n"
            << "                   [--de AAAA-MM-DD --ate AAAA-MM-DD] [--semente S] [--reforco] [--semente-reforco S]\n"
            << "       corvalis-lote novo-compromisso|abrir-compromisso PASTA [--sim]\n"
            << "       corvalis-lote limpar-folha PASTA [--folha CHAVE] [--sim]\n"
            << "       corvalis-lote acerca [PASTA]\n"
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
  const bool so_acerca = args.size() == 1 && args[0] == "acerca";
  if (args.size() < 2 && !so_acerca) return uso("faltam a ação e a pasta do compromisso");
  const auto acao = acoes().find(args[0]);
  if (acao == acoes().end()) return uso("ação desconhecida: " + args[0]);
  Pedido pedido;
  if (!so_acerca) pedido.pasta = absoluto(args[1]);
  const std::map<std::string_view, Periodo> slots = {
      {"--n", Periodo::N}, {"--n-1", Periodo::N_MINUS_1}, {"--n+1", Periodo::N_PLUS_1}, {"--interinos", Periodo::INTERINOS}};
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string& opcao = args[i];
    if (opcao == "--sim") {
      pedido.sim = true;
      continue;
    }
    if (opcao == "--atualizar") {
      pedido.atualizar = true;
      continue;
    }
    if (opcao == "--reforco") {
      pedido.amostragem.aplicar_reforco = true;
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
    } else if (opcao == "--classes") {
      std::vector<std::string> classes;  // '' checks no box: the battery runs none
      for (std::size_t inicio = 0; !valor.empty() && inicio <= valor.size();) {
        const std::size_t virgula = std::min(valor.find(',', inicio), valor.size());
        const std::string rotulo = valor.substr(inicio, virgula - inicio);
        if (!classe_substantiva(rotulo)) {
          std::string disponiveis;
          for (const ClasseSubstantiva& c : TODOS()) {
            if (!disponiveis.empty()) disponiveis += ", ";
            disponiveis += c.rotulo;
          }
          return uso("classe desconhecida ou ainda não disponível: '" + rotulo + "' (disponíveis: " + disponiveis + ")");
        }
        classes.push_back(rotulo);
        inicio = virgula + 1;
      }
      pedido.classes = std::move(classes);
    } else if (OPCOES_AMOSTRAGEM.contains(opcao)) {
      pedido.opcoes_amostragem[opcao] = valor;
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
  // A new engagement's folder is made by the action.
  if (!so_acerca && args[0] != "novo-compromisso" && !std::filesystem::is_directory(pedido.pasta)) return uso("a pasta do compromisso não existe: " + pedido.pasta);
  if (args[0] == "dimensao-amostra" || args[0] == "gerar-amostra") {
    if (const std::string erro = ler_amostragem(pedido); !erro.empty()) return uso(erro);
  }
  // The risk analysis takes every loaded file as it is.
  if (args[0] == "analise-risco" && (!pedido.fonte.empty() || pedido.ignorados != ExtratosIgnorados{})) {
    return uso("--fonte e --ignorar não se aplicam a analise-risco");
  }
  // The planning reads what is loaded: no period is ignored.
  if (args[0] == "planeamento" && pedido.ignorados != ExtratosIgnorados{}) return uso("--ignorar não se aplica a planeamento");
  // The matrix reads only what the auditor flagged in Planeamento.xlsx.
  if (args[0] == "riscos-rubricas" &&
      (pedido.ficheiros != FicheirosSaft{} || !pedido.fonte.empty() || pedido.ignorados != ExtratosIgnorados{})) {
    return uso("riscos-rubricas não leva períodos, --fonte nem --ignorar");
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
    // The sampling's own warnings already begin "Aviso: ".
    for (const std::string& aviso : resultado.avisos) std::cout << (aviso.starts_with("Aviso: ") ? "" : "Aviso: ") << aviso << "\n";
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
