#include "app/demonstracoes_financeiras/extrato.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <system_error>

#include "app/codigos_conta.hpp"
#include "app/csv.hpp"
#include "app/erros.hpp"
#include "app/saft_parser/saft_parser.hpp"

namespace {

std::optional<int> inteiro(std::string_view texto) {
  int valor = 0;
  const char* fim = texto.data() + texto.size();
  const char* inicio = texto.data();
  if (inicio != fim && *inicio == '+') ++inicio;
  const auto [ptr, erro] = std::from_chars(inicio, fim, valor);
  if (texto.empty() || erro != std::errc() || ptr != fim) return std::nullopt;
  return valor;
}

// The ledger dump writes the account code as document when the line had none: that is no document.
std::string documento_sem_conta(std::string documento, const std::string& conta) {
  return documento == conta ? std::string() : std::move(documento);
}

// A field of the CSV, "" past the end of a short record.
std::string campo(const std::vector<std::string>& registo, std::size_t i) {
  return i < registo.size() ? std::string(aparar(registo[i])) : std::string();
}

}  // namespace

std::optional<Data> ler_data(std::string_view texto) {
  texto = aparar(texto);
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
    numeros[i] = inteiro(partes[i]);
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
  texto = aparar(texto);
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

Extrato Extrato::from_saft(const std::string& saft_path) {
  std::map<std::string, std::string> nomes;
  Extrato extrato;
  for (const RegistoDiario& registo : get_journal_entries(saft_path, {}, &nomes, false)) {
    LinhaExtrato linha;
    linha.conta = registo.Account;
    const auto nome = nomes.find(linha.conta);
    if (nome != nomes.end()) linha.descricao_conta = std::string(aparar(nome->second));
    linha.saldo = registo.Debit - registo.Credit;
    linha.data = ler_data(registo.Date);
    linha.descricao = std::string(aparar(registo.Description));
    linha.documento = std::string(aparar(registo.SourceDocumentID));
    linha.movimento = std::string(aparar(registo.TransactionID));
    linha.diario = std::string(aparar(registo.JournalID));
    extrato.linhas.push_back(std::move(linha));
  }
  return extrato;
}

Extrato Extrato::from_csv(const std::string& csv_path) {
  std::ifstream entrada(csv_path, std::ios::binary);
  if (!entrada) {
    throw std::system_error(errno, std::generic_category(), "Não foi possível abrir '" + csv_path + "'");
  }
  LeitorCsv leitor(entrada);
  Extrato extrato;
  int cabecalho = 2;
  while (auto registo = leitor.proximo()) {
    if (cabecalho > 0) {
      --cabecalho;
      continue;
    }
    if (registo->size() < 9 || aparar((*registo)[0]).empty()) continue;
    const auto debito = ler_montante_csv((*registo)[7]);
    const auto credito = ler_montante_csv((*registo)[8]);
    if (!debito || !credito) {
      const std::string& mau = debito ? (*registo)[8] : (*registo)[7];
      throw ErroDeValor(csv_path + ", linha " + std::to_string(leitor.linha()) +
                        ": valor de Débito/Crédito inválido (não é um número: '" + std::string(aparar(mau)) + "').");
    }
    LinhaExtrato linha;
    linha.conta = campo(*registo, 0);
    linha.descricao_conta = campo(*registo, 1);
    linha.data = ler_data((*registo)[2]);
    linha.movimento = campo(*registo, 3);
    linha.descricao = campo(*registo, 4);
    linha.diario = campo(*registo, 5);
    linha.documento = documento_sem_conta(campo(*registo, 6), linha.conta);
    linha.saldo = *debito - *credito;
    extrato.linhas.push_back(std::move(linha));
  }
  return extrato;
}

std::optional<Data> Extrato::data_extrato() const {
  std::optional<Data> ultima;
  for (const LinhaExtrato& linha : linhas) {
    if (linha.data && (!ultima || *linha.data > *ultima)) ultima = linha.data;
  }
  return ultima;
}

std::vector<LinhaExtrato> Extrato::get_subcontas(std::string_view prefixo) const {
  std::vector<LinhaExtrato> resultado;
  std::copy_if(linhas.begin(), linhas.end(), std::back_inserter(resultado),
               [prefixo](const LinhaExtrato& linha) { return e_subconta_de(linha.conta, prefixo); });
  return resultado;
}

std::vector<LinhaExtrato> Extrato::get_linhas_conta(std::string_view codigo) const {
  std::vector<LinhaExtrato> resultado;
  std::copy_if(linhas.begin(), linhas.end(), std::back_inserter(resultado),
               [codigo](const LinhaExtrato& linha) { return linha.conta == codigo; });
  return resultado;
}
