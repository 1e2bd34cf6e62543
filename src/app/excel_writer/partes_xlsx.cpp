#include "app/excel_writer/partes_xlsx.hpp"

#include <map>

#include "ooxml/package.hpp"
#include "ooxml/xml.hpp"
#include "ooxml/zip_file.hpp"

namespace {

// The same from an archive in memory or on disk: both find and read entries alike.
template <typename Pacote>
std::vector<std::pair<std::string, std::string>> caminhos_em(const Pacote& pacote) {
  const ooxml::ZipEntry* livro = pacote.find("xl/workbook.xml");
  const ooxml::ZipEntry* relacoes = pacote.find("xl/_rels/workbook.xml.rels");
  std::vector<std::pair<std::string, std::string>> folhas;
  if (!livro || !relacoes) return folhas;

  std::map<std::string, std::string, std::less<>> alvo_por_id;
  const ooxml::XmlDocument rels = ooxml::parse_xml(pacote.read(*relacoes), relacoes->name);
  for (const auto& filho : rels.root->children) {
    if (!filho->is(PACKAGE_RELS_NS, "Relationship")) continue;
    const std::string* id = filho->attribute("Id");
    const std::string* alvo = filho->attribute("Target");
    if (id && alvo) alvo_por_id.emplace(*id, *alvo);
  }

  const ooxml::XmlDocument workbook = ooxml::parse_xml(pacote.read(*livro), livro->name);
  const ooxml::XmlNode* sheets = workbook.root->child("sheets");
  if (!sheets) return folhas;
  for (const auto& sheet : sheets->children) {
    if (!sheet->is(MAIN_NS, "sheet")) continue;
    const std::string* id = sheet->attribute_ns(R_NS, "id");
    const auto alvo = id ? alvo_por_id.find(*id) : alvo_por_id.end();
    if (alvo == alvo_por_id.end()) continue;
    std::string caminho = alvo->second;
    if (caminho.starts_with('/')) caminho.erase(0, 1);
    if (!caminho.starts_with("xl/")) caminho.insert(0, "xl/");
    folhas.emplace_back(sheet->attribute_or("name", ""), std::move(caminho));
  }
  return folhas;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> caminhos_das_folhas(const ooxml::ZipReader& pacote) {
  return caminhos_em(pacote);
}

std::vector<std::pair<std::string, std::string>> caminhos_das_folhas(const ooxml::ZipFile& pacote) {
  return caminhos_em(pacote);
}

void substituir_pacote(const std::filesystem::path& destino, const std::function<void(ooxml::ZipWriter&)>& escrever) {
  std::filesystem::path temporario = destino;
  temporario += ".tmp";
  try {
    {
      ooxml::ZipWriter escritor(temporario);
      escrever(escritor);
    }
    std::filesystem::rename(temporario, destino);
  } catch (...) {
    std::error_code ignorado;
    std::filesystem::remove(temporario, ignorado);
    throw;
  }
}

int nivel_de_compressao(const ooxml::ZipEntry& entrada) {
  switch ((entrada.flags >> 1) & 3) {
    case 1: return 9;
    case 2:
    case 3: return 1;
    default: return 6;
  }
}
