// The risk-analysis sheets of flagged transactions on the real built AnaliseRisco.xlsx: the
// monthly gross margin, the date comparison, round numbers, customers-sales-banks and the two
// cut-off sheets, with the amounts compared in cents and the layouts a refill brings back.
#include "app/excel_writer/analise_risco.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "analise_risco_apoio.hpp"
#include "app/excel_writer/analise_risco_leitura.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"

using namespace corvalis;

namespace {

using apoio_teste::CompromissoRisco;
using apoio_teste::descrita;
using apoio_teste::Lancamento;
using apoio_teste::lanc;
using apoio_teste::saft_risco;

ooxml::CellValue valor(const ooxml::Worksheet& ws, std::string_view celula) { return ws.value(ooxml::CellRef::parse(celula)); }
ooxml::CellValue texto(std::string t) { return ooxml::CellValue(std::move(t)); }
ooxml::CellValue numero(double v) { return ooxml::CellValue(v); }
const ooxml::CellValue VAZIA{};

bool fundido(const ooxml::Worksheet& ws, std::string_view intervalo) {
  const auto m = ws.merged_ranges();
  return std::find(m.begin(), m.end(), ooxml::RangeRef::parse(intervalo)) != m.end();
}

double serial(int ano, unsigned mes, unsigned dia) {
  using namespace std::chrono;
  return static_cast<double>((sys_days(year_month_day{year(ano), month(mes), day(dia)}) - sys_days(1899y / December / 30)).count());
}

std::vector<Lancamento> juntar(std::initializer_list<std::vector<Lancamento>> partes) {
  std::vector<Lancamento> todas;
  for (const auto& p : partes) todas.insert(todas.end(), p.begin(), p.end());
  return todas;
}

// A sale to a customer: 211 debited, 711 credited, posted on `data`.
std::vector<Lancamento> venda(const std::string& id, double v, const std::string& data, const std::string& documento = "",
                              const std::string& sistema = "T10:00:00") {
  const std::string entrada = sistema.starts_with('T') ? data + sistema : sistema;
  return {lanc(id, "ana", "211", v, 0, data, documento, entrada), lanc(id, "ana", "711", 0, v, data, documento, entrada)};
}

// Runs the fill with a threshold of `limite` (Planeamento's G48) and the files given by content.
void correr(const CompromissoRisco& c, const std::string& n, const std::string& n_menos_1 = "", const std::string& n_mais_1 = "",
            double limite = 1000) {
  c.trivialidade(limite);
  AnaliseRisco analise(c.livro);
  const auto guardar = [&](const std::string& nome, const std::string& conteudo) {
    return conteudo.empty() ? std::string() : c.pasta.escrever(nome, conteudo);
  };
  analise.saft_n = guardar("n.xml", n);
  analise.saft_n_minus_1 = guardar("n1.xml", n_menos_1);
  analise.saft_n_plus_1 = guardar("n2.xml", n_mais_1);
  analise.caminho_planeamento = c.planeamento();
  analise.fill_excel_file();
}

// ---- Gross margin

SeriesMargem series(std::initializer_list<std::pair<std::size_t, std::array<std::int64_t, 4>>> meses) {
  SeriesMargem s;
  for (const auto& [mes, v] : meses) {
    s.vendas[mes - 1] = v[0];
    s.custo_61[mes - 1] = v[1];
    s.compras[mes - 1] = v[2];
    s.movimento[mes - 1] = v[3];
  }
  return s;
}

TEST(AnaliseRiscoMargem, TresRegimesDeInventario) {
  struct Caso {
    const char* nome;
    SeriesMargem s;
    std::vector<std::pair<std::size_t, std::optional<double>>> margens;  // month, expected
    bool nota;
  };
  // Amounts in cents: sales, 61 cost, purchases (31/38), inventory movement (32/33/37).
  SeriesMargem permanente;
  for (std::size_t m = 0; m < 12; ++m) {
    permanente.vendas[m] = 100000;
    permanente.custo_61[m] = 60000;
  }
  permanente.custo_61[4] = 0;  // May without 61: its estimate
  permanente.compras[4] = 70000;
  permanente.movimento[4] = 20000;
  permanente.custo_61[5] = 60000;
  const std::vector<Caso> casos = {
      {"permanente", permanente, {{1, 0.4}, {5, 0.5}}, false},
      {"intermitente com fecho em dezembro",
       series({{1, {100000, 0, 60000, 0}}, {2, {100000, 0, 40000, 0}}, {12, {100000, 120000, 0, 0}}}),
       {{1, 0.4}, {2, 0.6}, {12, 0.8}, {3, std::nullopt}},
       true},
      {"fecho com movimento de inventário noutro mês",
       series({{1, {100000, 0, 60000, 10000}}, {12, {100000, 120000, 0, 0}}}), {{1, 0.5}, {12, 0.3}}, false},
      {"sem 61 nem inventário, com compras", series({{3, {200000, 0, 50000, 0}}, {4, {0, 0, 30000, 0}}}),
       {{3, 0.75}, {4, std::nullopt}}, true},
      {"sem compras não há nota", series({{3, {200000, 0, 0, 0}}}), {{3, 1.0}}, false},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const MargemBrutaMensal r = margem_bruta_mensal(caso.s);
    for (const auto& [mes, esperada] : caso.margens) {
      ASSERT_EQ(r.margens[mes - 1].has_value(), esperada.has_value()) << mes;
      if (esperada) {
        EXPECT_NEAR(*r.margens[mes - 1], *esperada, 1e-12) << mes;
      }
    }
    EXPECT_EQ(r.usa_inventario_intermitente_sem_movimento, caso.nota);
  }
}

TEST(AnaliseRiscoMargem, NotaEscritaERemovidaComASuaFusaoEMesesPorDataDoDocumento) {
  CompromissoRisco c;
  const std::vector<Lancamento> sem_inventario = {
      // Purchases only: the intermittent note. January: sales 1000, purchases 250.
      lanc("V1", "ana", "211", 1000, 0, "2024-01-10"), lanc("V1", "ana", "711", 0, 1000, "2024-01-10"),
      lanc("C1", "ana", "311", 250, 0, "2024-01-11"), lanc("C1", "ana", "221", 0, 250, "2024-01-11"),
      // Documented 28 December 2023, posted in January: January (the document is outside the period).
      lanc("V2", "ana", "211", 500, 0, "2024-01-05", "2023-12-28"), lanc("V2", "ana", "711", 0, 500, "2024-01-05", "2023-12-28"),
      // March: sales that net to zero in cents (0,10 + 0,20 - 0,30) have no margin.
      lanc("V3", "ana", "711", 0, 0.10, "2024-03-01"), lanc("V3", "ana", "711", 0, 0.20, "2024-03-01"),
      lanc("V3", "ana", "711", 0.30, 0, "2024-03-01"),
      // Documented in February, posted in April: February.
      lanc("V4", "ana", "211", 400, 0, "2024-04-02", "2024-02-27"), lanc("V4", "ana", "711", 0, 400, "2024-04-02", "2024-02-27"),
  };
  // 61 in February only (a closing entry), and a 61 in June and an inventory movement in May that
  // are not 0 in doubles but are in cents: still one month of 61 and no movement, so the note.
  const std::vector<Lancamento> centimos = {
      lanc("K1", "ana", "611", 100, 0, "2024-02-28"), lanc("K1", "ana", "221", 0, 100, "2024-02-28"),
      lanc("Z1", "ana", "611", 0.10, 0, "2024-06-01"), lanc("Z1", "ana", "611", 0.20, 0, "2024-06-01"),
      lanc("Z1", "ana", "611", 0, 0.30, "2024-06-01"),
      lanc("Z2", "ana", "321", 0.10, 0, "2024-05-01"), lanc("Z2", "ana", "321", 0.20, 0, "2024-05-01"),
      lanc("Z2", "ana", "321", 0, 0.30, "2024-05-01"),
  };
  {
    ooxml::Workbook wb(c.livro);
    wb.sheet("Análise Margem").set_number({14, 3}, 0.25);  // what an earlier run left for N-1
    wb.save(c.livro);
  }
  correr(c, saft_risco("2024", juntar({sem_inventario, centimos})));
  {
    ooxml::Workbook wb(c.livro);
    const ooxml::Worksheet& ws = wb.sheet("Análise Margem");
    EXPECT_EQ(valor(ws, "B13"), numero(2024));
    EXPECT_EQ(valor(ws, "C13"), numero((1500.0 - 250.0) / 1500.0));  // unrounded
    EXPECT_EQ(valor(ws, "D13"), numero((400.0 - (100.0 - 250.0)) / 400.0));  // the year's 61 less January's estimate
    EXPECT_EQ(valor(ws, "E13"), VAZIA);
    EXPECT_EQ(valor(ws, "N13"), VAZIA);
    EXPECT_EQ(valor(ws, "C14"), numero(0.25));  // N-1 absent: row 14 as it was
    EXPECT_EQ(valor(ws, "B11"), texto(std::string(AnaliseRisco::NOTA_INVENTARIO_INTERMITENTE)));
    EXPECT_TRUE(fundido(ws, "B11:O11"));
    EXPECT_EQ(wb.styles().resolve(ws.style({13, 3})).number_format, "0.00%");
  }
  // 61 posted in two months: permanent inventory, the note and its merge go.
  const auto permanente = juntar({sem_inventario, centimos, {lanc("K0", "ana", "611", 100, 0, "2024-01-31"),
                                                             lanc("K0", "ana", "221", 0, 100, "2024-01-31")}});
  correr(c, saft_risco("2024", permanente), saft_risco("2023", permanente));
  ooxml::Workbook wb(c.livro);
  const ooxml::Worksheet& ws = wb.sheet("Análise Margem");
  EXPECT_EQ(valor(ws, "B11"), VAZIA);
  EXPECT_FALSE(fundido(ws, "B11:O11"));
  EXPECT_EQ(valor(ws, "C13"), numero((1500.0 - 100.0) / 1500.0));
  EXPECT_EQ(valor(ws, "D13"), numero((400.0 - 100.0) / 400.0));
  // The same lines in a 2023 file: 28 December 2023 is inside that period (December); the
  // documents of 2024 fall outside it and count by their posting month.
  EXPECT_EQ(valor(ws, "B14"), numero(2023));
  EXPECT_EQ(valor(ws, "C14"), numero((1000.0 - 100.0) / 1000.0));
  EXPECT_EQ(valor(ws, "N14"), numero(1.0));
  EXPECT_EQ(valor(ws, "D14"), VAZIA);
  EXPECT_EQ(valor(ws, "F14"), numero(1.0));  // V4: documented in February 2024, posted in April
}

// ---- Date comparison

TEST(AnaliseRiscoComparacaoDatas, TrintaEUmDiasListadosTrintaNaoEMenosQuarentaADireita) {
  CompromissoRisco c;
  const auto linhas = juntar({
      venda("D31", 2000, "2024-03-31", "2024-02-29"),                       // 31 days after the document
      venda("D30", 2000, "2024-03-31", "2024-03-01"),                       // exactly 30
      venda("S40", 3000, "2024-03-01", "", "2024-04-10T09:00:00"),          // entered 40 days after posting
      // 600,10 + 399,80 + 0,10 debits: 1000.0000000000001 in doubles, at a threshold of 1000 in cents.
      {lanc("LIM", "ana", "211", 600.10, 0, "2024-06-30", "2024-01-01", "2024-06-30T10:00:00"),
       lanc("LIM", "ana", "212", 399.80, 0, "2024-06-30", "2024-01-01", "2024-06-30T10:00:00"),
       lanc("LIM", "ana", "213", 0.10, 0, "2024-06-30", "2024-01-01", "2024-06-30T10:00:00"),
       lanc("LIM", "ana", "711", 0, 1000, "2024-06-30", "2024-01-01", "2024-06-30T10:00:00")},
      venda("OK1", 5000, "2024-05-05"), venda("OK2", 5000, "2024-05-06"), venda("OK3", 5000, "2024-05-07"),
      venda("OK4", 5000, "2024-05-08"),
  });
  correr(c, saft_risco("2024", linhas));
  ooxml::Workbook wb(c.livro);
  const ooxml::Worksheet& ws = wb.sheet("Comparação datas");
  const std::vector<std::pair<const char*, ooxml::CellValue>> esperadas = {
      {"B13", texto("D31")}, {"C13", numero(serial(2024, 2, 29))}, {"D13", numero(serial(2024, 3, 31))},
      {"E13", texto("Linha")}, {"F13", numero(31)}, {"G13", numero(2000)}, {"B14", VAZIA},
      {"I13", texto("S40")}, {"J13", numero(serial(2024, 4, 10))}, {"K13", numero(serial(2024, 3, 1))},
      {"M13", numero(-40)}, {"N13", numero(3000)}, {"I14", VAZIA}, {"I11", VAZIA},
  };
  for (const auto& [celula, esperado] : esperadas) EXPECT_EQ(valor(ws, celula), esperado) << celula;
  EXPECT_EQ(wb.styles().resolve(ws.style({13, 3})).number_format, "DD-MM-YYYY");
}

TEST(AnaliseRiscoComparacaoDatas, NotaDasDatasDeRegistoEmFaltaSoAcimaDe10PorCento) {
  struct Caso {
    int vendas;
    ooxml::CellValue nota;
  };
  const Caso casos[] = {{8, texto("Nota: 12.50% das entradas referentes à data de lançamento são nulas.")}, {10, VAZIA}};
  CompromissoRisco c;
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.vendas);
    // One sale without a system entry date, small (it counts all the same); the others entered on the day.
    std::vector<Lancamento> linhas = venda("SEM", 10, "2024-02-02", "", "");
    for (int i = 1; i < caso.vendas; ++i) {
      const auto v = venda("V" + std::to_string(i), 10, "2024-02-03");
      linhas.insert(linhas.end(), v.begin(), v.end());
    }
    // A transaction without 71/72 and without an entry date is not counted.
    linhas.push_back(lanc("X", "ana", "221", 5, 0, "2024-02-04"));
    linhas.push_back(lanc("X", "ana", "111", 0, 5, "2024-02-04"));
    correr(c, saft_risco("2024", linhas));
    ooxml::Workbook wb(c.livro);
    EXPECT_EQ(valor(wb.sheet("Comparação datas"), "I11"), caso.nota);
  }
}

