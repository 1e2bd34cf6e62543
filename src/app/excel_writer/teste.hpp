#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/demonstracoes_financeiras/balancete.hpp"
#include "app/demonstracoes_financeiras/extrato.hpp"
#include "app/excel_writer/folhas_postas_de_parte.hpp"
#include "app/excel_writer/reparacoes.hpp"
#include "ooxml/cell.hpp"

namespace ooxml {
class Workbook;
class Worksheet;
}  // namespace ooxml

namespace corvalis {

// The base of every working-paper filler: one subclass per working file. A filler opens its
// file, writes in the house style, collects warnings for the auditor and saves the file back in
// one rename flushed to the disk on both sides (ooxml::replace_file), restoring on the way what the workbook writer does not carry.

// The most ledger rows any filler writes to one sheet (a sheet holds 1 048 576; the rest is
// room for the header rows).
inline constexpr std::uint32_t LIMITE_LINHAS_FOLHA = 1'040'000;

// A period's data: its ledger, or under the "Balancetes" source its trial balance.
using ExtratoOuBalancete = std::variant<Extrato, Balancete>;
// Shared read-only, so that a battery lends one big ledger to every filler of a run.
using ExtratoPartilhado = std::shared_ptr<const ExtratoOuBalancete>;

// The trial balances of a run's periods, each built once from its ledger and lent to every
// filler that asks (a million-line ledger takes a while to total).
class BalancetesPartilhados {
 public:
  std::shared_ptr<const Balancete> de(const ExtratoPartilhado& periodo);

 private:
  std::vector<std::pair<ExtratoPartilhado, std::shared_ptr<const Balancete>>> _feitos;
};

// The sources of information a fill may be asked to work from.
inline constexpr std::array<std::string_view, 3> FONTES_VALIDAS = {"Balancetes", "Extratos", "SAF-T"};
// Refuses a source outside FONTES_VALIDAS with a plain value error: the caller's defect.
void exigir_fonte_valida(std::string_view fonte);

// A file's name without its folder, as the messages give it.
std::string nome_de_ficheiro(const std::string& caminho);

// What `_write` puts in a cell.
using ValorEscrito = std::variant<std::monostate, double, std::int64_t, std::string, bool, ooxml::DateTime, Data>;

// A filler's `_write` as lent to a module that keeps one sheet of its workbook.
using Escrita = std::function<ooxml::CellRef(ooxml::Worksheet& ws, std::uint32_t row, std::uint32_t column,
                                             const ValorEscrito& value)>;

// Turns a cell the workbook would take as a formula back into the text it shows ("=Ajuste").
void fixar_como_texto(ooxml::Worksheet& ws, const ooxml::CellRef& cell);

class Teste {
 public:
  static constexpr std::string_view DEFAULT_FONT_NAME = "Verdana";
  static constexpr double DEFAULT_FONT_SIZE = 8;
  static constexpr double CHARACTER_WIDTH_FACTOR = 0.67;

  Teste() = default;
  explicit Teste(std::string file_name) : file_name(std::move(file_name)) {}
  virtual ~Teste();
  Teste(const Teste&) = delete;
  Teste& operator=(const Teste&) = delete;

  // Fills the working file and saves it.
  virtual void fill_excel_file() = 0;

  // How many ledger lines this fill would write, one row each; nullopt for one row per account.
  virtual std::optional<std::size_t> linhas_extrato_previstas() const { return std::nullopt; }
  // The most of those rows any one sheet would take: what the worksheet's row limit is about.
  virtual std::optional<std::size_t> linhas_da_maior_folha_prevista() const { return linhas_extrato_previstas(); }

  std::string file_name;  // the working file (UTF-8 path)
  std::string saft_n, saft_n_minus_1, saft_n_plus_1, saft_interim;  // "" when not loaded
  ExtratoPartilhado extrato, extrato_n_minus_1, extrato_n_plus_1, extrato_interim;  // null when absent
  std::shared_ptr<BalancetesPartilhados> balancetes;  // a run's; null: each fill totals its own
  std::vector<std::string> avisos;

 protected:
  // Sheets too big to load whose data rows this filler leaves alone or rewrites wholesale.
  virtual std::vector<FolhaGrande> _folhas_grandes() const { return {}; }

  // Opens `file_name` in full (text runs kept, hyperlinks on empty cells stay valueless), with
  // the large sheets set aside when there are any.
  std::unique_ptr<ooxml::Workbook> _load_workbook();

