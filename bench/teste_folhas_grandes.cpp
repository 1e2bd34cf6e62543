// A 01_BL-like working paper holding two ledger sheets of 500 000 rows (16 columns each, the
// auditor's mark beside every 50th line of "Extrato N") and a small "SNC" sheet. Two fills, each
// against a baseline measured in the same run:
// - both ledgers set aside and kept, one cell of "SNC" changed, saved: time against a raw zip copy
//   of the package, and peak memory;
// - "Extrato N" (in a workbook without "Extrato N-1") rewritten with a new ledger of as many lines:
//   time against the zlib floor of that sheet (its old part inflated once, its new content deflated
//   at level 1 once).
// The kept-ledgers save is also timed without the disk flushes, for their cost.
// The same fill with the ledgers loaded in full is measured for comparison (--sem-inteiro leaves
// it out).
//
//   bench_teste_folhas_grandes [rows per ledger, default 500000] [--sem-inteiro]

#include <charconv>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/excel_writer/teste.hpp"
#include "medicao.hpp"
#include "ooxml_apoio.hpp"
#include "ooxml/durable_file.hpp"
#include "ooxml/package.hpp"
#include "ooxml/row_store.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"
#include "ooxml/zip_file.hpp"

using namespace corvalis;

namespace {

namespace fs = std::filesystem;

const std::string XML = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
const std::string NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char* const CABECALHO[16] = {"Conta", "Descrição da conta", "Data", "Movimento", "Descrição", "Diário",
                                   "Documento", "Débito", "Crédito", "Saldo", "Mês", "Nível 2", "Nível 3",
                                   "Nível 4", "Dígitos", "Data de registo"};

std::string folha(const std::string& linhas) {
  return XML + "<worksheet xmlns=\"" + NS + "\" xmlns:r=\"" + REL +
         "\"><dimension ref=\"A1\"/><sheetViews><sheetView workbookViewId=\"0\"><pane ySplit=\"2\" topLeftCell=\"A3\" "
         "activePane=\"bottomLeft\" state=\"frozen\"/></sheetView></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>"
         "<cols><col min=\"1\" max=\"16\" width=\"14\" customWidth=\"1\"/></cols><sheetData>" +
         linhas + "</sheetData><autoFilter ref=\"A2:P2\"/><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" "
                  "bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/></worksheet>";
}

std::string texto(const std::string& ref, const std::string& t) {
  return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + t + "</t></is></c>";
}

// The template: "SNC" and the ledger sheets `extratos`, with their headers only.
void escrever_modelo(const fs::path& caminho, const std::vector<std::string>& extratos) {
  std::vector<std::string> folhas = {"SNC"};
  folhas.insert(folhas.end(), extratos.begin(), extratos.end());
  ooxml::ZipWriter zip(caminho);
  ooxml::ZipEntry e;
  const auto parte = [&](const std::string& nome, const std::string& conteudo) {
    e.name = nome;
    zip.add(e, conteudo);
  };
  const std::string tipo = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
  std::string tipos = XML + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package."
                            "relationships+xml\"/><Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                            "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" + tipo + "sheet.main+xml\"/>"
                            "<Override PartName=\"/xl/styles.xml\" ContentType=\"" + tipo + "styles+xml\"/>";
  std::string livro = XML + "<workbook xmlns=\"" + NS + "\" xmlns:r=\"" + REL + "\"><bookViews><workbookView/></bookViews><sheets>";
  std::string relacoes = XML + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (std::size_t i = 0; i < folhas.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    tipos += "<Override PartName=\"/xl/worksheets/sheet" + n + ".xml\" ContentType=\"" + tipo + "worksheet+xml\"/>";
    livro += "<sheet name=\"" + folhas[i] + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    relacoes += "<Relationship Id=\"rId" + n + "\" Type=\"" + REL + "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
  }
  relacoes += "<Relationship Id=\"rId9\" Type=\"" + REL + "/styles\" Target=\"styles.xml\"/>";
  parte("[Content_Types].xml", tipos + "</Types>");
  parte("_rels/.rels", XML + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                             "<Relationship Id=\"rId1\" Type=\"" + REL + "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                             "</Relationships>");
  parte("xl/workbook.xml", livro + "</sheets><calcPr calcId=\"191029\"/></workbook>");
  parte("xl/_rels/workbook.xml.rels", relacoes + "</Relationships>");
  std::string snc;
  for (int r = 1; r <= 60; ++r) {
    const std::string n = std::to_string(r);
    snc += "<row r=\"" + n + "\">" + texto("A" + n, std::to_string(10 + r)) + "<c r=\"B" + n + "\" s=\"1\"><v>" +
           std::to_string(r * 1000) + "</v></c></row>";
  }
  parte("xl/worksheets/sheet1.xml", folha(snc));
  for (std::size_t i = 2; i <= folhas.size(); ++i) {
    std::string cabecalho = "<row r=\"1\">" + texto("A1", folhas[i - 1]) + "</row><row r=\"2\">";
    for (std::uint32_t c = 0; c < 16; ++c) cabecalho += texto(ooxml::column_name(c + 1) + "2", CABECALHO[c]);
    parte("xl/worksheets/sheet" + std::to_string(i) + ".xml", folha(cabecalho + "</row>"));
  }
  parte("xl/styles.xml", ooxml_bench::ESTILOS_DO_EXTRATO);
  zip.finish();
}

// With `com_anterior`, "Extrato N-1" and "Extrato N"; without, "Extrato N" alone.
void escrever_livro(const fs::path& caminho, std::uint32_t linhas, bool com_anterior) {
  const fs::path modelo = fs::path(caminho) += ".modelo";
  escrever_modelo(modelo, com_anterior ? std::vector<std::string>{"Extrato N-1", "Extrato N"}
                                       : std::vector<std::string>{"Extrato N"});
  ooxml::RowStore anterior, corrente;
  if (com_anterior) ooxml_bench::encher_extrato(anterior, linhas, 17, false);
  ooxml_bench::encher_extrato(corrente, linhas, 0, true);
  {
    ooxml::Workbook livro(modelo);
    if (com_anterior) livro.sheet("Extrato N-1").attach_rows(&anterior);
    livro.sheet("Extrato N").attach_rows(&corrente);
    livro.save(caminho);
  }
  fs::remove(modelo);
}

// How the fill treats the ledgers: loaded in full, both set aside and kept, or "Extrato N"
// rewritten with a new ledger of as many lines.
enum class Modo { inteiro, mantidos, reescrita };

// Changes one amount of "SNC" (and in rewrite mode writes the new "Extrato N"), then saves.
class Bancada : public Teste {
 public:
  Bancada(std::string caminho, Modo modo, std::uint32_t linhas = 0)
      : Teste(std::move(caminho)), _modo(modo), _linhas(linhas) {}

  // Seconds from the start of the fill to the load's end, to the new rows' end and to the end of
  // each save step (8: the rename).
  std::vector<std::pair<std::string, double>> marcas;

  void fill_excel_file() override {
    const auto inicio = std::chrono::steady_clock::now();
    const auto marcar = [&](std::string o_que) {
      marcas.emplace_back(std::move(o_que), std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count());
    };
    _depois_do_passo = [&](int passo) { marcar("passo " + std::to_string(passo)); };
    auto wb = _load_workbook();
    marcar("abrir");
    if (_modo != Modo::inteiro && !_folhas_postas_de_parte) throw std::runtime_error("nenhum extrato ficou posto de parte");
    _write(wb->sheet("SNC"), 5, 2, 1234.56);
    if (_modo == Modo::reescrita) {
      LinhasNovas* novas = _folhas_postas_de_parte->linhas_novas("Extrato N");
      if (!novas) throw std::runtime_error("Extrato N não ficou posto de parte para reescrever");
      std::vector<ooxml::RowCell> celulas;
      for (std::uint32_t i = 0; i < _linhas; ++i) {
        ooxml_bench::linha_do_extrato(celulas, i, 5);
        novas->escrever(3 + i, celulas);
      }
      marcar("linhas novas");
    }
    _save(*wb);
    marcar("passo 8");
  }

 protected:
  std::vector<FolhaGrande> _folhas_grandes() const override {
    if (_modo == Modo::inteiro) return {};
    if (_modo == Modo::reescrita) return {FolhaGrande{"Extrato N", 3, 16}};
    return {FolhaGrande{"Extrato N-1", 3, std::nullopt}, FolhaGrande{"Extrato N", 3, std::nullopt}};
  }

 private:
  Modo _modo;
  std::uint32_t _linhas;
};

// A raw copy of every entry, the package read whole into memory first or streamed from the file.
void copia_crua(const fs::path& origem, const fs::path& destino, bool em_memoria) {
  const ooxml::ZipReader pacote = em_memoria ? ooxml::ZipReader::open(origem) : ooxml::ZipReader::on_disk(origem);
  ooxml::ZipWriter escritor(destino);
  for (const ooxml::ZipEntry& entrada : pacote.entries()) escritor.copy_raw(pacote, entrada);
  escritor.finish(pacote.comment());
}

// What the rewrite's filler spends building its cells alone, to be told apart from the rewrite.
double so_as_celulas(std::uint32_t linhas) {
  return medicao::melhor_de(2, [&] {
    std::vector<ooxml::RowCell> celulas;
    std::size_t tamanho = 0;
    for (std::uint32_t i = 0; i < linhas; ++i) {
      ooxml_bench::linha_do_extrato(celulas, i, 5);
      tamanho += std::get<std::string>(celulas[4].value).size();
    }
    if (tamanho == 0) std::cout << "";
  });
}

// The least a save that carries the rows through must do: inflate every part once (what opening
// reads) and inflate and deflate it again at level 1 (what saving writes).
void inflar_e_recomprimir(const fs::path& origem, const fs::path& destino) {
  const ooxml::ZipFile pacote = ooxml::ZipFile::open(origem);
  for (const ooxml::ZipEntry& entrada : pacote.entries()) {
    ooxml::ZipEntryStream fluxo(pacote, entrada);
    while (!fluxo.next().empty()) {
    }
  }
  ooxml::ZipWriter escritor(destino);
  for (const ooxml::ZipEntry& entrada : pacote.entries()) {
    ooxml::ZipEntryStream fluxo(pacote, entrada);
    escritor.begin(entrada, 1);
    for (std::string_view bloco = fluxo.next(); !bloco.empty(); bloco = fluxo.next()) escritor.write(bloco);
    escritor.end();
  }
  escritor.finish();
}

// The zlib floor of rewriting one sheet: its old part inflated once, its new content deflated at
// level 1 once (the new content read beforehand, outside the time).
class MinimoDeReescrever {
 public:
  MinimoDeReescrever(const fs::path& antigo, const fs::path& novo, const std::string& parte, fs::path destino)
      : _velho(ooxml::ZipFile::open(antigo)), _parte(parte), _destino(std::move(destino)) {
    const ooxml::ZipFile guardado = ooxml::ZipFile::open(novo);
    _entrada = *guardado.find(parte);
    _conteudo = guardado.read(_entrada);
  }

  double medir() const {
    return medicao::segundos([&] {
      ooxml::ZipEntryStream fluxo(_velho, *_velho.find(_parte));
      while (!fluxo.next().empty()) {
      }
      ooxml::ZipWriter escritor(_destino);
      escritor.add(_entrada, _conteudo, 1);
      escritor.finish();
    });
  }

 private:
  ooxml::ZipFile _velho;
  std::string _parte;
  fs::path _destino;
  ooxml::ZipEntry _entrada;
  std::string _conteudo;
};

struct Medida {
  double segundos = 0;
  double pico_mib = 0;
};

Medida medir(const std::function<void()>& trabalho) {
  medicao::reiniciar_pico_memoria();
  Medida m;
  m.segundos = medicao::segundos(trabalho);
  m.pico_mib = medicao::pico_memoria_mib();
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint32_t linhas = 500000;
  bool com_inteiro = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--sem-inteiro") {
      com_inteiro = false;
    } else if (std::from_chars(arg.data(), arg.data() + arg.size(), linhas).ec != std::errc() || linhas == 0) {
      std::cerr << "uso: bench_teste_folhas_grandes [linhas por extrato] [--sem-inteiro]\n";
      return 2;
    }
  }
  const fs::path pasta = fs::temp_directory_path() / "corvalis-bench-teste";
  fs::remove_all(pasta);
  fs::create_directories(pasta);
  const fs::path livro = pasta / "01_BL.xlsx";
  const fs::path copia = pasta / "copia.xlsx";

