// Reading a ledger sheet for a re-import: the rows by the cell rules, the tints by their colour.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/erros.hpp"
#include "app/excel_writer/substantive/diff_extrato.hpp"
#include "app/excel_writer/teste.hpp"
#include "app/texto_celula.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"

using namespace corvalis;
using namespace corvalis::diff_extrato;

namespace {

namespace fs = std::filesystem;

// Linha in B, account in C, name D, date E, description F, document G, transaction H, journal I,
// amount J, from row 5.
EspecFolha espec() {
  EspecFolha e;
  e.folha_extrato = "Alterações";
  e.linha1 = 5;
  e.coluna_linha = 2;
  e.coluna_conta = 3;
  e.coluna_nome_conta = 4;
  e.coluna_data = 5;
  e.coluna_descricao = 6;
  e.coluna_documento = 7;
  e.coluna_movimento = 8;
  e.coluna_diario = 9;
  e.coluna_saldo = 10;
  e.colunas_marcar = {2, 10};
  return e;
}

TEST(DiffExtratoFolha, LeLinhasETintas) {
  ooxml::Workbook wb(fs::path(CORVALIS_BIN) / "01_BL.xlsx");
  ooxml::Worksheet& ws = wb.sheet("Alterações");
  for (std::uint32_t r = 5; r < 12; ++r) {
    for (std::uint32_t c = 2; c <= 10; ++c) ws.clear({r, c});
  }
  const auto pintar = [&](std::uint32_t r, std::string_view argb, std::string padrao = "solid") {
    ooxml::CellFormat f = wb.styles().resolve(ws.style({r, 3}));
    f.fill = ooxml::Fill::solid(argb);
    f.fill.pattern = std::move(padrao);
    ws.set_style({r, 3}, wb.styles().find_or_add(f));
  };
  // Row 5: a number typed account, a "Linha" typed as text, a date; orange stored as "00FCE4D6".
  ws.set_number({5, 3}, 2111);
  ws.set_text({5, 2}, "7");
  ooxml::DateTime d;
  d.year = 2024, d.month = 3, d.day = 9;
  ws.set_date({5, 5}, d);
  ws.set_text({5, 8}, " T1 ");
  ws.set_number({5, 10}, -12.5);
  pintar(5, "00FCE4D6");
  // Row 6: no "Linha", amount as text, yellow; row 7: a pattern that is not solid; row 8 ends it.
  ws.set_text({6, 3}, "2112");
  ws.set_text({6, 10}, "3.25");
  pintar(6, "FFFFF2CC");
  ws.set_text({7, 3}, "2113");
  pintar(7, "FFFCE4D6", "gray125");
  ws.set_text({8, 3}, ".");
  ws.set_text({9, 3}, "9999");

  const std::vector<LinhaExistente> linhas = ler_existentes(ws, espec());
  ASSERT_EQ(linhas.size(), 3u);
  EXPECT_EQ(linhas[0].conta, "2111");
  EXPECT_EQ(linhas[0].numero_linha, 7u);
  EXPECT_EQ(linhas[0].movimento, "T1");
  EXPECT_EQ(linhas[0].data, std::chrono::year(2024) / std::chrono::March / std::chrono::day(9));
  EXPECT_DOUBLE_EQ(linhas[0].saldo, -12.5);
  EXPECT_EQ(linhas[0].tinta, std::string(COR_LARANJA));
  EXPECT_EQ(linhas[1].numero_linha, 2u) << "its place in the block";
  EXPECT_DOUBLE_EQ(linhas[1].saldo, 3.25);
  EXPECT_EQ(linhas[1].tinta, std::string(COR_AMARELO));
  EXPECT_FALSE(linhas[2].tinta) << "not a solid fill";
  EXPECT_FALSE(linhas[2].data);

  ws.set_text({6, 10}, "doze");
  try {
    ler_existentes(ws, espec());
    ADD_FAILURE() << "devia parar";
  } catch (const ErroEsperado& erro) {
    EXPECT_STREQ(erro.what(), "Folha 'Alterações', linha 6: valor de saldo inválido ('doze').");
  }
}

}  // namespace

