#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ooxml/row_writer.hpp"

namespace ooxml {
class DeflatedRows;
class Workbook;
}  // namespace ooxml

namespace corvalis {

// The ledger sheets of a working paper can hold a million rows that no filler edits: loading them
// would take a gigabyte. Such sheets are set aside: the workbook library reads their header rows
// only. Kept, a sheet's part is saved as it was stored (its compressed entry copied), or, if the
// filler touched the header, as the new header followed by the rows as the file holds them.
// Rewritten, its old part is read once when opening, the auditor's cells to the right of the
// rewritten columns put aside, and the filler's new rows, those cells on their rows, are
// compressed as they come and go into the saved part as they are.

// A sheet a filler declares too big to load.
struct FolhaGrande {
  std::string nome;
  std::uint32_t primeira_linha_de_dados = 0;  // earlier rows are the header, loaded as usual
  // nullopt: kept mode. A column number: rewrite mode, the filler writes columns 1 up to it anew.
  std::optional<std::uint32_t> ultima_coluna_reescrita;
};

class CelulasADireita;

// The new rows of a sheet rewritten wholesale, compressed as they are written, each joined by the
// auditor's cells that stood on its row to the right of the rewritten columns.
class LinhasNovas {
 public:
  ~LinhasNovas();
  LinhasNovas(const LinhasNovas&) = delete;
  LinhasNovas& operator=(const LinhasNovas&) = delete;

  // Appends row `numero` (cells in column order; a cell with neither value nor style is skipped),
  // serialised as a full save writes it. Throws when the number does not follow the last one.
  void escrever(std::uint32_t numero, std::span<const ooxml::RowCell> celulas);
  // Drops every row written so far.
  void descartar();
  // Closes the store; nothing can be written afterwards.
  void fechar();

  // Last row number written and greatest column of a written cell (0 when none).
  std::uint32_t ultima_linha() const noexcept { return _ultima_linha; }
  std::uint32_t ultima_coluna() const noexcept { return _ultima_coluna; }

 private:
  friend class FolhasPostasDeParte;
  LinhasNovas(CelulasADireita& direita, std::uint32_t ultima_reescrita);
  ooxml::DeflatedRows& _aberto();
  // Writes the auditor's rows that come before row `numero` on their own.
  void _so_direita_ate(std::uint32_t numero);
  // Ends the writing, the auditor's rows left over included; the rows are then ready for a save.
  const ooxml::DeflatedRows& _terminar();

  std::unique_ptr<ooxml::DeflatedRows> _linhas;
  CelulasADireita& _direita;
  std::uint32_t _ultima_reescrita;
  std::uint32_t _ultima_linha = 0;
  std::uint32_t _ultima_coluna = 0;
  std::string _xml;  // scratch for one row
};

// The sheets set aside of one opened workbook; serves one save.
class FolhasPostasDeParte {
 public:
  // Loads the workbook at `caminho`, setting aside each listed sheet the library can read in part
  // and whose loaded rows and notes leave its data rows alone. The second member is null when
  // none ended up set aside. The file must not change until the save.
  static std::pair<std::unique_ptr<ooxml::Workbook>, std::unique_ptr<FolhasPostasDeParte>> abrir(
      const std::filesystem::path& caminho, const std::vector<FolhaGrande>& folhas);

  ~FolhasPostasDeParte();
  FolhasPostasDeParte(const FolhasPostasDeParte&) = delete;
  FolhasPostasDeParte& operator=(const FolhasPostasDeParte&) = delete;

  // Whether that sheet was set aside.
  bool posta_de_parte(std::string_view nome) const;
  // Names of the sheets set aside.
  std::set<std::string> nomes() const;
  // The new-row store of a sheet set aside in rewrite mode (made on the first call); nullptr when
  // the sheet was not set aside or is kept: the filler then writes into the loaded sheet.
  LinhasNovas* linhas_novas(std::string_view nome);
  // Before `wb` (the workbook abrir loaded) is saved: ends each rewritten sheet's rows and hands
  // them to its sheet.
  void preparar(ooxml::Workbook& wb);
  // Writes the light copy (the opened package, each set-aside sheet's part cut after its header
  // rows) to `caminho`, as the earlier state for the save-time repairs.
  void escrever_copia_leve(const std::filesystem::path& caminho) const;
  // After the save to `guardado`, which took the set-aside rows from the file on disk: throws,
  // leaving `guardado` as it was, when that file changed since it was opened or a style the rows
  // may use would change.
  void repor(const std::filesystem::path& guardado);
  // Closes every new-row store.
  void fechar();

  struct Folha;  // one sheet set aside

 private:
  FolhasPostasDeParte() = default;

  std::filesystem::path _caminho;
  std::uintmax_t _tamanho = 0;
  std::int64_t _modificado_ns = 0;
  std::map<std::string, std::unique_ptr<Folha>, std::less<>> _folhas;
};

}  // namespace corvalis