  std::cout << "A gerar 01_BL.xlsx com dois extratos de " << linhas << " linhas...\n";
  escrever_livro(livro, linhas, true);
  // The rewrite's workbook holds that ledger alone, so that its time is that sheet's.
  const fs::path so_um = pasta / "so_um.xlsx";
  escrever_livro(so_um, linhas, false);
  const double mib = static_cast<double>(fs::file_size(livro)) / (1024.0 * 1024.0);
  const double rss_inicial = static_cast<double>(medicao::estado_kib("VmRSS")) / 1024.0;

  // Set aside first, while the process is still small, so that its peak is its own.
  Bancada primeira(livro.string(), Modo::mantidos);
  const Medida parte = medir([&] { primeira.fill_excel_file(); });
  double parte_melhor = parte.segundos;
  for (int i = 0; i < 2; ++i) {
    parte_melhor =
        std::min(parte_melhor, medicao::segundos([&] { Bancada(livro.string(), Modo::mantidos).fill_excel_file(); }));
  }
  // What durable saves cost: the same save with the disk flushes and without them, taking turns.
  double com_flush = parte_melhor;
  double sem_flush = 1e300;
  for (int i = 0; i < 3; ++i) {
    const ooxml::FlushCall antes = ooxml::set_flush_call([](const fs::path&, ooxml::FlushTarget) { return true; });
    sem_flush =
        std::min(sem_flush, medicao::segundos([&] { Bancada(livro.string(), Modo::mantidos).fill_excel_file(); }));
    ooxml::set_flush_call(antes);
    com_flush =
        std::min(com_flush, medicao::segundos([&] { Bancada(livro.string(), Modo::mantidos).fill_excel_file(); }));
  }
  // Each rewrite starts from a copy of the workbook as generated; rewrites and their floor take
  // turns, so that both meet the same load on a shared machine.
  const fs::path reescrito = pasta / "reescrito.xlsx";
  Bancada reescrita(reescrito.string(), Modo::reescrita, linhas);
  fs::copy_file(so_um, reescrito, fs::copy_options::overwrite_existing);
  const Medida nova = medir([&] { reescrita.fill_excel_file(); });
  const MinimoDeReescrever minimo(so_um, reescrito, "xl/worksheets/sheet2.xml", copia);
  double nova_melhor = nova.segundos;
  double minimo_da_folha = minimo.medir();
  for (int i = 0; i < 2; ++i) {
    fs::copy_file(so_um, reescrito, fs::copy_options::overwrite_existing);
    nova_melhor = std::min(nova_melhor, medicao::segundos([&] {
                             Bancada(reescrito.string(), Modo::reescrita, linhas).fill_excel_file();
                           }));
    minimo_da_folha = std::min(minimo_da_folha, minimo.medir());
  }
  // The baseline is the faster of the two raw copies.
  const Medida crua = medir([&] { copia_crua(livro, copia, true); });
  const double crua_em_memoria = std::min(crua.segundos, medicao::melhor_de(2, [&] { copia_crua(livro, copia, true); }));
  const double crua_do_disco = medicao::melhor_de(3, [&] { copia_crua(livro, copia, false); });
  const double crua_melhor = std::min(crua_em_memoria, crua_do_disco);
  const double celulas = so_as_celulas(linhas);
  const double zlib_melhor = medicao::melhor_de(2, [&] { inflar_e_recomprimir(livro, copia); });
  Medida inteiro;
  if (com_inteiro) inteiro = medir([&] { Bancada(livro.string(), Modo::inteiro).fill_excel_file(); });

