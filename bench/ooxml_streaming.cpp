// Streaming a ledger-sized sheet (1 040 000 rows of the ledger's 16 columns) in and out.
//
// Writing: rows through the row store and the streaming save, against libxlsxwriter in its
// constant-memory mode writing the same cells to a new file (when it is installed).
// Reading: the streaming sheet reader, against a bare inflate of the same part feeding a bare
// libxml2 SAX2 parse of it; on the sheet written above (inline texts) and on the same ledger
// written with a shared-string table, as a spreadsheet application saves it.
// Each figure is a ratio against its baseline, measured in the same run; peak memory is absolute.

#include <libxml/parser.h>
#include <zlib.h>

#ifdef CORVALIS_COM_XLSXWRITER
#include <xlsxwriter.h>
#endif

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <iostream>
#include <string>
#include <vector>

#include "medicao.hpp"
#include "ooxml_apoio.hpp"
#include "ooxml/package.hpp"
#include "ooxml/row_store.hpp"
#include "ooxml/sheet_reader.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/zip_file.hpp"

using namespace corvalis;

namespace {

constexpr std::uint32_t LINHAS = 1040000;
constexpr std::uint32_t PRIMEIRA = 3;  // two header rows
const char* const CABECALHO[16] = {"Conta", "Descrição da conta", "Data", "Movimento", "Descrição", "Diário",
                                   "Documento", "Débito", "Crédito", "Saldo", "Mês", "Nível 2", "Nível 3",
                                   "Nível 4", "Dígitos", "Data de registo"};

std::string conta_de(std::uint32_t k) { return std::to_string(11 + k % 60) + std::to_string(1000 + k); }
std::string nome_de(std::uint32_t k) { return "Conta " + conta_de(k) + " de terceiros"; }
std::uint32_t k_de(std::uint32_t i) { return (i * 2654435761u) % 400; }

// One ledger line, generated from its position: 400 accounts, 5 lines per transaction.
struct Lancamento {
  std::string conta, nome, movimento, descricao, diario, documento;
  double debito = 0, credito = 0, data = 0, registo = 0;

