#include "app/excel_writer/substantive/rendimentos.hpp"

#include "app/excel_writer/blocos_de_folha.hpp"
#include "ooxml/workbook.hpp"

namespace corvalis {

void Rendimentos::_testes_extra(ooxml::Workbook& wb) {
  const Extrato* n = _ledger_do_ano("N");
  if (!n) return;
  const std::uint32_t primeira = _config.numero("LINHA1_CONFRONTO");
  if (!_cabecalho_do_bloco_confere(wb, _CONFRONTO_SHEET, primeira)) {
    _avisar(mensagem_de_modelo_anterior(_ficheiro(), _CONFRONTO_SHEET));
    return;
  }
  const std::vector<std::string> contas(_CONTAS_CONFRONTO.begin(), _CONTAS_CONFRONTO.end());
  _preencher_folha(wb, wb.sheet(_CONFRONTO_SHEET), _linhas(*n, contas, "AMBOS", true), primeira, false);
}

}  // namespace corvalis
