// The ledger dump of a generated SAF-T of a million journal lines into "Extrato N" of a
// 01_BL.xlsx made from the built template, end to end (open, dump, save), against two baselines
// run in the same program:
//   (a) libxml2's SAX2 parser reading the same SAF-T and libxlsxwriter in constant-memory mode
//       writing the same rows, columns, styles and formulas into a new workbook (target: the dump
//       at least 2.5x faster, its peak memory <= 150 MB); left out when libxlsxwriter is missing;
//   (b) `corvalis-saft linhas` over the same SAF-T (target <= 4x).
// Each run is a child process, so that its peak memory is its own.
//
//   bench_zeroum_extratos [journal lines, default 1000000]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "app/excel_writer/zeroum.hpp"
#include "app/paths.hpp"
#include "medicao.hpp"

#ifdef CORVALIS_COM_XLSXWRITER
#include <libxml/parser.h>
#include <xlsxwriter.h>
#endif

using namespace corvalis;
namespace fs = std::filesystem;

namespace {

#ifdef CORVALIS_COM_XLSXWRITER

// The same reading and writing with two general-purpose libraries: SAX2 events collect each
// record's elements, and each record becomes the same sixteen cells in a streamed sheet.
class Referencia {
 public:
  // Constant-memory mode streams each row to disk as soon as a later row is started, so rows must
  // go in ascending order. That is why the title (row 0) and the labels (row 1) are written here,
  // before any data row, which starts at row 2.
  Referencia(const fs::path& saft, const fs::path& saida) : _saft(saft) {
    lxw_workbook_options opcoes = {};
    opcoes.constant_memory = LXW_TRUE;
    _livro = workbook_new_opt(saida.c_str(), &opcoes);
    _folha = workbook_add_worksheet(_livro, "Extrato N");
    _geral = _formato(nullptr);
    _montante = _formato("#,##0.00");
    _data = _formato("DD-MM-YYYY");
    _registo = _formato("DD-MM-YYYY HH:MM");
    // Sixteen labels, one for each of the columns 0 to 15 that _escrever fills in each row.
    static const char* const rotulos[] = {"Conta",     "Nome da conta", "Data",      "N.º transação", "Descrição",
                                          "Diário",    "Documento",     "Débito",    "Crédito",       "Saldo",
                                          "Mês",       "Conta (2)",     "Conta (3)", "Conta (4)",     "N.º dígitos",
                                          "Data de registo"};
    worksheet_write_string(_folha, 0, 0, "Extrato N - linhas do diário", _geral);
    // _negrito builds the bold format on its first call and hands back that same format on every
    // later call, so all the labels share one format.
    for (lxw_col_t c = 0; c < 16; ++c) worksheet_write_string(_folha, 1, c, rotulos[c], _negrito());
  }

  // Feeds the file to a push parser in 64 KiB chunks. Each callback gets `this` as its user data
  // and casts it back. Closing the workbook afterwards is what writes the .xlsx.
  void correr() {
    xmlSAXHandler sax{};
    sax.initialized = XML_SAX2_MAGIC;
    // The namespace prefix and URI are ignored, so elements are matched by their local name only.
    sax.startElementNs = [](void* eu, const xmlChar* nome, const xmlChar*, const xmlChar*, int, const xmlChar**, int,
                            int, const xmlChar**) { static_cast<Referencia*>(eu)->_inicio(local(nome)); };
    sax.endElementNs = [](void* eu, const xmlChar* nome, const xmlChar*, const xmlChar*) {
      static_cast<Referencia*>(eu)->_fim(local(nome));
    };
    // One element's text can arrive in several calls, so the pieces are appended. Because _inicio
    // clears _texto at every start tag, at an end tag it holds only the text read since the most
    // recent start tag.
    sax.characters = [](void* eu, const xmlChar* texto, int n) {
      static_cast<Referencia*>(eu)->_texto.append(reinterpret_cast<const char*>(texto), static_cast<std::size_t>(n));
    };
    _contexto = xmlCreatePushParserCtxt(&sax, this, nullptr, 0, _saft.c_str());
    FILE* f = std::fopen(_saft.c_str(), "rb");
    char bloco[1 << 16];
    std::size_t lidos = 0;
    // _parado is set by _fim from inside xmlParseChunk, so reading stops right after the chunk in
    // which GeneralLedgerEntries closed.
    while (!_parado && (lidos = std::fread(bloco, 1, sizeof bloco, f)) > 0) {
      xmlParseChunk(_contexto, bloco, static_cast<int>(lidos), 0);
    }
    // The terminating call (last argument 1) tells the parser that the input has ended. It is
    // skipped when the parser was stopped early.
    if (!_parado) xmlParseChunk(_contexto, nullptr, 0, 1);
    std::fclose(f);
    xmlFreeParserCtxt(_contexto);
    if (workbook_close(_livro) != LXW_NO_ERROR) throw std::runtime_error("libxlsxwriter: falhou a gravar");
  }

