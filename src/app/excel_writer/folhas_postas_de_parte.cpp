/*
 * Loads a workbook while keeping chosen large sheets out of memory past their header, and backs
 * the one save that follows. abrir tries the load repeatedly, each time dropping sheets the
 * library cannot split, whose kept rows or anchors reach the data rows, or whose auditor cells
 * cannot be put aside, until a load leaves the candidate set unchanged. While the data rows stream
 * past, rewrite-mode sheets hand them to a CelulasADireita. During filling, linhas_novas hands out
 * each sheet's row store. Before the save, preparar attaches those stores to their sheets and
 * escrever_copia_leve writes the header-only copy. Afterwards, repor uses the size and write time
 * recorded at opening to refuse a file that changed, and it also checks that the style table still
 * matches.
 */
#include "app/excel_writer/folhas_postas_de_parte.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "app/erros.hpp"
#include "app/excel_writer/folhas_postas_de_parte_direita.hpp"
#include "app/excel_writer/folhas_postas_de_parte_linhas.hpp"
#include "app/plataforma.hpp"
#include "ooxml/deflated_rows.hpp"
#include "ooxml/package.hpp"
#include "ooxml/part_lookup.hpp"
#include "ooxml/sheet_scan.hpp"
#include "ooxml/styles.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/zip_file.hpp"

namespace corvalis {

namespace fs = std::filesystem;

// parte is set only when abrir returns the object. novas exists only for sheets that have direita,
// and linhas_novas creates it on first use.
struct FolhasPostasDeParte::Folha {
  FolhaGrande declarada;
  std::string parte;  // path of its part in the opened package
  std::unique_ptr<CelulasADireita> direita;  // rewrite mode
  std::unique_ptr<LinhasNovas> novas;
};

namespace {

// The workbook's related part of relationship kind `tipo` ("styles", "sharedStrings"), if any.
std::optional<std::string> parte_do_livro(const ooxml::ZipReader& pacote, std::string_view tipo) {
  return ooxml::related_part(pacote, ooxml::workbook_part(pacote), tipo);
}

// Falls back to a default Styles when the workbook has no styles relationship or its entry is
// absent.
ooxml::Styles estilos_de(const ooxml::ZipReader& pacote) {
  const auto parte = parte_do_livro(pacote, "styles");
  const ooxml::ZipEntry* entrada = parte ? pacote.find(*parte) : nullptr;
  return entrada ? ooxml::Styles::parse(pacote.read(*entrada), *parte) : ooxml::Styles();
}

// Font, fill, border, number format code, alignment, protection and quote prefix.
bool mesmo_aspeto(const ooxml::CellFormat& a, const ooxml::CellFormat& b) {
  // When neither format carries a code, built-in formats are compared by id. Otherwise the codes
  // are compared, so different custom ids with the same code match.
  const bool mesmo_numero = a.number_format.empty() && b.number_format.empty()
                                ? a.number_format_id == b.number_format_id
                                : a.number_format == b.number_format;
  return mesmo_numero && a.font == b.font && a.fill == b.fill && a.border == b.border &&
         a.alignment == b.alignment && a.protection == b.protection && a.quote_prefix == b.quote_prefix;
}

// Only ever compared for equality with the value taken in abrir, so the clock's epoch does not
// matter.
std::int64_t modificado_ns(const fs::path& caminho) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(fs::last_write_time(caminho).time_since_epoch())
      .count();
}

// ---------------------------------------------------------------------------------------------
// Opening

// Whether anything loaded of the sheet reaches its first data row: a row there, a note, a merged
// range or a hyperlink anchored there (touching one, as the save does for hyperlinks, makes the
// row), or a shared formula of the header whose range runs into the rows left in the file.
bool em_conflito(ooxml::Workbook& livro, const FolhaGrande& folha) {
  const auto indice = livro.sheet_index(folha.nome);
  // A sheet the loaded workbook lacks counts as in conflict and is dropped.
  if (!indice) return true;
  const ooxml::Worksheet& ws = livro.sheet_at(*indice);
  const std::uint32_t primeira = folha.primeira_linha_de_dados;
  const std::vector<std::uint32_t> linhas = ws.row_numbers();
  // The last entry of row_numbers is taken as the highest loaded row.
  if (!linhas.empty() && linhas.back() >= primeira) return true;
  for (const ooxml::Note& nota : ws.notes()) {
    if (nota.cell.row >= primeira) return true;
  }
  for (const ooxml::RangeRef& area : ws.merged_ranges()) {
    if (area.last.row >= primeira) return true;
  }
  // A reference that does not parse counts as reaching the data, so in doubt the sheet is loaded
  // in full.
  const auto chega_aos_dados = [&](const std::string& ref) {
    try {
      return ooxml::RangeRef::parse(ref).last.row >= primeira;
    } catch (const std::exception&) {
      return true;
    }
  };
  for (const ooxml::Hyperlink& ligacao : ws.hyperlinks()) {
    if (chega_aos_dados(ligacao.ref)) return true;
  }
  bool partilhada = false;
  // for_each_cell has no early exit. Once the flag is set, the || skips parsing for the remaining
  // cells.
  ws.for_each_cell([&](const ooxml::CellRef& celula) {
    const auto formula = ws.formula(celula);
    if (formula && formula->kind == ooxml::FormulaKind::shared && !formula->ref.empty()) {
      partilhada = partilhada || chega_aos_dados(formula->ref);
    }
  });
  return partilhada;
}

}  // namespace

