// The ledger sheets of a workbook over any bytes, each of the four by its name: a ledger, an
// ooxml::Error for an unsound package or a missing sheet, or one of the program's own errors (an
// amount that is not a number). Each line is found again by its account.

#include <cstddef>
#include <cstdint>
#include <string>

#include "apoio.hpp"
#include "app/demonstracoes_financeiras/extrato.hpp"
#include "app/erros.hpp"
#include "extrato_apoio.hpp"
#include "ooxml/error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  const corvalis_fuzz::FicheiroTemporario ficheiro(corvalis_fuzz::texto(dados, tamanho), "extrato.xlsx");
  for (const std::string_view folha : corvalis::FOLHAS_DE_EXTRATO) {
    try {
      corvalis_fuzz::verificar_extrato(
          corvalis::Extrato::from_ledger_sheet(ficheiro.caminho_texto(), std::string(folha)));
    } catch (const ooxml::Error&) {
    } catch (const corvalis::Erro&) {
    }
  }
  return 0;
}
