/*
 * Builds a catalogue of hostile inputs and the function that opens one with the program's readers.
 * The inputs cover zip bombs, overlapping, repeated or oddly named zip entries, DOCTYPEs, very
 * deep nesting, out-of-range indexes and cell references, and SAF-T in unusual forms. `arquivo`
 * writes zip files byte by byte from EntradaCrua records, so sizes, checksums and offsets can
 * disagree with the data. Workbook cases start from a sound one-sheet package and replace one
 * part. Each Caso pairs a name, the reader to use, a generator and expected text, which is empty
 * for reference inputs. `abrir` returns the reader's error text, or an empty string when nothing
 * was thrown.
 */
#include "casos_apoio.hpp"

#include <zlib.h>

#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "app/demonstracoes_financeiras/extrato.hpp"
#include "app/erros.hpp"
#include "app/excel_writer/teste.hpp"
#include "app/saft_parser/saft_parser.hpp"
#include "ooxml/error.hpp"
#include "ooxml/sheet_reader.hpp"
#include "ooxml/workbook.hpp"

namespace corvalis::hostis {

namespace {

// GIB is 1073741824 bytes, so 10 * GIB passes the 32-bit size limit and forces zip64.
constexpr std::uint64_t KIB = 1024;
constexpr std::uint64_t GIB = KIB * KIB * KIB;

// ---------------------------------------------------------------------------------------------
// Zip archives written byte by byte, so that an entry can claim what it likes.

struct EntradaCrua {
  // `tamanho_declarado` is the uncompressed size written to the headers, set independently of the
  // real data. `mesmo_registo_que` is the index of an earlier entry whose local header this
  // entry's central record reuses, and such an entry writes no local header of its own.
  std::string nome;
  std::string dados;  // as stored (already deflated when `metodo` is 8)
  std::uint16_t metodo = 0;
  std::uint32_t crc = 0;
  std::uint64_t tamanho_declarado = 0;
  std::optional<std::size_t> mesmo_registo_que;  // a central record pointing at an earlier entry's
};

// Little-endian. Taking uint64 lets callers pass sizes without casts, and only the low 16 bits are
// written.
void u16(std::string& s, std::uint64_t v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>((v >> 8) & 0xff);
}
// Low half first, as the zip format stores every integer.
void u32(std::string& s, std::uint64_t v) {
  u16(s, v & 0xffff);
  u16(s, (v >> 16) & 0xffff);
}
void u64(std::string& s, std::uint64_t v) {
  u32(s, v & 0xffffffff);
  u32(s, v >> 32);
}

// A standard zlib CRC-32 started from 0, the value zip headers expect.
std::uint32_t crc_de(std::string_view dados) {
  return static_cast<std::uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(dados.data()), static_cast<uInt>(dados.size())));
}

// Stored (method 0), with the CRC and size matching the data, so the entry is well formed until a
// caller edits it.
EntradaCrua guardada(std::string nome, std::string dados) {
  EntradaCrua e{std::move(nome), std::move(dados), 0, 0, 0, std::nullopt};
  e.crc = crc_de(e.dados);
  e.tamanho_declarado = e.dados.size();
  return e;
}

