/*
 * Carries the auditor's cells of a rewritten ledger from the old file to the saved one. As the
 * workbook loads, CelulasADireita receives each old data row, keeps only the cells past the
 * rewritten columns in copyable form, and appends them to a temporary file as a record. Each
 * record holds the row number, the first and last column, a byte length and the cell bytes.
 * LinhasNovas later reads those records back in order while the filler writes its rows into
 * compressed storage. An auditor row with a lower number is emitted on its own, and one with the
 * same number is spliced into the new row, so rows stay in ascending order.
 */
#include "app/excel_writer/folhas_postas_de_parte_direita.hpp"

#include <algorithm>

#include "app/erros.hpp"
#include "app/excel_writer/folhas_postas_de_parte.hpp"
#include "ooxml/deflated_rows.hpp"

namespace corvalis {

namespace {

// Written in the machine's byte order, and read back only by avancar in the same process.
void escrever_u32(std::FILE* f, std::uint32_t v) {
  if (std::fwrite(&v, sizeof v, 1, f) != 1) throw Erro("falha a escrever o ficheiro temporário (disco cheio?)");
}

bool ler_u32(std::FILE* f, std::uint32_t& v) { return std::fread(&v, sizeof v, 1, f) == 1; }

}  // namespace

CelulasADireita::CelulasADireita(std::uint32_t ultima_reescrita)
    : _ultima_reescrita(ultima_reescrita), _ficheiro(std::tmpfile()) {
  if (!_ficheiro) throw Erro("não foi possível criar um ficheiro temporário");
}

// The C library removes a tmpfile file when it is closed.
CelulasADireita::~CelulasADireita() { std::fclose(_ficheiro); }

void CelulasADireita::guardar(std::string_view linha, TextosPartilhados& textos) {
  const ooxml::RowTag etiqueta = ooxml::scan_row_tag(linha);
  // Row numbers must strictly increase. Since _anterior starts at 0, the first row must be
  // numbered 1 or more.
  if (!etiqueta.number || *etiqueta.number <= _anterior) throw NaoSeparavel("linha sem número ou fora de ordem");
  _anterior = *etiqueta.number;
  // Self-closing rows and rows with no cell past the rewritten columns leave no record.
  if (etiqueta.self_closing || !_alguma_celula_depois_de(linha.substr(etiqueta.end), _ultima_reescrita)) return;
  std::vector<ooxml::ScannedCell> celulas = _celulas_da_linha(linha, _anterior);
  // With 5 columns rewritten, cells in C, F and H keep only F and H, and are recorded with first
  // column 6 and last column 8.
  std::erase_if(celulas, [&](const ooxml::ScannedCell& c) { return c.column <= _ultima_reescrita; });
  if (celulas.empty()) return;
  _analisar_celulas(linha, celulas, _analise);
  _escolhidas.clear();
  for (const ooxml::ScannedCell& c : celulas) _escolhidas.append(linha.substr(c.start, c.end - c.start));
  _copiaveis.clear();
  _celulas_copiaveis(_escolhidas, textos, _copiaveis);
  // The record stores the row number, first column, last column, the length, then the copyable
  // bytes.
  escrever_u32(_ficheiro, _anterior);
  escrever_u32(_ficheiro, celulas.front().column);
  escrever_u32(_ficheiro, celulas.back().column);
  escrever_u32(_ficheiro, static_cast<std::uint32_t>(_copiaveis.size()));
  if (std::fwrite(_copiaveis.data(), 1, _copiaveis.size(), _ficheiro) != _copiaveis.size()) {
    throw Erro("falha a escrever o ficheiro temporário (disco cheio?)");
  }
}

void CelulasADireita::recomecar() {
  // Flushing before the seek makes buffered records readable.
  if (std::fflush(_ficheiro) != 0 || std::fseek(_ficheiro, 0, SEEK_SET) != 0) {
    throw Erro("falha a ler o ficheiro temporário");
  }
  _a_ler = true;
  avancar();
}

void CelulasADireita::avancar() {
  // The first read without a recomecar rewinds the file first.
  if (!_a_ler) recomecar();
  std::uint32_t tamanho = 0;
  if (!ler_u32(_ficheiro, _atual.numero) || !ler_u32(_ficheiro, _atual.primeira_coluna) ||
      !ler_u32(_ficheiro, _atual.ultima_coluna) || !ler_u32(_ficheiro, tamanho)) {
    // Reaching the end of the records, or a partial header, resets the row to one whose numero of
    // 0 marks the end.
    _atual = Linha{};
    return;
  }
  _atual.celulas.resize(tamanho);
  if (tamanho > 0 && std::fread(_atual.celulas.data(), 1, tamanho, _ficheiro) != tamanho) {
    throw Erro("ficheiro temporário das células do auditor truncado");
  }
}

// ---------------------------------------------------------------------------------------------
// LinhasNovas

LinhasNovas::LinhasNovas(CelulasADireita& direita, std::uint32_t ultima_reescrita)
    : _linhas(std::make_unique<ooxml::DeflatedRows>()), _direita(direita), _ultima_reescrita(ultima_reescrita) {
  _direita.recomecar();
}

LinhasNovas::~LinhasNovas() = default;

ooxml::DeflatedRows& LinhasNovas::_aberto() {
  if (!_linhas) throw Erro("armazém de linhas novas já fechado");
  return *_linhas;
}

void LinhasNovas::_so_direita_ate(std::uint32_t numero) {
  // Emits every stored auditor row numbered below `numero` as a row of its own, and stops at the
  // end marker.
  for (const auto* d = &_direita.atual(); d->numero != 0 && d->numero < numero; _direita.avancar()) {
    _xml = "<row r=\"" + std::to_string(d->numero) + "\">";
    _xml += d->celulas;
    _xml += "</row>";
    _aberto().append_xml(d->numero, _xml, d->primeira_coluna, d->ultima_coluna, false);
  }
}

void LinhasNovas::escrever(std::uint32_t numero, std::span<const ooxml::RowCell> celulas) {
  ooxml::DeflatedRows& linhas = _aberto();
  // A repeated or backward row number is rejected.
  if (numero <= linhas.last_row()) {
    throw Erro("linha nova " + std::to_string(numero) + " depois da linha " + std::to_string(linhas.last_row()));
  }
  _so_direita_ate(numero);
  _xml.clear();
  ooxml::serialize_row(_xml, numero, celulas);
  std::uint32_t primeira = 0, ultima = 0;
  bool formulas = false;
  for (const ooxml::RowCell& c : celulas) {
    if (c.empty()) continue;
    if (primeira == 0) primeira = c.column;
    ultima = c.column;
    formulas = formulas || !c.formula.empty();
  }
  const CelulasADireita::Linha& direita = _direita.atual();
  std::uint32_t ate = ultima;
  if (direita.numero == numero) {
    // New cells never pass the rewritten columns: the old ones follow in column order.
    if (_xml.ends_with("/>")) _xml.replace(_xml.size() - 2, 2, ">");
    else _xml.resize(_xml.size() - 6);
    _xml += direita.celulas;
    _xml += "</row>";
    // A new row with no non-empty cell starts its column range at the auditor's first column.
    if (primeira == 0) primeira = direita.primeira_coluna;
    ate = std::max(ate, direita.ultima_coluna);
    _direita.avancar();
  }
  linhas.append_xml(numero, _xml, primeira, ate, formulas);
  _ultima_linha = numero;
  // Only the filler's cells count here, never the auditor's.
  _ultima_coluna = std::max(_ultima_coluna, ultima);
}

void LinhasNovas::descartar() {
  _aberto().discard();
  // Rewinding lets a fresh rewrite interleave the auditor's rows again from the first one.
  _direita.recomecar();
  _ultima_linha = _ultima_coluna = 0;
}

// After this, every _aberto call throws.
void LinhasNovas::fechar() { _linhas.reset(); }

const ooxml::DeflatedRows& LinhasNovas::_terminar() {
  ooxml::DeflatedRows& linhas = _aberto();
  if (!linhas.finished()) {
    // UINT32_MAX emits all remaining auditor rows. The finished() check makes a repeated call
    // return the same rows.
    _so_direita_ate(UINT32_MAX);
    linhas.finish();
  }
  return linhas;
}

}  // namespace corvalis