 private:
  static std::string_view local(const xmlChar* nome) { return reinterpret_cast<const char*>(nome); }

  // Every format uses Verdana 8. A null number format keeps the General format.
  lxw_format* _formato(const char* numero) {
    lxw_format* f = workbook_add_format(_livro);
    format_set_font_name(f, "Verdana");
    format_set_font_size(f, 8);
    if (numero) format_set_num_format(f, numero);
    return f;
  }
  lxw_format* _negrito() {
    if (!_rotulo) {
      _rotulo = _formato(nullptr);
      format_set_bold(_rotulo);
    }
    return _rotulo;
  }

  // Each record clears _campos when it starts, so no field of one account or line carries into the
  // next; its child elements fill the map again as they end.
  void _inicio(std::string_view nome) {
    _texto.clear();
    if (nome == "Account" || nome == "DebitLine" || nome == "CreditLine" || nome == "Line") _campos.clear();
  }

  // The end of a record writes it out, and the end of GeneralLedgerEntries stops the parse. The
  // journal and transaction values are kept in their own members because they come before the
  // transaction's lines, and _campos is cleared when each line starts.
  void _fim(std::string_view nome) {
    if (nome == "Account") return _conta();
    if (nome == "DebitLine" || nome == "CreditLine" || nome == "Line") return _linha();
    if (nome == "GeneralLedgerEntries") {
      _parado = true;
      xmlStopParser(_contexto);
      return;
    }
    // Only the first StartDate is kept; it dates the opening-balance rows.
    if (nome == "StartDate" && _inicio_periodo.empty()) _inicio_periodo = _texto;
    if (nome == "JournalID") _diario = _texto;
    if (nome == "TransactionID") _transacao = _texto;
    if (nome == "GLPostingDate") _data_lancamento = _texto;
    if (nome == "TransactionType") _tipo = _texto;
    _campos[std::string(nome)] = _texto;
  }

  // A missing or empty field gives 0.0, and so does text that strtod cannot read. For example,
  // "12.50" gives 12.5.
  double _numero(const char* nome) {
    const auto it = _campos.find(nome);
    return it == _campos.end() || it->second.empty() ? 0.0 : std::strtod(it->second.c_str(), nullptr);
  }
  // operator[] inserts an empty string for a field that is absent, so a missing field reads as "".
  const std::string& _campo(const char* nome) { return _campos[nome]; }

  // Keeps each account's name for the lines that follow. Accounts in categories AA, AM or AR are
  // marked so their lines are skipped. A GM account with a positive opening debit or credit gets
  // one opening row, dated the period start.
  void _conta() {
    const std::string& codigo = _campo("AccountID");
    _nomes[codigo] = _campo("AccountDescription");
    const std::string& categoria = _campo("GroupingCategory");
    if (categoria == "AA" || categoria == "AM" || categoria == "AR") _analiticas.insert(codigo);
    const double d = _numero("OpeningDebitBalance"), c = _numero("OpeningCreditBalance");
    if (categoria == "GM" && (d > 0 || c > 0)) {
      _escrever(codigo, _nomes[codigo], _inicio_periodo, "", "Saldo de abertura", "", "", d, c, "");
    }
  }