// ---- Round numbers

TEST(AnaliseRiscoNumerosRedondos, TiposComLimiarDeMilEAbaixoDeUmEuro) {
  struct Caso {
    std::int64_t centimos, limite;
    std::optional<std::size_t> tipo;
  };
  const Caso casos[] = {
      {1200075, 100000, 0},        {150000, 100000, 1}, {299999, 100000, 2}, {100000, 100000, std::nullopt},
      {300050, 100000, 0},         {100001, 100000, 0}, {150099, 100000, 1}, {123400, 100000, std::nullopt},
      // Mend: under 1 000 euros is never a round thousand, even when the threshold is below 1 euro.
      {75, 50, std::nullopt},      {99900, 50, 2},      {50000, 50, 1},      {100000, 50, 0},
  };
  for (const Caso& c : casos) EXPECT_EQ(tipo_redondo(c.centimos, c.limite), c.tipo) << c.centimos << " / " << c.limite;
}

TEST(AnaliseRiscoNumerosRedondos, ResumoEBlocosFundidosQueUmaCorrecaoDesfaz) {
  CompromissoRisco c;
  const std::vector<Lancamento> com_blocos = {
      // 5000 debited and credited: 2 lines of kind 0, 1 transaction, 5000; two rows, D, E, F merged.
      descrita(lanc("R1", "ana", "221", 0, 5000, "2024-02-10"), "Fornecedor"),
      descrita(lanc("R1", "ana", "611", 5000, 0, "2024-02-10"), "Compra redonda"),
      // A kind-0 debit and a kind-1 credit: once in each kind with the same value (2000 + 0 of debits).
      lanc("R2", "ana", "111", 2000, 0, "2024-03-10"), lanc("R2", "ana", "711", 0, 1500, "2024-03-10"),
      lanc("R2", "ana", "2433", 0, 500, "2024-03-10"),
      // 12000,75 kind 0 and 2999,99 kind 2; 1000 (at the threshold) and 1234 are nothing.
      lanc("R3", "ana", "121", 12000.75, 0, "2024-04-01"), lanc("R3", "ana", "711", 0, 12000.75, "2024-04-01"),
      lanc("R4", "ana", "121", 2999.99, 0, "2024-04-02"), lanc("R4", "ana", "711", 0, 2999.99, "2024-04-02"),
      lanc("N1", "ana", "121", 1000, 0, "2024-04-03"), lanc("N1", "ana", "711", 0, 1000, "2024-04-03"),
      lanc("N2", "ana", "121", 1234, 0, "2024-04-04"), lanc("N2", "ana", "711", 0, 1234, "2024-04-04"),
  };
  correr(c, saft_risco("2024", com_blocos));
  {
    ooxml::Workbook wb(c.livro);
    const ooxml::Worksheet& ws = wb.sheet("Números Redondos");
    const std::vector<std::pair<const char*, ooxml::CellValue>> esperadas = {
        // kind 0: R1 (2 lines), R2 (1), R3 (2); kind 1: R2; kind 2: R4 (2).
        {"F10", numero(5)}, {"G10", numero(3)}, {"H10", numero(5000 + 2000 + 12000.75)},
        {"F11", numero(1)}, {"G11", numero(1)}, {"H11", numero(2000)},
        {"F12", numero(2)}, {"G12", numero(1)}, {"H12", numero(2999.99)},
        // R1: the debit line first, its description and date on the block's first row.
        {"D16", texto("R1")}, {"E16", texto("Compra redonda")}, {"F16", numero(serial(2024, 2, 10))},
        {"G16", texto("611")}, {"H16", VAZIA}, {"I16", numero(5000)},
        {"G17", VAZIA}, {"H17", texto("221")}, {"I17", numero(5000)},
        {"D18", texto("R2")}, {"G18", texto("111")}, {"H19", texto("711")}, {"H20", texto("2433")},
        {"D21", texto("R3")}, {"D23", texto("R4")}, {"D25", VAZIA},
    };
    for (const auto& [celula, esperado] : esperadas) EXPECT_EQ(valor(ws, celula), esperado) << celula;
    for (const char* m : {"D16:D17", "E16:E17", "F16:F17", "D18:D20", "F23:F24"}) EXPECT_TRUE(fundido(ws, m)) << m;
    EXPECT_EQ(wb.styles().resolve(ws.style({16, 4})).alignment.vertical, "top");
  }
  // A correction: only R4 is left. No trace of the other rows or of their merges.
  correr(c, saft_risco("2024", {com_blocos[7], com_blocos[8]}));
  {
    ooxml::Workbook wb(c.livro);
    const ooxml::Worksheet& ws = wb.sheet("Números Redondos");
    EXPECT_EQ(valor(ws, "D16"), texto("R4"));
    EXPECT_EQ(valor(ws, "H17"), texto("711"));
    for (const char* celula : {"D18", "G18", "H19", "H20", "I20", "D21", "I24"}) EXPECT_EQ(valor(ws, celula), VAZIA) << celula;
    for (const ooxml::RangeRef& m : ws.merged_ranges()) EXPECT_TRUE(m.first.row < 16 || m.last.row <= 17) << m.to_string();
    EXPECT_EQ(valor(ws, "F10"), numero(0));
  }
  // Nothing round: the note across D16:I16; then rows again, and the note's merge is gone.
  correr(c, saft_risco("2024", {com_blocos[11], com_blocos[12]}));
  {
    ooxml::Workbook wb(c.livro);
    const ooxml::Worksheet& ws = wb.sheet("Números Redondos");
    EXPECT_EQ(valor(ws, "D16"), texto(std::string(AnaliseRisco::SEM_SITUACOES_A_REPORTAR)));
    EXPECT_TRUE(fundido(ws, "D16:I16"));
    EXPECT_EQ(valor(ws, "H17"), VAZIA);
  }
  correr(c, saft_risco("2024", {com_blocos[0], com_blocos[1]}));
  ooxml::Workbook wb(c.livro);
  const ooxml::Worksheet& ws = wb.sheet("Números Redondos");
  EXPECT_FALSE(fundido(ws, "D16:I16"));
  EXPECT_TRUE(fundido(ws, "D16:D17"));
  EXPECT_EQ(valor(ws, "D16"), texto("R1"));
}

