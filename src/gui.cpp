#include "gui.hpp"

#include <iostream>

#include "app/erros.hpp"
#include "app/plataforma.hpp"
#include "app/update/atualizacoes.hpp"
#include "parsing/text.hpp"

namespace corvalis {

namespace {

struct Opcao {
  const char* nome;
  bool tem_valor;
};

constexpr Opcao OPCOES[] = {
    {"--aplicar-atualizacao", false}, {"--origem", true}, {"--destino", true}, {"--pid", true},
    {"--compromisso", true},          {"--elevado", false},
};

long long ler_pid(const std::string& texto) {
  const std::optional<long long> valor = parsing::parse_whole<long long>(texto, parsing::PlusSign::accepted);
  if (!valor) throw ArgumentosInvalidos("--pid: valor inválido: '" + texto + "'");
  return *valor;
}

void atribuir(Argumentos& args, const std::string& nome, const std::string& valor) {
  if (nome == "--origem") args.origem = valor;
  else if (nome == "--destino") args.destino = valor;
  else if (nome == "--pid") args.pid = ler_pid(valor);
  else if (nome == "--compromisso") args.compromisso = valor;
}

}  // namespace

Argumentos _analisar_argumentos(const std::vector<std::string>& argumentos) {
  Argumentos args;
  bool so_posicionais = false;
  for (std::size_t i = 0; i < argumentos.size(); ++i) {
    const std::string& arg = argumentos[i];
    const bool parece_opcao = !so_posicionais && arg.size() > 1 && arg.front() == '-';
    if (!parece_opcao) {
      if (args.pasta) throw ArgumentosInvalidos("argumento não reconhecido: '" + arg + "'");
      args.pasta = arg;
      continue;
    }
    if (arg == "--") {
      so_posicionais = true;
      continue;
    }
    const std::size_t igual = arg.find('=');
    const std::string nome = arg.substr(0, igual);
    const Opcao* opcao = nullptr;
    for (const Opcao& o : OPCOES) {
      if (nome == o.nome) opcao = &o;
    }
    if (!opcao) throw ArgumentosInvalidos("opção não reconhecida: '" + arg + "'");
    if (!opcao->tem_valor) {
      if (igual != std::string::npos) throw ArgumentosInvalidos(nome + " não aceita valor");
      if (nome == "--aplicar-atualizacao") args.aplicar_atualizacao = true;
      else args.elevado = true;
      continue;
    }
    if (igual != std::string::npos) {
      atribuir(args, nome, arg.substr(igual + 1));
    } else {
      if (i + 1 >= argumentos.size()) throw ArgumentosInvalidos(nome + ": falta o valor");
      atribuir(args, nome, argumentos[++i]);
    }
  }
  return args;
}

std::filesystem::path _resolver_pasta_trabalho(const std::optional<std::string>& pasta) {
  const std::filesystem::path atual = std::filesystem::current_path();
  if (!pasta) return std::filesystem::weakly_canonical(atual);
  return std::filesystem::weakly_canonical(std::filesystem::absolute(plataforma::caminho_utf8(*pasta)));
}

int _aplicar_atualizacao(const Argumentos& argumentos, const SaidaAtualizacao& saida) {
  try {
    // The hand-off always gives both folders; a command line typed by hand may not.
    if (!argumentos.origem || !argumentos.destino) {
      throw ErroAtualizacao("Faltam --origem e --destino: a atualização não foi aplicada.");
    }
    const std::vector<std::string> mensagens =
        aplicar_atualizacao(plataforma::caminho_utf8(*argumentos.origem), plataforma::caminho_utf8(*argumentos.destino),
                            argumentos.pid, argumentos.compromisso, !argumentos.elevado, argumentos.elevado);
    std::string texto;
    for (const std::string& mensagem : mensagens) {
      std::cout << mensagem << std::endl;
      if (!texto.empty()) texto += "\n";
      texto += mensagem;
    }
    // The elevated run reopens no window, so this box is the auditor's only sign it finished.
    if (argumentos.elevado) saida.mostrar_informacao(texto);
    return 0;
  } catch (const ErroAtualizacao& erro) {
    saida.mostrar_erro(erro.mensagem());
    return 1;
  }
}

}  // namespace corvalis
