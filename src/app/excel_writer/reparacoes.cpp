#include "app/excel_writer/reparacoes.hpp"

#include <charconv>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "app/plataforma.hpp"
#include "ooxml/package.hpp"
#include "ooxml/xml.hpp"

namespace fs = std::filesystem;

namespace {

using Substituicoes = std::map<std::string, std::string>;

// Writes the saved package again with some entries' bytes replaced: every entry in its order
// with its own metadata and compression, into a ".tmp" beside it, then one rename over it.
void reescrever_pacote(const std::string& guardado, const ooxml::ZipReader& pacote,
                       const Substituicoes& substituicoes) {
  if (substituicoes.empty()) return;
  substituir_pacote(plataforma::caminho_utf8(guardado), [&](ooxml::ZipWriter& escritor) {
    for (const ooxml::ZipEntry& entrada : pacote.entries()) {
      const auto nova = substituicoes.find(entrada.name);
      if (nova == substituicoes.end()) escritor.copy_raw(pacote, entrada);
      else escritor.add(entrada, nova->second, nivel_de_compressao(entrada));
    }
    escritor.finish(pacote.comment());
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

std::string_view sem_brancos_finais(std::string_view texto) {
  const std::size_t fim = texto.find_last_not_of(" \t\r\n");
  return fim == std::string_view::npos ? std::string_view() : texto.substr(0, fim + 1);
}

// "dir/../x/./y" without its "." and ".." steps.
std::string normalizar(std::string_view caminho) {
  std::vector<std::string_view> partes;
  for (std::size_t inicio = 0; inicio <= caminho.size();) {
    std::size_t barra = caminho.find('/', inicio);
    if (barra == std::string_view::npos) barra = caminho.size();
    const std::string_view parte = caminho.substr(inicio, barra - inicio);
    if (parte == "..") {
      if (!partes.empty()) partes.pop_back();
    } else if (!parte.empty() && parte != ".") {
      partes.push_back(parte);
    }
    inicio = barra + 1;
  }
  std::string resultado;
  for (std::string_view parte : partes) {
    if (!resultado.empty()) resultado += '/';
    resultado += parte;
  }
  return resultado;
}

}  // namespace

void _restore_external_links(const std::string& guardado, const std::string& origem) {
  const auto fonte = abrir_origem(origem);
  if (!fonte) return;
  const ooxml::ZipReader pacote = ooxml::ZipReader::on_disk(plataforma::caminho_utf8(guardado));
  Substituicoes substituicoes;
  for (const ooxml::ZipEntry& entrada : fonte->entries()) {
    if (!entrada.name.starts_with(_EXTERNAL_LINKS_PREFIX)) continue;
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
  std::map<std::string, std::string> extensoes;  // sheet name -> element to restore
  for (const auto& [folha, caminho] : caminhos_das_folhas(*fonte)) {
    if (intactas.contains(folha)) continue;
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
    extensoes.emplace(folha, "<extLst xmlns:xr=\"" + std::string(_XR_NS) + "\">" +
                                 std::string(resto.substr(fim_da_abertura + 1)) + "</extLst>");
  }
  if (extensoes.empty()) return;

  const ooxml::ZipReader pacote = ooxml::ZipReader::on_disk(plataforma::caminho_utf8(guardado));
  Substituicoes substituicoes;
  for (const auto& [folha, caminho] : caminhos_das_folhas(pacote)) {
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

// "dir/file" -> "dir/_rels/file.rels".
std::string caminho_das_relacoes(const std::string& parte) {
  const std::size_t barra = parte.rfind('/');
  if (barra == std::string::npos) return "_rels/" + parte + ".rels";
  return parte.substr(0, barra) + "/_rels/" + parte.substr(barra + 1) + ".rels";
}

// Relationship id -> type, from the relationships part of `parte` (empty when it has none).
std::map<std::string, std::string> tipos_das_relacoes(const ooxml::ZipReader& pacote, const std::string& parte) {
  std::map<std::string, std::string> tipos;
  const std::string caminho = caminho_das_relacoes(parte);
  const auto rels = ler_parte(pacote, caminho);
  if (!rels) return tipos;
  const ooxml::XmlDocument documento = ooxml::parse_xml(*rels, caminho);
  for (const auto& relacao : documento.root->children) {
    if (relacao->is(PACKAGE_RELS_NS, "Relationship")) {
      tipos.emplace(relacao->attribute_or("Id", ""), relacao->attribute_or("Type", ""));
    }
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
  for (const auto& [folha, caminho] : caminhos_das_folhas(pacote)) {
    const std::string rels_da_folha = caminho_das_relacoes(caminho);
    const auto rels = ler_parte(pacote, rels_da_folha);
    if (!rels) continue;
    const std::size_t barra = caminho.rfind('/');
    const std::string pasta = barra == std::string::npos ? "" : caminho.substr(0, barra);
    const ooxml::XmlDocument documento = ooxml::parse_xml(*rels, rels_da_folha);
    for (const auto& relacao : documento.root->children) {
      if (!relacao->is(PACKAGE_RELS_NS, "Relationship") || relacao->attribute_or("Type", "") != tipo) continue;
      const std::string alvo = relacao->attribute_or("Target", "");
      relacionadas.emplace(folha, alvo.starts_with('/') ? alvo.substr(1) : normalizar(pasta + "/" + alvo));
      break;
    }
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
  _restore_related_parts(guardado, origem, _DRAWING_REL_TYPE);
  _restore_related_parts(guardado, origem, _VML_DRAWING_REL_TYPE);
}

namespace {

// One cell element of a worksheet part, as the byte pattern <c r="[A-Z]+[0-9]+"[^>]*?(?:/>|>.*?</c>)
// finds it.
struct Celula {
  std::size_t inicio = 0;
  std::size_t fim = 0;          // one past the element
  std::string_view referencia;  // "B7"
  std::string_view atributos;   // after the reference's closing quote, up to the tag's end
  std::string_view interior;    // between the start and end tags (empty for <c .../>)
  bool vazia = false;
};

// The next cell element at or after `posicao`, scanning plain bytes (no regular-expression engine:
// sheets run to many megabytes).
std::optional<Celula> proxima_celula(std::string_view parte, std::size_t posicao) {
  constexpr std::string_view ABERTURA = "<c r=\"";
  for (std::size_t inicio = parte.find(ABERTURA, posicao); inicio != std::string_view::npos;
       inicio = parte.find(ABERTURA, inicio + 1)) {
    std::size_t i = inicio + ABERTURA.size();
    const std::size_t letras = i;
    while (i < parte.size() && parte[i] >= 'A' && parte[i] <= 'Z') ++i;
    const std::size_t digitos = i;
    while (i < parte.size() && parte[i] >= '0' && parte[i] <= '9') ++i;
    if (i == digitos || digitos == letras || i >= parte.size() || parte[i] != '"') continue;
    const std::size_t fecho_da_tag = parte.find('>', i);
    if (fecho_da_tag == std::string_view::npos) return std::nullopt;
    Celula c;
    c.inicio = inicio;
    c.referencia = parte.substr(letras, i - letras);
    if (parte[fecho_da_tag - 1] == '/') {
      c.vazia = true;
      c.atributos = parte.substr(i + 1, fecho_da_tag - 1 - (i + 1));
      c.fim = fecho_da_tag + 1;
      return c;
    }
    const std::size_t fecho = parte.find("</c>", fecho_da_tag);
    if (fecho == std::string_view::npos) return std::nullopt;
    c.atributos = parte.substr(i + 1, fecho_da_tag - (i + 1));
    c.interior = parte.substr(fecho_da_tag + 1, fecho - fecho_da_tag - 1);
    c.fim = fecho + 4;
    return c;
  }
  return std::nullopt;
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
  const auto parte = ler_parte(pacote, std::string(_SHARED_STRINGS_PART));
  if (!parte) return strings;
  std::size_t posicao = 0;
  while (auto si = interior_de(*parte, "si", posicao)) strings.emplace_back(*si);
  return strings;
}

// The string content of a cell: its <is> for an inline string, its shared string for t="s".
std::optional<std::string_view> conteudo_de_texto(const Celula& celula, const std::vector<std::string>& partilhadas) {
  if (celula.atributos.find(" t=\"inlineStr\"") != std::string_view::npos) {
    std::size_t posicao = 0;
    return interior_de(celula.interior, "is", posicao);
  }
  if (celula.atributos.find(" t=\"s\"") != std::string_view::npos) {
    std::size_t posicao = 0;
    const auto v = interior_de(celula.interior, "v", posicao);
    std::size_t indice = 0;
    if (!v || v->empty()) return std::nullopt;
    const auto [fim, erro] = std::from_chars(v->data(), v->data() + v->size(), indice);
    if (erro != std::errc() || fim != v->data() + v->size() || indice >= partilhadas.size()) return std::nullopt;
    return std::string_view(partilhadas[indice]);
  }
  return std::nullopt;
}

std::string texto_simples(std::string_view conteudo) {
  const std::string documento = "<t xmlns=\"" + std::string(MAIN_NS) + "\">" + std::string(conteudo) + "</t>";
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
  const std::vector<std::string> partilhadas_da_fonte = strings_partilhadas(*fonte);
  std::map<std::string, std::map<std::string, TextoRico, std::less<>>> ricos;  // sheet -> ref -> content
  for (const auto& [folha, caminho] : caminhos_das_folhas(*fonte)) {
    if (intactas.contains(folha)) continue;
    const auto parte = ler_parte(*fonte, caminho);
    if (!parte) continue;
    for (auto c = proxima_celula(*parte, 0); c; c = proxima_celula(*parte, c->fim)) {
      const auto conteudo = conteudo_de_texto(*c, partilhadas_da_fonte);
      if (!conteudo || conteudo->find("<r") == std::string_view::npos) continue;
      ricos[folha][std::string(c->referencia)] = {std::string(*conteudo), texto_simples(*conteudo)};
    }
  }
  if (ricos.empty()) return;

  const ooxml::ZipReader pacote = ooxml::ZipReader::on_disk(plataforma::caminho_utf8(guardado));
  const std::vector<std::string> partilhadas = strings_partilhadas(pacote);
  Substituicoes substituicoes;
  for (const auto& [folha, caminho] : caminhos_das_folhas(pacote)) {
    const auto da_folha = ricos.find(folha);
    if (da_folha == ricos.end()) continue;
    const auto parte = ler_parte(pacote, caminho);
    if (!parte) continue;
    std::string nova;
    std::size_t copiado = 0;
    for (auto c = proxima_celula(*parte, 0); c; c = proxima_celula(*parte, c->fim)) {
      const auto rico = da_folha->second.find(c->referencia);
      if (rico == da_folha->second.end() || c->vazia || !c->atributos.ends_with(" t=\"inlineStr\"")) continue;
      const auto conteudo = conteudo_de_texto(*c, partilhadas);
      if (!conteudo || texto_simples(*conteudo) != rico->second.simples) continue;
      nova.append(*parte, copiado, c->inicio - copiado);
      nova += "<c r=\"" + std::string(c->referencia) + "\"";
      nova += c->atributos;
      nova += "><is>" + rico->second.conteudo + "</is></c>";
      copiado = c->fim;
    }
    if (copiado == 0) continue;
    nova.append(*parte, copiado);
    if (nova != *parte) substituicoes.emplace(caminho, std::move(nova));
  }
  reescrever_pacote(guardado, pacote, substituicoes);
}