// ---- Customers, sales and banks

TEST(AnaliseRiscoRelacao, VendaACaixaCompensacaoE800De1000) {
  CompromissoRisco c;
  const std::vector<Lancamento> linhas = {
      // A cash sale above the threshold: left table.
      descrita(lanc("CX", "ana", "111", 1500, 0, "2024-05-02", "2024-05-01"), "Venda a dinheiro"),
      lanc("CX", "ana", "721", 0, 1500, "2024-05-02", "2024-05-01"),
      // A customer's credit set against a supplier, no cash nor bank: right table.
      descrita(lanc("CP", "ana", "211", 0, 2500, "2024-06-03"), "Compensação"), lanc("CP", "ana", "221", 2500, 0, "2024-06-03"),
      // A sale to a customer, and 800 received by bank against a customer credit of 1000.
      lanc("FT", "ana", "211", 1000, 0, "2024-07-01"), lanc("FT", "ana", "711", 0, 1000, "2024-07-01"),
      lanc("RC", "ana", "121", 800, 0, "2024-07-10"), lanc("RC", "ana", "688", 200, 0, "2024-07-10"),
      lanc("RC", "ana", "211", 0, 1000, "2024-07-10"),
      // A cash sale of 600,10 + 399,80 + 0,10: above 1000 in doubles, at the threshold in cents.
      lanc("LIM", "ana", "111", 1000, 0, "2024-08-01"), lanc("LIM", "ana", "711", 0, 600.10, "2024-08-01"),
      lanc("LIM", "ana", "712", 0, 399.80, "2024-08-01"), lanc("LIM", "ana", "711", 0, 0.10, "2024-08-01"),
  };
  correr(c, saft_risco("2024", linhas));
  ooxml::Workbook wb(c.livro);
  const ooxml::Worksheet& ws = wb.sheet("Relação Clientes-Vendas-Bancos");
  const std::vector<std::pair<const char*, ooxml::CellValue>> esperadas = {
      {"F9", numero(1000)}, {"F10", numero(1500 + 1000 + 1000)}, {"F12", numero(800)}, {"F13", numero(2500 + 200)},
      {"H13", texto("CX")}, {"J13", texto("Venda a dinheiro")}, {"K13", numero(serial(2024, 5, 1))}, {"L13", numero(1500)},
      {"H14", VAZIA}, {"I13", VAZIA},
      {"N13", texto("CP")}, {"P13", texto("Compensação")}, {"Q13", numero(serial(2024, 6, 3))}, {"R13", numero(2500)},
      {"N14", VAZIA},
  };
  for (const auto& [celula, esperado] : esperadas) EXPECT_EQ(valor(ws, celula), esperado) << celula;
  // The template's ratios read those cells.
  EXPECT_TRUE(ws.formula(ooxml::CellRef::parse("F11")));
  EXPECT_TRUE(ws.formula(ooxml::CellRef::parse("F14")));
}

