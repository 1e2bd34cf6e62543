#include "app/excel_writer/folhas_postas_de_parte.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <system_error>

#include "app/erros.hpp"
#include "app/excel_writer/folhas_postas_de_parte_linhas.hpp"
#include "app/excel_writer/partes_xlsx.hpp"
#include "app/plataforma.hpp"
#include "ooxml/cell.hpp"
#include "ooxml/package.hpp"
#include "ooxml/styles.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/xml.hpp"
#include "ooxml/zip_file.hpp"

namespace fs = std::filesystem;

struct FolhasPostasDeParte::Folha {
  FolhaGrande declarada;
  std::string parte;  // path of its part in the opened package
  _Analise analise;
  std::string esboco;  // the part as the light copy holds it
  std::unique_ptr<LinhasNovas> novas;
};

// ---------------------------------------------------------------------------------------------
// LinhasNovas

namespace {

ooxml::RowStore& aberto(const std::unique_ptr<ooxml::RowStore>& store) {
  if (!store) throw Erro("armazém de linhas novas já fechado");
  return *store;
}

}  // namespace

void LinhasNovas::escrever(std::uint32_t numero, std::span<const ooxml::RowCell> celulas) {
  aberto(_store).append(numero, celulas);
}

void LinhasNovas::descartar() { aberto(_store).discard(); }

void LinhasNovas::linhas(const std::function<void(std::uint32_t, std::string_view)>& receber) {
  ooxml::RowStore::Reader leitor = aberto(_store).read();
  std::uint32_t numero = 0;
  std::string_view xml;
  while (leitor.next(numero, xml)) receber(numero, xml);
}

void LinhasNovas::fechar() { _store.reset(); }

std::uint32_t LinhasNovas::ultima_linha() const noexcept { return _store ? _store->last_row() : 0; }

std::uint32_t LinhasNovas::ultima_coluna() const noexcept { return _store ? _store->last_column() : 0; }

// ---------------------------------------------------------------------------------------------
// Packages

