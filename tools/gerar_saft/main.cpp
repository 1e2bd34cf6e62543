// gerar_saft: synthetic SAF-T (PT) general-ledger files for tests, benchmarks and the demo
// engagement. Same options and seed, same bytes.
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/numeros.hpp"
#include "app/plataforma.hpp"
#include "esperado.hpp"
#include "gerador.hpp"
#include "terceiros.hpp"
#include "parsing/text.hpp"

using namespace corvalis;

namespace {

namespace fs = std::filesystem;

// Printed after every command-line error and for the help flags.
constexpr const char* USO =
    "Uso: gerar_saft [--linhas N | --tamanho BYTES[K|M|G]] [--semente S] [--ano AAAA] [--versao 1.04_01]\n"
    "                [--windows-1252] [--crlf] [--nif NIF] [--empresa NOME] [--utilizadores K]\n"
    "                [--esperado F.json] SAIDA.xml\n"
    "       gerar_saft demo PASTA\n";

// A bad command line: exit status 2.
struct ErroOpcao : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A file that could not be written: exit status 1.
struct ErroEscrita : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One generation request. tamanho is set only by --tamanho and, when present, replaces
// opcoes.linhas in gerar. esperado defaults to the output path with .esperado.json.
struct Pedido {
  Opcoes opcoes;
  std::optional<std::uint64_t> tamanho;
  fs::path saida;
  fs::path esperado;
};

// Any value parse_whole rejects becomes an ErroOpcao naming the option, which main turns into exit
// status 2 followed by the usage text.
template <typename Inteiro>
Inteiro ler_inteiro(std::string_view opcao, std::string_view texto) {
  const std::optional<Inteiro> valor = parsing::parse_whole<Inteiro>(texto);
  if (!valor) {
    throw ErroOpcao("o valor de " + std::string(opcao) + " ('" + std::string(texto) + "') não é um número inteiro válido.");
  }
  return *valor;
}

// A trailing K, M or G, in either case, multiplies by a binary power: 64M is 64 × 2^20 = 67108864
// bytes. Zero and anything above 2^40 bytes are refused. The bound is checked by dividing 2^40 by
// the multiplier before multiplying, so the product cannot overflow.
std::uint64_t ler_tamanho(std::string_view texto) {
  std::uint64_t multiplicador = 1;
  if (!texto.empty()) {
    switch (texto.back()) {
      case 'K': case 'k': multiplicador = 1ULL << 10; break;
      case 'M': case 'm': multiplicador = 1ULL << 20; break;
      case 'G': case 'g': multiplicador = 1ULL << 30; break;
      default: break;
    }
    if (multiplicador != 1) texto.remove_suffix(1);
  }
  const auto valor = ler_inteiro<std::uint64_t>("--tamanho", texto);
  if (valor == 0 || valor > (1ULL << 40) / multiplicador) throw ErroOpcao("o valor de --tamanho está fora dos limites.");
  return valor * multiplicador;
}

// Walks the string one encoded character at a time, taking the sequence length from the lead byte.
// It returns false for bytes that cannot lead a sequence, for the overlong leads C0 and C1, for
// continuation bytes outside 80..BF and for control bytes below 0x20 other than tab.
bool utf8_valido(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    // For a one-byte character the right-hand side is size + 1, so this length test only rejects
    // multi-byte sequences whose last byte would lie past the end.
    if (extra < 0 || (extra == 1 && b < 0xC2) || i + static_cast<std::size_t>(extra) >= s.size() + (extra == 0)) return false;
    for (int k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0xC0) != 0x80) return false;
    }
    for (int k = 0; k <= extra; ++k) {
      if (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) < 0x20 && s[i] != '\t') return false;
    }
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

// SAIDA.xml -> SAIDA.esperado.json
fs::path caminho_esperado(const fs::path& saida) {
  // Only a trailing .xml is stripped, and only when something precedes it: out.xml gives
  // out.esperado.json, while out.txt gives out.txt.esperado.json.
  std::string nome = plataforma::texto_utf8(saida);
  if (nome.size() > 4 && nome.ends_with(".xml")) nome.resize(nome.size() - 4);
  return plataforma::caminho_utf8(nome + ".esperado.json");
}

// Runs after all options are read, so it sees the final values whatever their order. With
// --tamanho, linhas here is still the default, and gerar replaces it later.
void validar(const Pedido& p) {
  const auto& o = p.opcoes;
  if (o.linhas < LINHAS_MINIMAS) {
    throw ErroOpcao("--linhas tem de ser pelo menos " + std::to_string(LINHAS_MINIMAS) + " (o apuramento de resultados sozinho ocupa dezenas de linhas).");
  }
  if (o.ano < 2000 || o.ano > 9998) throw ErroOpcao("--ano tem de estar entre 2000 e 9998.");
  if (!versao_conhecida(o.versao)) throw ErroOpcao("--versao '" + o.versao + "' desconhecida: use 1.01_01, 1.02_01, 1.03_01 ou 1.04_01.");
  if (!nif_valido(o.nif)) throw ErroOpcao("--nif '" + o.nif + "' não é um NIF português válido (nove algarismos com o dígito de controlo certo).");
  std::size_t caracteres = 0;
  // Counts characters rather than bytes by skipping UTF-8 continuation bytes: Demonstração is 14
  // bytes but 12 characters.
  for (char c : o.empresa) caracteres += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  if (o.empresa.empty() || caracteres > 100 || !utf8_valido(o.empresa)) {
    throw ErroOpcao("--empresa tem de ter entre 1 e 100 caracteres de texto UTF-8.");
  }
}