namespace {

// A filler whose tools the test lends to the merge.
struct Enchedor : Teste {
  using Teste::Teste;
  using Teste::_escrita;
  void fill_excel_file() override {}
};

struct Nova {
  std::string conta, movimento;
  double saldo;
};

std::vector<LinhaExtrato> linhas(const std::vector<Nova>& novas) {
  std::vector<LinhaExtrato> l;
  for (const Nova& n : novas) {
    LinhaExtrato x;
    x.conta = n.conta;
    x.movimento = n.movimento;
    x.diario = "D";
    x.saldo = n.saldo;
    x.descricao = "Venda";
    l.push_back(x);
  }
  return l;
}

// The ledger on "N+1" from row 5 (as `espec` reads it); both logs on "Alterações" from row 8: the
// changes in C to K, the ambiguities in M to P.
EspecFolha espec_com_logs() {
  EspecFolha e = espec();
  e.folha_extrato = "N+1";
  e.folha_log = "Alterações";
  e.linha1_log = 8;
  e.col_alt_data = 3, e.col_alt_folha = 4, e.col_alt_linha = 5, e.col_alt_conta_antiga = 6, e.col_alt_conta_nova = 7;
  e.col_alt_data_antiga = 8, e.col_alt_data_nova = 9, e.col_alt_valor_antigo = 10, e.col_alt_valor_novo = 11;
  e.col_amb_data = 13, e.col_amb_folha = 14, e.col_amb_existentes = 15, e.col_amb_novas = 16;
  return e;
}

std::size_t linhas_de_log(const ooxml::Worksheet& log) {
  std::size_t n = 0;
  for (std::uint32_t r = 8; r < 60; ++r) n += !std::holds_alternative<std::monostate>(log.value({r, 4}));
  return n;
}

TEST(DiffExtratoFolha, MergeAplicaRegistaUmaVezEPara) {
  ooxml::Workbook wb(fs::path(CORVALIS_BIN) / "01_BL.xlsx");
  Enchedor filler((fs::temp_directory_path() / "nao-gravado.xlsx").string());
  const Escrita escrever = filler._escrita();
  std::vector<std::string> avisos;
  const Avisar avisar = [&](const std::string& a) { avisos.push_back(a); };
  const EspecFolha e = espec_com_logs();
  std::vector<std::uint32_t> acrescentadas;
  const EscreverLinha escrever_linha = [&](ooxml::Worksheet& ws, std::uint32_t r, const LinhaExtrato& l, std::uint32_t numero,
                                           const LinhaExistente* antiga) {
    if (!antiga) acrescentadas.push_back(r);
    escrever(ws, r, e.coluna_linha, std::int64_t{numero});
    escrever(ws, r, e.coluna_conta, std::string(l.conta));
    escrever(ws, r, e.coluna_descricao, std::string(l.descricao));
    escrever(ws, r, e.coluna_movimento, std::string(l.movimento));
    escrever(ws, r, e.coluna_diario, std::string(l.diario));
    escrever(ws, r, e.coluna_saldo, l.saldo);
  };
  const Data hoje = std::chrono::year(2025) / std::chrono::May / std::chrono::day(2);
  const auto importar = [&](const std::vector<Nova>& novas) {
    const std::vector<LinhaExtrato> l = linhas(novas);
    return merge(escrever, avisar, wb, e, l, escrever_linha, hoje);
  };
  const ooxml::Worksheet& ws = wb.sheet("N+1");
  const ooxml::Worksheet& log = wb.sheet("Alterações");

  importar({{"2111", "1", 10}, {"711", "1", -10}, {"2111", "2", 5}});
  EXPECT_EQ(acrescentadas, (std::vector<std::uint32_t>{5, 6, 7}));
  acrescentadas.clear();
  EXPECT_TRUE(importar({{"2111", "1", 10}, {"711", "1", -10}, {"2111", "2", 5}}).acrescentos.empty());

  // Movement 2 gone, one amount corrected: a rewrite, an orange row, two log rows; the same again
  // logs nothing more.
  const std::vector<Nova> corrigido = {{"2111", "1", 12}, {"711", "1", -12}};
  importar(corrigido);
  EXPECT_EQ(tinta_da_celula(ws, {7, 3}), std::optional<std::string_view>(COR_LARANJA));
  EXPECT_EQ(tinta_da_celula(ws, {7, 10}), std::optional<std::string_view>(COR_LARANJA)) << "over the whole span";
  EXPECT_FALSE(tinta_da_celula(ws, {7, 11})) << "and no further";
  EXPECT_EQ(ws.value({5, 10}), ooxml::CellValue(12.0));
  const std::size_t registadas = linhas_de_log(log);
  EXPECT_EQ(registadas, 3u);  // two rewrites and the removal
  importar(corrigido);
  EXPECT_EQ(linhas_de_log(log), registadas);
  EXPECT_TRUE(acrescentadas.empty());

  // An auditor's note under the table, past a row emptied by hand: the append would land on it.
  wb.sheet("N+1").set_text({9, 4}, "ver com o cliente");
  try {
    importar({{"2111", "1", 12}, {"711", "1", -12}, {"2111", "3", 1}, {"2111", "4", 1}});
    ADD_FAILURE() << "devia parar";
  } catch (const ErroEsperado& erro) {
    EXPECT_STREQ(erro.what(), "Folha 'N+1': a reimportação teria de escrever na linha 9, que já tem dados - a folha não "
                              "foi alterada. Elimine as linhas em branco da tabela e volte a tentar.");
  }
  EXPECT_TRUE(acrescentadas.empty());
  EXPECT_EQ(linhas_de_log(log), registadas);
}

}  // namespace

