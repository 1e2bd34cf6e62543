// corvalis-saft: what the SAF-T reader sees in a file, for the auditor and for checking the
// reader on real exports. Each subcommand prints to standard output; a fault in the file prints
// its Portuguese message on standard error and ends with status 1.

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/actions.hpp"
#include "app/csv.hpp"
#include "app/erros.hpp"
#include "app/saft_parser/saft_parser.hpp"
#include "app/saft_parser/verificacao_totais.hpp"
#include "comandos_balancete.hpp"
#include "comandos_extrato.hpp"
#include "comandos_revisao.hpp"

using namespace corvalis;

namespace {

constexpr std::string_view USO =
    "Uso: corvalis-saft COMANDO ARGUMENTOS\n"
    "\n"
    "  cabecalho FICHEIRO          os campos do Header, um por linha (nome: valor)\n"
    "  totais FICHEIRO [PERIODO]   os totais de controlo e os avisos para o período\n"
    "                              (N, N-1, N+1 ou Interinos; N por omissão)\n"
    "  contas FICHEIRO             o plano de contas do ficheiro, em CSV (;)\n"
    "  linhas FICHEIRO             todas as linhas do diário, em CSV (;) UTF-8\n"
    "  coerencia [--n F] [--n-1 F] [--n+1 F] [--interinos F]\n"
    "                              os avisos de coerência entre os ficheiros carregados\n"
    "  extrato FICHEIRO [FOLHA]    o extrato (razão), em CSV (;) como o exporta a folha;\n"
    "                              com FOLHA, lido dessa folha do livro FICHEIRO (.xlsx)\n"
    "  balancete-analitico FICHEIRO\n"
    "                              o balancete analítico, em CSV (;); avisos no erro padrão\n"
    "  balancete FICHEIRO          o balancete por conta, em CSV (;)\n"
    "  snc FICHEIRO                o balancete agregado no plano SNC, em CSV (;)\n"
    "  balanco FICHEIRO            as rubricas do balanço, em CSV (,)\n"
    "  dr FICHEIRO                 as rubricas da demonstração de resultados, em CSV (,)\n"
    "  revisao-analitica N.xml N-1.xml [--json]\n"
    "                              a revisão analítica de N face a N-1, por secção e campo\n";

// Raised for a wrong command line: usage on standard error, status 2.
struct UsoErrado {};

// The shortest fixed-point text that reads back as the same double.
void escrever_montante(std::string& saida, double valor) {
  char buffer[400];
  const auto fim = std::to_chars(buffer, buffer + sizeof buffer, valor, std::chars_format::fixed).ptr;
  saida.append(buffer, fim);
}

void escrever_linha(std::string& saida, const std::vector<std::string_view>& campos) {
  for (std::size_t i = 0; i < campos.size(); ++i) {
    if (i > 0) saida += ';';
    acrescentar_campo_csv(saida, campos[i]);
  }
  saida += '\n';
}

std::string montante(double valor) {
  std::string texto;
  escrever_montante(texto, valor);
  return texto;
}

int cabecalho(const std::vector<std::string>& args) {
  if (args.size() != 1) throw UsoErrado{};
  for (const auto& [nome, valor] : read_saft_header(args[0])) std::cout << nome << ": " << valor.value_or("") << '\n';
  return 0;
}

int totais(const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2) throw UsoErrado{};
  const std::string periodo = args.size() == 2 ? args[1] : "N";
  if (!periodo_do_rotulo(periodo)) throw UsoErrado{};
  const TotaisSaft lidos = ler_totais(args[0]);
  auto declarado = [](const std::optional<Decimal>& valor) { return valor ? valor->texto() : "(não declarado)"; };
  std::cout << "TotalDebit: " << declarado(lidos.debito_declarado) << '\n'
            << "TotalCredit: " << declarado(lidos.credito_declarado) << '\n'
            << "Contas analíticas: " << (lidos.tem_contas_analiticas ? "sim" : "não") << '\n'
            << "Saldos de abertura devedores (GM): " << lidos.abertura_devedora.texto() << '\n'
            << "Saldos de abertura credores (GM): " << lidos.abertura_credora.texto() << '\n';
  for (const std::string& aviso : avisos_dos_totais(lidos, periodo)) std::cout << aviso << '\n';
  return 0;
}

int contas(const std::vector<std::string>& args) {
  if (args.size() != 1) throw UsoErrado{};
  std::string saida;
  escrever_linha(saida, {"codigo", "descricao", "categoria", "codigo_agregadora", "abertura_devedora",
                         "abertura_credora"});
  for (const ContaSaft& conta : get_general_ledger_accounts(args[0])) {
    escrever_linha(saida, {conta.codigo, conta.descricao, conta.categoria, conta.codigo_agregadora,
                           montante(conta.abertura_devedora), montante(conta.abertura_credora)});
  }
  std::cout << saida;
  return 0;
}