// Local headers and data are written in entry order while the central records build up in a
// separate string. Those records are then appended, followed by the end-of-central-directory
// record.
std::string arquivo(const std::vector<EntradaCrua>& entradas) {
  std::string zip;
  std::string central;
  std::vector<std::uint64_t> locais;
  for (const EntradaCrua& e : entradas) {
    // When the declared size reaches 0xffffffff, both 32-bit size fields hold 0xffffffff. A zip64
    // extra field (tag 0x0001, 16 bytes) then carries the uncompressed and then the compressed
    // size. bomba(10 * GIB, ...) declares 10737418240 and so takes this path.
    const bool zip64 = e.tamanho_declarado >= 0xffffffffu;
    std::string extra;
    if (zip64) {
      u16(extra, 0x0001);
      u16(extra, 16);
      u64(extra, e.tamanho_declarado);
      u64(extra, e.dados.size());
    }
    // `at` throws if the index is not an earlier entry. An offset is pushed for every entry, so
    // `locais` stays aligned with `entradas`.
    const std::uint64_t local = e.mesmo_registo_que ? locais.at(*e.mesmo_registo_que) : zip.size();
    locais.push_back(local);
    // From "version needed" to "extra length", the local and central headers share one layout. The
    // compressed size is the real stored length, and the uncompressed size is the declared one.
    const auto cabecalho = [&](std::string& s) {
      u16(s, zip64 ? 45 : 20);
      u16(s, 0);
      u16(s, e.metodo);
      u16(s, 0);
      u16(s, 0x21);
      u32(s, e.crc);
      u32(s, zip64 ? 0xffffffffu : e.dados.size());
      u32(s, zip64 ? 0xffffffffu : e.tamanho_declarado);
      u16(s, e.nome.size());
      u16(s, extra.size());
    };
    // An entry that shares a record adds only a central record, so two names point at the same
    // bytes.
    if (!e.mesmo_registo_que) {
      u32(zip, 0x04034b50);
      cabecalho(zip);
      zip += e.nome + extra + e.dados;
    }
    u32(central, 0x02014b50);
    u16(central, zip64 ? 45 : 20);
    cabecalho(central);
    // Comment length, starting disk, internal and external attributes (all zero), then the local
    // header's offset.
    u16(central, 0);
    u16(central, 0);
    u16(central, 0);
    u32(central, 0);
    u32(central, local);
    central += e.nome + extra;
  }
  // The central directory starts right after the last local data, and the end record stores that
  // offset.
  const std::uint64_t inicio_central = zip.size();
  zip += central;
  u32(zip, 0x06054b50);
  u16(zip, 0);
  u16(zip, 0);
  // The count includes entries that share a record, since each one still adds a central record.
  u16(zip, entradas.size());
  u16(zip, entradas.size());
  u32(zip, central.size());
  u32(zip, inicio_central);
  u16(zip, 0);
  return zip;
}

// Raw deflate of `tamanho` bytes: `inicio`, then spaces. The spaces go as one block compressed
// with a full flush (no reference to earlier bytes), repeated: gigabytes in megabytes, made at once.
std::string deflate_de_espacos(std::string_view inicio, std::uint64_t tamanho) {
  // Raw deflate (negative window bits means no zlib header or trailer), as zip method 8 expects,
  // at maximum compression and memory level.
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("zlib");
  std::string saida;
  // Feeds all of `dados` and drains the output in 64 KiB pieces. A piece left not full means
  // deflate had nothing more to write for this flush.
  const auto comprimir = [&](std::string_view dados, int flush) {
    std::string bloco;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.data()));
    z.avail_in = static_cast<uInt>(dados.size());
    char buffer[1 << 16];
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      deflate(&z, flush);
      bloco.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
    return bloco;
  };
  // A full flush after the start aligns the stream and clears history, so the space blocks that
  // follow do not refer to it.
  saida += comprimir(inicio, Z_FULL_FLUSH);
  const std::string espacos(KIB * KIB, ' ');
  const std::string bloco = comprimir(espacos, Z_FULL_FLUSH);
  // Compressing the same megabyte twice after full flushes must give identical bytes. Otherwise,
  // concatenated copies would not decode to repeated spaces, and the function throws.
  if (comprimir(espacos, Z_FULL_FLUSH) != bloco) throw std::runtime_error("zlib: blocos diferentes");
  // Rounds down. For a 10 GiB target with a start of L bytes, (10737418240 − L) / 1048576 = 10239,
  // so the sheet inflates to L bytes plus 10239 MiB.
  const std::uint64_t blocos = (tamanho - inicio.size()) / espacos.size();
  saida.reserve(saida.size() + bloco.size() * blocos + 16);
  // The loop adds `blocos − 2` copies and the next line adds two more, which gives `blocos` in
  // total. At least two copies always go in.
  for (std::uint64_t i = 2; i < blocos; ++i) saida += bloco;
  saida += bloco + bloco;
  // Finishing with empty input closes the stream with a final block.
  saida += comprimir({}, Z_FINISH);
  deflateEnd(&z);
  return saida;
}

// ---------------------------------------------------------------------------------------------
// A working paper of one sheet ("Folha1"), its parts replaceable one by one.

constexpr std::string_view NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view NS_R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view NS_PKG = "http://schemas.openxmlformats.org/package/2006/relationships";

// Wraps rows in worksheet and sheetData in the main spreadsheet namespace.
std::string folha(std::string_view linhas) {
  return "<worksheet xmlns=\"" + std::string(NS) + "\"><sheetData>" + std::string(linhas) + "</sheetData></worksheet>";
}