  // Every line of a transaction of type "A" is dropped, as is every line on a marked account. When
  // SourceDocumentID is empty, the document column shows the account code instead.
  void _linha() {
    if (_tipo == "A") return;
    const std::string conta = _campo("AccountID");
    if (_analiticas.count(conta)) return;
    const std::string& documento = _campo("SourceDocumentID");
    _escrever(conta, _nomes[conta], _data_lancamento, _transacao, _campo("Description"), _diario,
              documento.empty() ? conta : documento, _numero("DebitAmount"), _numero("CreditAmount"),
              _campo("SystemEntryDate"));
  }

  // Accepts "YYYY-MM-DD" (n = 3) or a date with hour and minute, with seconds optional (n of 5 or
  // 6). For example, "2023-01-31" gives n = 3, and the time fields stay at 0. An hour without
  // minutes (n = 4) is rejected.
  static bool data(const std::string& texto, lxw_datetime& quando) {
    int a, m, d, h = 0, mi = 0;
    double s = 0;
    const int n = std::sscanf(texto.c_str(), "%4d-%2d-%2dT%2d:%2d:%lf", &a, &m, &d, &h, &mi, &s);
    if (n != 3 && n < 5) return false;
    quando = {a, m, d, h, mi, s};
    return true;
  }

  // r is zero-based, so the formulas name row r+1. For r = 2: J "=H3-I3", K "=MONTH(C3)", L to N
  // "=LEFT(A3,2)" through "=LEFT(A3,4)", and O "=LEN(A3)". Empty text still gets a blank cell
  // carrying the general format.
  void _escrever(const std::string& conta, const std::string& nome, const std::string& data_lancamento,
                 const std::string& transacao, const std::string& descricao, const std::string& diario,
                 const std::string& documento, double debito, double credito, const std::string& registo) {
    const lxw_row_t r = _linha_atual++;
    const auto texto = [&](lxw_col_t c, const std::string& t) {
      if (t.empty()) {
        worksheet_write_blank(_folha, r, c, _geral);
      } else {
        worksheet_write_string(_folha, r, c, t.c_str(), _geral);
      }
    };
    texto(0, conta);
    texto(1, nome);
    lxw_datetime quando;
    // A date that parses becomes a date cell formatted DD-MM-YYYY; any other text is written as it
    // stands.
    if (data(data_lancamento, quando)) {
      worksheet_write_datetime(_folha, r, 2, &quando, _data);
    } else {
      texto(2, data_lancamento);
    }
    texto(3, transacao);
    texto(4, descricao);
    texto(5, diario);
    texto(6, documento);
    worksheet_write_number(_folha, r, 7, debito, _montante);
    worksheet_write_number(_folha, r, 8, credito, _montante);
    const std::string n = std::to_string(r + 1);
    _formula.assign("=H").append(n).append("-I").append(n);
    worksheet_write_formula(_folha, r, 9, _formula.c_str(), _montante);
    _formula.assign("=MONTH(C").append(n).append(")");
    worksheet_write_formula(_folha, r, 10, _formula.c_str(), _geral);
    // k = 2, 3 and 4 map to columns 11, 12 and 13.
    for (int k = 2; k <= 4; ++k) {
      _formula.assign("=LEFT(A").append(n).append(",").append(std::to_string(k)).append(")");
      worksheet_write_formula(_folha, r, static_cast<lxw_col_t>(9 + k), _formula.c_str(), _geral);
    }
    _formula.assign("=LEN(A").append(n).append(")");
    worksheet_write_formula(_folha, r, 14, _formula.c_str(), _geral);
    if (data(registo, quando)) {
      worksheet_write_datetime(_folha, r, 15, &quando, _registo);
    } else {
      texto(15, registo);
    }
  }

