#include "app/excel_writer/substantive/configuracao.hpp"

#include <fstream>

#include "app/erros.hpp"
#include "app/paths.hpp"
#include "app/plataforma.hpp"
#include "app/texto_celula.hpp"
#include "ooxml/worksheet.hpp"

namespace corvalis {

ConfiguracaoSubstantiva ConfiguracaoSubstantiva::do_programa(std::string_view nome) {
  const std::string ficheiro = std::string(nome) + ".json";
  return ConfiguracaoSubstantiva(plataforma::caminho_utf8(caminho_recurso({"data", "resources", "configs", ficheiro})),
                                 ficheiro);
}

ConfiguracaoSubstantiva::ConfiguracaoSubstantiva(const std::filesystem::path& caminho, std::string nome)
    : _nome(std::move(nome)) {
  std::ifstream entrada(caminho, std::ios::binary);
  if (!entrada) throw ErroDeValor("Configuração '" + _nome + "': o ficheiro não existe ou não se lê.");
  try {
    _json = nlohmann::json::parse(entrada);
  } catch (const nlohmann::json::exception& erro) {
    throw ErroDeValor("Configuração '" + _nome + "': não é JSON válido (" + erro.what() + ").");
  }
  if (!_json.is_object()) throw ErroDeValor("Configuração '" + _nome + "': devia ser um objeto JSON.");
}

bool ConfiguracaoSubstantiva::tem(std::string_view chave) const { return _json.contains(std::string(chave)); }

const nlohmann::json& ConfiguracaoSubstantiva::_valor(std::string_view chave) const {
  const auto it = _json.find(std::string(chave));
  if (it == _json.end()) throw ErroDeValor("Configuração '" + _nome + "': falta a chave '" + std::string(chave) + "'.");
  return *it;
}

void ConfiguracaoSubstantiva::_invalida(std::string_view chave, std::string_view esperado) const {
  throw ErroDeValor("Configuração '" + _nome + "': a chave '" + std::string(chave) + "' devia ser " +
                    std::string(esperado) + " (" + _valor(chave).dump() + ").");
}

std::uint32_t ConfiguracaoSubstantiva::numero(std::string_view chave) const {
  const nlohmann::json& v = _valor(chave);
  if (!v.is_number_integer() || v.get<std::int64_t>() < 1 || v.get<std::int64_t>() > 1'048'576) {
    _invalida(chave, "um número de linha ou de coluna");
  }
  return v.get<std::uint32_t>();
}

std::optional<std::uint32_t> ConfiguracaoSubstantiva::numero_opcional(std::string_view chave) const {
  if (!tem(chave) || _valor(chave).is_null()) return std::nullopt;
  return numero(chave);
}

std::string ConfiguracaoSubstantiva::texto(std::string_view chave) const {
  const nlohmann::json& v = _valor(chave);
  if (!v.is_string()) _invalida(chave, "um texto");
  return v.get<std::string>();
}

bool ConfiguracaoSubstantiva::logico(std::string_view chave) const {
  const nlohmann::json& v = _valor(chave);
  if (!v.is_boolean()) _invalida(chave, "verdadeiro ou falso");
  return v.get<bool>();
}

std::vector<std::string> ConfiguracaoSubstantiva::textos(std::string_view chave) const {
  const nlohmann::json& v = _valor(chave);
  std::vector<std::string> lista;
  if (!v.is_array()) _invalida(chave, "uma lista de textos");
  for (const nlohmann::json& item : v) {
    if (!item.is_string()) _invalida(chave, "uma lista de textos");
    lista.push_back(item.get<std::string>());
  }
  return lista;
}

ConfiguracaoSubstantiva ConfiguracaoSubstantiva::bloco(std::string_view chave) const {
  const nlohmann::json& v = _valor(chave);
  if (!v.is_object()) _invalida(chave, "um objeto");
  return ConfiguracaoSubstantiva(Aninhada{}, v, _nome + " > " + std::string(chave));
}

std::vector<ConfiguracaoSubstantiva> ConfiguracaoSubstantiva::blocos(std::string_view chave) const {
  const nlohmann::json& v = _valor(chave);
  if (!v.is_array()) _invalida(chave, "uma lista de objetos");
  std::vector<ConfiguracaoSubstantiva> lista;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (!v[i].is_object()) _invalida(chave, "uma lista de objetos");
    lista.push_back(ConfiguracaoSubstantiva(Aninhada{}, v[i], _nome + " > " + std::string(chave) + "[" + std::to_string(i + 1) + "]"));
  }
  return lista;
}

std::uint32_t fim_do_bloco(const ooxml::Worksheet& ws, std::uint32_t linha1, std::uint32_t coluna_chave) {
  std::uint32_t linha = linha1;
  for (;; ++linha) {
    const std::string chave = texto_da_celula(ws, {linha, coluna_chave});
    if (chave.empty() || chave == ".") return linha;
  }
}

}  // namespace corvalis