// ---- Cut-off

const ooxml::Worksheet& folha(ooxml::Workbook& wb, bool primeira) {
  return wb.sheet(primeira ? AnaliseRisco::CUTOFF_N_MENOS_1_N : AnaliseRisco::CUTOFF_N_N_MAIS_1);
}

TEST(AnaliseRiscoCutoff, DuasVendasA31DeDezembroFazemOBloco2E1DeJaneiroVaiParaO) {
  CompromissoRisco c;
  const auto n_menos_1 = juntar({
      venda("D31a", 2000, "2023-12-31"), venda("D31b", 3000, "2023-12-31"),
      venda("D20", 5000, "2023-12-20"),   // before the window
      // At the threshold in cents (above it in doubles).
      {lanc("PEQ", "ana", "211", 600.10, 0, "2023-12-22"), lanc("PEQ", "ana", "211", 399.80, 0, "2023-12-22"),
       lanc("PEQ", "ana", "211", 0.10, 0, "2023-12-22"), lanc("PEQ", "ana", "711", 0, 1000, "2023-12-22")},
      {lanc("SV", "ana", "221", 9000, 0, "2023-12-23"), lanc("SV", "ana", "121", 0, 9000, "2023-12-23")},  // no 71/72
      venda("JAN", 9000, "2023-01-05"),   // January of the December-side file: not its side
  });
  const auto n = juntar({venda("J01", 4000, "2024-01-01"), venda("J11", 4000, "2024-01-11"), venda("J10", 1500.4, "2024-01-10"),
                         venda("DEZ", 7000, "2024-12-30")});
  correr(c, saft_risco("2024", n), saft_risco("2023", n_menos_1));
  ooxml::Workbook wb(c.livro);
  const ooxml::Worksheet& ws = folha(wb, true);
  const std::vector<std::pair<const char*, ooxml::CellValue>> esperadas = {
      {"D12", numero(serial(2023, 12, 21))}, {"N12", numero(serial(2023, 12, 31))}, {"O12", numero(serial(2024, 1, 1))},
      {"X12", numero(serial(2024, 1, 10))},
      {"N13", numero(2)}, {"O13", numero(1)}, {"X13", numero(1)}, {"D13", numero(0)}, {"E13", numero(0)}, {"F13", numero(0)},
      {"N14", texto("D31a")}, {"N15", texto("Linha")}, {"N16", numero(2000)},
      {"N17", texto("D31b")}, {"N19", numero(3000)}, {"B17", numero(2)}, {"C17", texto("ID")}, {"C18", texto("Descrição")},
      {"C19", texto("Valor")}, {"O14", texto("J01")}, {"X14", texto("J10")}, {"X16", numero(1500.4)}, {"O17", VAZIA},
      {"B20", VAZIA}, {"B13", texto("Total")}, {"B14", numero(1)},
  };
  for (const auto& [celula, esperado] : esperadas) EXPECT_EQ(valor(ws, celula), esperado) << celula;
  EXPECT_TRUE(fundido(ws, "B17:B19"));
  EXPECT_TRUE(fundido(ws, "B14:B16"));
  // Block 2 looks like block 1, the turn of the year included.
  for (const char* par : {"B14B17", "C14C17", "C15C18", "N16N19", "O15O18"}) {
    const std::string p(par);
    const auto um = wb.styles().resolve(ws.style(ooxml::CellRef::parse(p.substr(0, 3))));
    const auto dois = wb.styles().resolve(ws.style(ooxml::CellRef::parse(p.substr(3))));
    EXPECT_EQ(um.border, dois.border) << par;
    EXPECT_EQ(um.fill, dois.fill) << par;
    EXPECT_EQ(um.font.bold, dois.font.bold) << par;
  }
  EXPECT_EQ(wb.styles().resolve(ws.style({19, 14})).border.right.style, "medium");
  const auto total = wb.styles().resolve(ws.style({13, 14}));
  EXPECT_TRUE(total.font.bold);
  EXPECT_EQ(total.number_format, "#,##0");
  EXPECT_TRUE(wb.styles().resolve(ws.style({15, 14})).alignment.wrap_text);

  // N to N+1 without N+1: N's December side, January left blank with its placeholder dates.
  const ooxml::Worksheet& seguinte = folha(wb, false);
  EXPECT_EQ(valor(seguinte, "M14"), texto("DEZ"));
  EXPECT_EQ(valor(seguinte, "M12"), numero(serial(2024, 12, 30)));
  EXPECT_EQ(valor(seguinte, "O12"), numero(serial(2026, 1, 1)));  // the template's
  EXPECT_EQ(valor(seguinte, "O14"), VAZIA);
  EXPECT_EQ(valor(seguinte, "O13"), numero(0));
}