  const auto fases = [](const Bancada& b) {
    std::cout << "  por fases (s desde o início):";
    for (const auto& [fase, segundos] : b.marcas) std::cout << " " << fase << " " << segundos << ";";
    std::cout << "\n";
  };
  std::cout << "pacote: " << mib << " MiB; memória residente antes das medidas: " << rss_inicial << " MiB\n";
  std::cout << "cópia crua do pacote: " << crua_melhor << " s (lido inteiro para a memória: " << crua_em_memoria
            << " s, pico " << crua.pico_mib << " MiB; lido do disco aos blocos: " << crua_do_disco << " s)\n";
  // The raw copy flushes nothing, so the target compares the save without its flushes.
  std::cout << "ALVO 1, extratos mantidos, uma edição noutra folha, guardar (sem fsync, como a cópia crua): "
            << sem_flush << " s = " << sem_flush / crua_melhor << "x a cópia crua (alvo <= 2x), pico "
            << parte.pico_mib << " MiB\n";
  fases(primeira);
  std::cout << "  guardar com fsync / sem fsync: " << com_flush << " s / " << sem_flush << " s = "
            << com_flush / sem_flush << "x\n";
  std::cout << "  (inflar tudo uma vez e recomprimir a nível 1: " << zlib_melhor << " s, " << zlib_melhor / crua_melhor
            << "x a cópia crua)\n";
  std::cout << "ALVO 2, \"Extrato N\" reescrito com " << linhas << " linhas (abrir, escrever, guardar), sem o "
            << "tempo do preenchedor a montar as células: " << nova_melhor - celulas << " s = "
            << (nova_melhor - celulas) / minimo_da_folha << "x o mínimo de zlib dessa folha (alvo <= 1.3x), pico "
            << nova.pico_mib << " MiB\n";
  std::cout << "  (mínimo de zlib da folha: inflar a parte antiga uma vez e comprimir a nova a nível 1 uma vez: "
            << minimo_da_folha << " s; o preenchimento inteiro " << nova_melhor << " s = " << nova_melhor / minimo_da_folha
            << "x, das quais " << celulas << " s a montar as células)\n";
  fases(reescrita);
  if (com_inteiro) {
    std::cout << "livro carregado inteiro, guardar:  " << inteiro.segundos << " s (" << inteiro.segundos / crua_melhor
              << "x a cópia crua), pico " << inteiro.pico_mib << " MiB\n";
  }
  fs::remove_all(pasta);
  return 0;
}
