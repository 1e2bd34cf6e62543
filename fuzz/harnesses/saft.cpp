// The SAF-T readers over any bytes: header, taxonomy, totals, chart of accounts and journal lines.
// Each either gives its result or throws ErroEsperado; amounts are finite. The file is read in
// chunks whose size the input decides, and the chart and the journal lines must come out the same
// as when the file is read in one piece: records carried from one chunk to the next are where a
// streaming reader goes wrong.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "apoio.hpp"
#include "app/erros.hpp"
#include "app/saft_parser/leitor_xml.hpp"
#include "app/saft_parser/saft_parser.hpp"

namespace {

using corvalis_fuzz::falha;

struct Leitura {
  std::vector<corvalis::LinhaDiario> linhas;
  std::map<std::string, std::string> nomes;
  std::vector<corvalis::ContaSaft> contas;
  bool erro_diario = false;
  bool erro_contas = false;
};

Leitura ler(const std::string& caminho) {
  Leitura leitura;
  try {
    auto sequencia = corvalis::get_journal_entries(caminho, {}, &leitura.nomes);
    while (const corvalis::RegistoDiario* registo = sequencia.proxima()) {
      if (!std::isfinite(registo->Debit) || !std::isfinite(registo->Credit)) falha("montante não finito");
      leitura.linhas.emplace_back(*registo);
    }
  } catch (const corvalis::ErroEsperado&) {
    leitura.erro_diario = true;
  }
  try {
    for (const corvalis::ContaSaft& conta : corvalis::get_general_ledger_accounts(caminho)) {
      if (!std::isfinite(conta.abertura_devedora) || !std::isfinite(conta.abertura_credora)) {
        falha("saldo de abertura não finito");
      }
      leitura.contas.push_back(conta);
    }
  } catch (const corvalis::ErroEsperado&) {
    leitura.erro_contas = true;
  }
  return leitura;
}

void ler_restantes(const std::string& caminho) {
  try {
    (void)corvalis::read_saft_header(caminho);
  } catch (const corvalis::ErroEsperado&) {
  }
  try {
    (void)corvalis::read_taxonomy_reference(caminho);
  } catch (const corvalis::ErroEsperado&) {
  }
  try {
    (void)corvalis::ler_totais(caminho);
  } catch (const corvalis::ErroEsperado&) {
  }
}

// Chunks of 1 to 64 bytes most of the time, up to 4 KiB otherwise.
std::size_t tamanho_bloco(std::uint64_t resumo) {
  return (resumo & 3) != 0 ? 1 + (resumo >> 8) % 64 : 1 + (resumo >> 8) % 4096;
}

// Restores the whole-file reads whatever happens, so one input never changes the next.
struct BlocoLimitado {
  explicit BlocoLimitado(std::size_t maximo) { corvalis::leitor_xml::limitar_bloco(maximo); }
  ~BlocoLimitado() { corvalis::leitor_xml::limitar_bloco(0); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  const std::string_view entrada = corvalis_fuzz::texto(dados, tamanho);
  const corvalis_fuzz::FicheiroTemporario ficheiro(entrada, "saft.xml");
  const std::string caminho = ficheiro.caminho_texto();

  Leitura inteira = ler(caminho);
  Leitura aos_bocados;
  {
    const BlocoLimitado limite(tamanho_bloco(corvalis_fuzz::resumo(entrada)));
    aos_bocados = ler(caminho);
    ler_restantes(caminho);
  }
  ler_restantes(caminho);

  if (inteira.erro_diario != aos_bocados.erro_diario) falha("o erro do diário depende dos blocos");
  if (inteira.linhas != aos_bocados.linhas) falha("as linhas do diário dependem dos blocos");
  if (inteira.nomes != aos_bocados.nomes) falha("os nomes das contas dependem dos blocos");
  if (inteira.erro_contas != aos_bocados.erro_contas) falha("o erro das contas depende dos blocos");
  if (inteira.contas != aos_bocados.contas) falha("as contas dependem dos blocos");
  return 0;
}