std::pair<std::unique_ptr<ooxml::Workbook>, std::unique_ptr<FolhasPostasDeParte>> FolhasPostasDeParte::abrir(
    const fs::path& caminho, const std::vector<FolhaGrande>& folhas) {
  // The constructor is private, which rules out make_unique.
  std::unique_ptr<FolhasPostasDeParte> objeto(new FolhasPostasDeParte());
  objeto->_caminho = caminho;
  // Size and write time are taken before reading, so that repor can detect any change between
  // opening and saving.
  objeto->_tamanho = fs::file_size(caminho);
  objeto->_modificado_ns = modificado_ns(caminho);

  std::vector<FolhaGrande> candidatas;
  // A repeated name keeps its first declaration.
  for (const FolhaGrande& f : folhas) {
    const auto igual = [&](const FolhaGrande& c) { return c.nome == f.nome; };
    if (std::none_of(candidatas.begin(), candidatas.end(), igual)) candidatas.push_back(f);
  }
  const ooxml::ZipReader pacote = ooxml::ZipReader::on_disk(caminho);
  // The callback streams the shared-strings part to TextosPartilhados in chunks, and delivers
  // nothing when the workbook has none.
  TextosPartilhados textos([&](const std::function<void(std::string_view)>& receber) {
    const auto parte = parte_do_livro(pacote, "sharedStrings");
    const ooxml::ZipEntry* entrada = parte ? pacote.find(*parte) : nullptr;
    if (entrada) pacote.read_chunks(*entrada, receber);
  });
  const auto sem = [&](const std::string& nome) {
    std::erase_if(candidatas, [&](const FolhaGrande& c) { return c.nome == nome; });
  };
  // Each round drops the sheets that cannot stay aside and opens the file again without them.
  while (!candidatas.empty()) {
    // Each round starts over, so stores and temporary files from a failed round are replaced.
    objeto->_folhas.clear();
    ooxml::PartialSheets em_parte;
    std::string falhou;
    for (const FolhaGrande& declarada : candidatas) {
      auto folha = std::make_unique<Folha>();
      folha->declarada = declarada;
      ooxml::PartialSheet& como = em_parte[declarada.nome];
      // Rows before this number load as usual. The rest go unloaded and, in rewrite mode, are
      // handed to unread_rows.
      como.first_unread_row = declarada.primeira_linha_de_dados;
      if (declarada.ultima_coluna_reescrita) {
        folha->direita = std::make_unique<CelulasADireita>(*declarada.ultima_coluna_reescrita);
        // The sheet's name is recorded before rethrowing, because the catch below must know which
        // sheet to drop.
        como.unread_rows = [direita = folha->direita.get(), &textos, &falhou,
                            nome = declarada.nome](std::string_view linha) {
          try {
            direita->guardar(linha, textos);
          } catch (const NaoSeparavel&) {
            falhou = nome;
            throw;
          }
        };
      }
      objeto->_folhas.emplace(declarada.nome, std::move(folha));
    }
    std::unique_ptr<ooxml::Workbook> livro;
    try {
      livro = std::make_unique<ooxml::Workbook>(caminho, std::move(em_parte));
    } catch (const ooxml::UnsplittableSheet& e) {
      sem(e.sheet());  // loads in full
      continue;
    } catch (const NaoSeparavel&) {
      sem(falhou);
      continue;
    }
    // Names the workbook lacks are dropped from both the candidates and the stores.
    std::erase_if(candidatas, [&](const FolhaGrande& c) { return !livro->sheet_index(c.nome); });
    std::erase_if(objeto->_folhas, [&](const auto& par) { return !livro->sheet_index(par.first); });
    const std::size_t antes = candidatas.size();
    // Any conflicting sheet was already split in this load, so the whole load is redone without
    // it. With three candidates and one conflict, the next round runs with two. Only a round that
    // removes nothing returns.
    std::erase_if(candidatas, [&](const FolhaGrande& c) { return em_conflito(*livro, c); });
    if (candidatas.size() != antes) continue;
    // The load succeeded but no sheet remained aside, for instance when every name was missing.
    if (objeto->_folhas.empty()) return {std::move(livro), nullptr};
    for (auto& [nome, folha] : objeto->_folhas) folha->parte = livro->sheet(nome).part_name();
    return {std::move(livro), std::move(objeto)};
  }
  // Every candidate was dropped, so the workbook is loaded in full.
  return {std::make_unique<ooxml::Workbook>(caminho), nullptr};
}

FolhasPostasDeParte::~FolhasPostasDeParte() { fechar(); }

bool FolhasPostasDeParte::posta_de_parte(std::string_view nome) const { return _folhas.contains(nome); }

