#pragma once

// The configuration file of a substantive filler (data/resources/configs/<nome>.json): one object
// of upper-case keys giving sheet titles, 1-based rows and columns, account prefixes and nested
// blocks. Every access names the file and the key when the value is missing or of the wrong kind,
// and the data blocks the keys describe share one walk.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ooxml {
class Worksheet;
}  // namespace ooxml

namespace corvalis {

class ConfiguracaoSubstantiva {
 public:
  // The program's own file for `nome` ("Gastos" -> data/resources/configs/Gastos.json).
  static ConfiguracaoSubstantiva do_programa(std::string_view nome);
  // Any file; `nome` is what the errors call it.
  ConfiguracaoSubstantiva(const std::filesystem::path& caminho, std::string nome);

  const std::string& nome() const noexcept { return _nome; }
  bool tem(std::string_view chave) const;

  // A row or a column number (1 or more).
  std::uint32_t numero(std::string_view chave) const;
  // The same where the layout may lack that column: absent or null gives nothing.
  std::optional<std::uint32_t> numero_opcional(std::string_view chave) const;
  std::string texto(std::string_view chave) const;
  bool logico(std::string_view chave) const;
  // A list of texts (account prefixes, period names, ...).
  std::vector<std::string> textos(std::string_view chave) const;
  // A nested object, read by the same rules; errors name it "<file> > <key>".
  ConfiguracaoSubstantiva bloco(std::string_view chave) const;
  // The nested objects of a list (the TESTES or RUBRICAS of a workbook).
  std::vector<ConfiguracaoSubstantiva> blocos(std::string_view chave) const;

 private:
  struct Aninhada {};  // a nested object, already read
  ConfiguracaoSubstantiva(Aninhada, nlohmann::json json, std::string nome) : _json(std::move(json)), _nome(std::move(nome)) {}
  const nlohmann::json& _valor(std::string_view chave) const;
  [[noreturn]] void _invalida(std::string_view chave, std::string_view esperado) const;

  nlohmann::json _json;
  std::string _nome;
};

// The rows of a data block: from `linha1` down to the last row before the first key cell that is
// empty, empty text or the placeholder "."; returns that first row past the block (`linha1` for a
// block never filled).
std::uint32_t fim_do_bloco(const ooxml::Worksheet& ws, std::uint32_t linha1, std::uint32_t coluna_chave);

}  // namespace corvalis