using Partes = std::vector<std::pair<std::string, std::string>>;

// Each part is the smallest of its kind. There is one sheet "Folha1" reached through rId1, one
// cellXfs entry (style 0) and one shared string (index 0, "Conta"). Style 99 and string 7
// therefore fall outside their tables. The sheet holds a shared string in A1 and 12.5 in B1.
Partes partes_do_livro() {
  const std::string tipo = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  return {
      {"[Content_Types].xml",
       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
       "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument."
       "spreadsheetml.sheet.main+xml\"/>"
       "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument."
       "spreadsheetml.worksheet+xml\"/>"
       "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument."
       "spreadsheetml.styles+xml\"/>"
       "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/vnd.openxmlformats-officedocument."
       "spreadsheetml.sharedStrings+xml\"/></Types>"},
      {"_rels/.rels", "<Relationships xmlns=\"" + std::string(NS_PKG) + "\"><Relationship Id=\"rId1\" Type=\"" + tipo +
                          "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml", "<workbook xmlns=\"" + std::string(NS) + "\" xmlns:r=\"" + std::string(NS_R) +
                              "\"><sheets><sheet name=\"Folha1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships xmlns=\"" + std::string(NS_PKG) + "\"><Relationship Id=\"rId1\" Type=\"" + tipo +
           "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + tipo +
           "styles\" Target=\"styles.xml\"/><Relationship Id=\"rId3\" Type=\"" + tipo +
           "sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
      {"xl/styles.xml", "<styleSheet xmlns=\"" + std::string(NS) +
                            "\"><fonts count=\"1\"><font><sz val=\"8\"/><name val=\"Verdana\"/></font></fonts>"
                            "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
                            "<borders count=\"1\"><border/></borders><cellStyleXfs count=\"1\"><xf/></cellStyleXfs>"
                            "<cellXfs count=\"1\"><xf xfId=\"0\"/></cellXfs></styleSheet>"},
      {"xl/sharedStrings.xml", "<sst xmlns=\"" + std::string(NS) + "\" count=\"1\" uniqueCount=\"1\"><si><t>Conta</t></si></sst>"},
      {"xl/worksheets/sheet1.xml", folha("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>12.5</v></c></row>")},
  };
}

// Every part is stored uncompressed, in the order given.
std::vector<EntradaCrua> entradas_do_livro(const Partes& partes) {
  std::vector<EntradaCrua> entradas;
  for (const auto& [nome, conteudo] : partes) entradas.push_back(guardada(nome, conteudo));
  return entradas;
}

// Replaces the part with that name. If no part matches, the sound workbook comes back unchanged.
std::string livro_com(const std::string& parte, const std::string& conteudo) {
  Partes partes = partes_do_livro();
  for (auto& [nome, c] : partes) {
    if (nome == parte) c = conteudo;
  }
  return arquivo(entradas_do_livro(partes));
}

std::string livro_com_folha(std::string_view linhas) { return livro_com("xl/worksheets/sheet1.xml", folha(linhas)); }

// Appends a one-byte stored entry under the given name, so only the name is out of the ordinary.
std::string livro_com_entrada(const std::string& nome) {
  std::vector<EntradaCrua> entradas = entradas_do_livro(partes_do_livro());
  entradas.push_back(guardada(nome, "x"));
  return arquivo(entradas);
}

// The sheet as `entrada` says (deflated bytes, claimed size) in an otherwise sound workbook.
std::string livro_com_folha_crua(EntradaCrua entrada) {
  std::vector<EntradaCrua> entradas;
  for (EntradaCrua& e : entradas_do_livro(partes_do_livro())) {
    // Only the sheet's entry is replaced; every other part stays as built.
    entradas.push_back(e.nome == "xl/worksheets/sheet1.xml" ? entrada : std::move(e));
  }
  return arquivo(entradas);
}

// The sheet opens worksheet and sheetData and is followed only by spaces, deflated as method 8
// with the CRC left at 0. The declared size is set separately from the real one, so a case can
// declare 1 KiB against 10 GiB, or 10 GiB against 2 MiB.
std::string bomba(std::uint64_t declarado, std::uint64_t real) {
  const std::string inicio = "<worksheet xmlns=\"" + std::string(NS) + "\"><sheetData>";
  EntradaCrua e{"xl/worksheets/sheet1.xml", deflate_de_espacos(inicio, real), 8, 0, 0, std::nullopt};
  e.tamanho_declarado = declarado;
  return livro_com_folha_crua(std::move(e));
}

// `profundidade` opening tags are followed by as many closing tags. Each level takes 2 * len + 5
// characters, so depth 100000 of "r" gives 700000 bytes.
std::string aninhado(std::string_view nome, std::size_t profundidade) {
  std::string xml;
  xml.reserve(profundidade * (2 * nome.size() + 5));
  for (std::size_t i = 0; i < profundidade; ++i) xml.append("<").append(nome).append(">");
  for (std::size_t i = 0; i < profundidade; ++i) xml.append("</").append(nome).append(">");
  return xml;
}

const std::string DOCTYPE_EXTERNO = "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>";
// Nine entities, each ten references to the one before. `a` is 10 characters, so `i` would expand
// to 10^9.
const std::string RISOS =
    "<!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
    "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
    "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
    "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">"
    "<!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">]>";

