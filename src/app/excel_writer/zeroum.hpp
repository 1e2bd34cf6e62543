#pragma once

// The trial-balance working paper 01_BL.xlsx, in two modes: the SNC fill (each period's trial
// balance rolled up onto the SNC chart, written into the "SNC" sheet, with the header cells and
// the accounts still to map) and the ledger dump (every journal line of each loaded SAF-T onto the
// period's "Extrato" sheet, one row per line, with formula columns for the auditor's filters).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/excel_writer/teste.hpp"

namespace ooxml {
class Workbook;
}  // namespace ooxml

namespace corvalis {

class ZeroUm : public Teste {
 public:
  static constexpr std::string_view NOME_FICHEIRO = "01_BL.xlsx";
  static constexpr std::string_view FONTE_SAFT = "SAF-T";
  static constexpr std::string_view FONTE_BALANCETES = "Balancetes";

  // "SNC" sheet.
  static constexpr std::string_view FOLHA_SNC = "SNC";
  static constexpr std::uint32_t _SNC_PRIMEIRA_LINHA_DADOS = 9;
  static constexpr std::string_view _CELULA_DATA_FIM = "C3";
  static constexpr std::string_view _CELULA_ENTIDADE = "C4";
  static constexpr std::string_view _CELULA_DATA_INTERINOS = "G7";

  // Ledger sheets.
  static constexpr std::uint32_t _LEDGER_COLUMN_COUNT = 16;
  static constexpr std::uint32_t _LEDGER_HEADER_ROW_COUNT = 2;
  static constexpr std::uint32_t _LEDGER_DATE_COLUMN = 3;
  static constexpr std::uint32_t _LEDGER_DATA_REGISTO_COLUMN = 16;
  static constexpr std::string_view _LEDGER_AMOUNT_FORMAT = "#,##0.00";
  static constexpr std::string_view _LEDGER_DATE_FORMAT = "DD-MM-YYYY";
  static constexpr std::string_view _LEDGER_DATA_REGISTO_FORMAT = "DD-MM-YYYY HH:MM";
  static constexpr std::uint32_t _LEDGER_PROGRESS_INTERVAL = 20000;

  // `caminho`: the working file (UTF-8), normally <engagement>/01_BL.xlsx. The SAF-T slots are set
  // on the filler before the fill; under the "Balancetes" source they are ignored.
  explicit ZeroUm(std::string caminho = std::string(NOME_FICHEIRO), bool fill_ledger = false,
                  std::string fonte = std::string(FONTE_SAFT))
      : Teste(std::move(caminho)), fill_ledger(fill_ledger), fonte(std::move(fonte)) {}

  void fill_excel_file() override;

  bool fill_ledger = false;  // true: the ledger dump; false: the SNC fill
  std::string fonte;
  // Most ledger rows one sheet receives; a test lowers it to reach the limit with a small file.
  std::uint32_t limite_linhas = LIMITE_LINHAS_FOLHA;

 protected:
  // The four ledger sheets, set aside from row 3: rewritten up to column P for the sheets this
  // run's ledger dump refills, kept for the others and for every sheet in the SNC fill.
  std::vector<FolhaGrande> _folhas_grandes() const override;

 private:
  void _preencher_snc(ooxml::Workbook& wb);
  // Every loaded period's ledger onto its sheet (ledger dump mode).
  void _despejar_extratos(ooxml::Workbook& wb);

  // Latest posting date per period read from a ledger sheet in this run (for the interim date).
  std::map<std::string, Data, std::less<>> _ultima_data_extrato;
};

}  // namespace corvalis
