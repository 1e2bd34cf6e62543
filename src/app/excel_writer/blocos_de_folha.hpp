#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ooxml/cell.hpp"

namespace ooxml {
class SheetReader;
class Workbook;
class Worksheet;
}  // namespace ooxml

namespace corvalis {

// Tables on working papers run from their first data row down to the first row whose key cell is
// blank. An auditor who empties a row instead of deleting it hides every row below from readers:
// this module finds that case, clears tables for a refill keeping the auditor's cells beside
// them, and checks that a sheet still has the header a filler expects.

// Texts that count as no content when looking below a blank row (an absent cell counts too).
// Anything else, 0 and a text of spaces included, is content.
inline constexpr std::array<std::string_view, 2> SEM_CONTEUDO = {"", "."};

// True when the value is no content (absent, "" or ".").
bool _e_sem_conteudo(const ooxml::CellValue& valor) noexcept;

// The first row below `linha_em_branco` where any of `colunas` (1-based) holds content, down to
// the sheet's last row; nullopt when none does. One forward pass over the rows.
std::optional<std::uint32_t> primeira_linha_com_dados_abaixo(const ooxml::Worksheet& worksheet,
                                                            std::uint32_t linha_em_branco,
                                                            const std::vector<std::uint32_t>& colunas);

// The same on a streamed sheet, reading on from the reader's position (rows already read are not
// seen again) to the end of the sheet; rows at or above `linha_em_branco` are passed over.
std::optional<std::uint32_t> primeira_linha_com_dados_abaixo(ooxml::SheetReader& leitor,
                                                            std::uint32_t linha_em_branco,
                                                            const std::vector<std::uint32_t>& colunas);

// The warning for a table read that stopped at a blank key cell with data further down.
std::string mensagem_de_dados_abaixo(std::string_view titulo_da_folha, std::uint32_t linha_em_branco,
                                     std::uint32_t linha_com_dados, std::string_view o_que_faz);

// The warning due when a table read stopped at row `linha_em_que_parou` on a blank key cell (the
// first of `colunas`; only spaces is blank, a "." ends the table on purpose) while a row below
// holds content in `colunas`; nullopt when none is due.
std::optional<std::string> aviso_de_dados_abaixo(const ooxml::Worksheet& worksheet, std::uint32_t linha_em_que_parou,
                                                 const std::vector<std::uint32_t>& colunas,
                                                 std::string_view o_que_faz);

// Where rows appended to a table go: the row after the last one, from `primeira_linha` down,
// holding anything in `colunas` (a formula, or a value other than "." or spaces); `primeira_linha`
// when none does. Rows the auditor emptied in the middle of the table are passed over, never filled.
std::uint32_t linha_depois_dos_dados(const ooxml::Worksheet& worksheet, std::uint32_t primeira_linha,
                                     const std::vector<std::uint32_t>& colunas);

// Empties a table from `primeira_linha` down before a refill: every cell of the program's columns
// (1 to `ultima_coluna_da_ferramenta`) goes with its note, and so do the row heights and row
// formats of those rows; the auditor's cells to the right stay as they are, value, style and note.
void limpar_linhas_de_dados(ooxml::Worksheet& worksheet, std::uint32_t primeira_linha,
                            std::uint32_t ultima_coluna_da_ferramenta);

// True when sheet `folha` exists and row `linha` holds each expected label (column -> value); a
// text cell is compared with its surrounding spaces trimmed, any other value as it is.
bool cabecalho_confere(ooxml::Workbook& workbook, std::string_view folha, std::uint32_t linha,
                       const std::map<std::uint32_t, ooxml::CellValue>& rotulos);

// The warning of a filler that skips a sheet missing from the working file or from an older
// template.
std::string mensagem_de_modelo_anterior(std::string_view ficheiro, std::string_view folha);

}  // namespace corvalis