// One journal record as a CSV row, in the column order of the header.
void escrever_registo(std::string& saida, const RegistoDiario& r) {
  for (std::string_view campo : {r.Account, r.SourceDocumentID, r.Description, r.Date, r.JournalID, r.TransactionID}) {
    acrescentar_campo_csv(saida, campo);
    saida += ';';
  }
  escrever_montante(saida, r.Debit);
  saida += ';';
  escrever_montante(saida, r.Credit);
  for (std::string_view campo : {r.SourceID, r.TransactionDate, r.TransactionDescription, r.SystemEntryDate}) {
    saida += ';';
    acrescentar_campo_csv(saida, campo);
  }
  saida += '\n';
}

int linhas(const std::vector<std::string>& args) {
  if (args.size() != 1) throw UsoErrado{};
  constexpr std::size_t BLOCO_SAIDA = 1 << 20;
  std::string saida;
  saida.reserve(BLOCO_SAIDA + (BLOCO_SAIDA >> 2));
  escrever_linha(saida, {"Account", "SourceDocumentID", "Description", "Date", "JournalID", "TransactionID", "Debit",
                         "Credit", "SourceID", "TransactionDate", "TransactionDescription", "SystemEntryDate"});
  auto leitor = get_journal_entries(args[0]);
  // What was read before a fault is still written: it shows where the file breaks.
  struct Descarga {
    std::string& saida;
    ~Descarga() { std::cout.write(saida.data(), static_cast<std::streamsize>(saida.size())); }
  } descarga{saida};
  while (const RegistoDiario* registo = leitor.proxima()) {
    escrever_registo(saida, *registo);
    if (saida.size() >= BLOCO_SAIDA) {
      std::cout.write(saida.data(), static_cast<std::streamsize>(saida.size()));
      saida.clear();
    }
  }
  return 0;
}

// A subcommand that takes exactly one file.
std::function<int(const std::vector<std::string>&)> com_um_ficheiro(int (*comando)(const std::string&)) {
  return [comando](const std::vector<std::string>& args) {
    if (args.size() != 1) throw UsoErrado{};
    return comando(args[0]);
  };
}

int extrato(const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2) throw UsoErrado{};
  return comando_extrato(args[0], args.size() == 2 ? args[1] : std::string());
}

int coerencia(const std::vector<std::string>& args) {
  FicheirosSaft ficheiros;
  std::set<Periodo> vistos;
  const std::map<std::string_view, Periodo> opcoes{
      {"--n", Periodo::N}, {"--n-1", Periodo::N_MINUS_1}, {"--n+1", Periodo::N_PLUS_1}, {"--interinos", Periodo::INTERINOS}};
  for (std::size_t i = 0; i < args.size(); i += 2) {
    const auto opcao = opcoes.find(args[i]);
    if (opcao == opcoes.end() || i + 1 >= args.size()) throw UsoErrado{};
    // A period given twice would silently keep the last file.
    if (!vistos.insert(opcao->second).second) throw UsoErrado{};
    ficheiros[opcao->second] = args[i + 1];
  }
  for (const std::string& mensagem : incoerencias_entre_saft(ficheiros)) std::cout << mensagem << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::map<std::string_view, std::function<int(const std::vector<std::string>&)>> comandos{
      {"cabecalho", cabecalho}, {"totais", totais}, {"contas", contas}, {"linhas", linhas}, {"coerencia", coerencia},
      {"extrato", extrato}, {"balancete-analitico", com_um_ficheiro(comando_balancete_analitico)},
      {"balancete", com_um_ficheiro(comando_balancete)}, {"snc", com_um_ficheiro(comando_snc)},
      {"balanco", com_um_ficheiro(comando_balanco)}, {"dr", com_um_ficheiro(comando_dr)},
      {"revisao-analitica", [](const std::vector<std::string>& args) {
         const int estado = comando_revisao_analitica(args);
         if (estado == 2) throw UsoErrado{};
         return estado;
       }}};
  try {
    if (argc < 2) throw UsoErrado{};
    const auto comando = comandos.find(argv[1]);
    if (comando == comandos.end()) throw UsoErrado{};
    return comando->second(std::vector<std::string>(argv + 2, argv + argc));
  } catch (const UsoErrado&) {
    std::cerr << USO;
    return 2;
  } catch (const ErroEsperado& erro) {
    std::cout.flush();
    std::cerr << erro.mensagem() << '\n';
    return 1;
  } catch (const ErroDeValor& erro) {
    std::cout.flush();
    std::cerr << erro.mensagem() << '\n';
    return 1;
  } catch (const std::filesystem::filesystem_error& erro) {
    std::cout.flush();
    std::cerr << mensagem_de_ficheiro(erro) << '\n';
    return 1;
  } catch (const std::runtime_error& erro) {  // the workbook library's own
    std::cout.flush();
    std::cerr << erro.what() << '\n';
    return 1;
  } catch (const std::exception& erro) {  // a defect: said, never an abort
    std::cout.flush();
    std::cerr << "Erro inesperado: " << erro.what() << '\n';
    return 1;
  }
}
