#pragma once

// The equity-method sheet of the financial investments: one row per participation account, each
// carrying the template's recalculation formulas, merged on later runs so that what the auditor
// typed about an investee stays on its row.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/demonstracoes_financeiras/balancete.hpp"
#include "app/demonstracoes_financeiras/balancete_analitico.hpp"
#include "app/demonstracoes_financeiras/extrato.hpp"
#include "app/excel_writer/substantive/configuracao.hpp"
#include "app/excel_writer/teste.hpp"

namespace ooxml {
class Workbook;
class Worksheet;
}  // namespace ooxml

namespace corvalis::participacoes_mep {

inline constexpr std::string_view CABECALHO_CONTA = "Contas";
inline constexpr std::string_view CABECALHO_PARTICIPADA = "Identificação da participada";

// The ledger's accounts under any of `prefixos`, each once, in code order, with their turnover.
std::vector<Conta> contas_mep(const Extrato& ledger, const std::vector<std::string>& prefixos);

// Column -> formula (with its "=") of the first data row of the pristine template's sheet.
std::map<std::uint32_t, std::string> formulas_do_modelo(const std::string& caminho_modelo, const ConfiguracaoSubstantiva& mep);

// Whether the sheet reads "Contas" and "Identificação da participada" where the layout says.
bool layout_confere(const ooxml::Worksheet& ws, const ConfiguracaoSubstantiva& mep);

// Each formula translated from row `origem` into an empty cell of row `destino`; a cell holding
// anything (a value the auditor typed over a formula, a formula of the auditor's) stays.
void copiar_formulas(ooxml::Worksheet& ws, const std::map<std::uint32_t, std::string>& formulas, std::uint32_t origem,
                     std::uint32_t destino);

// Fills the sheet for the participations of the N ledger; warns (in `avisar`, naming `ficheiro`)
// and leaves it alone when it is missing or of an older layout.
void preencher(const Escrita& escrever, const Avisar& avisar, const std::string& ficheiro, ooxml::Workbook& wb,
               const Extrato& ledger_n, const ConfiguracaoSubstantiva& mep, const std::string& caminho_modelo);

}  // namespace corvalis::participacoes_mep