namespace {

// Accounts in C (description D) from row 5 of "N+1", styles over B to F; the log on "Alterações"
// from row 8 in C to F.
TEST(DiffExtratoFolha, TabelaPorContaSaiVoltaESaiOutraVez) {
  ooxml::Workbook wb(fs::path(CORVALIS_BIN) / "01_BL.xlsx");
  Enchedor filler((fs::temp_directory_path() / "nao-gravado.xlsx").string());
  const Escrita escrever = filler._escrita();
  EspecAgregado e;
  e.folha = "N+1";
  e.linha1 = 5;
  e.coluna_conta = 3;
  e.coluna_descricao = 4;
  e.colunas_estilo = {2, 6};
  e.folha_log = "Alterações";
  e.linha1_log = 8, e.col_log_data = 3, e.col_log_conta = 4, e.col_log_descricao = 5, e.col_log_situacao = 6;
  const EscreverConta escrever_conta = [&](ooxml::Worksheet& ws, std::uint32_t r, const Conta& c) {
    escrever(ws, r, 3, c.numero);
    escrever(ws, r, 4, c.descricao);
    escrever(ws, r, 5, c.saldo());
  };
  const Data hoje = std::chrono::year(2025) / std::chrono::May / std::chrono::day(2);
  const Conta a{"2711", "Fornecedores A", 10, 0}, b{"2712", "Fornecedores B", 0, 5};
  const auto correr = [&](const std::vector<Conta>& contas) { return merge_agregado(escrever, wb, e, contas, escrever_conta, hoje); };
  const ooxml::Worksheet& ws = wb.sheet("N+1");
  const auto log = [&] {
    std::vector<std::string> linhas;
    for (std::uint32_t r = 8; r < 30; ++r) {
      const std::string conta = texto_da_celula(wb.sheet("Alterações"), {r, 4});
      if (!conta.empty()) linhas.push_back(conta + " " + texto_da_celula(wb.sheet("Alterações"), {r, 6}));
    }
    return linhas;
  };

  EXPECT_EQ(correr({a, b}).novas, (std::vector<std::string>{"2711", "2712"}));
  wb.sheet("N+1").set_text({6, 8}, "confirmado");  // the auditor's cell beside b
  EXPECT_EQ(correr({a}).removidas, (std::vector<std::string>{"2712"}));
  EXPECT_EQ(tinta_da_celula(ws, {6, 3}), std::optional<std::string_view>(COR_LARANJA));
  EXPECT_EQ(correr({a, b}).reconfirmadas, (std::vector<std::string>{"2712"}));
  EXPECT_FALSE(tinta_da_celula(ws, {6, 3}));
  EXPECT_EQ(ws.value({6, 8}), ooxml::CellValue(std::string("confirmado"))) << "b kept its row";
  correr({a});
  EXPECT_EQ(tinta_da_celula(ws, {6, 3}), std::optional<std::string_view>(COR_LARANJA));
  EXPECT_EQ(log(), (std::vector<std::string>{"2711 Conta nova", "2712 Conta nova", "2712 Conta removida",
                                             "2712 Conta reconfirmada"}))
      << "each situation once per account";

  // A new account would land on row 7, where the auditor wrote: nothing is written.
  wb.sheet("N+1").set_text({7, 2}, "nota");
  try {
    correr({a, b, Conta{"2713", "Fornecedores C", 1, 0}});
    ADD_FAILURE() << "devia parar";
  } catch (const ErroEsperado& erro) {
    EXPECT_NE(std::string(erro.what()).find("linha 7, que já tem dados"), std::string::npos) << erro.what();
  }
  EXPECT_EQ(tinta_da_celula(ws, {6, 3}), std::optional<std::string_view>(COR_LARANJA)) << "untouched";

  wb.sheet("N+1").clear({7, 2});
  wb.sheet("N+1").set_text({7, 3}, "2711");
  try {
    correr({a});
    ADD_FAILURE() << "devia parar";
  } catch (const ErroEsperado& erro) {
    EXPECT_STREQ(erro.what(), "Folha 'N+1': a conta '2711' aparece duplicada (linhas 5 e 7).");
  }
}

}  // namespace
