#pragma once

// Small workbooks and a filler for the tests of the filler base.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apoio/ferramentas.hpp"
#include "app/excel_writer/teste.hpp"
#include "ooxml/workbook.hpp"

namespace corvalis {

namespace apoio_teste {

// One sheet of a hand-made workbook: its rows (sheetData content), what follows sheetData in the
// part, and its relationships (markup of Relationship elements, empty for none).
struct FolhaFeita {
  std::string nome;
  std::string linhas;
  std::string depois_dos_dados;
  std::string relacoes;
};

// Writes an .xlsx at `caminho` with `folhas` (sheetN.xml in order), a style table whose cell
// format 1 is bold, filled and "0.00", and the shared strings `textos`.
void escrever_livro(const std::string& caminho, const std::vector<FolhaFeita>& folhas,
                    const std::vector<std::string>& textos = {});

// A filler whose fill and large sheets the test chooses; the base's tools are public here.
class Preenchedor : public Teste {
 public:
  using Teste::Teste;
  using Teste::_autofit_column;
  using Teste::_avisar_se_ha_dados_abaixo;
  using Teste::_clone_sheet;
  using Teste::_copy_cell_style;
  using Teste::_depois_do_passo;
  using Teste::_escrita;
  using Teste::_extend_row_style;
  using Teste::_extrato_disponivel;
  using Teste::_folhas_postas_de_parte;
  using Teste::_load_workbook;
  using Teste::_save;
  using Teste::_write;

  std::function<void(Preenchedor&, ooxml::Workbook&)> preencher;
  std::vector<FolhaGrande> grandes;

  void fill_excel_file() override {
    auto wb = _load_workbook();
    if (preencher) preencher(*this, *wb);
    _save(*wb);
  }

 protected:
  std::vector<FolhaGrande> _folhas_grandes() const override { return grandes; }
};

// One cell of a hand-made row: a text, or a number when `numero` (what the auditor typed as one).
struct CelulaFeita {
  std::string coluna;
  std::string valor;
  bool numero = false;
};

// The markup of row `r` holding `celulas`.
std::string linha_feita(std::uint32_t r, const std::vector<CelulaFeita>& celulas);

// Every cell of sheet `folha` with its value.
std::map<ooxml::CellRef, ooxml::CellValue> celulas_da_folha(const std::string& caminho, std::string_view folha);

using apoio::converter_no_libreoffice;
using apoio::correr;
using apoio::ha_libreoffice;

// A copy of the built template 01_BL.xlsx in `pasta`; its path.
std::string copia_do_modelo(const std::filesystem::path& pasta);

// A ledger-like sheet's rows: two header rows, then `linhas` data rows (A text, B number,
// C shared string 0) from row 3.
std::string linhas_de_extrato(std::uint32_t linhas);

// The whole file.
std::string ler(const std::string& caminho);

// Files of `pasta` other than `excepto`, by name.
std::vector<std::string> restos(const std::string& pasta, const std::string& excepto);

}  // namespace apoio_teste

}  // namespace corvalis