  // Saves `wb` over `file_name`: the working file changes only in the final rename, and a
  // failure before it leaves the file as it was and no temporary file behind.
  void _save(ooxml::Workbook& wb);

  // Writes a value in the house font (amounts rounded to cents; text stays text unless `formula`,
  // which writes it as a formula with or without its "="). Returns the cell written.
  ooxml::CellRef _write(ooxml::Worksheet& ws, std::uint32_t row, std::uint32_t column, const ValorEscrito& value,
                        bool formula = false);

  // A number as it is, not rounded to cents (a proportion, a statistic), in the house font.
  ooxml::CellRef _write_unrounded(ooxml::Worksheet& ws, std::uint32_t row, std::uint32_t column, double value);

  // `_write` for a module that keeps one sheet of this workbook (the change log, the mapping sheet).
  Escrita _escrita() {
    return [this](ooxml::Worksheet& ws, std::uint32_t row, std::uint32_t column, const ValorEscrito& value) {
      return _write(ws, row, column, value);
    };
  }

  // Appends a warning for the auditor.
  void _avisar(std::string mensagem);
  // The working file's name without its folder, for the messages.
  std::string _ficheiro() const;
  // A period's trial balance: the slot's own under "Balancetes", else its ledger's (the run's
  // when one is lent).
  std::shared_ptr<const Balancete> _balancete_de(const ExtratoPartilhado& periodo) const;

  // The ledger of a period slot: null when it is empty or holds a trial balance.
  static const Extrato* _ledger(const ExtratoPartilhado& slot) { return slot ? std::get_if<Extrato>(slot.get()) : nullptr; }

  // Whether any of the four SAF-T slots is set.
  bool _algum_saft_carregado() const noexcept;
  // The ledger a substantive test works on: N, else Interinos; null when neither.
  ExtratoPartilhado _extrato_n_or_interim() const;
  // The same, warning that the filler stops when there is neither.
  ExtratoPartilhado _extrato_disponivel();

  // Warns (once per text) when a table read stopped at row `linha_em_que_parou` on a blank key
  // cell (the first of `colunas`) while rows below still hold data in those columns.
  void _avisar_se_ha_dados_abaixo(const ooxml::Worksheet& worksheet, std::uint32_t linha_em_que_parou,
                                  const std::vector<std::uint32_t>& colunas, std::string_view o_que_faz);

  // Copies font, fill, border, alignment and number format of one cell onto another.
  static void _copy_cell_style(const ooxml::Worksheet& ws_source, const ooxml::CellRef& source,
                               ooxml::Worksheet& ws_destination, const ooxml::CellRef& destination);
  // The style of each listed column of `source_row` onto `target_row`.
  static void _extend_row_style(ooxml::Worksheet& worksheet, std::uint32_t source_row, std::uint32_t target_row,
                                const std::vector<std::uint32_t>& columns);

  // Copies a sheet (its view and pictures included) as `new_name` at 0-based `insert_at`.
  static ooxml::Worksheet& _clone_sheet(ooxml::Workbook& wb, std::string_view source_name, std::string_view new_name,
                                        std::size_t insert_at);

  // Column width from the longest value's characters (over `rows` when given): length x 0.67 + 2,
  // clamped to [min_width, max_width].
  static void _autofit_column(ooxml::Worksheet& ws, std::uint32_t column,
                              const std::optional<std::vector<std::uint32_t>>& rows = std::nullopt,
                              double min_width = 8, double max_width = 60);

  // The set-aside sheets of the open workbook; null unless the filler declared large sheets.
  std::unique_ptr<FolhasPostasDeParte> _folhas_postas_de_parte;

  // Called after each save step 1 to 7 with its number; a test injects failures through it.
  std::function<void(int passo)> _depois_do_passo;

 private:
  void _passo(int numero) const {
    if (_depois_do_passo) _depois_do_passo(numero);
  }
};

// The four periods of a trial-balance working paper, in the order the fillers take them: the
// period's label (its analytic sheet), its ledger sheet and its SAF-T slot.
struct PeriodoDoPapel {
  std::string_view nome;
  std::string_view folha_extrato;
  std::string Teste::*saft;
};
extern const std::array<PeriodoDoPapel, 4> PERIODOS_DO_PAPEL;  // N-1, N, N+1, Interinos

}  // namespace corvalis
