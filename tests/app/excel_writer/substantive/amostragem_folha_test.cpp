// The sample drawn on a filled test sheet: the seed shown is the seed used, key items, what each
// mode keeps, the window's refusals, and the evaluation block.
#include "app/excel_writer/substantive/amostragem_folha.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "apoio/temporario.hpp"
#include "app/erros.hpp"
#include "app/excel_writer/substantive/gastos.hpp"
#include "app/excel_writer/substantive/diff_extrato.hpp"
#include "app/texto_celula.hpp"
#include "documentais_apoio.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"

using namespace corvalis;
using namespace corvalis::amostragem_folha;
using namespace corvalis::apoio_documentais;

namespace {

// Forty expenses of 2024 on 62, one of them far above the others.
std::vector<MovimentoSaft> despesas() {
  // Builds forty balanced movements, one per i from 1 to 40, in ledger order. Position i-1 of
  // marcas() is therefore movement i.
  std::vector<MovimentoSaft> m;
  for (int i = 1; i <= 40; ++i) {
    // Movement 7 posts 50 000. The others post 100 + 37·i, from 137 (i=1) to 1580 (i=40).
    const double valor = i == 7 ? 50'000.0 : 100.0 + 37.0 * i;
    char data[16];
    // Month 1 + i%12 and day 1 + i%28 give a valid 2024 date for any month. For example, i=12
    // gives 2024-01-13 and i=27 gives 2024-04-28.
    std::snprintf(data, sizeof data, "2024-%02d-%02d", 1 + i % 12, 1 + i % 28);
    // Each movement debits 6221 and credits 2211 by the same value, so every one lands on the
    // expense sheet as a positive amount.
    m.push_back({"1", std::to_string(i), data, "FT " + std::to_string(i), {{"6221", valor, 0}, {"2211", 0, valor}}});
  }
  return m;
}

// Each instance fills a fresh copy of the expense template from despesas() and keeps it open in
// memory. Edits made through ws() reach the next calcular, gerar_ or marcas call without saving
// the file.
struct Folha {
  apoio::PastaTemporaria pasta;
  std::string livro;
  ConfiguracaoSubstantiva config = ConfiguracaoSubstantiva::do_programa("Gastos");
  std::unique_ptr<ooxml::Workbook> wb;