TEST(AnaliseRiscoCutoff, SemNadaANotaDepoisOsRotulosTresBlocosDepoisUm) {
  CompromissoRisco c;
  const std::string n1 = saft_risco("2023", {});
  const auto tres = juntar({venda("A", 2000, "2024-01-03"), venda("B", 2000, "2024-01-03"), venda("C", 2000, "2024-01-03")});
  // Nothing: the note in D13, the label area empty and unmerged.
  correr(c, saft_risco("2024", venda("P", 10, "2024-01-03")), n1);
  {
    ooxml::Workbook wb(c.livro);
    const ooxml::Worksheet& ws = folha(wb, true);
    EXPECT_EQ(valor(ws, "D13"), texto(std::string(AnaliseRisco::SEM_SITUACOES_A_REPORTAR)));
    for (const char* celula : {"B13", "C13", "B14", "C14", "C15", "C16"}) EXPECT_EQ(valor(ws, celula), VAZIA) << celula;
    EXPECT_FALSE(fundido(ws, "B13:C13"));
    EXPECT_FALSE(fundido(ws, "B14:B16"));
  }
  correr(c, saft_risco("2024", tres), n1);
  {
    ooxml::Workbook wb(c.livro);
    const ooxml::Worksheet& ws = folha(wb, true);
    const std::vector<std::pair<const char*, ooxml::CellValue>> esperadas = {
        {"B13", texto("Total")}, {"B14", numero(1)}, {"C14", texto("ID")}, {"C15", texto("Descrição")}, {"C16", texto("Valor")},
        {"Q13", numero(3)}, {"Q14", texto("A")}, {"Q17", texto("B")}, {"Q20", texto("C")}, {"B20", numero(3)}, {"D13", numero(0)},
    };
    for (const auto& [celula, esperado] : esperadas) EXPECT_EQ(valor(ws, celula), esperado) << celula;
    EXPECT_TRUE(fundido(ws, "B13:C13"));
    EXPECT_TRUE(fundido(ws, "B14:B16"));
    EXPECT_TRUE(fundido(ws, "B20:B22"));
  }
  // Then one: blocks 2 and 3 keep their number and labels, their day cells empty; each merge once.
  correr(c, saft_risco("2024", venda("Z", 2000, "2024-01-04")), n1);
  ooxml::Workbook wb(c.livro);
  const ooxml::Worksheet& ws = folha(wb, true);
  const std::vector<std::pair<const char*, ooxml::CellValue>> esperadas = {
      {"Q13", numero(0)}, {"R13", numero(1)}, {"R14", texto("Z")}, {"Q14", VAZIA}, {"Q17", VAZIA}, {"Q20", VAZIA},
      {"Q22", VAZIA}, {"B17", numero(2)}, {"B20", numero(3)}, {"C21", texto("Descrição")},
  };
  for (const auto& [celula, esperado] : esperadas) EXPECT_EQ(valor(ws, celula), esperado) << celula;
  const auto fusoes = ws.merged_ranges();
  EXPECT_EQ(std::count(fusoes.begin(), fusoes.end(), ooxml::RangeRef::parse("B20:B22")), 1);
}

