#pragma once

// Planning workbooks for the rubric risk matrix's tests: copies of the built template with the
// auditor's flags written by the workbook library, and the matrix read back.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "app/excel_writer/rdm_rubrica.hpp"
#include "ooxml/cell.hpp"

namespace corvalis::apoio_teste {

// A cell the auditor types: a text, a number, or nothing (the cell emptied).
struct Marca {
  std::string folha;
  std::string celula;
  std::variant<std::monostate, std::string, double> valor;
};

// A copy of the built Planeamento.xlsx in `pasta`; its path.
std::string copia_de_planeamento(const std::filesystem::path& pasta);

// Writes `marcas` into the workbook at `livro` and saves it in place.
void marcar(const std::string& livro, const std::vector<Marca>& marcas);

// The filler with its steps in reach of the tests.
class MatrizExposta : public RDMRubrica {
 public:
  using RDMRubrica::_collect_situacoes;
  using RDMRubrica::_slot_for;
};

// The matrix as it reads back: every cell of rows 10 to 44 from F on that holds a value, and the
// location of every hyperlink there (by cell).
struct MatrizLida {
  std::map<std::string, ooxml::CellValue> valores;
  std::map<std::string, std::string> ligacoes;
  std::vector<std::string> ligacoes_externas;  // refs of links with a target outside
};
MatrizLida ler_matriz(const std::string& livro);

}  // namespace corvalis::apoio_teste
