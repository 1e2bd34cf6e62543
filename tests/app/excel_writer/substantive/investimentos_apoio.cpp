#include "investimentos_apoio.hpp"

#include <chrono>

#include "app/texto_celula.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"

namespace corvalis::apoio_investimentos {

ExtratoPartilhado ledger(const std::deque<Lanc>& lancamentos) {
  std::vector<LinhaExtrato> linhas;
  for (const Lanc& l : lancamentos) {
    LinhaExtrato e;
    e.conta = l.conta;
    e.descricao_conta = l.conta;
    e.saldo = l.saldo;
    if (l.dia > 0) {
      e.data = Data(std::chrono::sys_days(std::chrono::year(2024) / std::chrono::January / std::chrono::day(1)) +
                    std::chrono::days(l.dia - 1));
    }
    e.descricao = l.descricao;
    e.documento = l.documento;
    e.movimento = l.movimento;
    e.diario = l.movimento.empty() ? std::string_view() : std::string_view(l.diario);
    linhas.push_back(e);
  }
  return std::make_shared<const ExtratoOuBalancete>(Extrato(linhas));
}

std::vector<std::string> linhas_do_extrato(const std::filesystem::path& livro, const std::string& folha) {
  ooxml::Workbook wb(livro);
  const ooxml::Worksheet& ws = wb.sheet(folha);
  std::vector<std::string> linhas;
  for (std::uint32_t r = 10;; ++r) {
    const std::string conta = texto_da_celula(ws, {r, 3});
    if (conta.empty() || conta == ".") break;
    std::string linha;
    for (const std::uint32_t c : {2u, 3u, 10u, 11u, 12u, 13u, 14u}) {
      if (!linha.empty()) linha += ' ';
      linha += texto_da_celula(ws, {r, c});
    }
    linhas.push_back(linha);
  }
  return linhas;
}

}  // namespace corvalis::apoio_investimentos
