#include "rdm_rubrica_apoio.hpp"

#include <stdexcept>

#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"

namespace corvalis::apoio_teste {

std::string copia_de_planeamento(const std::filesystem::path& pasta) {
  const std::filesystem::path modelo = std::filesystem::path(CORVALIS_BIN) / "Planeamento.xlsx";
  if (!std::filesystem::exists(modelo)) throw std::runtime_error(modelo.string() + " is missing: build corvalis_modelos");
  const std::filesystem::path copia = pasta / "Planeamento.xlsx";
  std::filesystem::copy_file(modelo, copia, std::filesystem::copy_options::overwrite_existing);
  return copia.string();
}

void marcar(const std::string& livro, const std::vector<Marca>& marcas) {
  ooxml::Workbook wb(livro);
  for (const Marca& m : marcas) {
    ooxml::Worksheet& ws = wb.sheet(m.folha);
    const ooxml::CellRef celula = ooxml::CellRef::parse(m.celula);
    if (const auto* texto = std::get_if<std::string>(&m.valor)) {
      ws.set_text(celula, *texto);
    } else if (const auto* numero = std::get_if<double>(&m.valor)) {
      ws.set_number(celula, *numero);
    } else if (ws.has_cell(celula)) {
      ws.clear(celula);
    }
  }
  wb.save(livro);
}

MatrizLida ler_matriz(const std::string& livro) {
  ooxml::Workbook wb(livro);
  const ooxml::Worksheet& ws = wb.sheet(RDM_SHEET);
  MatrizLida lida;
  for (std::uint32_t linha = HEADER_ROW; linha <= LAST_SITUACAO_ROW; ++linha) {
    for (const ooxml::CellRef& celula : ws.cells_in_row(linha)) {
      if (celula.column < FIRST_SITUACAO_COLUMN) continue;
      ooxml::CellValue valor = ws.value(celula);
      if (!std::holds_alternative<std::monostate>(valor)) lida.valores[celula.to_string()] = std::move(valor);
    }
  }
  for (const ooxml::Hyperlink& ligacao : ws.hyperlinks()) {
    if (!ligacao.target.empty()) lida.ligacoes_externas.push_back(ligacao.ref);
    lida.ligacoes[ligacao.ref] = ligacao.location;
  }
  return lida;
}

}  // namespace corvalis::apoio_teste