  // _contexto is set in correr and read by _fim to stop the parser.
  fs::path _saft;
  xmlParserCtxtPtr _contexto = nullptr;
  bool _parado = false;
  lxw_workbook* _livro = nullptr;
  lxw_worksheet* _folha = nullptr;
  lxw_format *_geral = nullptr, *_montante = nullptr, *_data = nullptr, *_registo = nullptr, *_rotulo = nullptr;
  std::string _texto, _formula;
  std::map<std::string, std::string> _campos;
  std::map<std::string, std::string> _nomes;
  std::set<std::string> _analiticas;
  std::string _inicio_periodo, _diario, _transacao, _data_lancamento, _tipo;
  lxw_row_t _linha_atual = 2;
};

#endif

}  // namespace

// Exits with 0 only if every measured target is met. A non-numeric argument gives 0 lines.
int main(int argc, char** argv) {
  const long linhas = argc > 1 ? std::atol(argv[1]) : 1'000'000;
  const fs::path saft = medicao::saft_gerado("corvalis-bench-extratos", linhas);
  // The folder name carries the process id, so concurrent runs never share a workbook.
  const fs::path pasta = fs::temp_directory_path() / ("corvalis-bench-extratos-" + std::to_string(::getpid()));
  fs::create_directories(pasta);
  const fs::path livro = pasta / "01_BL.xlsx";
  std::cout << "SAF-T: " << linhas << " linhas de lançamento, " << fs::file_size(saft) / (1024 * 1024) << " MiB\n";

  // This time is the denominator of ratio (b).
  const double base = medicao::segundos_de_corvalis_saft_linhas(saft);

  // Each run starts from the template, as the first dump of an engagement does.
  const medicao::NoFilho nosso = medicao::no_filho(2, [&] {
    // copy_file with default options fails when the target already exists, so the previous
    // workbook is removed first.
    fs::remove(livro);
    fs::copy_file(diretorio_instalacao() / "01_BL.xlsx", livro);
    ZeroUm filler(livro.string(), true);
    filler.saft_n = saft.string();
    std::cout.setstate(std::ios::failbit);  // the progress lines are not the figure
    filler.fill_excel_file();
  });
  // When the dump fails, the program stops before any ratio is printed.
  if (!nosso.bem) {
    std::cerr << "o despejo falhou\n";
    return 1;
  }
  std::cout << "01_BL.xlsx: " << fs::file_size(livro) / (1024 * 1024) << " MiB\n";
  bool alvos = true;
  std::cout << "corvalis-saft linhas: " << base << " s\nZeroUm (Extrato N): " << nosso.segundos << " s, pico "
            << nosso.mib << " MiB\n(b) razão a corvalis-saft linhas: " << nosso.segundos / base << " (alvo <= 4)\n";
  // For example, a base of 2 s and a dump of 7 s give 3.5, which meets the target.
  alvos = alvos && nosso.segundos / base <= 4;
#ifdef CORVALIS_COM_XLSXWRITER
  const fs::path deles = pasta / "libxlsxwriter.xlsx";
  // The reference writes a workbook of its own into the same folder.
  const medicao::NoFilho referencia = medicao::no_filho(2, [&] { Referencia(saft, deles).correr(); });
  if (!referencia.bem) {
    std::cerr << "a referência falhou\n";
    return 1;
  }
  std::cout << "libxml2 SAX2 + libxlsxwriter: " << referencia.segundos << " s, pico " << referencia.mib << " MiB ("
            << fs::file_size(deles) / (1024 * 1024) << " MiB)\n(a) mais rápido do que a referência: "
            << referencia.segundos / nosso.segundos << "x (alvo >= 2.5), memória: " << nosso.mib << " MiB (alvo <= 150)\n";
  // For example, a reference of 25 s against a dump of 10 s gives exactly 2.5, which passes. The
  // memory target applies to the dump's peak only.
  alvos = alvos && referencia.segundos / nosso.segundos >= 2.5 && nosso.mib <= 150;
#else
  // Here only target (b) decides the exit status.
  std::cout << "(a) sem libxlsxwriter: referência não medida\n";
#endif
  fs::remove_all(pasta);
  return alvos ? 0 : 1;
}
