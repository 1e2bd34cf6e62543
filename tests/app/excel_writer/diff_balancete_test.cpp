// The change log of the analytic trial balances: which balances a fill changed, and the rows it
// appends to "Alterações" without touching the ones already there.
#include "app/excel_writer/diff_balancete.hpp"

#include <gtest/gtest.h>

#include <map>
#include <ostream>

#include "apoio/temporario.hpp"
#include "ooxml/styles.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"
#include "teste_apoio.hpp"

namespace corvalis::diff_balancete {

// A failing comparison shows the rows, not their bytes.
void PrintTo(const EntradaAlteracao& e, std::ostream* os) {
  // An absent amount is printed as "-", so a missing value stays distinct from 0.
  const auto montante = [](const std::optional<double>& m) { return m ? std::to_string(*m) : std::string("-"); };
  *os << "{" << e.folha << ", " << e.conta << ", " << e.situacao << ", " << montante(e.abertura_anterior) << ", "
      << montante(e.abertura_atualizado) << ", " << montante(e.fecho_anterior) << ", " << montante(e.fecho_atualizado)
      << "}";
}

}  // namespace corvalis::diff_balancete

using namespace corvalis;
using namespace corvalis::diff_balancete;

namespace {

using apoio_teste::CelulaFeita;
using apoio_teste::linha_feita;
using apoio_teste::Preenchedor;

// A fixed moment lets the written date cells be compared exactly.
const ooxml::DateTime MOMENTO{2025, 3, 14, 9, 30, 0};

TEST(DiffBalancete, SaldosDasLinhasDeMovimento) {
  // Movements are set to an arbitrary 999 because only openings and closings feed the balances.
  const auto linha = [](std::string codigo, std::string tipo, double ab_d, double ab_c, double s_d, double s_c) {
    LinhaBalanceteAnalitico l;
    l.codigo = std::move(codigo);
    l.tipo = std::move(tipo);
    l.abertura_devedora = ab_d;
    l.abertura_credora = ab_c;
    l.movimento_devedor = 999;  // movements are not compared
    l.saldo_devedor = s_d;
    l.saldo_credor = s_c;
    return l;
  };
  // "21" is of type "A" and must be left out. 2111 gives opening 150 − 50 = 100 and closing 0 − 20
  // = −20. 2112 carries the binary value of 0.1 + 0.2.
  const std::vector<LinhaBalanceteAnalitico> linhas = {
      linha("21", "A", 150, 50, 0, 20),
      linha("2111", "M", 150, 50, 0, 20),
      linha("2112", "M", 0.1 + 0.2, 0, 0.1 + 0.2, 0),
  };
  // Each account maps to its net opening and net closing balance.
  EXPECT_EQ(saldos_das_linhas(linhas), (SaldosPorConta{{"2111", {100, -20}}, {"2112", {0.3, 0.3}}}));
}

TEST(DiffBalancete, PlanearAlteracoes) {
  const auto sem = std::nullopt;
  struct Caso {
    const char* nome;
    SaldosPorConta antigos;
    SaldosPorConta novos;
    std::vector<EntradaAlteracao> esperado;
  };
  // Entries list the sheet, account, situation, then previous and updated opening and previous and
  // updated closing. An added account has no previous amounts, and a removed one has no updated
  // amounts.
  const Caso casos[] = {
      {"fecho alterado e conta nova",
       {{"2111", {100, 50}}},
       {{"2111", {100, 60}}, {"2112", {0, 10}}},
       {{"N", "2111", "Alteração Fecho", 100, 100, 50, 60}, {"N", "2112", "Adição", sem, 0, sem, 10}}},
      {"conta desaparecida", {{"2111", {100, 50}}}, {}, {{"N", "2111", "Remoção", 100, sem, 50, sem}}},
      {"mesmos saldos", {{"2111", {100, 50}}}, {{"2111", {100, 50}}}, {}},
      {"resíduo binário abaixo do cêntimo", {{"2111", {0.3, 0.3}}}, {{"2111", {0.1 + 0.2, 0.1 + 0.2}}}, {}},
      {"só a abertura", {{"2111", {100, 50}}}, {{"2111", {90, 50}}}, {{"N", "2111", "Alteração Abertura", 100, 90, 50, 50}}},
      {"abertura e fecho",
       {{"2111", {100, 50}}},
       {{"2111", {90, 40}}},
       {{"N", "2111", "Alteração Abertura e Fecho", 100, 90, 50, 40}}},
      {"ordem de texto dos códigos",
       {{"22", {1, 1}}},
       {{"211", {2, 2}}, {"21", {3, 3}}},
       {{"N", "21", "Adição", sem, 3, sem, 3}, {"N", "211", "Adição", sem, 2, sem, 2}, {"N", "22", "Remoção", 1, sem, 1, sem}}},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    // "N" is the sheet label that each entry carries.
    const std::vector<EntradaAlteracao> entradas = planear_alteracoes(caso.antigos, caso.novos, "N");
    EXPECT_EQ(entradas, caso.esperado);
    // `conta_desapareceu` must hold exactly for the removal entries.
    for (const EntradaAlteracao& e : entradas) EXPECT_EQ(e.conta_desapareceu(), e.situacao == SITUACAO_REMOCAO) << e.conta;
  }
}

// A working file with an "Alterações" sheet holding the headings and `linhas`.
struct Livro {
  apoio::PastaTemporaria pasta;
  std::string caminho;