// ---------------------------------------------------------------------------------------------
// SAF-T files

std::string saft(std::string_view declaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") {
  // One account and one balanced transaction (debit 10.00, credit 10.00). The declaration can be
  // replaced or left empty, so a DOCTYPE can follow a declaration placed in front.
  return std::string(declaracao) +
         "<AuditFile xmlns=\"urn:OECD:StandardAuditFile-Tax:PT_1.04_01\"><Header><TaxRegistrationNumber>500000000"
         "</TaxRegistrationNumber><CompanyName>Exemplo, Lda</CompanyName><FiscalYear>2024</FiscalYear><StartDate>2024-01-01"
         "</StartDate><EndDate>2024-12-31</EndDate></Header><MasterFiles><GeneralLedgerAccounts><TaxonomyReference>S"
         "</TaxonomyReference><Account><AccountID>11</AccountID><AccountDescription>Caixa</AccountDescription>"
         "<OpeningDebitBalance>0</OpeningDebitBalance><OpeningCreditBalance>0</OpeningCreditBalance><ClosingDebitBalance>"
         "10</ClosingDebitBalance><ClosingCreditBalance>0</ClosingCreditBalance><GroupingCategory>GM</GroupingCategory>"
         "</Account></GeneralLedgerAccounts></MasterFiles><GeneralLedgerEntries><NumberOfEntries>1</NumberOfEntries>"
         "<TotalDebit>10.00</TotalDebit><TotalCredit>10.00</TotalCredit><Journal><JournalID>1</JournalID><Description>"
         "Diário</Description><Transaction><TransactionID>1</TransactionID><Period>1</Period><TransactionDate>2024-01-05"
         "</TransactionDate><SourceID>ana</SourceID><Description>Venda</Description><DocArchivalNumber>1</DocArchivalNumber>"
         "<TransactionType>N</TransactionType><GLPostingDate>2024-01-05</GLPostingDate><Lines><DebitLine><RecordID>1"
         "</RecordID><AccountID>11</AccountID><SystemEntryDate>2024-01-05T10:00:00</SystemEntryDate><Description>Venda"
         "</Description><DebitAmount>10.00</DebitAmount></DebitLine><CreditLine><RecordID>2</RecordID><AccountID>11"
         "</AccountID><SystemEntryDate>2024-01-05T10:00:00</SystemEntryDate><Description>Venda</Description><CreditAmount>"
         "10.00</CreditAmount></CreditLine></Lines></Transaction></Journal></GeneralLedgerEntries></AuditFile>\n";
}

// UTF-16 little-endian with its byte-order mark, as some Windows tools save XML.
std::string utf16le(std::string_view ascii) {
  // FF FE is the little-endian byte-order mark, and each input byte is followed by a zero byte.
  std::string saida = "\xff\xfe";
  for (const char c : ascii) {
    saida += c;
    saida += '\0';
  }
  return saida;
}

// The nested elements go inside Header, just before <CompanyName>, so the depth is reached early
// in the parse.
std::string saft_aninhado(std::size_t profundidade) {
  const std::string inteiro = saft();
  const std::size_t cabecalho = inteiro.find("<CompanyName>");
  return inteiro.substr(0, cabecalho) + aninhado("x", profundidade) + inteiro.substr(cabecalho);
}

