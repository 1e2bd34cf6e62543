#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ooxml/row_store.hpp"

namespace ooxml {
class Workbook;
}

// The ledger sheets of a working paper can hold a million rows that no filler edits: loading them
// would take a gigabyte. Such sheets are set aside: the workbook is loaded from a light copy whose
// sheet parts lack their data rows, and at save time the rows are streamed from the file still on
// disk into the saved package (kept mode), or replaced by rows the filler wrote into a compressed
// store while the auditor's cells to the right of the rewritten columns stay (rewrite mode).

// Bytes read from a sheet part at a time.
inline constexpr std::size_t _BLOCO = 1'048'576;
inline constexpr std::string_view _FIM_DOS_DADOS = "</sheetData>";

// A sheet a filler declares too big to load.
struct FolhaGrande {
  std::string nome;
  std::uint32_t primeira_linha_de_dados = 0;  // earlier rows are the header, loaded as usual
  // nullopt: kept mode. A column number: rewrite mode, the filler writes columns 1 up to it anew.
  std::optional<std::uint32_t> ultima_coluna_reescrita;
};

// The new rows of a sheet rewritten wholesale, in a gzip level-1 temporary file.
class LinhasNovas {
 public:
  LinhasNovas() = default;
  LinhasNovas(const LinhasNovas&) = delete;
  LinhasNovas& operator=(const LinhasNovas&) = delete;

  // Appends row `numero` (cells in column order; a cell with neither value nor style is skipped),
  // serialised as a full save writes it. Throws when the number does not follow the last one.
  void escrever(std::uint32_t numero, std::span<const ooxml::RowCell> celulas);
  // Drops every row written so far.
  void descartar();
  // Ends the writing and hands each row (number, row XML) to `receber`, in order.
  void linhas(const std::function<void(std::uint32_t, std::string_view)>& receber);
  // Closes the store; nothing can be written or read afterwards.
  void fechar();

  // Last row number written and greatest column of a written cell (0 when none).
  std::uint32_t ultima_linha() const noexcept;
  std::uint32_t ultima_coluna() const noexcept;

 private:
  std::unique_ptr<ooxml::RowStore> _store = std::make_unique<ooxml::RowStore>();
};

// The sheets set aside of one opened workbook; serves one save.
class FolhasPostasDeParte {
 public:
  // Loads a workbook from the bytes of a package in memory (the caller's loading rule).
  using Carregar = std::function<std::unique_ptr<ooxml::Workbook>(std::string bytes)>;

  // Loads the workbook at `caminho`, setting aside each listed sheet whose XML allows an exact
  // copy. The second member is null when none ended up set aside.
  static std::pair<std::unique_ptr<ooxml::Workbook>, std::unique_ptr<FolhasPostasDeParte>> abrir(
      const std::filesystem::path& caminho, const std::vector<FolhaGrande>& folhas, const Carregar& carregar);

  ~FolhasPostasDeParte();
  FolhasPostasDeParte(const FolhasPostasDeParte&) = delete;
  FolhasPostasDeParte& operator=(const FolhasPostasDeParte&) = delete;

  // Whether that sheet was set aside.
  bool posta_de_parte(std::string_view nome) const;
  // The new-row store of a sheet set aside in rewrite mode (made on the first call); nullptr when
  // the sheet was not set aside or is kept: the filler then writes into the loaded sheet.
  LinhasNovas* linhas_novas(std::string_view nome);
  // Writes the light copy (the package as loaded) to `caminho`, as the earlier state for the
  // save-time repairs.
  void escrever_copia_leve(const std::filesystem::path& caminho) const;
  // Puts the data rows back into the light workbook saved at `guardado`, replacing that file.
  // Throws, leaving `guardado` as it was, when the opened file changed since it was opened or a
  // style the rows use would change.
  void repor(const std::filesystem::path& guardado);
  // Closes every new-row store.
  void fechar();

  struct Folha;  // one sheet set aside

 private:
  FolhasPostasDeParte() = default;

  std::filesystem::path _caminho;
  std::uintmax_t _tamanho = 0;
  std::int64_t _modificado_ns = 0;
  std::string _copia_leve;
  std::map<std::string, std::unique_ptr<Folha>, std::less<>> _folhas;
};