  // Headings sit in row 7, so the first logged row is 8.
  explicit Livro(const std::string& linhas) : caminho((pasta.caminho() / "01_BL.xlsx").string()) {
    const std::string cabecalho = linha_feita(7, {{"C", "Data da importação"}, {"D", "Folha"}, {"F", "Conta"}});
    apoio_teste::escrever_livro(caminho, {{std::string(FOLHA_ALTERACOES), cabecalho + linhas, "", ""}});
  }

  // Appends `entradas` through a filler and saves; how many were written.
  std::size_t acrescentar(const std::vector<EntradaAlteracao>& entradas) const {
    std::size_t escritas = 0;
    Preenchedor p(caminho);
    // The callback runs inside the filler's open-fill-save cycle and writes through the filler's
    // own writer.
    p.preencher = [&](Preenchedor& f, ooxml::Workbook& wb) {
      escritas = escrever_alteracoes(f._escrita(), wb.sheet(FOLHA_ALTERACOES), entradas, MOMENTO);
    };
    p.fill_excel_file();
    return escritas;
  }
};

std::map<ooxml::CellRef, ooxml::CellValue> celulas(const std::string& caminho) {
  return apoio_teste::celulas_da_folha(caminho, FOLHA_ALTERACOES);
}

// A logged row of the sheet: D to F filled.
std::string registo(std::uint32_t r, const std::string& conta) {
  return linha_feita(r, {{"C", "45000.5", true}, {"D", "N"}, {"E", "Adição"}, {"F", conta}, {"H", "10", true}});
}

TEST(DiffBalancete, AcrescentaAbaixoDaUltimaLinhaComDados) {
  std::string ate_20;
  // Rows 8 to 20 all hold data, so a new entry must start at row 21 or below.
  for (std::uint32_t r = 8; r <= 20; ++r) ate_20 += registo(r, std::to_string(2100 + r));
  struct Caso {
    const char* nome;
    std::string linhas;
    std::uint32_t primeira;
  };
  // New rows go below the last row with content between C and J, and a gap higher up is not
  // reused. "." and spaces do not count, while a number in J and a formula do. Anything in K or
  // further right is ignored.
  const Caso casos[] = {
      {"folha por preencher", "", 8},
      {"ponto na coluna D da linha seguinte", ate_20 + linha_feita(21, {{"D", "."}}), 21},
      {"linha esvaziada a meio",
       registo(8, "2111") + linha_feita(9, {{"D", "."}, {"E", "   "}}) + registo(10, "2112") + registo(11, "2113"), 12},
      {"linha em branco com um valor só em J", registo(8, "2111") + linha_feita(9, {{"J", "0", true}}), 10},
      {"fórmula conta como dados", registo(8, "2111") + "<row r=\"12\"><c r=\"I12\"><f>1+1</f><v>2</v></c></row>", 13},
      {"notas do auditor à direita não contam",
       registo(8, "2111") + linha_feita(30, {{"K", "visto"}}) + linha_feita(31, {{"C", "  "}}), 9},
  };
  const std::vector<EntradaAlteracao> entradas = {{"N-1", "2111", "Remoção", 100, std::nullopt, 50, std::nullopt},
                                                  {"N-1", "2112", "Adição", std::nullopt, 0, std::nullopt, 10}};
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const Livro livro(caso.linhas);
    const auto antes = celulas(livro.caminho);
    // Both entries are written, and the count returned says so.
    EXPECT_EQ(livro.acrescentar(entradas), 2u);

    // Only the two new rows change (a "." there is no content); every other cell stays as it was.
    const auto depois = celulas(livro.caminho);
    // Only the two rows starting at `primeira` may change.
    const auto nova = [&](std::uint32_t linha) { return linha == caso.primeira || linha == caso.primeira + 1; };
    for (const auto& [celula, valor] : antes) {
      if (!nova(celula.row)) {
        EXPECT_EQ(depois.at(celula), valor) << celula.to_string();
      }
    }
    for (const auto& [celula, valor] : depois) {
      if (!antes.contains(celula)) {
        EXPECT_TRUE(nova(celula.row)) << celula.to_string();
      }
    }
    // The first entry lands at `primeira` and the second directly below it.
    EXPECT_EQ(depois.at({caso.primeira, COLUNA_CONTA}), ooxml::CellValue(std::string("2111")));
    EXPECT_EQ(depois.at({caso.primeira + 1, COLUNA_CONTA}), ooxml::CellValue(std::string("2112")));
  }
}

