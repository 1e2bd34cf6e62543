// Reading a ledger sheet for a re-import: the rows by the cell rules, the tints by their colour.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/erros.hpp"
#include "app/excel_writer/substantive/diff_extrato.hpp"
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