// Options may come in any order, and an option's value is simply the next argument, so --empresa
// -x takes -x as the name. A lone - counts as a positional argument, not an option.
Pedido ler_pedido(const std::vector<std::string_view>& args) {
  Pedido p;
  std::vector<std::string_view> posicionais;
  bool linhas = false;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const auto opcao = args[k];
    auto valor = [&]() -> std::string_view {
      if (k + 1 >= args.size()) throw ErroOpcao("falta o valor de " + std::string(opcao) + ".");
      return args[++k];
    };
    if (opcao == "--linhas") {
      p.opcoes.linhas = ler_inteiro<std::int64_t>(opcao, valor());
      linhas = true;
    } else if (opcao == "--tamanho") {
      p.tamanho = ler_tamanho(valor());
    } else if (opcao == "--semente") {
      p.opcoes.semente = ler_inteiro<std::uint64_t>(opcao, valor());
    } else if (opcao == "--ano") {
      p.opcoes.ano = ler_inteiro<int>(opcao, valor());
    } else if (opcao == "--versao") {
      p.opcoes.versao = std::string(valor());
    } else if (opcao == "--windows-1252") {
      p.opcoes.codificacao = Codificacao::windows_1252;
    } else if (opcao == "--crlf") {
      p.opcoes.crlf = true;
    } else if (opcao == "--nif") {
      p.opcoes.nif = std::string(valor());
    } else if (opcao == "--empresa") {
      p.opcoes.empresa = std::string(valor());
    } else if (opcao == "--utilizadores") {
      p.opcoes.utilizadores = ler_inteiro<int>(opcao, valor());
      if (p.opcoes.utilizadores < 1 || p.opcoes.utilizadores > 9999) throw ErroOpcao("--utilizadores tem de estar entre 1 e 9999.");
    } else if (opcao == "--esperado") {
      p.esperado = plataforma::caminho_utf8(valor());
    } else if (opcao.starts_with("-") && opcao.size() > 1) {
      throw ErroOpcao("opção desconhecida '" + std::string(opcao) + "'.");
    } else {
      posicionais.push_back(opcao);
    }
  }
  // The flag linhas records whether --linhas was given, since its value alone cannot tell the
  // default 1000 from an explicit 1000.
  if (linhas && p.tamanho) throw ErroOpcao("use --linhas ou --tamanho, não os dois.");
  if (posicionais.size() != 1) throw ErroOpcao(posicionais.empty() ? "falta o ficheiro de saída." : "há argumentos a mais.");
  p.saida = plataforma::caminho_utf8(posicionais.front());
  // The expectation path is derived only after the output path is known, so --esperado may appear
  // before or after it.
  if (p.esperado.empty()) p.esperado = caminho_esperado(p.saida);
  validar(p);
  return p;
}

// Writes one SAF-T file; a file left half-written by a failure is removed.
std::uint64_t escrever_ficheiro(const fs::path& caminho, const Opcoes& opcoes, const Resumo& resumo) {
  // Returns the error instead of throwing it, so each caller writes throw falha(...). It first
  // removes the partial file and ignores any error from the removal.
  const auto falha = [&](const std::string& motivo) {
    std::error_code ignorar;
    fs::remove(caminho, ignorar);
    return ErroEscrita("não foi possível escrever '" + plataforma::texto_utf8(caminho) + "' (" + motivo + ").");
  };
  // Binary mode stops the library from translating line endings, so the crlf option alone decides
  // them.
  std::ofstream saida(caminho, std::ios::binary | std::ios::trunc);
  if (!saida) throw falha("não é possível criar o ficheiro");
  EscritorXml escritor(&saida, opcoes.codificacao, opcoes.crlf);
  try {
    escrever_saft(escritor, opcoes, resumo);
    saida.close();
  } catch (const std::ios_base::failure&) {
    throw falha("a escrita falhou: disco cheio ou sem permissão?");
  }
  // Catches write errors reported through the stream state rather than by exception, after close
  // has flushed the last buffered bytes.
  if (!saida) throw falha("a escrita falhou: disco cheio ou sem permissão?");
  return escritor.bytes();
}

// For display only: 123456 cents is passed to format_number as 1234.56.
std::string euros(std::int64_t centimos) { return format_number(static_cast<double>(centimos) / 100.0) + " €"; }

