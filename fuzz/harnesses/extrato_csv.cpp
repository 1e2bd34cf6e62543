// The ledger CSV over any bytes: a ledger, or one of the program's own errors (a line whose amount
// is not a number). Each line is found again by its account.

#include <cstddef>
#include <cstdint>

#include "apoio.hpp"
#include "app/demonstracoes_financeiras/extrato.hpp"
#include "app/erros.hpp"
#include "extrato_apoio.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  const corvalis_fuzz::FicheiroTemporario ficheiro(corvalis_fuzz::texto(dados, tamanho), "extrato.csv");
  try {
    corvalis_fuzz::verificar_extrato(corvalis::Extrato::from_csv(ficheiro.caminho_texto()));
  } catch (const corvalis::Erro&) {
  }
  return 0;
}
