// The byte scanner of big sheets over any worksheet part: the part is cut at a row the input
// picks, once with the rows handed apart and once without. Each cut gives its pieces or throws
// ooxml::UnsplittableSheet; the pieces put back together are the part byte for byte (but for
// white space between rows), each row piece is a <row> element, the offset returned is where the first row piece starts, and every
// cell the scanner finds in a row names the column and row its reference says.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apoio.hpp"
#include "ooxml/cell.hpp"
#include "ooxml/error.hpp"
#include "ooxml/package.hpp"
#include "ooxml/sheet_scan.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/zip_file.hpp"

namespace {

using corvalis_fuzz::falha;

struct Corte {
  std::string antes;  // what the sink got up to the first row piece
  std::string depois;
  std::vector<std::string> linhas;
  std::optional<std::uint64_t> inicio;
};

Corte cortar(const ooxml::ZipFile& zip, std::uint32_t primeira, bool com_linhas) {
  Corte corte;
  ooxml::ZipEntryStream fluxo(zip, zip.entries().at(0));
  bool em_linhas = false;
  const auto sink = [&](std::string_view bytes) { (em_linhas ? corte.depois : corte.antes).append(bytes); };
  if (com_linhas) {
    corte.inicio = ooxml::split_rows(fluxo, "F", primeira, sink, [&](std::string_view linha) {
      em_linhas = true;
      corte.linhas.emplace_back(linha);
    });
  } else {
    corte.inicio = ooxml::split_rows(fluxo, "F", primeira, sink);
  }
  return corte;
}

void verificar_celulas(std::string_view linha) {
  for (std::size_t pos = ooxml::find_cell(linha, 0); pos != std::string_view::npos; pos = ooxml::find_cell(linha, pos + 1)) {
    const std::optional<ooxml::ScannedCell> celula = ooxml::scan_cell(linha, pos);
    if (!celula) continue;
    if (celula->end > linha.size() || celula->tag_end > celula->end) falha("célula lida para lá da linha");
    const std::optional<ooxml::CellRef> ref = ooxml::parse_cell_ref(celula->reference);
    if (ref && (ref->column != celula->column || ref->row != celula->row)) {
      falha("a célula " + std::string(celula->reference) + " lida noutro lugar");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  const std::string_view parte = corvalis_fuzz::texto(dados, tamanho);
  // The row to cut at: small numbers mostly, as the fixtures' rows are.
  const std::uint64_t h = corvalis_fuzz::resumo(parte);
  const std::uint32_t primeira = (h & 0x100) != 0 ? static_cast<std::uint32_t>(h >> 32) : 1 + static_cast<std::uint32_t>(h % 16);

  const corvalis_fuzz::FicheiroTemporario ficheiro("", "corte.zip");
  {
    ooxml::ZipWriter escritor(ficheiro.caminho());
    ooxml::ZipEntry meta;
    meta.name = "xl/worksheets/sheet1.xml";
    meta.method = (h & 1) != 0 ? 0 : 8;
    escritor.add(meta, parte, (h & 1) != 0 ? 0 : 1);
    escritor.finish();
  }
  const ooxml::ZipFile zip = ooxml::ZipFile::open(ficheiro.caminho());

  std::optional<Corte> com;
  try {
    com = cortar(zip, primeira, true);
  } catch (const ooxml::UnsplittableSheet&) {
  }
  if (com) {
    // The pieces are the part in order; only the white space between rows may be left out.
    if (parte.substr(0, com->antes.size()) != com->antes) falha("o que vem antes das linhas não é o começo da folha");
    std::size_t pos = com->antes.size();
    const auto saltar_brancos = [&] {
      while (pos < parte.size() && (parte[pos] == ' ' || parte[pos] == '\t' || parte[pos] == '\r' || parte[pos] == '\n')) ++pos;
    };
    for (const std::string& linha : com->linhas) {
      if (linha.rfind("<row", 0) != 0) falha("pedaço de linha que não começa por <row");
      verificar_celulas(linha);
      saltar_brancos();
      if (parte.compare(pos, linha.size(), linha) != 0) falha("uma linha do corte não é a que está na folha");
      pos += linha.size();
    }
    if (!com->linhas.empty()) saltar_brancos();
    if (parte.substr(pos) != com->depois) falha("o que vem depois das linhas não é o fim da folha");
    if (com->inicio.has_value() != !com->linhas.empty()) falha("início do corte sem linhas, ou linhas sem início");
    if (com->inicio && *com->inicio != com->antes.size()) falha("o início do corte não é onde começa a primeira linha");
  }

  try {
    const Corte sem = cortar(zip, primeira, false);
    if (com && sem.inicio != com->inicio) falha("os dois cortes discordam do início");
    if (com && sem.antes.compare(0, com->antes.size(), com->antes) != 0) falha("os dois cortes discordam do que vem antes");
  } catch (const ooxml::UnsplittableSheet&) {
    if (com) falha("o corte sem linhas recusa o que o corte com linhas aceitou");
  }
  return 0;
}
