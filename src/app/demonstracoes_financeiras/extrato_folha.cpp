// Reading a ledger sheet of 01_BL.xlsx: the ledger dump's own sheet, or one the auditor typed in
// when the client has no SAF-T.

#include <charconv>
#include <cmath>
#include <system_error>

#include "app/csv.hpp"
#include "app/demonstracoes_financeiras/extrato.hpp"
#include "app/erros.hpp"
#include "app/plataforma.hpp"
#include "app/texto_celula.hpp"
#include "ooxml/sheet_reader.hpp"
#include "parsing/text.hpp"

namespace corvalis {

namespace {

// The date rule on a cell: a date cell is its date part, anything else goes through its text.
std::optional<Data> data_da_celula(const ooxml::SheetReader& leitor, const ooxml::SheetCell* celula) {
  if (celula != nullptr && celula->date) {
    if (const auto d = leitor.date(*celula)) {
      const Data data{std::chrono::year(d->year), std::chrono::month(static_cast<unsigned>(d->month)),
                      std::chrono::day(static_cast<unsigned>(d->day))};
      if (data.ok()) return data;
    }
    return std::nullopt;
  }
  return ler_data(texto_da_celula(leitor, celula));
}

}  // namespace

Extrato Extrato::from_ledger_sheet(const std::string& workbook_path, const std::string& sheet_name) {
  // The reader holds the package open only for its own lifetime: closed on return and on throw.
  ooxml::SheetReader leitor(plataforma::caminho_utf8(workbook_path), sheet_name);
  Extrato::Construtor construtor;
  while (const ooxml::SheetRow* linha = leitor.next()) {
    if (linha->number < static_cast<std::uint32_t>(PRIMEIRA_LINHA_DE_EXTRATO)) continue;
    const std::string conta = texto_da_celula(leitor, linha->find(1));
    if (conta.empty()) continue;
    std::string erro;
    const auto debito = montante_da_celula(linha->find(8), erro);
    const auto credito = debito ? montante_da_celula(linha->find(9), erro) : std::nullopt;
    if (!debito || !credito) {
      throw ErroDeValor("Folha '" + sheet_name + "', linha " + std::to_string(linha->number) +
                        ": valor de Débito/Crédito inválido (" + erro + ").");
    }
    const std::string documento = texto_da_celula(leitor, linha->find(7));
    construtor.acrescentar(conta, texto_da_celula(leitor, linha->find(2)), *debito - *credito,
                           data_da_celula(leitor, linha->find(3)), texto_da_celula(leitor, linha->find(5)),
                           documento_sem_conta(documento, conta), texto_da_celula(leitor, linha->find(4)),
                           texto_da_celula(leitor, linha->find(6)));
  }
  return std::move(construtor).terminar();
}

}  // namespace corvalis
