#include "app/excel_writer/reparacoes.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "app/plataforma.hpp"
#include "ooxml/package.hpp"
#include "ooxml/part_lookup.hpp"
#include "ooxml/relationships.hpp"
#include "ooxml/sheet_scan.hpp"
#include "ooxml/xml.hpp"
#include "ooxml/zip_file.hpp"

namespace corvalis {

namespace fs = std::filesystem;

namespace {

using Substituicoes = std::map<std::string, std::string>;

// Writes the saved package again, once, with some entries' bytes replaced.
void reescrever_pacote(const std::string& guardado, const ooxml::ZipReader& pacote,
                       const Substituicoes& substituicoes) {
  if (substituicoes.empty()) return;
  ooxml::replace_archive(plataforma::caminho_utf8(guardado), [&](ooxml::ZipWriter& escritor) {
    ooxml::copy_entries(pacote, escritor, [&](const ooxml::ZipEntry& entrada) -> std::optional<std::string> {
      const auto nova = substituicoes.find(entrada.name);
      if (nova == substituicoes.end()) return std::nullopt;
      return nova->second;
    });
  });
}

// The source package, or nullopt when its file does not exist.
std::optional<ooxml::ZipReader> abrir_origem(const std::string& origem) {
  if (!fs::exists(plataforma::caminho_utf8(origem))) return std::nullopt;
  return ooxml::ZipReader::on_disk(plataforma::caminho_utf8(origem));
}

std::optional<std::string> ler_parte(const ooxml::ZipReader& pacote, const std::string& nome) {
  const ooxml::ZipEntry* entrada = pacote.find(nome);
  if (!entrada) return std::nullopt;
  return pacote.read(*entrada);
}

// Whether an entry is stored alike in both packages on disk: local header, compressed data and
// descriptor, byte for byte (one side held in memory, the other read a block at a time).
bool mesmos_bytes(const ooxml::ZipReader& fonte, const ooxml::ZipEntry& a, const ooxml::ZipReader& pacote,
                  const ooxml::ZipEntry& b) {
  if (!fonte.disk() || !pacote.disk() || a.method != b.method || a.crc32 != b.crc32 ||
      a.compressed_size != b.compressed_size || a.uncompressed_size != b.uncompressed_size) {
    return false;
  }
  const std::string registo = fonte.disk()->raw_record(a);
  std::size_t lidos = 0;
  bool iguais = true;
  pacote.disk()->raw_record_chunks(b, [&](std::string_view bloco) {
    iguais = iguais && lidos + bloco.size() <= registo.size() && registo.compare(lidos, bloco.size(), bloco) == 0;
    lidos += bloco.size();
  });
  return iguais && lidos == registo.size();
}

// The sheets the save copied as they stood in the source (same name, same part, same bytes):
// nothing of theirs can need restoring, and their parts need not be read.
std::set<std::string> folhas_como_estavam(const ooxml::ZipReader& fonte, const ooxml::ZipReader& pacote) {
  const std::vector<ooxml::SheetPart> guardadas = ooxml::sheet_parts(pacote);
  std::set<std::string> iguais;
  for (const ooxml::SheetPart& folha : ooxml::sheet_parts(fonte)) {
    if (std::find(guardadas.begin(), guardadas.end(), folha) == guardadas.end()) continue;
    const ooxml::ZipEntry* a = fonte.find(folha.part);
    const ooxml::ZipEntry* b = pacote.find(folha.part);
    if (a && b && a->name == b->name && mesmos_bytes(fonte, *a, pacote, *b)) iguais.insert(folha.name);
  }
  return iguais;
}

std::string_view sem_brancos_finais(std::string_view texto) {
  const std::size_t fim = texto.find_last_not_of(" \t\r\n");
  return fim == std::string_view::npos ? std::string_view() : texto.substr(0, fim + 1);
}

}  // namespace

void _restore_external_links(const std::string& guardado, const std::string& origem) {
  const auto fonte = abrir_origem(origem);
  if (!fonte) return;
  const ooxml::ZipReader pacote = ooxml::ZipReader::on_disk(plataforma::caminho_utf8(guardado));
  Substituicoes substituicoes;
  for (const ooxml::ZipEntry& entrada : fonte->entries()) {
    if (!entrada.name.starts_with(EXTERNAL_LINKS_PREFIX)) continue;
    const ooxml::ZipEntry* no_guardado = pacote.find(entrada.name);
    if (!no_guardado || no_guardado->name != entrada.name) continue;
    std::string bytes = fonte->read(entrada);
    if (bytes != pacote.read(*no_guardado)) substituicoes.emplace(entrada.name, std::move(bytes));
  }
  reescrever_pacote(guardado, pacote, substituicoes);
}

void _restore_worksheet_extensions(const std::string& guardado, const std::string& origem) {
  _restore_worksheet_extensions_except(guardado, origem, {});
}

void _restore_worksheet_extensions_except(const std::string& guardado, const std::string& origem,
                                          const std::set<std::string>& intactas) {
  const auto fonte = abrir_origem(origem);
  if (!fonte) return;
  const ooxml::ZipReader pacote = ooxml::ZipReader::on_disk(plataforma::caminho_utf8(guardado));
  const std::set<std::string> como_estavam = folhas_como_estavam(*fonte, pacote);
  std::map<std::string, std::string> extensoes;  // sheet name -> element to restore
  for (const auto& [folha, caminho] : ooxml::sheet_parts(*fonte)) {
    if (intactas.contains(folha) || como_estavam.contains(folha)) continue;
    const auto parte = ler_parte(*fonte, caminho);
    if (!parte) continue;
    std::string_view resto = sem_brancos_finais(*parte);
    if (!resto.ends_with("</worksheet>")) continue;
    resto = sem_brancos_finais(resto.substr(0, resto.size() - std::string_view("</worksheet>").size()));
    if (!resto.ends_with("</extLst>")) continue;
    resto.remove_suffix(std::string_view("</extLst>").size());
    std::size_t abertura = resto.rfind("<extLst");
    while (abertura != std::string_view::npos) {
      const char seguinte = abertura + 7 < resto.size() ? resto[abertura + 7] : '\0';
      if (seguinte == '>' || seguinte == ' ' || seguinte == '\t' || seguinte == '\r' || seguinte == '\n') break;
      abertura = abertura == 0 ? std::string_view::npos : resto.rfind("<extLst", abertura - 1);
    }
    if (abertura == std::string_view::npos) continue;
    const std::size_t fim_da_abertura = resto.find('>', abertura);
    if (fim_da_abertura == std::string_view::npos) continue;
    extensoes.emplace(folha, "<extLst xmlns:xr=\"" + std::string(ooxml::XR_NS) + "\">" +
                                 std::string(resto.substr(fim_da_abertura + 1)) + "</extLst>");
  }
  if (extensoes.empty()) return;

  Substituicoes substituicoes;
  for (const auto& [folha, caminho] : ooxml::sheet_parts(pacote)) {
    const auto extensao = extensoes.find(folha);
    if (extensao == extensoes.end()) continue;
    auto parte = ler_parte(pacote, caminho);
    if (!parte || parte->find("<extLst") != std::string::npos) continue;
    if (!sem_brancos_finais(*parte).ends_with("</worksheet>")) continue;
    parte->insert(parte->rfind("</worksheet>"), extensao->second);
    substituicoes.emplace(caminho, std::move(*parte));
  }
  reescrever_pacote(guardado, pacote, substituicoes);
}

namespace {

// Relationship id -> type, from the relationships part of `parte` (empty when it has none).
std::map<std::string, std::string> tipos_das_relacoes(const ooxml::ZipReader& pacote, const std::string& parte) {
  std::map<std::string, std::string> tipos;
  const std::string caminho = ooxml::rels_part_name(parte);
  const auto rels = ler_parte(pacote, caminho);
  if (!rels) return tipos;
  const ooxml::Relationships relacoes = ooxml::Relationships::parse(*rels, caminho);
  for (const ooxml::Relationship& relacao : relacoes.all()) {
    tipos.emplace(relacao.id, relacao.type);
  }
  return tipos;
}

// The source's content of a related part, and the relationship ids it may refer to.
struct ParteRelacionada {
  std::string bytes;
  std::map<std::string, std::string> relacoes;
};

// True when every relationship the source part had is in the saved part's, same id and type,
// so the restored content still points at what it should.
bool relacoes_concordam(const std::map<std::string, std::string>& da_fonte,
                        const std::map<std::string, std::string>& do_guardado) {
  for (const auto& [id, tipo] : da_fonte) {
    const auto igual = do_guardado.find(id);
    if (igual == do_guardado.end() || igual->second != tipo) return false;
  }
  return true;
}

}  // namespace

std::map<std::string, std::string> _related_part_by_sheet_name(const ooxml::ZipReader& pacote,
                                                              std::string_view tipo) {
  std::map<std::string, std::string> relacionadas;
  for (const auto& [folha, caminho] : ooxml::sheet_parts(pacote)) {
    if (auto parte = ooxml::related_part(pacote, caminho, tipo)) relacionadas.emplace(folha, std::move(*parte));
  }
  return relacionadas;
}

void _restore_related_parts(const std::string& guardado, const std::string& origem, std::string_view tipo) {
  const auto fonte = abrir_origem(origem);
  if (!fonte) return;
  std::map<std::string, ParteRelacionada> conteudos;  // sheet name -> the source's related part
  for (const auto& [folha, parte] : _related_part_by_sheet_name(*fonte, tipo)) {
    if (auto bytes = ler_parte(*fonte, parte)) {
      conteudos.emplace(folha, ParteRelacionada{std::move(*bytes), tipos_das_relacoes(*fonte, parte)});
    }
  }
  if (conteudos.empty()) return;

  const ooxml::ZipReader pacote = ooxml::ZipReader::on_disk(plataforma::caminho_utf8(guardado));
  Substituicoes substituicoes;
  for (const auto& [folha, parte] : _related_part_by_sheet_name(pacote, tipo)) {
    const auto conteudo = conteudos.find(folha);
    if (conteudo == conteudos.end()) continue;
    const auto atual = ler_parte(pacote, parte);
    if (!atual || *atual == conteudo->second.bytes) continue;
    // A saved part whose relationships were renumbered keeps the writer's content: the source's
    // would point at pictures it no longer has.
    if (!relacoes_concordam(conteudo->second.relacoes, tipos_das_relacoes(pacote, parte))) continue;
    substituicoes.emplace(parte, conteudo->second.bytes);
  }
  reescrever_pacote(guardado, pacote, substituicoes);
}

void _restore_drawings(const std::string& guardado, const std::string& origem) {
  _restore_related_parts(guardado, origem, DRAWING_KIND);
  _restore_related_parts(guardado, origem, VML_DRAWING_KIND);
}

namespace {

// The next cell element at or after `posicao` whose start tag opens with its reference.
std::optional<ooxml::ScannedCell> proxima_celula(std::string_view parte, std::size_t posicao) {
  for (std::size_t inicio = ooxml::find_cell(parte, posicao); inicio != std::string_view::npos;
       inicio = ooxml::find_cell(parte, inicio + 2)) {
    if (auto celula = ooxml::scan_cell(parte, inicio)) return celula;
  }
  return std::nullopt;
}

// After a cell's reference, up to the start tag's end (without its "/" when self-closing).
std::string_view atributos_de(std::string_view parte, const ooxml::ScannedCell& celula) {
  const std::size_t depois = celula.reference.data() + celula.reference.size() + 1 - parte.data();
  return parte.substr(depois, celula.tag_end - 1 - (celula.self_closing ? 1 : 0) - depois);
}

// Between a cell's start and end tags (empty for <c .../>).
std::string_view interior_da_celula(std::string_view parte, const ooxml::ScannedCell& celula) {
  if (celula.self_closing) return {};
  return parte.substr(celula.tag_end, celula.end - 4 - celula.tag_end);
}

// The inner bytes of the first element `nome` in `texto` (any attributes), "" for <nome/>.
std::optional<std::string_view> interior_de(std::string_view texto, std::string_view nome, std::size_t& posicao) {
  std::string abertura(1, '<');
  abertura += nome;
  for (std::size_t inicio = texto.find(abertura, posicao); inicio != std::string_view::npos;
       inicio = texto.find(abertura, inicio + 1)) {
    const std::size_t depois = inicio + abertura.size();
    if (depois >= texto.size()) return std::nullopt;
    const char c = texto[depois];
    if (c != '>' && c != '/' && c != ' ' && c != '\t' && c != '\r' && c != '\n') continue;
    const std::size_t fecho_da_tag = texto.find('>', depois);
    if (fecho_da_tag == std::string_view::npos) return std::nullopt;
    if (texto[fecho_da_tag - 1] == '/') {
      posicao = fecho_da_tag + 1;
      return std::string_view();
    }
    std::string fecho("</");
    fecho.append(nome).push_back('>');
    const std::size_t fim = texto.find(fecho, fecho_da_tag);
    if (fim == std::string_view::npos) return std::nullopt;
    posicao = fim + fecho.size();
    return texto.substr(fecho_da_tag + 1, fim - fecho_da_tag - 1);
  }
  return std::nullopt;
}

std::vector<std::string> strings_partilhadas(const ooxml::ZipReader& pacote) {
  std::vector<std::string> strings;
  const auto parte = ler_parte(pacote, std::string(SHARED_STRINGS_PART));
  if (!parte) return strings;
  std::size_t posicao = 0;
  while (auto si = interior_de(*parte, "si", posicao)) strings.emplace_back(*si);
  return strings;
}

// The string content of a cell: its <is> for an inline string, its shared string for t="s".
std::optional<std::string_view> conteudo_de_texto(std::string_view parte, const ooxml::ScannedCell& celula,
                                                  const std::vector<std::string>& partilhadas) {
  const std::string_view atributos = atributos_de(parte, celula);
  const std::string_view interior = interior_da_celula(parte, celula);
  if (atributos.find(" t=\"inlineStr\"") != std::string_view::npos) {
    std::size_t posicao = 0;
    return interior_de(interior, "is", posicao);
  }
  if (atributos.find(" t=\"s\"") != std::string_view::npos) {
    std::size_t posicao = 0;
    const auto v = interior_de(interior, "v", posicao);
    const std::optional<std::size_t> indice = v ? ooxml::number_from<std::size_t>(*v) : std::nullopt;
    if (!indice || *indice >= partilhadas.size()) return std::nullopt;
    return std::string_view(partilhadas[*indice]);
  }
  return std::nullopt;
}

std::string texto_simples(std::string_view conteudo) {
  const std::string documento = "<t xmlns=\"" + std::string(ooxml::MAIN_NS) + "\">" + std::string(conteudo) + "</t>";
  return ooxml::parse_xml(documento, "rich text").root->text_content();
}

struct TextoRico {
  std::string conteudo;
  std::string simples;
};

}  // namespace

void _restore_rich_text_runs(const std::string& guardado, const std::string& origem) {
  _restore_rich_text_runs_except(guardado, origem, {});
}

void _restore_rich_text_runs_except(const std::string& guardado, const std::string& origem,
                                    const std::set<std::string>& intactas) {
  const auto fonte = abrir_origem(origem);
  if (!fonte) return;
  const ooxml::ZipReader pacote = ooxml::ZipReader::on_disk(plataforma::caminho_utf8(guardado));
  const std::set<std::string> como_estavam = folhas_como_estavam(*fonte, pacote);
  const std::vector<std::string> partilhadas_da_fonte = strings_partilhadas(*fonte);
  std::map<std::string, std::map<std::string, TextoRico, std::less<>>> ricos;  // sheet -> ref -> content
  for (const auto& [folha, caminho] : ooxml::sheet_parts(*fonte)) {
    if (intactas.contains(folha) || como_estavam.contains(folha)) continue;
    const auto parte = ler_parte(*fonte, caminho);
    if (!parte) continue;
    for (auto c = proxima_celula(*parte, 0); c; c = proxima_celula(*parte, c->end)) {
      const auto conteudo = conteudo_de_texto(*parte, *c, partilhadas_da_fonte);
      if (!conteudo || conteudo->find("<r") == std::string_view::npos) continue;
      ricos[folha][std::string(c->reference)] = {std::string(*conteudo), texto_simples(*conteudo)};
    }
  }
  if (ricos.empty()) return;

  const std::vector<std::string> partilhadas = strings_partilhadas(pacote);
  Substituicoes substituicoes;
  for (const auto& [folha, caminho] : ooxml::sheet_parts(pacote)) {
    const auto da_folha = ricos.find(folha);
    if (da_folha == ricos.end()) continue;
    const auto parte = ler_parte(pacote, caminho);
    if (!parte) continue;
    std::string nova;
    std::size_t copiado = 0;
    for (auto c = proxima_celula(*parte, 0); c; c = proxima_celula(*parte, c->end)) {
      const auto rico = da_folha->second.find(c->reference);
      const std::string_view atributos = atributos_de(*parte, *c);
      if (rico == da_folha->second.end() || c->self_closing || !atributos.ends_with(" t=\"inlineStr\"")) continue;
      const auto conteudo = conteudo_de_texto(*parte, *c, partilhadas);
      if (!conteudo || texto_simples(*conteudo) != rico->second.simples) continue;
      nova.append(*parte, copiado, c->start - copiado);
      nova += "<c r=\"";
      nova += c->reference;
      nova += "\"";
      nova += atributos;
      nova += "><is>" + rico->second.conteudo + "</is></c>";
      copiado = c->end;
    }
    if (copiado == 0) continue;
    nova.append(*parte, copiado);
    if (nova != *parte) substituicoes.emplace(caminho, std::move(nova));
  }
  reescrever_pacote(guardado, pacote, substituicoes);
}

}  // namespace corvalis