std::set<std::string> FolhasPostasDeParte::nomes() const {
  std::set<std::string> nomes;
  for (const auto& [nome, folha] : _folhas) nomes.insert(nome);
  return nomes;
}

LinhasNovas* FolhasPostasDeParte::linhas_novas(std::string_view nome) {
  const auto achada = _folhas.find(nome);
  if (achada == _folhas.end() || !achada->second->direita) return nullptr;
  Folha& folha = *achada->second;
  // Building the store rewinds the auditor's cells to their first row.
  if (!folha.novas) folha.novas.reset(new LinhasNovas(*folha.direita, *folha.declarada.ultima_coluna_reescrita));
  return folha.novas.get();
}

void FolhasPostasDeParte::preparar(ooxml::Workbook& wb) {
  for (auto& [nome, folha] : _folhas) {
    const std::vector<std::uint32_t> linhas = wb.sheet(nome).row_numbers();
    // The filler wrote at or below the first data row of the loaded sheet, which would collide
    // with the rows kept in the file.
    if (!linhas.empty() && linhas.back() >= folha->declarada.primeira_linha_de_dados) {
      throw Erro("folha '" + nome + "': a linha " + std::to_string(linhas.back()) +
                 " foi escrita na zona dos dados postos de parte");
    }
    if (!folha->direita) continue;
    LinhasNovas& novas = *linhas_novas(nome);
    // New rows must start at or after the first data row.
    if (novas.ultima_linha() != 0 && novas._aberto().first_row() < folha->declarada.primeira_linha_de_dados) {
      throw Erro("folha '" + nome + "': linhas novas acima da primeira linha de dados");
    }
    // _terminar appends the remaining auditor rows and finishes the stream. The sheet keeps a
    // pointer to it, so this object must outlive the save.
    wb.sheet(nome).attach_rows(&novas._terminar());
  }
}

void FolhasPostasDeParte::fechar() {
  for (auto& [nome, folha] : _folhas) {
    if (folha->novas) folha->novas->fechar();
  }
}

// ---------------------------------------------------------------------------------------------
// The light copy

namespace {

// The part up to its first data row, closed there.
std::string esboco(const ooxml::ZipFile& zip, const ooxml::ZipEntry& entrada, const std::string& folha,
                   std::uint32_t primeira) {
  ooxml::ZipEntryStream fluxo(zip, entrada);
  std::string esboco;
  ooxml::split_rows(fluxo, folha, primeira, [&](std::string_view bytes) { esboco.append(bytes); });
  return esboco;
}

}  // namespace

void FolhasPostasDeParte::escrever_copia_leve(const fs::path& caminho) const {
  // Reads the file on disk, not the loaded workbook. cortes is keyed by part path so that each
  // package entry finds its sheet.
  const ooxml::ZipFile zip = ooxml::ZipFile::open(_caminho);
  std::map<std::string, std::pair<std::string, std::uint32_t>> cortes;  // part -> sheet, first data row
  for (const auto& [nome, folha] : _folhas) cortes[folha->parte] = {nome, folha->declarada.primeira_linha_de_dados};
  ooxml::ZipWriter escritor(caminho);
  // Returning nullopt copies the entry unchanged, while a string replaces its content with the cut
  // part.
  ooxml::copy_entries(zip, escritor, [&](const ooxml::ZipEntry& e) -> std::optional<std::string> {
    const auto corte = cortes.find(e.name);
    if (corte == cortes.end()) return std::nullopt;
    return esboco(zip, e, corte->second.first, corte->second.second);
  });
}

// ---------------------------------------------------------------------------------------------
// After the save

void FolhasPostasDeParte::repor(const fs::path& guardado) {
  const std::string ficheiro = plataforma::texto_utf8(_caminho.filename());
  std::error_code erro;
  const auto tamanho = fs::file_size(_caminho, erro);
  // A failed size query, a different size or a different write time all mean the file changed.
  if (erro || tamanho != _tamanho || modificado_ns(_caminho) != _modificado_ns) {
    throw ErroEsperado(ficheiro + " mudou desde que foi aberto - não foi alterado; volte a correr a ação.");
  }
  // The rows copied name their styles by position in the cell-format table, any of them: every
  // position of the opened file must stand for the same formatting in the saved package.
  const ooxml::Styles antes = estilos_de(ooxml::ZipReader::on_disk(_caminho));
  const ooxml::Styles depois = estilos_de(ooxml::ZipReader::on_disk(guardado));
  // Every index of the opened table is checked, since the copied rows may use any of them. The
  // saved table may be longer, but it must not be shorter.
  for (std::uint32_t indice = 0; indice < antes.size(); ++indice) {
    if (indice >= depois.size() || !mesmo_aspeto(antes.resolve(indice), depois.resolve(indice))) {
      throw ErroEsperado(ficheiro + ": o estilo " + std::to_string(indice) +
                         " das linhas postas de parte mudaria ao guardar - o ficheiro não foi alterado.");
    }
  }
}

}  // namespace corvalis