// Declaration, then DOCTYPE, then the document without its own declaration, because the
// declaration must come first.
std::string saft_com_doctype(const std::string& doctype) {
  return "<?xml version=\"1.0\"?>" + doctype + saft("");
}

// A stored zip holding a valid SAF-T, which the SAF-T reader is expected to recognise as a zip
// archive.
std::string saft_em_zip() {
  std::vector<EntradaCrua> entradas{guardada("saft.xml", saft())};
  return arquivo(entradas);
}

// ---------------------------------------------------------------------------------------------
// Opening

class Abridor : public Teste {
 public:
  using Teste::Teste;
  // Loads the workbook whole, writes one text value to the first sheet and saves it. This runs the
  // full load-and-save path that the fillers use.
  void fill_excel_file() override {
    auto livro = _load_workbook();
    _write(livro->sheet_at(0), 2, 1, std::string("visto"));
    _save(*livro);
  }
};

}  // namespace

// Built once, on first call, in a function-local static, which the language initialises only once
// even with threads. Generators are lambdas, so each input's bytes are made only when asked for.
const std::vector<Caso>& casos() {
  static const std::vector<Caso> todos = [] {
    // Captured by copy ([=]) in the relationship case below.
    const std::string tipo_ws = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
    std::vector<Caso> c = {
        {"livro são (referência)", Leitor::livro, [] { return arquivo(entradas_do_livro(partes_do_livro())); }, ""},
        {"bomba zip: folha que declara 1 KB e descomprime para 10 GB", Leitor::livro,
         [] { return bomba(KIB, 10 * GIB); }, "descomprime para mais do que o tamanho declarado"},
        {"bomba zip: folha que declara 10 GB", Leitor::livro, [] { return bomba(10 * GIB, 2 * KIB * KIB); },
         "tamanho absurdo"},
        {"entradas zip sobrepostas", Leitor::livro,
         [] {
           // The copy is named docProps/app.xml and holds the last part's data. Its central record
           // points at the last entry's local header, so the two entries overlap.
           std::vector<EntradaCrua> entradas = entradas_do_livro(partes_do_livro());
           EntradaCrua outra = guardada("docProps/app.xml", entradas.back().dados);
           outra.mesmo_registo_que = entradas.size() - 1;
           entradas.push_back(outra);
           return arquivo(entradas);
         },
         "sobrepostas"},
        {"entrada zip repetida", Leitor::livro,
         [] {
           // Appends a full copy with its own local header, so the same name appears twice.
           std::vector<EntradaCrua> entradas = entradas_do_livro(partes_do_livro());
           entradas.push_back(entradas.back());
           entradas.back().mesmo_registo_que.reset();
           return arquivo(entradas);
         },
         "entrada zip repetida"},
        {"nome de entrada com \"..\"", Leitor::livro, [] { return livro_com_entrada("xl/../../fora.txt"); },
         "nome de entrada zip inválido"},
        {"nome de entrada absoluto", Leitor::livro, [] { return livro_com_entrada("/etc/fora.txt"); },
         "nome de entrada zip inválido"},
        {"nome de entrada com barras invertidas", Leitor::livro,
         [] { return livro_com_entrada("xl\\worksheets\\sheet2.xml"); }, "nome de entrada zip inválido"},
        {"relação com destino fora do pacote", Leitor::livro,
         [=] {
           // The worksheet relationship's target climbs out of the package.
           return livro_com("xl/_rels/workbook.xml.rels",
                            "<Relationships xmlns=\"" + std::string(NS_PKG) + "\"><Relationship Id=\"rId1\" Type=\"" +
                                tipo_ws + "\" Target=\"../../../etc/passwd\"/></Relationships>");
         },
         "fora do pacote"},
        {"risos de mil milhões na folha", Leitor::livro,
         [] { return livro_com("xl/worksheets/sheet1.xml", RISOS + folha("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&i;</t></is></c></row>")); },
         "DOCTYPE"},
        {"profundidade de 100 000 elementos na folha", Leitor::livro,
         [] { return livro_com_folha("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is>" + aninhado("r", 100'000) + "</is></c></row>"); },
         "depth"},
        {"profundidade de 100 000 elementos nos textos partilhados", Leitor::livro,
         [] { return livro_com("xl/sharedStrings.xml", "<sst xmlns=\"" + std::string(NS) + "\"><si>" + aninhado("r", 100'000) + "</si></sst>"); },
         "depth"},
        {"índice de texto partilhado para lá da tabela", Leitor::livro,
         [] { return livro_com_folha("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>7</v></c></row>"); }, "texto partilhado 7 inexistente"},
        {"índice de estilo para lá da tabela", Leitor::livro,
         [] { return livro_com_folha("<row r=\"1\"><c r=\"A1\" s=\"99\"><v>1</v></c></row>"); }, "estilo 99 inexistente"},
        {"referência de coluna para lá de XFD", Leitor::livro,
         [] { return livro_com_folha("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>"); }, "XFE1"},
        {"referência de linha para lá de 1048576", Leitor::livro,
         [] { return livro_com_folha("<row r=\"1048577\"><c r=\"A1048577\"><v>1</v></c></row>"); }, "1048577"},
        {"número de linha de 2 GB", Leitor::livro,
         [] { return livro_com_folha("<row r=\"2147483648\"><c r=\"A2147483648\"><v>1</v></c></row>"); }, "2147483648"},
        {"SAF-T são (referência)", Leitor::saft, [] { return saft(); }, ""},
        {"SAF-T com BOM UTF-8", Leitor::saft, [] { return "\xef\xbb\xbf" + saft(); }, ""},
        {"SAF-T em UTF-16 com BOM", Leitor::saft,
         [] { return utf16le(saft("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n")); }, ""},
        {"SAF-T que é um zip", Leitor::saft, [] { return saft_em_zip(); }, "é um arquivo zip"},
        {"SAF-T com entidade externa", Leitor::saft, [] { return saft_com_doctype(DOCTYPE_EXTERNO); }, "DOCTYPE"},
        {"SAF-T com risos de mil milhões", Leitor::saft, [] { return saft_com_doctype(RISOS); }, "DOCTYPE"},
        {"SAF-T com profundidade de 100 000 elementos", Leitor::saft, [] { return saft_aninhado(100'000); }, "depth"},
    };
    // The external-entity DOCTYPE is prepended to each listed part in turn, and every case expects
    // the DOCTYPE to be named in the error.
    for (const char* parte : {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                              "xl/styles.xml", "xl/worksheets/sheet1.xml"}) {
      c.push_back({"DTD com entidade externa em " + std::string(parte), Leitor::livro,
                   [parte] {
                     // Finds the part's sound content. The empty string is reached only if a
                     // listed name were missing from partes_do_livro.
                     for (const auto& [nome, conteudo] : partes_do_livro()) {
                       if (nome == parte) return livro_com(nome, DOCTYPE_EXTERNO + conteudo);
                     }
                     return std::string();
                   },
                   "DOCTYPE"});
    }
    return c;
  }();
  return todos;
}

// Returns the text of the first Erro or ooxml::Error thrown, or an empty string. Exceptions of any
// other type propagate to the caller.
std::string abrir(Leitor leitor, const std::filesystem::path& ficheiro) {
  try {
    // Four SAF-T reads run in turn on the same path, each opening the file itself.
    if (leitor == Leitor::saft) {
      const std::string caminho = ficheiro.string();
      (void)read_saft_header(caminho);
      (void)ler_totais(caminho);
      // Iterating forces every account to be read.
      for (const ContaSaft& conta : get_general_ledger_accounts(caminho)) (void)conta;
      (void)Extrato::from_saft(caminho);
    } else {
      // The ledger reads stream the sheet; the fillers load the workbook whole.
      try {
        // The sheet is streamed to the end, and next() returns nullptr when there are no more
        // rows. An ooxml::Error here is swallowed so the whole-workbook load below still runs, and
        // that load's error is the one returned.
        ooxml::SheetReader leitor_folha(ficheiro, "Folha1");
        while (leitor_folha.next() != nullptr) {
        }
      } catch (const ooxml::Error&) {
      }
      // Opening the workbook whole through the filler, then writing and saving.
      Abridor abridor(ficheiro.string());
      abridor.fill_excel_file();
    }
  } catch (const Erro& erro) {
    return erro.what();
  } catch (const ooxml::Error& erro) {
    return erro.what();
  }
  return {};
}

}  // namespace corvalis::hostis