  void gerar(std::uint32_t i) {
    const std::uint32_t transacao = i / 5;
    conta = conta_de(k_de(i));
    nome = nome_de(k_de(i));
    movimento = "VND " + std::to_string(transacao);
    descricao = "Fatura FT 2024/" + std::to_string(transacao) + " cliente " + std::to_string(transacao % 997);
    diario = i % 3 ? "VND" : "CMP";
    documento = "FT 2024/" + std::to_string(transacao);
    const double valor = static_cast<double>((i * 7919u) % 1000000u) / 100.0;
    debito = i % 2 ? valor : 0;
    credito = i % 2 ? 0 : valor;
    data = 45292 + i / 2900;
    registo = data + static_cast<double>(i % 1440) / 1440.0;
  }
};

std::string formula(int coluna, std::uint32_t r) {
  const std::string n = std::to_string(r);
  switch (coluna) {
    case 10: return "H" + n + "-I" + n;
    case 11: return "MONTH(C" + n + ")";
    case 12: return "LEFT(A" + n + ",2)";
    case 13: return "LEFT(A" + n + ",3)";
    case 14: return "LEFT(A" + n + ",4)";
    default: return "LEN(A" + n + ")";
  }
}

const std::string XML = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
const std::string NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A one-sheet workbook ("Extrato N") with four cell formats; `folha` and `textos` write its sheet
// and shared-string parts.
void escrever_pacote(const std::filesystem::path& caminho, const std::function<void(ooxml::ZipWriter&)>& folha,
                     const std::function<void(ooxml::ZipWriter&)>& textos) {
  ooxml::ZipWriter zip(caminho);
  ooxml::ZipEntry e;
  const auto parte = [&](const std::string& nome, const std::string& texto) {
    e.name = nome;
    zip.add(e, texto);
  };
  const std::string tipo = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
  parte("[Content_Types].xml",
        XML + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
              "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" + tipo + "sheet.main+xml\"/>"
              "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" + tipo + "worksheet+xml\"/>"
              "<Override PartName=\"/xl/styles.xml\" ContentType=\"" + tipo + "styles+xml\"/>"
              "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"" + tipo + "sharedStrings+xml\"/></Types>");
  parte("_rels/.rels", XML + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                             "<Relationship Id=\"rId1\" Type=\"" + REL + "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                             "</Relationships>");
  parte("xl/workbook.xml", XML + "<workbook xmlns=\"" + NS + "\" xmlns:r=\"" + REL +
                               "\"><sheets><sheet name=\"Extrato N\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
  parte("xl/_rels/workbook.xml.rels",
        XML + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" Type=\"" + REL + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
              "<Relationship Id=\"rId2\" Type=\"" + REL + "/styles\" Target=\"styles.xml\"/>"
              "<Relationship Id=\"rId3\" Type=\"" + REL + "/sharedStrings\" Target=\"sharedStrings.xml\"/>"
              "</Relationships>");
  parte("xl/styles.xml", ooxml_bench::ESTILOS_DO_EXTRATO);
  e.name = "xl/sharedStrings.xml";
  zip.begin(e, 1);
  textos(zip);
  zip.end();
  e.name = "xl/worksheets/sheet1.xml";
  zip.begin(e, 1);
  folha(zip);
  zip.end();
  zip.finish();
}

std::string cabecalho_inline() {
  std::string xml = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Extrato N</t></is></c></row><row r=\"2\">";
  for (int c = 0; c < 16; ++c) {
    xml += "<c r=\"" + std::string(1, static_cast<char>('A' + c)) + "2\" t=\"inlineStr\"><is><t>" + CABECALHO[c] +
           "</t></is></c>";
  }
  return xml + "</row>";
}

// ---------------------------------------------------------------------------------------------
// Writing

void escrever_nosso(const std::filesystem::path& modelo, const std::filesystem::path& saida) {
  ooxml::RowStore armazem;
  std::vector<ooxml::RowCell> celulas(16);
  for (std::uint32_t c = 0; c < 16; ++c) celulas[c].column = c + 1;
  celulas[2].style = 2;
  celulas[7].style = celulas[8].style = celulas[9].style = 1;
  celulas[15].style = 3;
  const auto texto = [](ooxml::RowCell& c, const std::string& t) {
    if (auto* s = std::get_if<std::string>(&c.value)) {
      *s = t;
    } else {
      c.value = t;
    }
  };
  Lancamento l;
  for (std::uint32_t i = 0; i < LINHAS; ++i) {
    l.gerar(i);
    const std::uint32_t r = PRIMEIRA + i;
    texto(celulas[0], l.conta);
    texto(celulas[1], l.nome);
    celulas[2].value = l.data;
    texto(celulas[3], l.movimento);
    texto(celulas[4], l.descricao);
    texto(celulas[5], l.diario);
    texto(celulas[6], l.documento);
    celulas[7].value = l.debito;
    celulas[8].value = l.credito;
    for (int c = 10; c <= 15; ++c) celulas[c - 1].formula = formula(c, r);
    celulas[15].value = l.registo;
    armazem.append(r, celulas);
  }
  ooxml::Workbook livro(modelo);
  livro.sheet("Extrato N").attach_rows(&armazem);
  livro.save(saida);
}

#ifdef CORVALIS_COM_XLSXWRITER
void escrever_libxlsxwriter(const std::filesystem::path& saida) {
  lxw_workbook_options opcoes = {};
  opcoes.constant_memory = LXW_TRUE;
  lxw_workbook* livro = workbook_new_opt(saida.c_str(), &opcoes);
  lxw_worksheet* folha = workbook_add_worksheet(livro, "Extrato N");
  const auto formato = [&](const char* numero) {
    lxw_format* f = workbook_add_format(livro);
    format_set_font_name(f, "Verdana");
    format_set_font_size(f, 8);
    if (numero) format_set_num_format(f, numero);
    return f;
  };
  lxw_format* geral = formato(nullptr);
  lxw_format* valor = formato("#,##0.00");
  lxw_format* data = formato("DD-MM-YYYY");
  lxw_format* registo = formato("DD-MM-YYYY HH:MM");
  worksheet_write_string(folha, 0, 0, "Extrato N", nullptr);
  for (int c = 0; c < 16; ++c) worksheet_write_string(folha, 1, static_cast<lxw_col_t>(c), CABECALHO[c], nullptr);
  Lancamento l;
  std::string f;
  for (std::uint32_t i = 0; i < LINHAS; ++i) {
    l.gerar(i);
    const lxw_row_t linha = PRIMEIRA - 1 + i;
    worksheet_write_string(folha, linha, 0, l.conta.c_str(), geral);
    worksheet_write_string(folha, linha, 1, l.nome.c_str(), geral);
    worksheet_write_number(folha, linha, 2, l.data, data);
    worksheet_write_string(folha, linha, 3, l.movimento.c_str(), geral);
    worksheet_write_string(folha, linha, 4, l.descricao.c_str(), geral);
    worksheet_write_string(folha, linha, 5, l.diario.c_str(), geral);
    worksheet_write_string(folha, linha, 6, l.documento.c_str(), geral);
    worksheet_write_number(folha, linha, 7, l.debito, valor);
    worksheet_write_number(folha, linha, 8, l.credito, valor);
    for (int c = 10; c <= 15; ++c) {
      f.assign(1, '=');
      f += formula(c, PRIMEIRA + i);
      worksheet_write_formula(folha, linha, static_cast<lxw_col_t>(c - 1), f.c_str(), c == 10 ? valor : geral);
    }
    worksheet_write_number(folha, linha, 15, l.registo, registo);
  }
  if (workbook_close(livro) != LXW_NO_ERROR) throw std::runtime_error("libxlsxwriter: falhou a gravar");
}
#endif

// The same ledger as a spreadsheet application saves it: texts in a shared-string table.
void escrever_com_textos_partilhados(const std::filesystem::path& saida) {
  escrever_pacote(
      saida,
      [&](ooxml::ZipWriter& zip) {
        zip.write(XML + "<worksheet xmlns=\"" + NS + "\"><dimension ref=\"A1:P" + std::to_string(LINHAS + 2) +
                  "\"/><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row><row r=\"2\">");
        std::string bloco;
        for (int c = 0; c < 16; ++c) {
          bloco += "<c r=\"" + std::string(1, static_cast<char>('A' + c)) + "2\" t=\"s\"><v>" + std::to_string(c + 1) +
                   "</v></c>";
        }
        bloco += "</row>";
        // The text indexes follow the order escrever_textos writes them in.
        std::uint64_t proximo = 17 + 800 + 2;
        Lancamento l;
        for (std::uint32_t i = 0; i < LINHAS; ++i) {
          l.gerar(i);
          const std::string n = std::to_string(PRIMEIRA + i);
          const std::uint32_t k = k_de(i);
          const auto s = [&](char col, std::uint64_t indice) {
            bloco += std::string("<c r=\"") + col + n + "\" t=\"s\"><v>" + std::to_string(indice) + "</v></c>";
          };
          const auto v = [&](char col, int estilo, double x) {
            char texto[32];
            const auto fim = std::to_chars(texto, texto + sizeof texto, x);
            bloco += std::string("<c r=\"") + col + n + "\"" + (estilo ? " s=\"" + std::to_string(estilo) + "\"" : "") +
                     "><v>" + std::string(texto, fim.ptr) + "</v></c>";
          };
          bloco += "<row r=\"" + n + "\" spans=\"1:16\">";
          s('A', 17 + k);
          s('B', 17 + 400 + k);
          v('C', 2, l.data);
          if (i % 5 == 0) proximo += 3;  // movimento, descrição and documento of a new transaction
          s('D', proximo - 3);
          s('E', proximo - 2);
          s('F', 17 + 800 + (i % 3 ? 0 : 1));
          s('G', proximo - 1);
          v('H', 1, l.debito);
          v('I', 1, l.credito);
          for (int c = 10; c <= 15; ++c) {
            bloco += std::string("<c r=\"") + static_cast<char>('A' + c - 1) + n + "\"" + (c == 10 ? " s=\"1\"" : "") +
                     "><f>" + formula(c, PRIMEIRA + i) + "</f><v>0</v></c>";
          }
          v('P', 3, l.registo);
          bloco += "</row>";
          if (bloco.size() > (1 << 20)) {
            zip.write(bloco);
            bloco.clear();
          }
        }
        zip.write(bloco + "</sheetData></worksheet>");
      },
      [&](ooxml::ZipWriter& zip) {
        std::string bloco = XML + "<sst xmlns=\"" + NS + "\"><si><t>Extrato N</t></si>";
        for (const char* c : CABECALHO) bloco += std::string("<si><t>") + c + "</t></si>";
        Lancamento l;
        for (std::uint32_t k = 0; k < 400; ++k) bloco += "<si><t>" + conta_de(k) + "</t></si>";
        for (std::uint32_t k = 0; k < 400; ++k) bloco += "<si><t>" + nome_de(k) + "</t></si>";
        bloco += "<si><t>VND</t></si><si><t>CMP</t></si>";
        for (std::uint32_t i = 0; i < LINHAS; i += 5) {
          l.gerar(i);
          bloco += "<si><t>" + l.movimento + "</t></si><si><t>" + l.descricao + "</t></si><si><t>" + l.documento +
                   "</t></si>";
          if (bloco.size() > (1 << 20)) {
            zip.write(bloco);
            bloco.clear();
          }
        }
        zip.write(bloco + "</sst>");
      });
}

// ---------------------------------------------------------------------------------------------
// Reading

struct Soma {
  std::uint64_t linhas = 0, celulas = 0, letras = 0;
  double numeros = 0;
};

Soma ler_nosso(const std::filesystem::path& caminho) {
  Soma soma;
  ooxml::SheetReader leitor(caminho, "Extrato N");
  while (const ooxml::SheetRow* linha = leitor.next()) {
    ++soma.linhas;
    for (const ooxml::SheetCell& c : linha->cells) {
      ++soma.celulas;
      if (const double* n = std::get_if<double>(&c.value)) soma.numeros += *n;
      if (const std::string* t = std::get_if<std::string>(&c.value)) soma.letras += t->size();
    }
  }
  return soma;
}

// The baseline: the part's compressed bytes read in 1 MiB blocks, inflated, and handed to a
// libxml2 SAX2 push parser whose callbacks do nothing.
std::uint64_t ler_base(const std::filesystem::path& caminho) {
  const ooxml::ZipFile zip = ooxml::ZipFile::open(caminho);
  const ooxml::ZipEntry& e = *zip.find("xl/worksheets/sheet1.xml");
  std::FILE* f = std::fopen(caminho.c_str(), "rb");
  std::string bloco(1 << 20, '\0'), saida(1 << 20, '\0');
  fseeko(f, static_cast<off_t>(e.local_offset), SEEK_SET);
  if (std::fread(bloco.data(), 1, 30, f) != 30) throw std::runtime_error("cabeçalho local");
  const auto u16 = [&](int at) { return static_cast<unsigned char>(bloco[at]) | (static_cast<unsigned char>(bloco[at + 1]) << 8); };
  fseeko(f, static_cast<off_t>(e.local_offset + 30 + u16(26) + u16(28)), SEEK_SET);

  static std::uint64_t elementos = 0;
  elementos = 0;
  xmlSAXHandler sax{};
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = [](void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
                          const xmlChar**) { ++elementos; };
  sax.endElementNs = [](void*, const xmlChar*, const xmlChar*, const xmlChar*) {};
  sax.characters = [](void*, const xmlChar*, int) {};
  xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr);
  xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_HUGE);
  z_stream z{};
  inflateInit2(&z, -MAX_WBITS);
  std::uint64_t falta = e.compressed_size;
  int estado = Z_OK;
  while (estado != Z_STREAM_END) {
    if (z.avail_in == 0) {
      const std::size_t ler = static_cast<std::size_t>(std::min<std::uint64_t>(falta, bloco.size()));
      z.avail_in = static_cast<uInt>(std::fread(bloco.data(), 1, ler, f));
      z.next_in = reinterpret_cast<Bytef*>(bloco.data());
      falta -= z.avail_in;
    }
    z.next_out = reinterpret_cast<Bytef*>(saida.data());
    z.avail_out = static_cast<uInt>(saida.size());
    estado = inflate(&z, Z_NO_FLUSH);
    if (estado != Z_OK && estado != Z_STREAM_END) throw std::runtime_error("inflate");
    xmlParseChunk(ctxt, saida.data(), static_cast<int>(saida.size() - z.avail_out), 0);
  }
  xmlParseChunk(ctxt, nullptr, 0, 1);
  xmlFreeParserCtxt(ctxt);
  inflateEnd(&z);
  std::fclose(f);
  return elementos;
}

void leitura(const char* nome, const std::filesystem::path& caminho) {
  const auto& entrada = *ooxml::ZipFile::open(caminho).find("xl/worksheets/sheet1.xml");
  std::cout << "\nLeitura (" << nome << "): parte de " << entrada.uncompressed_size / (1 << 20) << " MiB ("
            << entrada.compressed_size / (1 << 20) << " MiB comprimida)\n";
  double base = 1e300, nosso = 1e300, pico = 0;
  Soma soma;
  for (int vez = 0; vez < 3; ++vez) {
    base = std::min(base, medicao::segundos([&] { ler_base(caminho); }));
    medicao::reiniciar_pico_memoria();
    nosso = std::min(nosso, medicao::segundos([&] { soma = ler_nosso(caminho); }));
    pico = std::max(pico, medicao::pico_memoria_mib());
  }
  const double mib = static_cast<double>(entrada.uncompressed_size) / (1 << 20);
  std::cout << "  linhas lidas " << soma.linhas << ", células " << soma.celulas << "\n"
            << "  inflate + SAX2 nu:    " << base << " s (" << mib / base << " MiB/s)\n"
            << "  leitor em fluxo:      " << nosso << " s (" << mib / nosso << " MiB/s)\n"
            << "  débito relativo:      " << base / nosso << " (exigido >= 0.5)\n"
            << "  pico de memória:      " << pico << " MiB (exigido < 64)\n";
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path pasta = argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
  const auto modelo = pasta / "bench_ooxml_streaming_modelo.xlsx";
  const auto nosso = pasta / "bench_ooxml_streaming_nosso.xlsx";
  const auto partilhados = pasta / "bench_ooxml_streaming_partilhados.xlsx";
  escrever_pacote(
      modelo,
      [](ooxml::ZipWriter& zip) {
        zip.write(XML + "<worksheet xmlns=\"" + NS + "\"><dimension ref=\"A1:P2\"/><sheetData>" + cabecalho_inline() +
                  "</sheetData></worksheet>");
      },
      [](ooxml::ZipWriter& zip) { zip.write(XML + "<sst xmlns=\"" + NS + "\"/>"); });

  std::cout << "Escrita de " << LINHAS << " linhas x 16 colunas do extrato\n";
  double nossa = 1e300, pico = 0;
#ifdef CORVALIS_COM_XLSXWRITER
  const auto deles = pasta / "bench_ooxml_streaming_libxlsxwriter.xlsx";
  double libxlsxwriter = 1e300;
#endif
  for (int vez = 0; vez < 2; ++vez) {
#ifdef CORVALIS_COM_XLSXWRITER
    libxlsxwriter = std::min(libxlsxwriter, medicao::segundos([&] { escrever_libxlsxwriter(deles); }));
#endif
    medicao::reiniciar_pico_memoria();
    nossa = std::min(nossa, medicao::segundos([&] { escrever_nosso(modelo, nosso); }));
    pico = std::max(pico, medicao::pico_memoria_mib());
  }
  std::cout << "  armazém + gravação em fluxo: " << nossa << " s, ficheiro de "
            << std::filesystem::file_size(nosso) / (1 << 20) << " MiB\n";
#ifdef CORVALIS_COM_XLSXWRITER
  std::cout << "  libxlsxwriter (memória constante): " << libxlsxwriter << " s, ficheiro de "
            << std::filesystem::file_size(deles) / (1 << 20) << " MiB\n"
            << "  rapidez relativa: " << libxlsxwriter / nossa << " (exigido >= 1)\n";
  std::filesystem::remove(deles);
#else
  std::cout << "  libxlsxwriter não está instalada: sem termo de comparação\n";
#endif
  std::cout << "  pico de memória: " << pico << " MiB (exigido < 100)\n";

  escrever_com_textos_partilhados(partilhados);
  leitura("textos em linha, como a gravação em fluxo os escreve", nosso);
  leitura("textos partilhados, como a folha de cálculo os grava", partilhados);
  for (const auto& f : {modelo, nosso, partilhados}) std::filesystem::remove(f);
  return 0;
}