TEST(DiffBalancete, EscreveAsLinhasNoEstiloDaCasa) {
  const Livro livro("");
  // An empty list writes nothing; the three cells left are the headings.
  EXPECT_EQ(livro.acrescentar({}), 0u);
  EXPECT_EQ(celulas(livro.caminho).size(), 3u) << "nothing to log writes nothing";

  // 60.004 must be stored as 60.0 once rounded to cents, and −7.5 shows that negative amounts are
  // kept.
  livro.acrescentar({{"Interinos", "2111", "Alteração Fecho", 100, 100, 50, 60.004},
                     {"Interinos", "2112", "Remoção", -7.5, std::nullopt, 0, std::nullopt}});
  ooxml::Workbook wb(livro.caminho);
  const ooxml::Worksheet& ws = wb.sheet(FOLHA_ALTERACOES);
  const auto formato = [&](std::uint32_t linha, std::uint32_t coluna) {
    return wb.styles().resolve(ws.style({linha, coluna}));
  };
  for (std::uint32_t linha : {8u, 9u}) {
    SCOPED_TRACE(linha);
    EXPECT_EQ(ws.date({linha, COLUNA_DATA_HORA}), MOMENTO);
    EXPECT_EQ(formato(linha, COLUNA_DATA_HORA).number_format, "DD-MM-YYYY HH:MM");
    EXPECT_EQ(ws.value({linha, COLUNA_FOLHA}), ooxml::CellValue(std::string("Interinos")));
    // Every cell present from the date column to the last column must use Verdana 8.
    for (std::uint32_t coluna = COLUNA_DATA_HORA; coluna <= COLUNA_FECHO_ATUALIZADO; ++coluna) {
      if (!ws.has_cell({linha, coluna})) continue;
      EXPECT_EQ(formato(linha, coluna).font.name, "Verdana") << coluna;
      EXPECT_EQ(formato(linha, coluna).font.size, 8) << coluna;
    }
  }
  EXPECT_EQ(ws.value({8, COLUNA_SITUACAO}), ooxml::CellValue(std::string("Alteração Fecho")));
  EXPECT_EQ(ws.value({8, COLUNA_FECHO_ATUALIZADO}), ooxml::CellValue(60.0)) << "rounded to cents";
  EXPECT_EQ(formato(8, COLUNA_FECHO_ATUALIZADO).number_format, "#,##0.00");
  EXPECT_EQ(ws.value({9, COLUNA_ABERTURA_ANTERIOR}), ooxml::CellValue(-7.5));
  EXPECT_EQ(ws.value({9, COLUNA_FECHO_ANTERIOR}), ooxml::CellValue(0.0));
  // An absent amount leaves its cell unwritten rather than writing 0.
  EXPECT_FALSE(ws.has_cell({9, COLUNA_ABERTURA_ATUALIZADO})) << "an absent amount leaves its cell alone";
  EXPECT_FALSE(ws.has_cell({9, COLUNA_FECHO_ATUALIZADO}));
}

TEST(DiffBalancete, AcrescentaNoModeloDoCompromisso) {
  apoio::PastaTemporaria pasta;
  // Uses a copy of the real template, not a sheet built by the test.
  const std::string caminho = apoio_teste::copia_do_modelo(pasta.caminho());
  // Each call is a separate fill and save, so the second must find the first one's row and append
  // below it.
  const auto acrescentar = [&](const std::string& conta) {
    Preenchedor p(caminho);
    p.preencher = [&](Preenchedor& f, ooxml::Workbook& wb) {
      escrever_alteracoes(f._escrita(), wb.sheet(FOLHA_ALTERACOES), {{"N", conta, "Adição", std::nullopt, 1, std::nullopt, 2}},
                          MOMENTO);
    };
    p.fill_excel_file();
  };
  acrescentar("2111");
  acrescentar("2112");

  ooxml::Workbook wb(caminho);
  const ooxml::Worksheet& ws = wb.sheet(FOLHA_ALTERACOES);
  // The template's headings sit in the row just above PRIMEIRA_LINHA_DADOS and must survive both
  // fills.
  EXPECT_EQ(ws.value({PRIMEIRA_LINHA_DADOS - 1, COLUNA_DATA_HORA}), ooxml::CellValue(std::string("Data da importação")));
  EXPECT_EQ(ws.value({PRIMEIRA_LINHA_DADOS - 1, COLUNA_FECHO_ATUALIZADO}), ooxml::CellValue(std::string("Atualizado")));
  EXPECT_EQ(ws.value({8, COLUNA_CONTA}), ooxml::CellValue(std::string("2111")));
  EXPECT_EQ(ws.value({9, COLUNA_CONTA}), ooxml::CellValue(std::string("2112"))) << "the second fill appends";
  EXPECT_EQ(ws.date({9, COLUNA_DATA_HORA}), MOMENTO);
}

}  // namespace