namespace {


std::string ler_tudo(const fs::path& caminho) {
  std::ifstream entrada(caminho, std::ios::binary);
  if (!entrada) throw Erro("não foi possível ler " + plataforma::texto_utf8(caminho));
  return std::string(std::istreambuf_iterator<char>(entrada), {});
}

// A fresh path in the system's temporary folder.
fs::path temporario_novo() {
  static std::atomic<unsigned> contador{0};
  std::random_device aleatorio;
  return fs::temp_directory_path() /
         ("corvalis-leve-" + std::to_string(aleatorio()) + "-" + std::to_string(contador++) + ".xlsx");
}

// The opened package with each part in `esbocos` replaced by its sketch; every entry keeps its
// name, time, compression method and attributes.
std::string construir_copia_leve(const ooxml::ZipFile& zip, const std::map<std::string, const std::string*>& esbocos) {
  const fs::path temporario = temporario_novo();
  struct Apagar {
    const fs::path& caminho;
    ~Apagar() {
      std::error_code ignorado;
      fs::remove(caminho, ignorado);
    }
  } apagar{temporario};
  {
    ooxml::ZipWriter escritor(temporario);
    for (const ooxml::ZipEntry& e : zip.entries()) {
      const auto esboco = esbocos.find(e.name);
      if (esboco == esbocos.end()) escritor.copy_raw(zip, e);
      else escritor.add(e, *esboco->second, nivel_de_compressao(e));
    }
    escritor.finish();
  }
  return ler_tudo(temporario);
}

std::int64_t modificado_ns(const fs::path& caminho) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(fs::last_write_time(caminho).time_since_epoch())
      .count();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Opening

namespace {

// The sketch and the analysis of one sheet; throws _NaoSeparavel.
void separar(const ooxml::ZipFile& zip, const ooxml::ZipEntry& entrada, FolhasPostasDeParte::Folha& folha);

// Whether the loaded sheet has anything at or below its first data row: the library would then
// write that row besides the copied one. Notes, merged ranges and hyperlinks anchored there
// count too, since touching one (as the save does for hyperlinks) creates the row.
bool em_conflito(ooxml::Workbook& livro, const FolhaGrande& folha) {
  const auto indice = livro.sheet_index(folha.nome);
  if (!indice) return true;
  const ooxml::Worksheet& ws = livro.sheet_at(*indice);
  const std::uint32_t primeira = folha.primeira_linha_de_dados;
  const std::vector<std::uint32_t> linhas = ws.row_numbers();
  if (!linhas.empty() && linhas.back() >= primeira) return true;
  for (const ooxml::Note& nota : ws.notes()) {
    if (nota.cell.row >= primeira) return true;
  }
  for (const ooxml::RangeRef& area : ws.merged_ranges()) {
    if (area.last.row >= primeira) return true;
  }
  for (const ooxml::Hyperlink& ligacao : ws.hyperlinks()) {
    try {
      if (ooxml::RangeRef::parse(ligacao.ref).last.row >= primeira) return true;
    } catch (const std::exception&) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::pair<std::unique_ptr<ooxml::Workbook>, std::unique_ptr<FolhasPostasDeParte>> FolhasPostasDeParte::abrir(
    const fs::path& caminho, const std::vector<FolhaGrande>& folhas, const Carregar& carregar) {
  std::unique_ptr<FolhasPostasDeParte> objeto(new FolhasPostasDeParte());
  objeto->_caminho = caminho;
  objeto->_tamanho = fs::file_size(caminho);
  objeto->_modificado_ns = modificado_ns(caminho);

  const ooxml::ZipFile zip = ooxml::ZipFile::open(caminho);
  const auto caminhos = caminhos_das_folhas(zip);
  for (const FolhaGrande& declarada : folhas) {
    const auto achada = std::find_if(caminhos.begin(), caminhos.end(),
                                     [&](const auto& par) { return par.first == declarada.nome; });
    const ooxml::ZipEntry* entrada = achada == caminhos.end() ? nullptr : zip.find(achada->second);
    if (!entrada || objeto->_folhas.contains(declarada.nome)) continue;
    auto folha = std::make_unique<Folha>();
    folha->declarada = declarada;
    folha->parte = entrada->name;
    try {
      separar(zip, *entrada, *folha);
    } catch (const _NaoSeparavel&) {
      continue;  // loads in full
    }
    objeto->_folhas.emplace(declarada.nome, std::move(folha));
  }

  while (!objeto->_folhas.empty()) {
    std::map<std::string, const std::string*> esbocos;
    for (const auto& [nome, folha] : objeto->_folhas) esbocos.emplace(folha->parte, &folha->esboco);
    objeto->_copia_leve = construir_copia_leve(zip, esbocos);
    std::unique_ptr<ooxml::Workbook> carregado = carregar(objeto->_copia_leve);
    std::erase_if(objeto->_folhas, [&](const auto& par) { return em_conflito(*carregado, par.second->declarada); });
    if (objeto->_folhas.size() == esbocos.size()) {
      for (auto& [nome, folha] : objeto->_folhas) std::string().swap(folha->esboco);
      return {std::move(carregado), std::move(objeto)};
    }
  }
  return {carregar(ler_tudo(caminho)), nullptr};
}

namespace {

void separar(const ooxml::ZipFile& zip, const ooxml::ZipEntry& entrada, FolhasPostasDeParte::Folha& folha) {
  ooxml::ZipEntryStream fluxo(zip, entrada);
  _LeitorDeFolha leitor([&] { return fluxo.next(); });
  const std::uint32_t primeira = folha.declarada.primeira_linha_de_dados;
  const auto reescrita = folha.declarada.ultima_coluna_reescrita;
  _Pedaco tipo;
  std::string xml;
  std::uint32_t anterior = 0;
  while (leitor.proximo(tipo, xml)) {
    if (tipo != _Pedaco::linha) {
      folha.esboco += xml;
      continue;
    }
    const _EtiquetaDeLinha etiqueta = _ler_etiqueta_de_linha(xml);
    if (!etiqueta.numero || *etiqueta.numero <= anterior) throw _NaoSeparavel("linha sem número ou fora de ordem");
    anterior = *etiqueta.numero;
    if (anterior < primeira) {
      folha.esboco += xml;
      continue;
    }
    std::vector<_Celula> celulas = _celulas_da_linha(xml, anterior);
    if (!reescrita) {
      _analisar_celulas(xml, celulas, folha.analise);
      if (etiqueta.estilo) folha.analise.estilos.insert(*etiqueta.estilo);
      folha.analise.ultima_linha = anterior;
      continue;
    }
    std::erase_if(celulas, [&](const _Celula& c) { return c.coluna <= *reescrita; });
    if (celulas.empty()) continue;
    _analisar_celulas(xml, celulas, folha.analise);
    folha.analise.ultima_linha = anterior;
  }
}

}  // namespace

FolhasPostasDeParte::~FolhasPostasDeParte() { fechar(); }

bool FolhasPostasDeParte::posta_de_parte(std::string_view nome) const { return _folhas.contains(nome); }

LinhasNovas* FolhasPostasDeParte::linhas_novas(std::string_view nome) {
  const auto achada = _folhas.find(nome);
  if (achada == _folhas.end() || !achada->second->declarada.ultima_coluna_reescrita) return nullptr;
  Folha& folha = *achada->second;
  if (!folha.novas) folha.novas = std::make_unique<LinhasNovas>();
  return folha.novas.get();
}

void FolhasPostasDeParte::escrever_copia_leve(const fs::path& caminho) const {
  std::ofstream saida(caminho, std::ios::binary | std::ios::trunc);
  saida.write(_copia_leve.data(), static_cast<std::streamsize>(_copia_leve.size()));
  saida.close();
  if (!saida) throw Erro("não foi possível escrever a cópia leve em " + plataforma::texto_utf8(caminho));
}

void FolhasPostasDeParte::fechar() {
  for (auto& [nome, folha] : _folhas) {
    if (folha->novas) folha->novas->fechar();
  }
}

// ---------------------------------------------------------------------------------------------
// Putting the rows back

namespace {

// The workbook's related part of relationship type `tipo` ("styles", "sharedStrings"), if any.
std::optional<std::string> parte_do_livro(const std::function<std::optional<std::string>(const std::string&)>& ler,
                                          std::string_view tipo) {
  const auto rels = ler("xl/_rels/workbook.xml.rels");
  if (!rels) return std::nullopt;
  const ooxml::XmlDocument documento = ooxml::parse_xml(*rels, "xl/_rels/workbook.xml.rels");
  const std::string procurado = std::string(R_NS) + "/" + std::string(tipo);
  for (const auto& relacao : documento.root->children) {
    if (!relacao->is(PACKAGE_RELS_NS, "Relationship") || relacao->attribute_or("Type", "") != procurado) continue;
    const std::string alvo = relacao->attribute_or("Target", "");
    return alvo.starts_with('/') ? alvo.substr(1) : alvo.starts_with("xl/") ? alvo : "xl/" + alvo;
  }
  return std::nullopt;
}

ooxml::Styles estilos_de(const std::function<std::optional<std::string>(const std::string&)>& ler) {
  const auto parte = parte_do_livro(ler, "styles");
  const auto bytes = parte ? ler(*parte) : std::nullopt;
  return bytes ? ooxml::Styles::parse(*bytes, *parte) : ooxml::Styles();
}

// Font, fill, border, number format code, alignment, protection and quote prefix.
bool mesmo_aspeto(const ooxml::CellFormat& a, const ooxml::CellFormat& b) {
  const bool mesmo_numero = a.number_format.empty() && b.number_format.empty()
                                ? a.number_format_id == b.number_format_id
                                : a.number_format == b.number_format;
  return mesmo_numero && a.font == b.font && a.fill == b.fill && a.border == b.border &&
         a.alignment == b.alignment && a.protection == b.protection && a.quote_prefix == b.quote_prefix;
}

bool fim_de_nome(char c) { return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Start of the element `<nome` (followed by white space, `>` or `/`) at or after `pos`.
std::size_t elemento(std::string_view xml, std::string_view nome, std::size_t pos = 0) {
  for (pos = xml.find(nome, pos); pos != std::string_view::npos; pos = xml.find(nome, pos + 1)) {
    if (pos + nome.size() < xml.size() && fim_de_nome(xml[pos + nome.size()])) return pos;
  }
  return std::string_view::npos;
}

struct Divisao {
  std::string antes;
  std::string depois;
};

// The saved part split where the data rows go.
Divisao dividir(const std::string& parte, const std::string& nome) {
  const std::size_t fim = parte.find(_FIM_DOS_DADOS);
  if (fim != std::string::npos) return {parte.substr(0, fim), parte.substr(fim)};
  for (std::size_t p = elemento(parte, "<sheetData"); p != std::string::npos; p = elemento(parte, "<sheetData", p + 1)) {
    std::size_t k = p + 10;
    while (k < parte.size() && (parte[k] == ' ' || parte[k] == '\t' || parte[k] == '\r' || parte[k] == '\n')) ++k;
    if (parte.compare(k, 2, "/>") == 0) {
      return {parte.substr(0, p + 10) + ">", std::string(_FIM_DOS_DADOS) + parte.substr(k + 2)};
    }
  }
  throw Erro("folha '" + nome + "' guardada sem <sheetData>");
}

void verificar_cabecalho(std::string_view antes, const FolhaGrande& folha) {
  for (std::size_t r = elemento(antes, "<row"); r != std::string_view::npos; r = elemento(antes, "<row", r + 1)) {
    const auto numero = _ler_etiqueta_de_linha(antes.substr(r)).numero;
    if (numero && *numero >= folha.primeira_linha_de_dados) {
      throw Erro("folha '" + folha.nome + "': a linha " + std::to_string(*numero) +
                 " foi guardada na zona dos dados postos de parte");
    }
  }
}

// The dimension written for the header alone, widened to the rows put back.
void alargar_dimensao(std::string& antes, std::uint32_t ultima_linha, std::uint32_t ultima_coluna) {
  if (ultima_linha == 0) return;
  const std::size_t d = elemento(antes, "<dimension");
  if (d == std::string::npos) return;
  const std::size_t fim = antes.find('>', d);
  const std::size_t ref = antes.find(" ref=\"", d);
  if (fim == std::string::npos || ref == std::string::npos || ref > fim) return;
  const std::size_t valor = ref + 6;
  const std::size_t fecho = antes.find('"', valor);
  if (fecho == std::string::npos || fecho > fim) return;
  const std::string atual = antes.substr(valor, fecho - valor);
  const std::size_t dois_pontos = atual.find(':');
  const std::string primeira = atual.substr(0, dois_pontos);
  const auto ate = ooxml::parse_cell_ref(dois_pontos == std::string::npos ? atual : atual.substr(dois_pontos + 1));
  if (!ate) return;
  const std::string novo = primeira + ":" + ooxml::column_name(std::max(ate->column, ultima_coluna)) +
                           std::to_string(std::max(ate->row, ultima_linha));
  antes.replace(valor, fecho - valor, novo);
}

// Buffers what goes into a streamed entry, handing it over a block at a time.
class Saida {
 public:
  explicit Saida(ooxml::ZipWriter& escritor) : _escritor(escritor) {}
  std::string& texto() { return _texto; }
  void talvez_despejar() {
    if (_texto.size() >= _BLOCO) despejar();
  }
  void despejar() {
    _escritor.write(_texto);
    _texto.clear();
  }

 private:
  ooxml::ZipWriter& _escritor;
  std::string _texto;
};

// Reads a set-aside sheet's data rows again from the opened file.
class LinhasAntigas {
 public:
  LinhasAntigas(const ooxml::ZipFile& zip, const ooxml::ZipEntry& entrada, std::uint32_t primeira)
      : _fluxo(zip, entrada), _leitor([this] { return _fluxo.next(); }), _primeira(primeira) {}

  // The next data row into `xml`, with its start tag read; false at the end.
  bool proxima(std::string& xml, _EtiquetaDeLinha& etiqueta) {
    _Pedaco tipo;
    while (_leitor.proximo(tipo, xml)) {
      if (tipo != _Pedaco::linha) continue;
      etiqueta = _ler_etiqueta_de_linha(xml);
      if (etiqueta.numero && *etiqueta.numero >= _primeira) return true;
    }
    return false;
  }

 private:
  ooxml::ZipEntryStream _fluxo;
  _LeitorDeFolha _leitor;
  std::uint32_t _primeira;
};

void repor_mantidas(LinhasAntigas& antigas, _TextosPartilhados& textos, Saida& saida) {
  std::string xml;
  _EtiquetaDeLinha etiqueta;
  while (antigas.proxima(xml, etiqueta)) {
    _etiqueta_de_linha_limpa(std::string_view(xml).substr(0, etiqueta.fim), saida.texto());
    if (!etiqueta.fechada) {
      _celulas_copiaveis(std::string_view(xml).substr(etiqueta.fim, xml.size() - etiqueta.fim - 6), textos,
                         saida.texto());
      saida.texto() += "</row>";
    }
    saida.talvez_despejar();
  }
}

// The cells of an old row past the rewritten columns, made copyable ("" when none).
std::string celulas_a_direita(const std::string& xml, std::uint32_t numero, std::uint32_t ultima_reescrita,
                              _TextosPartilhados& textos) {
  std::string escolhidas;
  for (const _Celula& c : _celulas_da_linha(xml, numero)) {
    if (c.coluna > ultima_reescrita) escolhidas.append(xml, c.inicio, c.fim - c.inicio);
  }
  std::string copiaveis;
  if (!escolhidas.empty()) _celulas_copiaveis(escolhidas, textos, copiaveis);
  return copiaveis;
}

void repor_reescritas(LinhasAntigas& antigas, LinhasNovas* novas, std::uint32_t ultima_reescrita,
                      _TextosPartilhados& textos, Saida& saida) {
  std::string xml;
  _EtiquetaDeLinha etiqueta;
  std::uint32_t numero = 0;
  std::string direita;
  // The next old row with cells to keep, or numero 0 at the end.
  auto avancar = [&] {
    numero = 0;
    while (antigas.proxima(xml, etiqueta)) {
      direita = celulas_a_direita(xml, *etiqueta.numero, ultima_reescrita, textos);
      if (direita.empty()) continue;
      numero = *etiqueta.numero;
      return;
    }
  };
  auto so_antiga = [&] {
    saida.texto() += "<row r=\"" + std::to_string(numero) + "\">" + direita + "</row>";
    saida.talvez_despejar();
    avancar();
  };
  avancar();
  if (novas) {
    novas->linhas([&](std::uint32_t nova, std::string_view linha) {
      while (numero != 0 && numero < nova) so_antiga();
      if (numero != nova) {
        saida.texto() += linha;
      } else {
        // New cells never pass the rewritten columns: the old ones follow in column order.
        if (linha.ends_with("/>")) saida.texto().append(linha.substr(0, linha.size() - 2)) += '>';
        else saida.texto().append(linha.substr(0, linha.size() - 6));
        saida.texto() += direita + "</row>";
        avancar();
      }
      saida.talvez_despejar();
    });
  }
  while (numero != 0) so_antiga();
}


using Folhas = std::map<std::string, std::unique_ptr<FolhasPostasDeParte::Folha>, std::less<>>;

// Copied rows name their styles by position in the cell-format table: each position they use
// must stand for the same formatting in the opened file and in the saved package.
void verificar_estilos(const ooxml::ZipFile& original, const ooxml::ZipReader& salvo, const std::string& ficheiro,
                       const Folhas& folhas) {
  std::set<std::uint32_t> usados;
  for (const auto& [nome, folha] : folhas) usados.insert(folha->analise.estilos.begin(), folha->analise.estilos.end());
  if (usados.empty()) return;
  const ooxml::Styles antes = estilos_de([&](const std::string& nome) -> std::optional<std::string> {
    const ooxml::ZipEntry* e = original.find(nome);
    return e ? std::optional<std::string>(original.read(*e)) : std::nullopt;
  });
  const ooxml::Styles depois = estilos_de([&](const std::string& nome) -> std::optional<std::string> {
    const ooxml::ZipEntry* e = salvo.find(nome);
    return e ? std::optional<std::string>(salvo.read(*e)) : std::nullopt;
  });
  for (const std::uint32_t indice : usados) {
    if (indice >= antes.size() || indice >= depois.size() ||
        !mesmo_aspeto(antes.resolve(indice), depois.resolve(indice))) {
      throw ErroEsperado(ficheiro + ": o estilo " + std::to_string(indice) +
                         " das linhas postas de parte mudaria ao guardar - o ficheiro não foi alterado.");
    }
  }
}

// The saved part of a set-aside sheet with its data rows streamed back in.
void reconstruir(FolhasPostasDeParte::Folha& folha, const ooxml::ZipFile& original, const ooxml::ZipReader& salvo,
                 const ooxml::ZipEntry& entrada, _TextosPartilhados& textos, ooxml::ZipWriter& escritor) {
  const FolhaGrande& declarada = folha.declarada;
  Divisao divisao = dividir(salvo.read(entrada), declarada.nome);
  verificar_cabecalho(divisao.antes, declarada);
  std::uint32_t ultima_linha = folha.analise.ultima_linha;
  std::uint32_t ultima_coluna = folha.analise.ultima_coluna;
  if (folha.novas) {
    ultima_linha = std::max(ultima_linha, folha.novas->ultima_linha());
    ultima_coluna = std::max(ultima_coluna, folha.novas->ultima_coluna());
  }
  alargar_dimensao(divisao.antes, ultima_linha, ultima_coluna);

  const ooxml::ZipEntry* de_origem = original.find(folha.parte);
  if (!de_origem) throw Erro("folha '" + declarada.nome + "' em falta no ficheiro aberto");
  // A big part: the fast level, as the library writes big sheets.
  escritor.begin(entrada, 1);
  Saida saida(escritor);
  saida.texto() = std::move(divisao.antes);
  try {
    LinhasAntigas antigas(original, *de_origem, declarada.primeira_linha_de_dados);
    if (declarada.ultima_coluna_reescrita) {
      repor_reescritas(antigas, folha.novas.get(), *declarada.ultima_coluna_reescrita, textos, saida);
    } else {
      repor_mantidas(antigas, textos, saida);
    }
  } catch (const _NaoSeparavel& e) {
    throw Erro("folha '" + declarada.nome + "': " + e.what());
  }
  saida.texto() += divisao.depois;
  saida.despejar();
  escritor.end();
}

}  // namespace

void FolhasPostasDeParte::repor(const fs::path& guardado) {
  const std::string ficheiro = plataforma::texto_utf8(_caminho.filename());
  std::error_code erro;
  const auto tamanho = fs::file_size(_caminho, erro);
  if (erro || tamanho != _tamanho || modificado_ns(_caminho) != _modificado_ns) {
    throw ErroEsperado(ficheiro + " mudou desde que foi aberto - não foi alterado; volte a correr a ação.");
  }
  const ooxml::ZipFile original = ooxml::ZipFile::open(_caminho);
  const ooxml::ZipReader salvo = ooxml::ZipReader::open(guardado);
  verificar_estilos(original, salvo, ficheiro, _folhas);

  std::map<std::string, Folha*> por_parte;  // saved part -> sheet
  const auto caminhos = caminhos_das_folhas(salvo);
  for (auto& [nome, folha] : _folhas) {
    const auto achada = std::find_if(caminhos.begin(), caminhos.end(), [&](const auto& p) { return p.first == nome; });
    if (achada == caminhos.end() || !salvo.find(achada->second)) {
      throw Erro("folha '" + nome + "' em falta no ficheiro guardado");
    }
    if (folha->novas && folha->novas->ultima_linha() != 0 &&
        folha->novas->ultima_linha() < folha->declarada.primeira_linha_de_dados) {
      throw Erro("folha '" + nome + "': linhas novas acima da primeira linha de dados");
    }
    por_parte.emplace(salvo.find(achada->second)->name, folha.get());
  }

  substituir_pacote(guardado, [&](ooxml::ZipWriter& escritor) {
    _TextosPartilhados textos([&](const std::function<void(std::string_view)>& receber) {
      const auto lido = [&](const std::string& nome) -> std::optional<std::string> {
        const ooxml::ZipEntry* e = original.find(nome);
        return e ? std::optional<std::string>(original.read(*e)) : std::nullopt;
      };
      const auto parte = parte_do_livro(lido, "sharedStrings");
      const ooxml::ZipEntry* entrada = parte ? original.find(*parte) : nullptr;
      if (entrada) original.read_chunks(*entrada, receber);
    });
    for (const ooxml::ZipEntry& entrada : salvo.entries()) {
      const auto folha = por_parte.find(entrada.name);
      if (folha == por_parte.end()) escritor.copy_raw(salvo, entrada);
      else reconstruir(*folha->second, original, salvo, entrada, textos, escritor);
    }
    escritor.finish(salvo.comment());
  });
}
