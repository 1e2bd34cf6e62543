// The ledger dump of 01_BL.xlsx: every journal line of each loaded SAF-T onto the period's
// "Extrato" sheet, in one pass over the file. A set-aside sheet's rows go straight to its
// compressed store; only a sheet that could not be set aside (or one this dump creates) is
// written cell by cell into the loaded workbook.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/excel_writer/blocos_de_folha.hpp"
#include "app/excel_writer/zeroum.hpp"
#include "app/numeros.hpp"
#include "app/saft_parser/saft_parser.hpp"
#include "ooxml/error.hpp"
#include "ooxml/row_writer.hpp"
#include "ooxml/styles.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"
#include "parsing/text.hpp"

namespace corvalis {

namespace {

using Z = ZeroUm;

constexpr std::uint32_t PRIMEIRA_LINHA = Z::_LEDGER_HEADER_ROW_COUNT + 1;
constexpr std::uint32_t COLUNAS = Z::_LEDGER_COLUMN_COUNT;
constexpr std::uint32_t COLUNA_SALDO = 10;  // J, "=H{r}-I{r}"

// The template's ledger header, for a sheet the dump has to create (a file from an older
// template): the title row (its text after the sheet's name) and the column labels.
constexpr std::string_view SUFIXO_DO_TITULO = " - linhas do diário";
struct RotuloDeGrupo {
  std::uint32_t coluna;
  std::string_view texto;
};
constexpr std::array<RotuloDeGrupo, 2> GRUPOS = {{{8, "Valores"}, {11, "Auxiliares de filtro"}}};
constexpr std::array<std::string_view, COLUNAS> ROTULOS = {
    "Conta",    "Nome da conta", "Data",      "N.º transação", "Descrição", "Diário",      "Documento",  "Débito",
    "Crédito",  "Saldo",         "Mês",       "Conta (2)",     "Conta (3)", "Conta (4)",   "N.º dígitos", "Data de registo"};

// The four looks of a ledger cell, registered once per dump: a million cells share them.
struct Estilos {
  std::uint32_t texto = 0;
  std::uint32_t montante = 0;
  std::uint32_t data = 0;
  std::uint32_t data_hora = 0;
};

ooxml::Font fonte_do_extrato(bool negrito) {
  ooxml::Font fonte;
  fonte.name = std::string(Teste::DEFAULT_FONT_NAME);
  fonte.size = Teste::DEFAULT_FONT_SIZE;
  fonte.bold = negrito;
  return fonte;
}

Estilos registar_estilos(ooxml::Styles& estilos) {
  Estilos e;
  e.texto = estilos.with_font(0, fonte_do_extrato(false));
  e.montante = estilos.with_number_format(e.texto, Z::_LEDGER_AMOUNT_FORMAT);
  e.data = estilos.with_number_format(e.texto, Z::_LEDGER_DATE_FORMAT);
  e.data_hora = estilos.with_number_format(e.texto, Z::_LEDGER_DATA_REGISTO_FORMAT);
  return e;
}

// Characters, not bytes: column widths count what the auditor reads.
std::size_t caracteres(std::string_view texto) noexcept {
  std::size_t n = 0;
  for (const char c : texto) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::size_t comprimento_do_numero(double numero) noexcept {
  char bytes[32];
  return static_cast<std::size_t>(std::to_chars(bytes, bytes + sizeof bytes, numero).ptr - bytes);
}

// Digits are a full column unit wide in the sheet's font, where the fit's factor is made for
// text: a shown number or date counts as the text that would need as much room.
std::size_t como_texto(std::size_t algarismos) noexcept {
  return static_cast<std::size_t>(std::ceil(static_cast<double>(algarismos) / Teste::CHARACTER_WIDTH_FACTOR));
}

// Characters of an amount as "#,##0.00" shows it ("-1,234.50").
std::size_t comprimento_do_montante(double valor) noexcept {
  const double inteiro = std::floor(std::fabs(valor));
  std::size_t digitos = 1;
  for (double limite = 10; inteiro >= limite && digitos < 20; limite *= 10) ++digitos;
  return (valor < 0 ? 1 : 0) + digitos + (digitos - 1) / 3 + 3;
}

std::optional<int> digitos(std::string_view& texto, std::size_t quantos) {
  if (texto.size() < quantos) return std::nullopt;
  const auto numero = parsing::parse_whole<int>(texto.substr(0, quantos));
  if (!numero || texto[0] == '-') return std::nullopt;
  texto.remove_prefix(quantos);
  return numero;
}

bool consome(std::string_view& texto, char c) {
  if (texto.empty() || texto.front() != c) return false;
  texto.remove_prefix(1);
  return true;
}

// An ISO 8601 date or date-time ("2024-03-01", "2024-03-01T10:15:00.250+01:00"): the clock time
// as written, a time-zone designator dropped. Anything else is nullopt.
std::optional<ooxml::DateTime> data_iso(std::string_view texto) {
  texto = parsing::trim(texto);
  ooxml::DateTime quando;
  const auto ano = digitos(texto, 4);
  if (!ano || !consome(texto, '-')) return std::nullopt;
  const auto mes = digitos(texto, 2);
  if (!mes || !consome(texto, '-')) return std::nullopt;
  const auto dia = digitos(texto, 2);
  if (!dia) return std::nullopt;
  const std::chrono::year_month_day civil{std::chrono::year(*ano), std::chrono::month(static_cast<unsigned>(*mes)),
                                          std::chrono::day(static_cast<unsigned>(*dia))};
  if (!civil.ok()) return std::nullopt;
  quando.year = *ano;
  quando.month = *mes;
  quando.day = *dia;
  if (texto.empty()) return quando;
  if (!consome(texto, 'T') && !consome(texto, ' ')) return std::nullopt;
  const auto hora = digitos(texto, 2);
  if (!hora || *hora > 23 || !consome(texto, ':')) return std::nullopt;
  const auto minuto = digitos(texto, 2);
  if (!minuto || *minuto > 59) return std::nullopt;
  quando.hour = *hora;
  quando.minute = *minuto;
  if (consome(texto, ':')) {
    const auto segundo = digitos(texto, 2);
    if (!segundo || *segundo > 59) return std::nullopt;
    quando.second = *segundo;
    if (consome(texto, '.') || consome(texto, ',')) {
      double escala = 0.1;
      std::size_t n = 0;
      while (n < texto.size() && texto[n] >= '0' && texto[n] <= '9') {
        quando.second += (texto[n] - '0') * escala;
        escala /= 10;
        ++n;
      }
      if (n == 0) return std::nullopt;
      texto.remove_prefix(n);
    }
  }
  if (texto.empty() || texto == "Z") return quando;
  if (!consome(texto, '+') && !consome(texto, '-')) return std::nullopt;
  if (!digitos(texto, 2)) return std::nullopt;
  consome(texto, ':');
  if (!texto.empty() && !digitos(texto, 2)) return std::nullopt;
  if (!texto.empty()) return std::nullopt;
  return quando;
}

// One ledger row's sixteen cells, reused row after row so that their buffers are too.
class Linha {
 public:
  Linha(const Estilos& estilos, ooxml::DateSystem sistema) : _estilos(estilos), _sistema(sistema) {
    for (std::uint32_t coluna = 1; coluna <= COLUNAS; ++coluna) _celulas[coluna - 1].column = coluna;
  }

  void montar(std::uint32_t r, const RegistoDiario& registo, std::string_view nome_da_conta) {
    // Texts are written as texts, never read as formulas: "=Ajuste" stays "=Ajuste".
    _texto(1, registo.Account);
    _texto(2, nome_da_conta);
    _data(3, registo.Date, _estilos.data, _data_anterior);
    _texto(4, registo.TransactionID);
    _texto(5, registo.Description);
    _texto(6, registo.JournalID);
    _texto(7, registo.SourceDocumentID);
    _montante(8, registo.Debit);
    _montante(9, registo.Credit);
    char bytes[12];
    const std::string_view n(bytes, static_cast<std::size_t>(std::to_chars(bytes, bytes + sizeof bytes, r).ptr - bytes));
    _formula(10, _estilos.montante, {"H", n, "-I", n});
    _formula(11, _estilos.texto, {"MONTH(C", n, ")"});
    _formula(12, _estilos.texto, {"LEFT(A", n, ",2)"});
    _formula(13, _estilos.texto, {"LEFT(A", n, ",3)"});
    _formula(14, _estilos.texto, {"LEFT(A", n, ",4)"});
    _formula(15, _estilos.texto, {"LEN(A", n, ")"});
    _data(16, registo.SystemEntryDate, _estilos.data_hora, _registo_anterior);
  }

  std::span<const ooxml::RowCell> celulas() const noexcept { return _celulas; }
  // Longest content written per column (1-based), as the auto-fit counts it.
  const std::array<std::size_t, COLUNAS + 1>& maiores() const noexcept { return _maiores; }
  void esquecer_maiores() noexcept { _maiores.fill(0); }

 private:
  // The last date text read and what it gave: the lines of an entry share their dates.
  struct DataAnterior {
    std::string texto;
    std::optional<double> serie;
    std::size_t comprimento = 0;
  };

  ooxml::RowCell& _celula(std::uint32_t coluna) { return _celulas[coluna - 1]; }
  void _medir(std::uint32_t coluna, std::size_t comprimento) {
    _maiores[coluna] = std::max(_maiores[coluna], comprimento);
  }

  void _texto(std::uint32_t coluna, std::string_view texto) {
    ooxml::RowCell& c = _celula(coluna);
    c.style = _estilos.texto;
    if (texto.empty()) {
      c.value = std::monostate{};
      return;
    }
    if (auto* atual = std::get_if<std::string>(&c.value)) {
      atual->assign(texto);
    } else {
      c.value = std::string(texto);
    }
    _medir(coluna, caracteres(texto));
  }

  void _montante(std::uint32_t coluna, double valor) {
    ooxml::RowCell& c = _celula(coluna);
    c.style = _estilos.montante;
    c.value = valor;
    _medir(coluna, como_texto(comprimento_do_montante(valor)));
  }

  void _formula(std::uint32_t coluna, std::uint32_t estilo, std::initializer_list<std::string_view> partes) {
    ooxml::RowCell& c = _celula(coluna);
    c.style = estilo;
    c.formula.clear();
    for (const std::string_view p : partes) c.formula.append(p);
    _medir(coluna, 1 + c.formula.size());
  }

  // A date when the text reads as one, in `estilo`; otherwise the text as it is.
  void _data(std::uint32_t coluna, std::string_view texto, std::uint32_t estilo, DataAnterior& anterior) {
    if (texto != anterior.texto) {
      anterior.texto.assign(texto);
      anterior.serie.reset();
      if (const std::optional<ooxml::DateTime> quando = data_iso(texto)) {
        try {
          anterior.serie = ooxml::date_to_serial(*quando, _sistema);
          const bool so_data = quando->hour == 0 && quando->minute == 0 && quando->second == 0;
          anterior.comprimento = como_texto(so_data ? 10 : 16);  // "DD-MM-YYYY" or "DD-MM-YYYY HH:MM"
        } catch (const ooxml::Error&) {
          // A year the workbook cannot show as a date: kept as the text it is.
        }
      }
    }
    if (!anterior.serie) return _texto(coluna, texto);
    ooxml::RowCell& c = _celula(coluna);
    c.style = estilo;
    c.value = *anterior.serie;
    _medir(coluna, anterior.comprimento);
  }

  const Estilos& _estilos;
  ooxml::DateSystem _sistema;
  std::array<ooxml::RowCell, COLUNAS> _celulas;
  std::array<std::size_t, COLUNAS + 1> _maiores{};
  DataAnterior _data_anterior, _registo_anterior;
};

// A row into a loaded sheet, cell for cell as the row store would have written it.
void escrever_na_folha(ooxml::Worksheet& ws, std::uint32_t r, std::span<const ooxml::RowCell> celulas) {
  for (const ooxml::RowCell& c : celulas) {
    const ooxml::CellRef ref{r, c.column};
    if (!c.formula.empty()) {
      ooxml::Formula formula;
      formula.text = c.formula;
      ws.set_formula(ref, formula);
    } else if (const auto* texto = std::get_if<std::string>(&c.value)) {
      ws.set_text(ref, *texto);
    } else if (const auto* numero = std::get_if<double>(&c.value)) {
      ws.set_number(ref, *numero);
    } else if (ws.has_cell(ref)) {
      ws.clear(ref);
    }
    ws.set_style(ref, c.style);
  }
}

std::size_t comprimento_no_cabecalho(const ooxml::Worksheet& ws, const ooxml::CellRef& ref) {
  if (const auto formula = ws.formula(ref)) return 1 + caracteres(formula->text);
  const ooxml::CellValue valor = ws.value(ref);
  if (const auto* texto = std::get_if<std::string>(&valor)) return caracteres(*texto);
  if (const auto* numero = std::get_if<double>(&valor)) return comprimento_do_numero(*numero);
  return 0;
}

// The header's fonts (title row plain, labels bold), keeping each cell's fill, border and format.
void reestilizar_cabecalho(ooxml::Worksheet& ws) {
  ooxml::Styles& estilos = ws.workbook().styles();
  for (std::uint32_t linha = 1; linha <= Z::_LEDGER_HEADER_ROW_COUNT; ++linha) {
    const ooxml::Font fonte = fonte_do_extrato(linha == Z::_LEDGER_HEADER_ROW_COUNT);
    for (std::uint32_t coluna = 1; coluna <= COLUNAS; ++coluna) {
      const ooxml::CellRef ref{linha, coluna};
      ws.set_style(ref, estilos.with_font(ws.style(ref), fonte));
    }
  }
}

ooxml::Worksheet& criar_folha(ooxml::Workbook& wb, std::string_view nome) {
  ooxml::Worksheet& ws = wb.add_sheet(nome);
  std::string titulo(nome);
  titulo += SUFIXO_DO_TITULO;
  ws.set_text({1, 1}, titulo);
  for (const RotuloDeGrupo& g : GRUPOS) ws.set_text({1, g.coluna}, g.texto);
  for (std::uint32_t coluna = 1; coluna <= COLUNAS; ++coluna) ws.set_text({2, coluna}, ROTULOS[coluna - 1]);
  return ws;
}

// The sheet ready for its rows: created with the template's header when missing; otherwise its
// header kept and its rows from row 3 emptied up to P, the auditor's cells beyond left in place.
// The sheet itself is never replaced, so its filter, panes, notes and print set-up stay.
ooxml::Worksheet& preparar_folha(ooxml::Workbook& wb, std::string_view nome) {
  ooxml::Worksheet& ws = wb.sheet_index(nome) ? wb.sheet(nome) : criar_folha(wb, nome);
  limpar_linhas_de_dados(ws, PRIMEIRA_LINHA, COLUNAS);
  reestilizar_cabecalho(ws);
  return ws;
}

// Widths from the header and the longest value written: a set-aside sheet holds only its header.
void ajustar_larguras(ooxml::Worksheet& ws, const std::array<std::size_t, COLUNAS + 1>& maiores) {
  for (std::uint32_t coluna = 1; coluna <= COLUNAS; ++coluna) {
    std::size_t maior = maiores[coluna];
    // The net balance (J, a formula) shows an amount as wide as the debit or credit beside it.
    if (coluna == COLUNA_SALDO) maior = std::max({maior, maiores[COLUNA_SALDO - 2], maiores[COLUNA_SALDO - 1]});
    for (std::uint32_t linha = 1; linha <= Z::_LEDGER_HEADER_ROW_COUNT; ++linha) {
      maior = std::max(maior, comprimento_no_cabecalho(ws, {linha, coluna}));
    }
    const double largura = static_cast<double>(maior) * Teste::CHARACTER_WIDTH_FACTOR + 2;
    ws.set_column_width(coluna, std::clamp(largura, 8.0, 60.0));
  }
}

// The account's name, looked up once per run of lines on the same account.
class Nomes {
 public:
  std::map<std::string, std::string>* mapa() { return &_mapa; }
  std::string_view de(std::string_view conta) {
    if (!_tem_anterior || conta != _conta) {
      _conta.assign(conta);
      // A copy: the reader may still be filling the map (opening balances come with the chart).
      const auto it = _mapa.find(_conta);
      _nome = it == _mapa.end() ? std::string() : it->second;
      _tem_anterior = true;
    }
    return _nome;
  }

 private:
  std::map<std::string, std::string> _mapa;
  std::string _conta;
  std::string _nome;
  bool _tem_anterior = false;
};

}  // namespace

void ZeroUm::_despejar_extratos(ooxml::Workbook& wb) {
  const Estilos estilos = registar_estilos(wb.styles());
  for (const PeriodoDoPapel& periodo : PERIODOS_DO_PAPEL) {
    const std::string& saft = this->*periodo.saft;
    if (saft.empty()) continue;
    const std::string folha(periodo.folha_extrato);
    std::cout << "A preencher a folha '" << folha << "'..." << std::endl;
    ooxml::Worksheet& ws = preparar_folha(wb, folha);
    LinhasNovas* novas = _folhas_postas_de_parte ? _folhas_postas_de_parte->linhas_novas(folha) : nullptr;

    Linha linha(estilos, wb.date_system());
    Nomes nomes;
    std::uint32_t r = PRIMEIRA_LINHA;
    std::uint32_t escritas = 0;
    bool excedeu = false;
    SequenciaDiario registos = get_journal_entries(saft, {}, nomes.mapa());
    while (const RegistoDiario* registo = registos.proxima()) {
      if (escritas == limite_linhas) {
        excedeu = true;
        break;
      }
      linha.montar(r, *registo, nomes.de(registo->Account));
      if (novas) {
        novas->escrever(r, linha.celulas());
      } else {
        escrever_na_folha(ws, r, linha.celulas());
      }
      ++escritas;
      ++r;
      if (r % _LEDGER_PROGRESS_INTERVAL == 0) std::cout << "  ..." << r << " linhas escritas" << std::endl;
    }
    if (excedeu) {
      // Back to the prepared sheet: a ledger cut short would pass for the whole year.
      if (novas) {
        novas->descartar();
      } else {
        limpar_linhas_de_dados(ws, PRIMEIRA_LINHA, COLUNAS);
      }
      linha.esquecer_maiores();
      std::string aviso = "Período '";
      aviso += folha;
      aviso += "': o SAF-T tem mais de ";
      aviso += format_number(limite_linhas, 0);
      aviso += " linhas de diário, o que excede o limite de linhas do Excel - a folha não foi preenchida.";
      _avisar(std::move(aviso));
    }
    ajustar_larguras(ws, linha.maiores());
  }
}

}  // namespace corvalis
