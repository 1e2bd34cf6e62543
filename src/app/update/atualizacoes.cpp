// The update check: the manifest's address, the manifest itself and the comparison of versions.

#include "app/update/atualizacoes.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app/erros.hpp"
#include "app/paths.hpp"
#include "parsing/text.hpp"

namespace corvalis {

namespace {

std::string aparado(std::string_view texto) { return std::string(parsing::trim(texto)); }

// A configuration file is a few lines; anything much larger is not one.
constexpr std::uintmax_t TAMANHO_MAXIMO_CONFIGURACAO = 65536;

// The "manifesto" key of the install folder's configuration file, or "" for a file that is
// missing, unreadable, not UTF-8 JSON or not an object.
std::string manifesto_da_configuracao() {
  const std::filesystem::path caminho = diretorio_instalacao() / NOME_FICHEIRO_CONFIGURACAO;
  std::error_code erro;
  const std::uintmax_t tamanho = std::filesystem::file_size(caminho, erro);
  if (erro || tamanho > TAMANHO_MAXIMO_CONFIGURACAO) return {};
  std::ifstream entrada(caminho, std::ios::binary);
  const std::string texto{std::istreambuf_iterator<char>(entrada), {}};
  if (!entrada && !entrada.eof()) return {};
  // The parser refuses text that is not UTF-8; without exceptions it says so by a discarded value.
  const nlohmann::json json = nlohmann::json::parse(texto, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return {};
  const auto valor = json.find("manifesto");
  if (valor == json.end()) return {};
  if (valor->is_string()) return aparado(valor->get<std::string>());
  if (valor->is_number()) return valor->dump();
  return {};
}

// A manifest value taken as text: a string as it is, a number or flag as JSON writes it, null
// as nothing. A list or object has no text form.
std::string como_texto(const nlohmann::json& objeto, const char* chave) {
  const auto valor = objeto.find(chave);
  if (valor == objeto.end() || valor->is_null()) return {};
  if (valor->is_string()) return aparado(valor->get<std::string>());
  if (valor->is_number() || valor->is_boolean()) return valor->dump();
  throw ErroDeValor(std::string("o campo \"") + chave + "\" do manifesto não é um texto");
}

// "tamanho": missing, null, false, empty or zero give 0; otherwise a whole number of bytes.
std::uint64_t ler_tamanho(const nlohmann::json& objeto) {
  const auto valor = objeto.find("tamanho");
  if (valor == objeto.end() || valor->is_null() || (valor->is_boolean() && !valor->get<bool>())) return 0;
  // nlohmann keeps every non-negative whole number as unsigned.
  if (valor->is_number_unsigned()) return valor->get<std::uint64_t>();
  if (valor->is_number_float()) {
    // A whole number written as a real (1234.0) is still that number.
    const double numero = valor->get<double>();
    if (numero >= 0 && numero < 1.8e19 && numero == static_cast<double>(static_cast<std::uint64_t>(numero))) {
      return static_cast<std::uint64_t>(numero);
    }
  } else if (valor->is_string()) {
    const std::string_view texto = parsing::trim(valor->get_ref<const std::string&>());
    if (texto.empty()) return 0;
    if (const std::optional<std::uint64_t> numero = parsing::parse_whole<std::uint64_t>(texto)) return *numero;
  }
  throw ErroDeValor("o tamanho do manifesto não é um número inteiro: " + valor->dump());
}

bool e_digito_hexadecimal(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// A version's parts as digit strings without leading zeros; throws for anything else.
std::vector<std::string> partes_da_versao(std::string_view versao) {
  std::vector<std::string> partes;
  const std::string_view texto = parsing::trim(versao);
  std::size_t inicio = 0;
  for (;;) {
    const std::size_t ponto = texto.find('.', inicio);
    std::string_view parte = parsing::trim(texto.substr(inicio, ponto == std::string_view::npos ? ponto : ponto - inicio));
    const bool so_digitos = !parte.empty() && std::all_of(parte.begin(), parte.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!so_digitos) {
      std::string mensagem = "Número de versão inválido: \"";
      mensagem += versao;
      mensagem += "\".";
      throw ErroDeValor(mensagem);
    }
    while (parte.size() > 1 && parte.front() == '0') parte.remove_prefix(1);
    partes.emplace_back(parte);
    if (ponto == std::string_view::npos) return partes;
    inicio = ponto + 1;
  }
}

// Two whole numbers written without leading zeros, compared as numbers however long.
int comparar_numeros(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const int ordem = a.compare(b);
  return ordem < 0 ? -1 : (ordem > 0 ? 1 : 0);
}

}  // namespace

std::string url_manifesto() {
  if (const char* ambiente = std::getenv(VARIAVEL_AMBIENTE_MANIFESTO)) {
    std::string url = aparado(ambiente);
    if (!url.empty()) return url;
  }
  if (std::string url = manifesto_da_configuracao(); !url.empty()) return url;
  return aparado(URL_MANIFESTO);
}

InfoAtualizacao ler_manifesto(std::string_view texto) {
  const nlohmann::json json = nlohmann::json::parse(texto, nullptr, false);
  if (json.is_discarded()) throw ErroDeValor("o manifesto não é JSON válido");
  if (!json.is_object()) throw ErroDeValor("o manifesto não é um objeto JSON");
  InfoAtualizacao info;
  info.versao = como_texto(json, "versao");
  info.url = como_texto(json, "url");
  info.sha256 = como_texto(json, "sha256");
  std::string em_falta;
  for (const auto& [nome, valor] : {std::pair{"versao", &info.versao}, {"url", &info.url}, {"sha256", &info.sha256}}) {
    if (!valor->empty()) continue;
    if (!em_falta.empty()) em_falta += ", ";
    em_falta += nome;
  }
  if (!em_falta.empty()) throw ErroDeValor("faltam campos no manifesto: " + em_falta);
  std::transform(info.sha256.begin(), info.sha256.end(), info.sha256.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  // Checked here so that a digest that can never match reads as a bad answer, not a bad download.
  if (info.sha256.size() != 64 || !std::all_of(info.sha256.begin(), info.sha256.end(), e_digito_hexadecimal)) {
    throw ErroDeValor("o sha256 do manifesto não tem 64 dígitos hexadecimais: " + info.sha256);
  }
  info.data = como_texto(json, "data");
  info.notas = como_texto(json, "notas");
  info.tamanho = ler_tamanho(json);
  return info;
}

int comparar_versoes(std::string_view a, std::string_view b) {
  std::vector<std::string> partes_a = partes_da_versao(a);
  std::vector<std::string> partes_b = partes_da_versao(b);
  const std::size_t tamanho = std::max(partes_a.size(), partes_b.size());
  partes_a.resize(tamanho, "0");
  partes_b.resize(tamanho, "0");
  for (std::size_t i = 0; i < tamanho; ++i) {
    if (const int ordem = comparar_numeros(partes_a[i], partes_b[i]); ordem != 0) return ordem;
  }
  return 0;
}

void _validar_url(std::string_view url) {
  const std::size_t separador = url.find("://");
  std::string esquema(url.substr(0, separador == std::string_view::npos ? 0 : separador));
  std::transform(esquema.begin(), esquema.end(), esquema.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  // Blanks and control characters belong to no address; a NUL would cut it short in libcurl.
  const bool limpo = std::none_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
  if (esquema == "https" && limpo && url.size() > separador + 3) return;
  std::string mensagem = "O endereço das atualizações tem de usar HTTPS (recebido: ";
  mensagem += url.empty() ? std::string_view("vazio") : url;
  mensagem += ").";
  throw ErroAtualizacao(mensagem);
}

ResultadoVerificacao verificar_atualizacao(std::string_view versao_atual, const std::optional<std::string>& url,
                                           const ObterTexto& obter_texto) {
  const std::string endereco = url ? aparado(*url) : url_manifesto();
  if (endereco.empty()) return {std::nullopt, "As atualizações automáticas não estão configuradas."};
  try {
    _validar_url(endereco);
    const std::string texto = obter_texto ? obter_texto(endereco) : _obter_texto(endereco);
    InfoAtualizacao info = ler_manifesto(texto);
    // An equal or older version is no update: a downgrade is never offered.
    if (comparar_versoes(info.versao, versao_atual) > 0) return {std::move(info), std::nullopt};
    return {};
  } catch (const ErroAtualizacao& erro) {
    return {std::nullopt, erro.mensagem()};
  } catch (const FalhaHttp&) {
    return {std::nullopt, "Não foi possível contactar o servidor de atualizações."};
  } catch (const ErroDeValor& erro) {
    return {std::nullopt, "O servidor de atualizações respondeu algo inesperado: " + erro.mensagem()};
  }
}

}  // namespace corvalis
