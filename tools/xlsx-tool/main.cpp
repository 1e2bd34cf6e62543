// xlsx-tool: checks the workbook library's fidelity on any workbook from the command line.
//
//   xlsx-tool partes F                          parts of the package with their sizes
//   xlsx-tool copiar F SAIDA                    opens and saves with no change
//   xlsx-tool escrever F SAIDA Folha!A1=valor   sets cells (a number if it reads as one, else text)
//   xlsx-tool valores F [FOLHA]                 cell values as CSV (folha,celula,valor)
//   xlsx-tool linhas F FOLHA                    a sheet's rows as CSV, streamed (linha,A,B,...)
//   xlsx-tool traduzir FORMULA DE PARA          a formula copied from cell DE to cell PARA

#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fluxo.hpp"
#include "ooxml/durable_file.hpp"
#include "ooxml/error.hpp"
#include "ooxml/package.hpp"
#include "ooxml/workbook.hpp"

namespace {

constexpr const char* USO =
    "uso:\n"
    "  xlsx-tool partes F\n"
    "  xlsx-tool copiar F SAIDA\n"
    "  xlsx-tool escrever F SAIDA Folha!A1=valor [...]\n"
    "  xlsx-tool valores F [FOLHA]\n"
    "  xlsx-tool linhas F FOLHA\n"
    "  xlsx-tool traduzir FORMULA DE PARA\n";

struct ErroDeUso {
  std::string mensagem;
};

// A text that reads as a decimal number ("12", "-3.5", "1e3"); "inf" or "nan" do not.
std::optional<double> _numero(std::string_view texto) {
  std::string_view resto = texto;
  if (!resto.empty() && resto.front() == '+') resto.remove_prefix(1);
  if (resto.empty() || resto.front() == '+') return std::nullopt;
  const std::string_view inicio = resto.front() == '-' ? resto.substr(1) : resto;
  if (inicio.empty() || !((inicio.front() >= '0' && inicio.front() <= '9') || inicio.front() == '.')) return std::nullopt;
  double valor = 0;
  const auto lido = std::from_chars(resto.data(), resto.data() + resto.size(), valor);
  if (lido.ec != std::errc() || lido.ptr != resto.data() + resto.size()) return std::nullopt;
  return valor;
}

// Saves beside the output and moves it over, so that a failure or a power cut leaves no partial file.
void _guardar(ooxml::Workbook& livro, const std::filesystem::path& saida) {
  std::filesystem::path temporario = saida;
  temporario += ".tmp";
  livro.save(temporario);
  ooxml::replace_file(temporario, saida);
}

int _partes(const std::vector<std::string>& args) {
  if (args.size() != 1) throw ErroDeUso{"partes: falta o ficheiro"};
  const ooxml::ZipReader zip = ooxml::ZipReader::open(args[0]);
  for (const ooxml::ZipEntry& e : zip.entries()) {
    std::cout << e.name << '\t' << e.uncompressed_size << '\t' << e.compressed_size << '\n';
  }
  return 0;
}

int _copiar(const std::vector<std::string>& args) {
  if (args.size() != 2) throw ErroDeUso{"copiar: indique o ficheiro e a saída"};
  ooxml::Workbook livro(args[0]);
  _guardar(livro, args[1]);
  return 0;
}

int _escrever(const std::vector<std::string>& args) {
  if (args.size() < 3) throw ErroDeUso{"escrever: indique o ficheiro, a saída e pelo menos uma célula"};
  ooxml::Workbook livro(args[0]);
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string& pedido = args[i];
    // The sheet name ends at the last "!" followed by a cell and "=": names may hold "!" and "=".
    std::size_t exclamacao = std::string::npos, igual = std::string::npos;
    for (std::size_t at = pedido.rfind('!'); at != std::string::npos && at > 0; at = pedido.rfind('!', at - 1)) {
      const std::size_t fim = pedido.find('=', at);
      if (fim != std::string::npos && ooxml::parse_cell_ref(pedido.substr(at + 1, fim - at - 1))) {
        exclamacao = at;
        igual = fim;
        break;
      }
    }
    if (exclamacao == std::string::npos) {
      throw ErroDeUso{"escrever: \"" + pedido + "\" não tem a forma Folha!A1=valor"};
    }
    const std::string folha = pedido.substr(0, exclamacao);
    const std::string valor = pedido.substr(igual + 1);
    const ooxml::CellRef ref = *ooxml::parse_cell_ref(pedido.substr(exclamacao + 1, igual - exclamacao - 1));
    ooxml::Worksheet& ws = livro.sheet(folha);
    if (const std::optional<double> numero = _numero(valor)) {
      ws.set_number(ref, *numero);
    } else {
      ws.set_text(ref, valor);
    }
  }
  _guardar(livro, args[1]);
  return 0;
}

std::string _csv(const std::string& campo) {
  const bool aspas = campo.find_first_of(",\"\r\n") != std::string::npos ||
                     (!campo.empty() && (campo.front() == ' ' || campo.back() == ' '));
  if (!aspas) return campo;
  std::string out = "\"";
  for (char c : campo) {
    out.push_back(c);
    if (c == '"') out.push_back('"');
  }
  return out + "\"";
}

int _valores(const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2) throw ErroDeUso{"valores: indique o ficheiro e, se quiser, a folha"};
  ooxml::Workbook livro(args[0]);
  std::vector<std::string> folhas;
  if (args.size() == 2) {
    folhas.push_back(livro.sheet(args[1]).name());
  } else {
    for (const ooxml::SheetInfo& info : livro.sheets()) {
      if (info.kind == "worksheet") folhas.push_back(info.name);
    }
  }
  std::cout << "folha,celula,valor\n";
  for (const std::string& nome : folhas) {
    const ooxml::Worksheet& ws = livro.sheet(nome);
    ws.for_each_cell([&](const ooxml::CellRef& c) {
      if (std::holds_alternative<std::monostate>(ws.value(c))) return;
      std::cout << _csv(nome) << ',' << c.to_string() << ',' << _csv(texto_de_valor(ws.value(c), ws.date(c))) << '\n';
    });
  }
  return 0;
}

int _linhas(const std::vector<std::string>& args) {
  if (args.size() != 2) throw ErroDeUso{"linhas: indique o ficheiro e a folha"};
  escrever_linhas_csv(args[0], args[1], std::cout);
  return 0;
}

int _traduzir(const std::vector<std::string>& args) {
  if (args.size() != 3) throw ErroDeUso{"traduzir: indique a fórmula e as células de origem e de destino"};
  std::cout << traduzir_formula(args[0], args[1], args[2]) << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  if (argc < 2) {
    std::cerr << USO;
    return 2;
  }
  const std::string comando = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  try {
    if (comando == "partes") return _partes(args);
    if (comando == "copiar") return _copiar(args);
    if (comando == "escrever") return _escrever(args);
    if (comando == "valores") return _valores(args);
    if (comando == "linhas") return _linhas(args);
    if (comando == "traduzir") return _traduzir(args);
    throw ErroDeUso{"comando desconhecido: " + comando};
  } catch (const ErroDeUso& e) {
    std::cerr << "xlsx-tool: " << e.mensagem << "\n" << USO;
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "xlsx-tool: erro: " << e.what() << "\n";
    return 1;
  }
}
