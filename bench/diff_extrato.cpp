// Re-importing a corrected ledger into a 200 000-row test sheet with 1 % of its lines changed
// (load, merge with a plain row writer, save) against opening and saving the same workbook
// unchanged, in the same run (target <= 2x: the planning is linear, a quadratic search shows).
//
//   bench_diff_extrato [rows, default 200000]

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/excel_writer/substantive/diff_extrato.hpp"
#include "app/paths.hpp"
#include "medicao.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"

using namespace corvalis;
using namespace corvalis::diff_extrato;
namespace fs = std::filesystem;

namespace {

struct Fonte {  // the texts the new lines view
  std::string conta, movimento, diario, descricao;
  double saldo;
};

// The ledger on "N+1" from row 5 (Linha B, account C, description F, transaction H, journal I,
// amount J); the logs on "Alterações" from row 8.
EspecFolha espec() {
  EspecFolha e;
  e.folha_extrato = "N+1";
  e.linha1 = 5;
  e.coluna_linha = 2, e.coluna_conta = 3, e.coluna_nome_conta = 4, e.coluna_data = 5, e.coluna_descricao = 6;
  e.coluna_documento = 7, e.coluna_movimento = 8, e.coluna_diario = 9, e.coluna_saldo = 10;
  e.colunas_marcar = {2, 10};
  e.folha_log = "Alterações";
  e.linha1_log = 8;
  e.col_alt_data = 3, e.col_alt_folha = 4, e.col_alt_linha = 5, e.col_alt_conta_antiga = 6, e.col_alt_conta_nova = 7;
  e.col_alt_data_antiga = 8, e.col_alt_data_nova = 9, e.col_alt_valor_antigo = 10, e.col_alt_valor_novo = 11;
  e.col_amb_data = 13, e.col_amb_folha = 14, e.col_amb_existentes = 15, e.col_amb_novas = 16;
  return e;
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint32_t linhas = argc > 1 ? static_cast<std::uint32_t>(std::atol(argv[1])) : 200'000;
  const fs::path pasta = fs::temp_directory_path() / ("corvalis-bench-diff-" + std::to_string(::getpid()));
  fs::create_directories(pasta);
  const fs::path livro = pasta / "papel.xlsx";
  const EspecFolha e = espec();

  std::deque<Fonte> fontes;
  for (std::uint32_t i = 0; i < linhas; ++i) {
    fontes.push_back({std::to_string(62 + i % 7) + std::to_string(1000 + i % 400), std::to_string(i / 4),
                      std::to_string(1 + i % 3), "Linha " + std::to_string(i % 97), static_cast<double>(i % 9973) / 100});
  }
  {
    ooxml::Workbook wb(diretorio_instalacao() / "01_BL.xlsx");
    ooxml::Worksheet& ws = wb.sheet(e.folha_extrato);
    for (std::uint32_t i = 0; i < linhas; ++i) {
      const std::uint32_t r = e.linha1 + i;
      const Fonte& f = fontes[i];
      ws.set_number({r, e.coluna_linha}, i + 1);
      ws.set_text({r, e.coluna_conta}, f.conta);
      ws.set_text({r, e.coluna_descricao}, f.descricao);
      ws.set_text({r, e.coluna_movimento}, f.movimento);
      ws.set_text({r, e.coluna_diario}, f.diario);
      ws.set_number({r, e.coluna_saldo}, f.saldo);
    }
    wb.save(livro);
  }
  // The corrected ledger: every hundredth line a cent more.
  for (std::uint32_t i = 0; i < linhas; i += 100) fontes[i].saldo += 0.01;
  std::vector<LinhaExtrato> novas;
  for (const Fonte& f : fontes) {
    LinhaExtrato l;
    l.conta = f.conta;
    l.movimento = f.movimento;
    l.diario = f.diario;
    l.descricao = f.descricao;
    l.saldo = f.saldo;
    novas.push_back(l);
  }

  const fs::path saida = pasta / "saida.xlsx";
  const double base = medicao::melhor_de(2, [&] {
    ooxml::Workbook wb(livro);
    (void)wb.sheet(e.folha_extrato);  // loaded, as the merge loads it
    wb.save(saida);
  });
  std::size_t reescritas = 0;
  const double reimportar = medicao::melhor_de(2, [&] {
    ooxml::Workbook wb(livro);
    const Escrita escrever = [](ooxml::Worksheet& ws, std::uint32_t r, std::uint32_t c, const ValorEscrito& v) {
      const ooxml::CellRef ref{r, c};
      if (const auto* t = std::get_if<std::string>(&v)) ws.set_text(ref, *t);
      else if (const auto* d = std::get_if<double>(&v)) ws.set_number(ref, *d);
      else if (const auto* n = std::get_if<std::int64_t>(&v)) ws.set_number(ref, static_cast<double>(*n));
      else if (ws.has_cell(ref)) ws.clear(ref);
      return ref;
    };
    const EscreverLinha escrever_linha = [&](ooxml::Worksheet& ws, std::uint32_t r, const LinhaExtrato& l, std::uint32_t numero,
                                             const LinhaExistente*) {
      ws.set_number({r, e.coluna_linha}, numero);
      ws.set_text({r, e.coluna_conta}, std::string(l.conta));
      ws.set_number({r, e.coluna_saldo}, l.saldo);
    };
    const PlanoMerge plano = merge(escrever, {}, wb, e, novas, escrever_linha, std::chrono::year(2025) / 5 / 2);
    reescritas = plano.reescritas.size();
    wb.save(saida);
  });
  fs::remove_all(pasta);
  std::cout << linhas << " linhas, " << reescritas << " reescritas\nabrir e guardar: " << base << " s\nreimportar: " << reimportar
            << " s\nrazão: " << reimportar / base << " (alvo <= 2)\n";
  return reimportar / base <= 2 ? 0 : 1;
}
