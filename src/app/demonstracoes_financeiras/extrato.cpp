#include "app/demonstracoes_financeiras/extrato.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <unordered_map>
#include <system_error>

#include "app/codigos_conta.hpp"
#include "app/csv.hpp"
#include "app/erros.hpp"
#include "app/saft_parser/saft_parser.hpp"
#include "parsing/text.hpp"

namespace corvalis {

namespace {

// A field of the CSV, trimmed; "" past the end of a short record.
std::string_view campo(const std::vector<std::string>& registo, std::size_t i) {
  return i < registo.size() ? parsing::trim(registo[i]) : std::string_view();
}

}  // namespace

std::optional<Data> ler_data(std::string_view texto) {
  texto = parsing::trim(texto);
  if (texto.empty()) return std::nullopt;
  std::string_view partes[3];
  std::size_t n = 0;
  for (std::size_t inicio = 0;;) {
    const std::size_t hifen = texto.find('-', inicio);
    if (n == 3) return std::nullopt;
    partes[n++] = texto.substr(inicio, hifen == std::string_view::npos ? std::string_view::npos : hifen - inicio);
    if (hifen == std::string_view::npos) break;
    inicio = hifen + 1;
  }
  if (n != 3) return std::nullopt;
  std::optional<int> numeros[3];
  for (std::size_t i = 0; i < 3; ++i) {
    numeros[i] = parsing::parse_whole<int>(partes[i], parsing::PlusSign::accepted);
    if (!numeros[i]) return std::nullopt;
  }
  const bool ano_primeiro = partes[0].size() == 4;
  const int ano = ano_primeiro ? *numeros[0] : *numeros[2];
  const int mes = *numeros[1];
  const int dia = ano_primeiro ? *numeros[2] : *numeros[0];
  if (ano < 1 || ano > 9999 || mes < 1 || mes > 12 || dia < 1 || dia > 31) return std::nullopt;
  const Data data{std::chrono::year(ano), std::chrono::month(static_cast<unsigned>(mes)),
                  std::chrono::day(static_cast<unsigned>(dia))};
  if (!data.ok()) return std::nullopt;
  return data;
}

std::optional<double> ler_montante_csv(std::string_view texto) {
  std::string limpo;
  limpo.reserve(texto.size());
  texto = parsing::trim(texto);
  for (std::size_t i = 0; i < texto.size(); ++i) {
    const char c = texto[i];
    if (c == ' ') continue;
    if (c == '\xC2' && i + 1 < texto.size() && texto[i + 1] == '\xA0') {  // no-break space
      ++i;
      continue;
    }
    limpo += c == ',' ? '.' : c;
  }
  if (limpo.empty()) return 0.0;
  double valor = 0.0;
  const char* inicio = limpo.data() + (limpo.front() == '+' ? 1 : 0);
  const char* fim = limpo.data() + limpo.size();
  const auto [ptr, erro] = std::from_chars(inicio, fim, valor);
  if (erro != std::errc() || ptr != fim || !std::isfinite(valor)) return std::nullopt;
  return valor;
}

Extrato Extrato::from_saft(const std::string& saft_path, FichaSaft* ficha) {
  std::map<std::string, std::string> nomes;
  // The reader fills `nomes` before the first line; a hash of views into it then finds each
  // line's account name without building a key per line.
  std::unordered_map<std::string_view, std::string_view> nome_da_conta;
  Construtor construtor;
  for (const RegistoDiario& registo : get_journal_entries(saft_path, {}, &nomes, false, ficha)) {
    if (nome_da_conta.size() != nomes.size()) {
      for (const auto& [codigo, nome] : nomes) nome_da_conta.emplace(codigo, parsing::trim(nome));
    }
    const std::string_view conta = registo.Account;
    const auto nome = nome_da_conta.find(conta);
    construtor.acrescentar(conta, nome != nome_da_conta.end() ? nome->second : std::string_view(),
                           registo.Debit - registo.Credit, ler_data(registo.Date), parsing::trim(registo.Description),
                           parsing::trim(registo.SourceDocumentID), parsing::trim(registo.TransactionID),
                           parsing::trim(registo.JournalID));
  }
  return std::move(construtor).terminar();
}

Extrato Extrato::from_csv(const std::string& csv_path) {
  std::ifstream entrada(csv_path, std::ios::binary);
  if (!entrada) {
    throw std::system_error(errno, std::generic_category(), "Não foi possível abrir '" + csv_path + "'");
  }
  LeitorCsv leitor(entrada);
  Construtor construtor;
  int cabecalho = 2;
  while (auto registo = leitor.proximo()) {
    if (cabecalho > 0) {
      --cabecalho;
      continue;
    }
    if (registo->size() < 9 || parsing::trim((*registo)[0]).empty()) continue;
    const auto debito = ler_montante_csv((*registo)[7]);
    const auto credito = ler_montante_csv((*registo)[8]);
    if (!debito || !credito) {
      const std::string& mau = debito ? (*registo)[8] : (*registo)[7];
      throw ErroDeValor(csv_path + ", linha " + std::to_string(leitor.linha()) +
                        ": valor de Débito/Crédito inválido (não é um número: '" + std::string(parsing::trim(mau)) + "').");
    }
    const std::string_view conta = campo(*registo, 0);
    construtor.acrescentar(conta, campo(*registo, 1), *debito - *credito, ler_data((*registo)[2]),
                           campo(*registo, 4), documento_sem_conta(campo(*registo, 6), conta), campo(*registo, 3),
                           campo(*registo, 5));
  }
  return std::move(construtor).terminar();
}

}  // namespace corvalis