// planear runs before anything is written, so a planning failure happens before the file is
// created. The XML is written before the expectation JSON, so a failure on the JSON leaves a
// complete XML file.
int gerar(const Pedido& pedido) {
  Opcoes opcoes = pedido.opcoes;
  if (pedido.tamanho) {
    // linhas_para_tamanho returns 0 when even the smallest file exceeds the requested size.
    opcoes.linhas = linhas_para_tamanho(opcoes, *pedido.tamanho);
    if (opcoes.linhas == 0) throw ErroOpcao("--tamanho é pequeno de mais para um ficheiro completo.");
  }
  const Resumo resumo = planear(opcoes);
  const auto bytes = escrever_ficheiro(pedido.saida, opcoes, resumo);
  try {
    escrever_esperado(pedido.esperado, opcoes, resumo);
  } catch (const std::ios_base::failure&) {
    throw ErroEscrita("não foi possível escrever '" + plataforma::texto_utf8(pedido.esperado) + "'.");
  }
  std::cout << "SAF-T escrito em '" << plataforma::texto_utf8(pedido.saida) << "': " << format_number(static_cast<double>(bytes), 0)
            << " bytes, " << format_number(static_cast<double>(resumo.linhas), 0) << " linhas de lançamento em "
            << format_number(static_cast<double>(resumo.transacoes), 0) << " transações.\n"
            << "Valores esperados em '" << plataforma::texto_utf8(pedido.esperado) << "'.\n";
  return 0;
}

// Builds a two-year engagement. The previous year is planned first because its closing balances
// become the current year's opening balances. Both files are written into the folder as SAF-T
// followed by the year and .xml; this mode writes no expectation JSON.
int demo(std::string_view pasta_texto) {
  const fs::path pasta = plataforma::caminho_utf8(pasta_texto);
  std::error_code erro;
  fs::create_directories(pasta, erro);
  if (erro) throw ErroEscrita("não foi possível criar a pasta '" + std::string(pasta_texto) + "' (" + erro.message() + ").");

  // The previous year as a Windows package would export it; the current year in UTF-8.
  Opcoes anterior;
  anterior.ano = 2024;
  anterior.semente = 2024;
  anterior.linhas = 3000;
  anterior.codificacao = Codificacao::windows_1252;
  anterior.crlf = true;
  const Resumo resumo_anterior = planear(anterior);

  Opcoes atual;
  atual.ano = 2025;
  atual.semente = 2025;
  atual.linhas = 4000;
  atual.aberturas = resumo_anterior.fechos;
  const Resumo resumo_atual = planear(atual);

  std::cout << "Compromisso de demonstração em '" << plataforma::texto_utf8(pasta) << "': " << atual.empresa << " (NIF "
            << atual.nif << ").\n";
  // The entries hold references to the local options and summaries, which outlive the loop.
  const struct {
    const char* periodo;
    const Opcoes& opcoes;
    const Resumo& resumo;
  } ficheiros[] = {{"N", atual, resumo_atual}, {"N-1", anterior, resumo_anterior}};
  for (const auto& f : ficheiros) {
    const fs::path caminho = pasta / plataforma::caminho_utf8("SAF-T " + std::to_string(f.opcoes.ano) + ".xml");
    escrever_ficheiro(caminho, f.opcoes, f.resumo);
    const auto ano = std::to_string(f.opcoes.ano);
    std::cout << "  " << f.periodo << ": '" << plataforma::texto_utf8(caminho) << "', período de " << ano << "-01-01 a " << ano
              << "-12-31, " << format_number(static_cast<double>(f.resumo.linhas), 0) << " linhas de lançamento em "
              << format_number(static_cast<double>(f.resumo.transacoes), 0) << " transações, total a débito "
              << euros(f.resumo.total_debito) << " e a crédito " << euros(f.resumo.total_credito) << ".\n";
  }
  std::cout << "Os saldos de abertura de 2025 são os saldos de fecho de 2024. Os totais a débito excedem os totais a crédito\n"
               "nas imputações da contabilidade analítica, que só se lançam a débito.\n";
  return 0;
}

}  // namespace

// Help is recognised only as the sole argument, and demo only as the first. Option errors print
// the usage and exit 2, and write errors exit 1. Any other exception, including a logic_error from
// escrever_saft when the file strays from its plan, is reported as internal and exits 1.
int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  try {
    if (args.size() == 1 && (args[0] == "--ajuda" || args[0] == "-h" || args[0] == "--help")) {
      std::cout << USO;
      return 0;
    }
    if (!args.empty() && args[0] == "demo") {
      if (args.size() != 2) throw ErroOpcao("o modo demo recebe apenas a pasta de destino.");
      return demo(args[1]);
    }
    return gerar(ler_pedido(args));
  } catch (const ErroOpcao& e) {
    std::cerr << "gerar_saft: " << e.what() << '\n' << USO;
    return 2;
  } catch (const ErroEscrita& e) {
    std::cerr << "gerar_saft: " << e.what() << '\n';
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "gerar_saft: erro interno: " << e.what() << '\n';
    return 1;
  }
}