TEST(AnaliseRiscoCutoff, FolhaSemNenhumDosSeusLadosNaoEMexida) {
  // Only N-1: "Cut-off entre N e N+1" has neither N nor N+1.
  CompromissoRisco c;
  c.trivialidade(1000);
  AnaliseRisco analise(c.livro);
  analise.saft_n_minus_1 = c.pasta.escrever("n1.xml", saft_risco("2023", venda("D", 2000, "2023-12-29")));
  analise.caminho_planeamento = c.planeamento();
  analise.fill_excel_file();
  ooxml::Workbook modelo(std::filesystem::path(CORVALIS_BIN) / "AnaliseRisco.xlsx");
  ooxml::Workbook wb(c.livro);
  const ooxml::Worksheet& antes = folha(modelo, false);
  const ooxml::Worksheet& depois = folha(wb, false);
  for (const char* celula : {"B13", "B14", "D12", "X12", "D13", "D14", "M14"}) {
    EXPECT_EQ(valor(depois, celula), valor(antes, celula)) << celula;
    EXPECT_TRUE(wb.styles().resolve(depois.style(ooxml::CellRef::parse(celula))) ==
                modelo.styles().resolve(antes.style(ooxml::CellRef::parse(celula))))
        << celula;
  }
  // The other sheet takes N-1's December; January blank.
  EXPECT_EQ(valor(folha(wb, true), "L14"), texto("D"));
}

}  // namespace
