// The risk-analysis fill of the real built AnaliseRisco.xlsx: the trivial threshold, the
// preparers and their sheets across refills, the accounts, the day grids and the cash tables.
#include "app/excel_writer/analise_risco.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "analise_risco_apoio.hpp"
#include "app/actions.hpp"
#include "app/erros.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"
#include "teste_apoio.hpp"

using namespace corvalis;

namespace {

using apoio_teste::CompromissoRisco;
using apoio_teste::Lancamento;
using apoio_teste::lanc;
using apoio_teste::saft_risco;

bool tem_aviso(const std::vector<std::string>& avisos, std::string_view pedaco) {
  return std::any_of(avisos.begin(), avisos.end(), [&](const std::string& a) { return a.find(pedaco) != std::string::npos; });
}

ooxml::CellValue valor(ooxml::Worksheet& ws, std::string_view celula) { return ws.value(ooxml::CellRef::parse(celula)); }
ooxml::CellValue texto(std::string t) { return ooxml::CellValue(std::move(t)); }
ooxml::CellValue numero(double v) { return ooxml::CellValue(v); }
const ooxml::CellValue VAZIA{};

struct Feito {
  double trivialidade;
  std::vector<std::string> avisos;
};

// Runs the fill on the engagement's workbook with the given files (paths inside the folder).
Feito correr(const CompromissoRisco& c, const std::string& n, const std::string& n_menos_1 = "",
                    const std::string& n_mais_1 = "") {
  AnaliseRisco analise(c.livro);
  analise.saft_n = n;
  analise.saft_n_minus_1 = n_menos_1;
  analise.saft_n_plus_1 = n_mais_1;
  analise.caminho_planeamento = c.planeamento();
  analise.fill_excel_file();
  return {analise.TRIVIALIDADE, analise.avisos};
}

// A sale of `valor` to cash by `quem`, posted, documented and entered on `data`.
std::vector<Lancamento> venda(const std::string& id, const std::string& quem, double valor, const std::string& data) {
  return {lanc(id, quem, "111", valor, 0, data, data, data + "T10:00:00"), lanc(id, quem, "711", 0, valor, data, data, data + "T10:00:00")};
}

std::vector<Lancamento> juntar(std::initializer_list<std::vector<Lancamento>> partes) {
  std::vector<Lancamento> todas;
  for (const auto& p : partes) todas.insert(todas.end(), p.begin(), p.end());
  return todas;
}

// ---- Threshold

// A Planeamento.xlsx whose "Materialidade" sheet holds these rows (sheetData markup).
void planeamento(const CompromissoRisco& c, const std::string& linhas, const std::string& folha = "Materialidade") {
  apoio_teste::escrever_livro(c.planeamento(), {{folha, linhas, "", ""}});
}

std::string celula_numero(const std::string& ref, const std::string& v) { return "<c r=\"" + ref + "\"><v>" + v + "</v></c>"; }
std::string celula_formula(const std::string& ref, const std::string& f, const std::string& cache = "") {
  return "<c r=\"" + ref + "\"><f>" + f + "</f>" + (cache.empty() ? "" : "<v>" + cache + "</v>") + "</c>";
}
std::string linha(int r, const std::string& celulas) { return "<row r=\"" + std::to_string(r) + "\">" + celulas + "</row>"; }

TEST(AnaliseRisco, Trivialidade) {
  // N's sales: credits of 1 234 567,89 to 71/72 (a debit to 71 does not net them), 0,05% -> 617,28.
  const std::vector<Lancamento> linhas = {lanc("T1", "ana", "111", 1234567.89, 0), lanc("T1", "ana", "711", 0, 1000000),
                                          lanc("T1", "ana", "721", 0, 234567.89),  lanc("T2", "ana", "711", 500, 0),
                                          lanc("T2", "ana", "111", 0, 500)};
  const std::string sem_valor = "ainda sem valor calculado";
  struct Caso {
    const char* nome;
    std::string linhas;  // "" = no Planeamento.xlsx; "sem folha" = a workbook without "Materialidade"
    double esperada;
    std::string aviso;  // a piece of the one warning expected besides the fallback's, or ""
    bool recurso;       // the 0.05% fallback is used
  };
  const std::vector<Caso> casos = {
      {"G48 guardado", linha(48, celula_formula("G48", "D33*G46", "2500")), 2500, "", false},
      {"G48 vazio, G47 guardado", linha(47, celula_numero("G47", "1800")) + linha(48, "<c r=\"G48\"/>"), 1800, "", false},
      {"G48 negativo conta como sem valor", linha(47, celula_numero("G47", "1800")) + linha(48, celula_numero("G48", "-5")),
       1800, "", false},
      {"ambos a 0", linha(47, celula_numero("G47", "0")) + linha(48, celula_numero("G48", "0")), 617.28, "", true},
      {"fórmula esperada com espaços, sem cache",
       linha(32, celula_numero("D32", "100000")) + linha(46, celula_numero("G46", "0.02")) +
           linha(47, celula_formula("G47", "D32 * G46")),
       2000, "", false},
      {"outra fórmula sem cache",
       linha(32, celula_numero("D32", "100000")) + linha(46, celula_numero("G46", "0.02")) +
           linha(47, celula_formula("G47", "D32*G46*1")),
       617.28, "Planeamento.xlsx: Materialidade!G47 é uma fórmula " + sem_valor, true},
      {"entrada D32 por calcular",
       linha(32, celula_formula("D32", "D30*2")) + linha(46, celula_numero("G46", "0.02")) +
           linha(47, celula_formula("G47", "D32*G46")),
       617.28, "Planeamento.xlsx: Materialidade!G47 depende de D32, que é uma fórmula " + sem_valor, true},
      {"sem Planeamento", "", 617.28, "", true},
      {"sem a folha Materialidade", "sem folha", 617.28, "", true},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    CompromissoRisco c;
    if (caso.linhas == "sem folha") {
      planeamento(c, linha(48, celula_numero("G48", "2500")), "Outra");
    } else if (!caso.linhas.empty()) {
      planeamento(c, caso.linhas);
    }
    const Feito a = correr(c, c.pasta.escrever("n.xml", saft_risco("2024", linhas)));
    EXPECT_DOUBLE_EQ(a.trivialidade, caso.esperada);
    const std::string recurso =
        "Nível de distorções pouco significativas não está definido em Planeamento.xlsx - a usar 0.05% de Vendas e "
        "Prestações de Serviços como trivialidade: 617,28€";
    EXPECT_EQ(std::count(a.avisos.begin(), a.avisos.end(), recurso), caso.recurso ? 1 : 0);
    if (!caso.aviso.empty()) {
      EXPECT_TRUE(tem_aviso(a.avisos, caso.aviso)) << caso.aviso;
    }
    // Nothing but the two expected warnings (N-1 is absent: its warning too).
    EXPECT_EQ(a.avisos.size(), 1u + (caso.recurso ? 1u : 0u) + (caso.aviso.empty() ? 0u : 1u));
  }
}

// ---- Preparers

TEST(AnaliseRisco, UtilizadoresNovoComumInativoESuasFolhas) {
  CompromissoRisco c;
  // "bea" posts only in N-1; "ana" in both (two transactions in N, one in N-1); "rui" only in N.
  const std::string n = c.pasta.escrever(
      "n.xml", saft_risco("2024", juntar({venda("A1", "ana", 10, "2024-01-10"), venda("A2", "ana", 20, "2024-02-10"),
                                          venda("R1", "rui", 30, "2024-02-11")})));
  const std::string n1 =
      c.pasta.escrever("n1.xml", saft_risco("2023", juntar({venda("A0", "ana", 5, "2023-03-01"), venda("B0", "bea", 7, "2023-03-02"),
                                                            venda("B9", "bea", 8, "2023-04-02")})));
  correr(c, n, n1);

  ooxml::Workbook wb(c.livro);
  ooxml::Worksheet& u = wb.sheet("Análise Utilizadores");
  struct Linha {
    const char* id;
    const char* tipo;
    double n, n1;
  };
  const Linha esperadas[] = {{"ana", "2. Comum", 2, 1}, {"bea", "3. Inativo", 0, 2}, {"rui", "1. Novo", 1, 0}};
  for (std::uint32_t k = 0; k < 3; ++k) {
    const Linha& e = esperadas[k];
    SCOPED_TRACE(e.id);
    const std::uint32_t r = 11 + k;
    EXPECT_EQ(u.value({r, 3}), texto(e.id));
    EXPECT_EQ(u.value({r, 4}), texto(e.tipo));
    EXPECT_EQ(u.value({r, 5}), numero(e.n));
    EXPECT_EQ(u.value({r, 6}), numero(e.n1));
    EXPECT_EQ(u.value({r, 7}), numero(e.n - e.n1));
    // Its sheet, after the template, with its link on the index.
    const std::string nome = std::to_string(k + 1);
    ASSERT_EQ(wb.sheet_index(nome), 3 + k);
    EXPECT_EQ(valor(wb.sheet(nome), "C8"), texto(e.id));
    EXPECT_EQ(wb.sheet("Índice").value({12 + k, 3}), texto("Utilizador " + nome));
  }
  EXPECT_EQ(u.value({14, 3}), VAZIA);
  // ana's lines: 11 (row 12) and 71 (index 54: row 120) in January and February of N; 11 in March of N-1 (row 13).
  ooxml::Worksheet& ana = wb.sheet("1");
  EXPECT_EQ(valor(ana, "E12"), numero(1));
  EXPECT_EQ(valor(ana, "F12"), numero(1));
  EXPECT_EQ(valor(ana, "E120"), numero(1));
  EXPECT_EQ(valor(ana, "G13"), numero(1));
  EXPECT_EQ(valor(ana, "G12"), VAZIA);  // only counts above 0 are written
  const auto ligacoes = wb.sheet("Índice").hyperlinks();
  EXPECT_TRUE(std::any_of(ligacoes.begin(), ligacoes.end(), [](const ooxml::Hyperlink& h) { return h.ref == "C14" && h.location == "'3'!A1"; }));
  const auto folhas = wb.sheets();
  EXPECT_EQ(folhas[2].state, ooxml::SheetState::hidden);  // the template
  EXPECT_EQ(folhas[3].state, ooxml::SheetState::visible);
}

TEST(AnaliseRisco, SegundoPreenchimentoComMenosUtilizadoresNaoDeixaRestos) {
  CompromissoRisco c;
  const std::string n1 = c.pasta.escrever("n1.xml", saft_risco("2023", venda("X", "zé", 1, "2023-05-05")));
  const auto tres = juntar({venda("A", "ana", 1, "2024-01-02"), venda("B", "bea", 1, "2024-01-03"), venda("C", "cid", 1, "2024-01-04")});
  correr(c, c.pasta.escrever("n3.xml", saft_risco("2024", tres)), n1);
  {
    // The auditor's own sheet named by a number no run needs, and a note on the users' table.
    ooxml::Workbook wb(c.livro);
    wb.add_sheet("2024");
    wb.sheet("2024").set_text({1, 1}, "papel do auditor");
    wb.sheet("Análise Utilizadores").set_text({11, 9}, "visto");
    wb.save(c.livro);
  }
  correr(c, c.pasta.escrever("n1b.xml", saft_risco("2024", venda("A", "ana", 1, "2024-01-02"))), n1);

  ooxml::Workbook wb(c.livro);
  // ana and zé now: sheets 1 and 2, visible although the template is hidden; no 3 nor 4.
  EXPECT_EQ(wb.sheet_names(), (std::vector<std::string>{"Índice", "Análise Utilizadores", "Utilizador", "1", "2",
                                                        "Análise Contas", "Valor vendas por dia", "Total lançamentos por dia",
                                                        "Análise Margem", "Lançamentos Caixa", "Comparação datas",
                                                        "Números Redondos", "Relação Clientes-Vendas-Bancos",
                                                        "Cut-off entre N-1 e N", "Cut-off entre N e N+1", "2024"}));
  for (const ooxml::SheetInfo& f : wb.sheets()) {
    EXPECT_EQ(f.state, f.name == "Utilizador" ? ooxml::SheetState::hidden : ooxml::SheetState::visible) << f.name;
  }
  EXPECT_EQ(valor(wb.sheet("2024"), "A1"), texto("papel do auditor"));
  ooxml::Worksheet& u = wb.sheet("Análise Utilizadores");
  EXPECT_EQ(u.value({12, 3}), texto("zé"));
  for (std::uint32_t col = 3; col <= 7; ++col) EXPECT_EQ(u.value({13, col}), VAZIA) << col;
  EXPECT_EQ(u.value({11, 9}), texto("visto"));
  ooxml::Worksheet& indice = wb.sheet("Índice");
  EXPECT_EQ(indice.value({14, 3}), VAZIA);
  for (const ooxml::Hyperlink& h : indice.hyperlinks()) EXPECT_NE(h.ref, "C14");
}

TEST(AnaliseRisco, FolhaDoAuditorComONumeroDeUmUtilizadorParaOPreenchimento) {
  CompromissoRisco c;
  {
    ooxml::Workbook wb(c.livro);
    wb.add_sheet("2");
    wb.save(c.livro);
  }
  const std::string antes = apoio_teste::ler(c.livro);
  const std::string n = c.pasta.escrever("n.xml", saft_risco("2024", juntar({venda("A", "ana", 1, "2024-01-02"), venda("B", "bea", 1, "2024-01-03")})));
  const std::string n1 = c.pasta.escrever("n1.xml", saft_risco("2023", venda("A", "ana", 1, "2023-01-02")));
  try {
    correr(c, n, n1);
    FAIL() << "devia parar";
  } catch (const ErroEsperado& e) {
    EXPECT_NE(e.mensagem().find("a folha '2' não foi criada pelo Corvalis"), std::string::npos) << e.mensagem();
  }
  EXPECT_EQ(apoio_teste::ler(c.livro), antes);
}

TEST(AnaliseRisco, SemNMenos1AFolhaDeUtilizadoresFicaComoEstava) {
  CompromissoRisco c;
  const Feito a = correr(c, c.pasta.escrever("n.xml", saft_risco("2024", venda("A", "ana", 1, "2024-01-02"))));
  EXPECT_TRUE(tem_aviso(a.avisos, "Análise Utilizadores: sem SAF-T de N-1 - a folha ficou como estava"));
  ooxml::Workbook wb(c.livro);
  EXPECT_FALSE(wb.sheet_index("1"));
  EXPECT_EQ(wb.sheets()[2].state, ooxml::SheetState::visible);
}

// ---- Accounts, grids and cash

TEST(AnaliseRisco, ContasGrelhasECaixa) {
  CompromissoRisco c;
  // 2022: 1 January is a Saturday (and a holiday), 8 January a Saturday, 10 January a Monday.
  std::vector<Lancamento> linhas = {
      // One transaction with cash, sales and an expense: in both cash tables, month of its posting date.
      lanc("T1", "ana", "111", 100, 0, "2022-01-10", "2022-01-08", "2022-01-10T09:00:00"),
      lanc("T1", "ana", "721", 0, 90, "2022-01-10", "", "2022-01-11T09:00:00"),
      lanc("T1", "bea", "622", 0, 10, "2022-01-10", "", ""),
      // A sale documented before the period; entered in the next year.
      lanc("T2", "bea", "711", 0, 40, "2022-02-01", "2021-12-30", "2023-01-05T08:00:00"),
      lanc("T2", "bea", "211", 40, 0, "2022-02-01", "", ""),
      // An account outside the list (39) counts nowhere; 2713 neither.
      lanc("T3", "ana", "391", 5, 0, "2022-03-01", "", ""),
      lanc("T3", "ana", "2713", 0, 5, "2022-03-01", "", ""),
  };
  const std::string n = c.pasta.escrever("n.xml", saft_risco("2022", linhas));
  correr(c, n);

  ooxml::Workbook wb(c.livro);
  ooxml::Worksheet& contas = wb.sheet("Análise Contas");
  // 11 (row 12), 21 (index 4: row 20), 62 (index 46: row 104), 71 (row 120), 72 (row 122).
  struct Conta {
    const char* nome;
    std::uint32_t linha;
    double preparadores, linhas, saldo, debito, credito;
  };
  const Conta esperadas[] = {{"11", 12, 1, 1, 100, 100, 0}, {"21", 20, 1, 1, 40, 40, 0}, {"62", 104, 1, 1, -10, 0, 10},
                             {"71", 120, 1, 1, -40, 0, 40}, {"72", 122, 1, 1, -90, 0, 90}};
  for (const Conta& e : esperadas) {
    SCOPED_TRACE(e.nome);
    EXPECT_EQ(contas.value({e.linha, 2}), texto(e.nome));
    const double valores[] = {e.preparadores, e.linhas, e.saldo, e.debito, e.credito};
    for (std::uint32_t k = 0; k < 5; ++k) EXPECT_EQ(contas.value({e.linha, 5 + k}), numero(valores[k])) << k;
  }
  EXPECT_EQ(contas.value({14, 5}), VAZIA);  // 12: no lines
  EXPECT_EQ(contas.value({13, 5}), VAZIA);  // N-1 absent: its rows untouched (blank in the template)

  ooxml::Worksheet& vendas = wb.sheet("Valor vendas por dia");
  EXPECT_EQ(valor(vendas, "B10"), numero(2022));
  EXPECT_EQ(valor(vendas, "D18"), numero(90));  // 8 January, the document date
  EXPECT_EQ(valor(vendas, "D44"), numero(40));  // documented in 2021
  EXPECT_EQ(valor(vendas, "D45"), numero(0));
  ooxml::Worksheet& lanc = wb.sheet("Total lançamentos por dia");
  EXPECT_EQ(valor(lanc, "B11"), numero(2022));
  EXPECT_EQ(valor(lanc, "D22"), numero(1));  // T1 on 11 January, its latest entry
  EXPECT_EQ(valor(lanc, "D21"), numero(0));
  EXPECT_EQ(valor(lanc, "D46"), numero(1));  // T2 entered on 5 January of N+1
  EXPECT_EQ(valor(lanc, "D16"), numero(0));  // 5 January of N has nothing

  // Fills: holiday over the grey on 1 January (a Saturday), grey on 8 January, none on a Monday
  // and on 30 February (0 all the same).
  struct Dia {
    const char* celula;
    const char* fundo;
  };
  const Dia dias[] = {{"D11", "FFFCE4D6"}, {"D18", "FFC0C0C0"}, {"D20", ""}, {"E40", ""}};
  for (ooxml::Worksheet* ws : {&vendas}) {
    for (const Dia& d : dias) {
      const ooxml::CellFormat f = wb.styles().resolve(ws->style(ooxml::CellRef::parse(d.celula)));
      if (*d.fundo == 0) {
        EXPECT_NE(f.fill.pattern, "solid") << d.celula;
      } else {
        EXPECT_EQ(f.fill.foreground.rgb, d.fundo) << d.celula;
      }
      EXPECT_EQ(f.number_format, "#,##0.00") << d.celula;
    }
  }
  EXPECT_EQ(valor(vendas, "E40"), numero(0));
  const ooxml::CellFormat sabado = wb.styles().resolve(lanc.style(ooxml::CellRef::parse("D19")));
  EXPECT_EQ(sabado.fill.foreground.rgb, "FFC0C0C0");
  EXPECT_EQ(sabado.number_format, "#,##0");

  ooxml::Worksheet& caixa = wb.sheet("Lançamentos Caixa");
  // January: expenses C/D/E = 6x -> -10 | cash 100 | other -90; income I/J/K = -90 | 100 | other -10.
  EXPECT_EQ(valor(caixa, "C10"), numero(-10));
  EXPECT_EQ(valor(caixa, "D10"), numero(100));
  EXPECT_EQ(valor(caixa, "E10"), numero(-90));
  EXPECT_EQ(valor(caixa, "I10"), numero(-90));
  EXPECT_EQ(valor(caixa, "J10"), numero(100));
  EXPECT_EQ(valor(caixa, "K10"), numero(-10));
  EXPECT_EQ(valor(caixa, "C11"), numero(0));  // T2 has no cash
}

TEST(AnaliseRisco, MudarDeAnoNaoDeixaCinzentoAntigo) {
  CompromissoRisco c;
  correr(c, c.pasta.escrever("a.xml", saft_risco("2022", venda("A", "ana", 1, "2022-03-03"))));
  correr(c, c.pasta.escrever("b.xml", saft_risco("2023", venda("A", "ana", 1, "2023-03-03"))));
  ooxml::Workbook wb(c.livro);
  ooxml::Worksheet& vendas = wb.sheet("Valor vendas por dia");
  // 8 January was a Saturday in 2022, a Sunday in 2023; 7 January 2023 a Saturday; 1 January 2023 a holiday.
  const auto fundo = [&](const char* celula) { return wb.styles().resolve(vendas.style(ooxml::CellRef::parse(celula))).fill; };
  EXPECT_EQ(fundo("D18").foreground.rgb, "FFC0C0C0");
  EXPECT_EQ(fundo("D17").foreground.rgb, "FFC0C0C0");
  EXPECT_NE(fundo("D16").pattern, "solid");  // 6 January 2023, a Friday
  EXPECT_EQ(fundo("D11").foreground.rgb, "FFFCE4D6");
}

TEST(AnaliseRisco, NSemLinhasDaZerosEEsvaziaAsContas) {
  CompromissoRisco c;
  const std::string cheio = c.pasta.escrever("a.xml", saft_risco("2024", venda("A", "ana", 5, "2024-03-03")));
  correr(c, cheio);
  correr(c, c.pasta.escrever("b.xml", saft_risco("2024", {})));
  ooxml::Workbook wb(c.livro);
  EXPECT_EQ(valor(wb.sheet("Análise Contas"), "F12"), VAZIA);
  EXPECT_EQ(valor(wb.sheet("Valor vendas por dia"), "F13"), numero(0));
  EXPECT_EQ(valor(wb.sheet("Total lançamentos por dia"), "F14"), numero(0));
  EXPECT_EQ(valor(wb.sheet("Lançamentos Caixa"), "J12"), numero(0));
}

TEST(AnaliseRisco, PeriodoQueNaoComecaEmJaneiro) {
  // A fiscal year from July 2023 to June 2024: a cell stands for its day and month inside it.
  CompromissoRisco c;
  const auto linhas = juntar({venda("A", "ana", 3, "2023-07-01"), venda("B", "ana", 4, "2024-06-30"), venda("C", "ana", 9, "2024-07-01")});
  correr(c, c.pasta.escrever("n.xml", saft_risco("2024", linhas, "2023-07-01", "2024-06-30")));
  ooxml::Workbook wb(c.livro);
  ooxml::Worksheet& vendas = wb.sheet("Valor vendas por dia");
  EXPECT_EQ(valor(vendas, "J11"), numero(3));   // 1 July (2023)
  EXPECT_EQ(valor(vendas, "I40"), numero(4));   // 30 June (2024)
  EXPECT_EQ(valor(vendas, "D45"), numero(9));   // 1 July 2024: after the period
  // 1 July 2023 was a Saturday; 1 July 2024 a Monday.
  EXPECT_EQ(wb.styles().resolve(vendas.style(ooxml::CellRef::parse("J11"))).fill.foreground.rgb, "FFC0C0C0");
}

TEST(AnaliseRisco, AcaoComInterinosENMais1NaoLeONMais1) {
  // Interinos as the current period, N-1 beside it: N+1 is not handed over (a damaged N+1 would stop the run).
  CompromissoRisco c;
  FicheirosSaft f;
  f.interinos = c.pasta.escrever("i.xml", saft_risco("2024", venda("A", "ana", 1, "2024-03-03")));
  f.n_minus_1 = c.pasta.escrever("n1.xml", saft_risco("2023", venda("A", "ana", 1, "2023-03-03")));
  f.n_plus_1 = c.pasta.escrever("n2.xml", "<isto não é XML");
  const ResultadoAcao r = preencher_analise_risco(c.pasta.caminho().string(), f);
  EXPECT_FALSE(tem_aviso(r.avisos, "N-1"));
  ooxml::Workbook wb(c.livro);
  EXPECT_EQ(valor(wb.sheet("Análise Utilizadores"), "C11"), texto("ana"));
}

TEST(AnaliseRisco, ExercicioQueNaoEAnoParaAntesDeGravar) {
  CompromissoRisco c;
  const std::string antes = apoio_teste::ler(c.livro);
  const std::string n = c.pasta.escrever("n.xml", saft_risco("2024/25", venda("A", "ana", 1, "2024-03-03"), "2024-01-01", "2024-12-31"));
  EXPECT_THROW(correr(c, n), ErroEsperado);
  EXPECT_EQ(apoio_teste::ler(c.livro), antes);
}

}  // namespace