  Folha() {
    livro = copia_do_modelo(pasta.caminho(), "06_Resultados_Gastos.xlsx");
    Gastos filler(livro);
    filler.extrato = ledger(escrever_saft(pasta.caminho(), "n.xml", despesas()));
    filler.fill_excel_file();
    // The workbook is opened only after fill_excel_file, so it holds the filled rows.
    wb = std::make_unique<ooxml::Workbook>(livro);
  }
  ooxml::Worksheet& ws() { return wb->sheet("1600.102.3"); }
  // Wraps gerar with writers that act directly on the open sheet. A string becomes text, a double
  // becomes a number, and any other value clears the cell. The exact writer always writes a
  // number, and the seventh argument stays empty.
  RelatorioAmostragem gerar_(const ParametrosAmostragem& p, std::string_view modo = MODO_NOVA,
                             std::optional<Data> inicio = std::nullopt, std::optional<Data> fim = std::nullopt) {
    const Escrita escrever = [](ooxml::Worksheet& w, std::uint32_t r, std::uint32_t c, const ValorEscrito& v) {
      const ooxml::CellRef cel{r, c};
      if (const auto* t = std::get_if<std::string>(&v)) w.set_text(cel, *t);
      else if (const auto* d = std::get_if<double>(&v)) w.set_number(cel, *d);
      else w.clear(cel);
      return cel;
    };
    const EscritaExata exata = [](ooxml::Worksheet& w, std::uint32_t r, std::uint32_t c, double v) { w.set_number({r, c}, v); };
    return gerar(escrever, exata, ws(), config, p, modo, std::nullopt, inicio, fim);
  }
  // Collects the mark of every row ler_linhas returns, in the order it returns them. Tests compare
  // these vectors before and after a run.
  std::vector<std::string> marcas() {
    std::vector<std::string> m;
    for (const LinhaAmostragem& l : ler_linhas(ws(), config)) m.push_back(l.marca);
    return m;
  }
};

TEST(AmostragemFolha, CalcularMostraASementeQueGerarUsa) {
  Folha f;
  const ParametrosAmostragem p{0.95, 5'000, 0};
  // calcular only forecasts (e_previsao). On the unchanged sheet, gerar with the same parameters
  // must derive the same seed and sample size.
  const RelatorioAmostragem previsto = calcular(f.ws(), f.config, p);
  EXPECT_TRUE(previsto.e_previsao);
  const RelatorioAmostragem feito = f.gerar_(p);
  EXPECT_EQ(feito.semente, previsto.semente);
  EXPECT_EQ(feito.elementos_amostra, previsto.elementos_amostra);
  EXPECT_EQ(feito.itens_chave, 1u) << "the 50 000 posting is at least one interval";
  const std::vector<std::string> m = f.marcas();
  // Index 6 is movement 7, the 50 000 posting.
  EXPECT_EQ(m[6], SIM_ITEM_CHAVE);
  // Every statistical pick carries SIM_ESTATISTICA, so counting that mark must give
  // elementos_amostra.
  EXPECT_EQ(static_cast<std::size_t>(std::count(m.begin(), m.end(), std::string(SIM_ESTATISTICA))), feito.elementos_amostra);
  EXPECT_NE(feito.resumo().find("Semente (para reproduzir): " + std::to_string(feito.semente)), std::string::npos);
  // The evaluation block: the risk, the tolerable error, the population and the upper rate's formula.
  EXPECT_EQ(f.ws().value({25, 19}), ooxml::CellValue(1.0 - 0.95));
  EXPECT_EQ(f.ws().value({26, 19}), ooxml::CellValue(5'000.0));
  // The upper rate stays a formula over S25, S28 and S29, which is what the slow test has
  // LibreOffice recalculate.
  EXPECT_EQ(f.ws().formula({30, 19})->text, "_xlfn.BETA.INV(1-S25,1+S29,S28-S29)");

  // "complementar" with the same parameters: covered, nothing added; the auditor's "Sim" stays.
  f.ws().set_text({12, 11}, "Sim");
  const std::vector<std::string> antes = f.marcas();
  const RelatorioAmostragem outra = f.gerar_(p, MODO_COMPLEMENTAR);
  EXPECT_EQ(f.marcas(), antes);
  ASSERT_FALSE(outra.avisos.empty());
  EXPECT_NE(outra.avisos.back().find("já está coberto"), std::string::npos) << outra.avisos.back();
}

// Each case starts from a fresh sheet, damages one thing and expects ErroEsperado containing its
// message. An empty S27 then shows that no part of the sample was written.
TEST(AmostragemFolha, RecusasAntesDeEscrever) {
  Folha f;
  const ParametrosAmostragem p{0.95, 5'000, 0};
  // October to December 2025 lies outside every 2024 date from despesas(), so no row falls inside
  // the window.
  const Data inicio = std::chrono::year(2025) / std::chrono::October / std::chrono::day(1);
  const Data fim = std::chrono::year(2025) / std::chrono::December / std::chrono::day(31);
  struct Caso {
    const char* nome;
    std::function<void(ooxml::Worksheet&)> preparar;
    std::optional<Data> inicio, fim;
    const char* mensagem;
  };
  // The cases are: a window in another year; row 13 with its date cell (column 6) cleared; row
  // 15's column 3 cleared mid-block; and row 16's amount column (10) holding text. Only the prefix
  // of each message is matched.
  const Caso casos[] = {
      {"janela de outro ano", [](ooxml::Worksheet&) {}, inicio, fim,
       "Nenhuma linha da folha tem data no período 01-10-2025 a 31-12-2025 - as datas desta folha vão de "},
      {"linha sem data", [](ooxml::Worksheet& ws) { ws.clear({13, 6}); }, std::nullopt,
       std::chrono::year(2024) / std::chrono::December / std::chrono::day(31), "Linha 13: sem data preenchida"},
      {"linha limpa no meio", [](ooxml::Worksheet& ws) { ws.clear({15, 3}); }, std::nullopt, std::nullopt, "a amostragem"},
      {"quantia que não é número", [](ooxml::Worksheet& ws) { ws.set_text({16, 10}, "doze"); }, std::nullopt, std::nullopt,
       "Folha '1600.102.3', linha 16: valor de quantia inválido ('doze')."},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Each case gets its own Folha, so one case's damage never reaches the next.
    Folha g;
    c.preparar(g.ws());
    try {
      g.gerar_(p, MODO_NOVA, c.inicio, c.fim);
      ADD_FAILURE() << "devia recusar";
    } catch (const ErroEsperado& erro) {
      EXPECT_NE(std::string(erro.what()).find(c.mensagem), std::string::npos) << erro.what();
    }
    // S27 is the cell a drawn sample fills with the population size, so an empty S27 shows that
    // the refusal came before any write.
    EXPECT_EQ(g.ws().value({27, 19}), ooxml::CellValue{}) << "nothing written";
  }
}

TEST(AmostragemFolha, SementeDerivadaFixa) {
  // Any change to the seed text changes every derived seed: this pins one.
  std::vector<LinhaAmostragem> linhas(1);
  linhas[0].linha = 10;
  linhas[0].marca = "Não";
  linhas[0].quantia = 12.5;
  linhas[0].data = std::chrono::year(2024) / std::chrono::March / std::chrono::day(1);
  const std::uint32_t s = semente_derivada("amostra", MODO_NOVA, {0.95, 1000, 0}, std::nullopt, std::nullopt, linhas);
  // The exact value pins the derivation: any change to how the seed text is built, or to what goes
  // into it, breaks this line.
  EXPECT_EQ(s, 1317609538u);
  // The first argument takes part in the seed, so "amostra" and "reforço" over the same rows yield
  // different seeds.
  EXPECT_NE(s, semente_derivada("reforço", MODO_NOVA, {0.95, 1000, 0}, std::nullopt, std::nullopt, linhas));
}

TEST(AmostragemFolha, ModosTintasEReforco) {
  const ParametrosAmostragem p{0.95, 5'000, 0};
  {
    SCOPED_TRACE("every candidate at least one interval wide is a key item");
    Folha f;
    const RelatorioAmostragem r = f.gerar_(p);
    for (const LinhaAmostragem& l : ler_linhas(f.ws(), f.config)) {
      // Every row whose absolute amount reaches the interval must be a key item, whatever the draw
      // did.
      if (std::fabs(l.quantia) >= r.intervalo) EXPECT_EQ(l.marca, SIM_ITEM_CHAVE) << l.linha;
    }
  }
  {
    SCOPED_TRACE("a tinted row's tool mark goes back to \"Não\" under \"nova\", and it takes no part");
    Folha f;
    // Row 20 gets the tool's statistical mark, and then its column-3 cell is tinted with
    // diff_extrato's orange.
    f.ws().set_text({20, 11}, std::string(SIM_ESTATISTICA));
    ooxml::CellFormat laranja = f.wb->styles().resolve(f.ws().style({20, 3}));
    laranja.fill = ooxml::Fill::solid(diff_extrato::COR_LARANJA);
    f.ws().set_style({20, 3}, f.wb->styles().find_or_add(laranja));
    const double quantia = std::get<double>(f.ws().value({20, 10}));
    // This forecast is taken on the tinted sheet, before gerar_ rewrites the mark.
    const RelatorioAmostragem sem = calcular(f.ws(), f.config, p);
    f.gerar_(p);
    EXPECT_EQ(texto_da_celula(f.ws(), {20, 11}), "Não");
    Folha g;  // the same sheet untinted: its population holds the row
    // The untinted sheet's population exceeds the tinted one by exactly row 20's amount, within
    // half a cent. This shows the tinted row was left out.
    EXPECT_NEAR(calcular(g.ws(), g.config, p).dimensao_populacao - sem.dimensao_populacao, quantia, 0.005);
  }
  {
    SCOPED_TRACE("\"complementar\" after a lower tolerable error only adds, and keeps the earlier picks");
    Folha f;
    f.gerar_(p);
    const std::vector<std::string> antes = f.marcas();
    // Halving the tolerable error to 2 500 calls for more items. Under "complementar", every
    // earlier non-"Não" mark must stay, and each row changed from "Não" counts once toward the
    // run's sample elements plus key items.
    const RelatorioAmostragem mais = f.gerar_({0.95, 2'500, 0}, MODO_COMPLEMENTAR);
    const std::vector<std::string> depois = f.marcas();
    std::size_t novas = 0;
    for (std::size_t i = 0; i < antes.size(); ++i) {
      if (antes[i] != "Não") EXPECT_EQ(depois[i], antes[i]) << i;
      // The bool adds 1 for each row that went from "Não" to a mark.
      novas += antes[i] == "Não" && depois[i] != "Não";
    }
    EXPECT_GT(novas, 0u);
    EXPECT_EQ(novas, mais.elementos_amostra + mais.itens_chave);
  }
  {
    SCOPED_TRACE("a reforço outside the window is counted, not drawn, unless asked");
    Folha f;
    f.gerar_(p);  // the earlier sample, over the whole year
    const Data inicio = std::chrono::year(2024) / std::chrono::January / std::chrono::day(1);
    const Data fim = std::chrono::year(2024) / std::chrono::June / std::chrono::day(30);
    std::vector<std::string> fora_antes;
    for (const LinhaAmostragem& l : ler_linhas(f.ws(), f.config)) {
      // Records the marks of rows dated after 30 June. Every row from despesas() has a date, so
      // the dereference finds one.
      if (*l.data > fim) fora_antes.push_back(l.marca);
    }
    // A tolerable error of 1 000 over January to June needs a reforço for the rows outside the
    // window. The report counts it, but without a request it draws nothing there.
    const RelatorioAmostragem r = f.gerar_({0.95, 1'000, 0}, MODO_COMPLEMENTAR, inicio, fim);
    EXPECT_TRUE(r.reforco_disponivel);
    EXPECT_GT(r.reforco_elementos, 0u);
    EXPECT_FALSE(r.reforco_aplicado);
    EXPECT_NE(r.resumo().find("não foram desenhados nesta corrida"), std::string::npos) << r.resumo();
    std::vector<std::string> fora_depois;
    for (const LinhaAmostragem& l : ler_linhas(f.ws(), f.config)) {
      if (*l.data > fim) fora_depois.push_back(l.marca);
    }
    // Rows outside the window keep exactly the marks the whole-year sample gave them.
    EXPECT_EQ(fora_depois, fora_antes);
  }
}

}  // namespace
