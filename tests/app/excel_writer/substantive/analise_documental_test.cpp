// The expense, revenue and inventory workbooks filled on the built templates: which lines reach
// which sheet with which sign, the first-digit table, the cut-off tables, re-imports over the
// auditor's marks, and the older-template warnings.
#include <gtest/gtest.h>

#include <functional>

#include "apoio/ferramentas.hpp"
#include "apoio/imagens.hpp"
#include "apoio/temporario.hpp"
#include "app/excel_writer/substantive/gastos.hpp"
#include "app/excel_writer/substantive/inventarios.hpp"
#include "app/excel_writer/substantive/rendimentos.hpp"
#include "app/texto_celula.hpp"
#include "documentais_apoio.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"
#include "reimportacao_apoio.hpp"

using namespace corvalis;
using namespace corvalis::apoio_documentais;
using corvalis::apoio_reimportacao::Fotografia;
using corvalis::apoio_reimportacao::fotografar;

namespace {

// A dozen lines of year 2024: expenses with a return, revenue both ways, a zero credit note,
// purchases for the cut-off and a description that looks like a formula.
const std::vector<MovimentoSaft> DUZIA = {
    {"1", "1", "2024-03-01", "FT 1", {{"6221", 100.00, 0, "Eletricidade"}, {"2211", 0, 100.00}}},
    {"1", "2", "2024-03-02", "NC 1", {{"6221", 0, 20.00, "Devolução"}, {"2211", 20.00, 0}}},
    {"1", "3", "2024-04-01", "FT 2", {{"6226", 45.50, 0, "=1+1"}, {"2211", 0, 45.50}}},
    {"2", "4", "2024-05-01", "FV 1", {{"211", 1000.00, 0}, {"711", 0, 1000.00, "Venda"}}},
    {"2", "5", "2024-05-02", "NCV 1", {{"711", 15.00, 0, "Nota de crédito"}, {"211", 0, 15.00}}},
    {"2", "6", "2024-05-03", "NCV 2", {{"712", 0.00, 0, "Nota de crédito a zero"}, {"211", 0, 0.00}}},
    {"2", "7", "2024-06-01", "SUB 1", {{"781", 0, 250.00, "Subsídio"}, {"12", 250.00, 0}}},
    {"2", "8", "2024-06-02", "REG 1", {{"781", 40.00, 0, "Regularização"}, {"12", 0, 40.00}}},
    {"3", "9", "2024-12-20", "FC 9", {{"311", 30.00, 0, "Compra"}, {"2211", 0, 30.00}}},
    {"3", "10", "2024-12-28", "FC 10", {{"311", 10.00, 0, "Compra"}, {"2211", 0, 10.00}}},
    {"3", "11", "2024-11-02", "FC 11", {{"311", 20.00, 0, "Compra"}, {"2211", 0, 20.00}}},
};

// Lets one case table hold all three filler types behind a single std::function that returns
// unique_ptr<Teste>.
template <class Filler>
std::unique_ptr<Teste> criar(const std::string& caminho) {
  return std::make_unique<Filler>(caminho);
}

// The block's rows of a sheet from row 10: account, amount and description, until the key cell
// is empty or ".".
std::vector<std::string> linhas_da_folha(const std::string& livro, const std::string& folha) {
  // Each row reads as line number (B), account (C), amount (J) and description (I). Nothing else
  // bounds the loop: it ends only at an empty or "." account cell.
  ooxml::Workbook wb(livro);
  const ooxml::Worksheet& ws = wb.sheet(folha);
  std::vector<std::string> linhas;
  for (std::uint32_t r = 10;; ++r) {
    const std::string conta = texto_da_celula(ws, {r, 3});
    if (conta.empty() || conta == ".") break;
    linhas.push_back(texto_da_celula(ws, {r, 2}) + " " + conta + " " + texto_da_celula(ws, {r, 10}) + " " +
                     texto_da_celula(ws, {r, 9}));
  }
  return linhas;
}

// An empty path means no ledger for that period.
struct Periodos {
  std::string n, n_plus_1, interim;
};

// Loads only the periods whose path is non-empty, fills the workbook and returns the filler's
// warnings.
std::vector<std::string> preencher(Teste& filler, const Periodos& p) {
  if (!p.n.empty()) filler.extrato = ledger(p.n);
  if (!p.n_plus_1.empty()) filler.extrato_n_plus_1 = ledger(p.n_plus_1);
  if (!p.interim.empty()) filler.extrato_interim = ledger(p.interim);
  filler.fill_excel_file();
  return filler.avisos;
}

TEST(AnaliseDocumental, QueLinhasChegamAQueFolha) {
  apoio::PastaTemporaria pasta;
  const std::string n = escrever_saft(pasta.caminho(), "n.xml", DUZIA);
  struct Caso {
    const char* nome;
    std::string ficheiro;
    std::function<std::unique_ptr<Teste>(const std::string&)> criar;
    std::string folha;
    std::vector<std::string> linhas;
  };
  // The signs checked here: expenses show a debit as positive and a return as negative. Revenue
  // shows a credit as positive and a debit as negative, so SUB 1 is 250 and REG 1 is −40. DEBITO
  // and CREDITO keep lines by side, leaving out the zero note, while the comparison sheet keeps
  // every 71, 72 and 78 line.
  const Caso casos[] = {
      {"um gasto e a sua devolução; texto que parece fórmula", "06_Resultados_Gastos.xlsx", criar<Gastos>, "1600.102.3",
       {"1 6221 100 Eletricidade", "2 6221 -20 Devolução", "3 6226 45.5 =1+1"}},
      {"rendimento credor mostrado positivo", "06_Resultados_Rendimentos.xlsx", criar<Rendimentos>, "1500.102.2",
       {"1 781 250 Subsídio", "2 781 -40 Regularização"}},
      {"DEBITO deixa de fora o crédito e o zero", "06_Resultados_Rendimentos.xlsx", criar<Rendimentos>, "1500.102.4",
       {"1 711 -15 Nota de crédito"}},
      {"CREDITO", "06_Resultados_Rendimentos.xlsx", criar<Rendimentos>, "1500.102.5", {"1 711 1000 Venda"}},
      {"confronto: 71, 72 e 78, sem marcas", "06_Resultados_Rendimentos.xlsx", criar<Rendimentos>, "1500.102.3",
       {"1 711 1000 Venda", "2 711 -15 Nota de crédito", "3 712 0 Nota de crédito a zero", "4 781 250 Subsídio",
        "5 781 -40 Regularização"}},
      {"compras", "03_Ativo_Inventarios.xlsx", criar<Inventarios>, "100.102.3",
       {"1 311 30 Compra", "2 311 10 Compra", "3 311 20 Compra"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Three cases use the same rendimentos template, so each gets its own subfolder and a fresh
    // copy.
    const fs::path sub = pasta.caminho() / c.folha;
    fs::create_directories(sub);
    const std::string livro = copia_do_modelo(sub, c.ficheiro);
    auto filler = c.criar(livro);
    // A clean fill of a current template produces no warnings.
    EXPECT_EQ(preencher(*filler, {n, "", ""}), std::vector<std::string>{});
    EXPECT_EQ(linhas_da_folha(livro, c.folha), c.linhas);
    // The comparison sheet 1500.102.3 has no marks column, so the mark check is skipped for it.
    if (c.folha == "1500.102.3") continue;
    ooxml::Workbook wb(livro);
    EXPECT_EQ(texto_da_celula(wb.sheet(c.folha), {10, 11}), "Não") << "a new line's mark";
  }
  // The formula-looking description stays text.
  ooxml::Workbook gastos((pasta.caminho() / "1600.102.3" / "06_Resultados_Gastos.xlsx").string());
  EXPECT_FALSE(gastos.sheet("1600.102.3").formula({12, 9}));
}

TEST(AnaliseDocumental, PeriodosEmFaltaEInterinos) {
  apoio::PastaTemporaria pasta;
  const std::string ano = escrever_saft(pasta.caminho(), "ano.xml", DUZIA);
  struct Caso {
    const char* nome;
    Periodos periodos;
    bool corte_preenchido;
  };
  const Caso casos[] = {
      {"N", {ano, "", ""}, true},
      {"só interinos: as folhas de N enchem, o corte não", {"", "", ano}, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const fs::path sub = pasta.caminho() / c.nome;
    fs::create_directories(sub);
    const std::string livro = copia_do_modelo(sub, "03_Ativo_Inventarios.xlsx");
    // Neither case gives an N+1 ledger, so the N+1 purchases sheet must end as this snapshot shows
    // it.
    const Fotografia compras_n1 = fotografar(livro, "100.102.4");
    Inventarios filler(livro);
    EXPECT_TRUE(preencher(filler, c.periodos).empty());
    // Even with only interim data, the three purchases reach 100.102.3.
    EXPECT_EQ(linhas_da_folha(livro, "100.102.3").size(), 3u);
    EXPECT_EQ(fotografar(livro, "100.102.4"), compras_n1) << "no N+1 ledger: the sheet as it was";
    ooxml::Workbook wb(livro);
    const ooxml::Worksheet& corte = wb.sheet("100.102.2");
    if (!c.corte_preenchido) {
      EXPECT_EQ(texto_da_celula(corte, {10, 4}), "");
      continue;
    }
    // The last ten purchases of N in date order (only three): then empty rows.
    EXPECT_EQ(texto_da_celula(corte, {10, 4}), "FC 11");
    EXPECT_EQ(texto_da_celula(corte, {11, 4}), "FC 9");
    EXPECT_EQ(texto_da_celula(corte, {12, 4}), "FC 10");
    EXPECT_EQ(corte.value({12, 5}), ooxml::CellValue(10.0));
    EXPECT_EQ(texto_da_celula(corte, {13, 4}), "");
    // Sales fill columns J and K. FV 1 shows 1000 as positive, and NCV 1's debit to 711 leaves row
    // 11 empty.
    EXPECT_EQ(texto_da_celula(corte, {10, 10}), "FV 1") << "sales, made positive";
    EXPECT_EQ(corte.value({10, 11}), ooxml::CellValue(1000.0));
    EXPECT_EQ(texto_da_celula(corte, {11, 10}), "") << "a debit to sales is no sale";
  }
}

TEST(AnaliseDocumental, BenfordIgualAUmaContagemAParte) {
  apoio::PastaTemporaria pasta;
  const fs::path saft = pasta.caminho() / "gerado.xml";
  // 4000 generated lines with seed 7 post to many rubrics, so several sheets get non-trivial digit
  // counts.
  const auto gerado = apoio::executar_ferramenta(pasta.caminho(), "gerar_saft", "--linhas 4000 --semente 7 '" + saft.string() + "'");
  ASSERT_EQ(gerado.estado, 0) << gerado.erros;
  struct Livro {
    std::string ficheiro;
    std::function<std::unique_ptr<Teste>(const std::string&)> criar;
  };
  const Livro livros[] = {{"06_Resultados_Gastos.xlsx", criar<Gastos>},
                          {"06_Resultados_Rendimentos.xlsx", criar<Rendimentos>},
                          {"03_Ativo_Inventarios.xlsx", criar<Inventarios>}};
  std::size_t com_linhas = 0;
  for (const Livro& l : livros) {
    const std::string livro = copia_do_modelo(pasta.caminho(), l.ficheiro);
    auto filler = l.criar(livro);
    preencher(*filler, {saft.string(), "", ""});
    // testes() lists each sheet's year, accounts and entry filter. These are the same inputs
    // handed to digitos_a_parte, the separate count the sheet must match.
    const auto* documental = dynamic_cast<const ClasseComAnaliseDocumental*>(filler.get());
    ooxml::Workbook wb(livro);
    for (const ClasseComAnaliseDocumental::EntradaTeste& t : documental->testes()) {
      if (t.ano != "N") continue;
      SCOPED_TRACE(t.folha);
      // A zero amount has no first digit: "DEBITO" and "CREDITO" keep lines by sign, and a
      // zero line is neither.
      const std::array<std::size_t, 10> esperado = digitos_a_parte(saft.string(), t.contas, t.lancamentos);
      const ooxml::Worksheet& ws = wb.sheet(t.folha);
      std::size_t total = 0;
      for (std::uint32_t d = 1; d <= 9; ++d) {
        total += esperado[d];
        // Digit d's count sits in column R, row 9+d: digit 1 in R10 and digit 9 in R18.
        EXPECT_EQ(ws.value({9 + d, 18}), ooxml::CellValue(static_cast<double>(esperado[d]))) << "digit " << d;
      }
      // R19 holds the total of the nine digit counts.
      EXPECT_EQ(ws.value({19, 18}), ooxml::CellValue(static_cast<double>(total)));
      com_linhas += total > 0;
    }
  }
  // More than three sheets must count at least one line, or the comparison proves little.
  EXPECT_GT(com_linhas, 3u) << "the generated file posts to several rubrics";
}

TEST(AnaliseDocumental, BenfordSemDadosEsvaziaOMad) {
  apoio::PastaTemporaria pasta;
  // A single movement with zero on both sides leaves no first digit to count.
  const std::string n = escrever_saft(pasta.caminho(), "n.xml",
                                      {{"1", "1", "2024-01-02", "X", {{"6221", 0.00, 0}, {"2211", 0, 0.00}}}});
  const std::string livro = copia_do_modelo(pasta.caminho(), "06_Resultados_Gastos.xlsx");
  {
    ooxml::Workbook wb(livro);
    // A MAD left in R21 by an earlier run must be cleared when there is no data.
    wb.sheet("1600.102.3").set_number({21, 18}, 0.0123);  // an earlier run's MAD
    wb.save(livro);
  }
  Gastos filler(livro);
  preencher(filler, {n, "", ""});
  ooxml::Workbook wb(livro);
  const ooxml::Worksheet& ws = wb.sheet("1600.102.3");
  // With nothing counted, R19 and S10 are 0, R21 is emptied and S21 reads "Sem dados".
  EXPECT_EQ(ws.value({19, 18}), ooxml::CellValue(0.0));
  EXPECT_EQ(ws.value({10, 19}), ooxml::CellValue(0.0));
  EXPECT_EQ(ws.value({21, 18}), ooxml::CellValue{}) << "no MAD beside \"Sem dados\"";
  EXPECT_EQ(ws.value({21, 19}), ooxml::CellValue(std::string("Sem dados")));
}

TEST(AnaliseDocumental, SegundoPreenchimentoGuardaOTrabalhoDoAuditor) {
  apoio::PastaTemporaria pasta;
  const std::string n = escrever_saft(pasta.caminho(), "n.xml", DUZIA);
  const std::string livro = copia_do_modelo(pasta.caminho(), "06_Resultados_Gastos.xlsx");
  {
    Gastos filler(livro);
    preencher(filler, {n, "", ""});
  }
  // The auditor: a key-item mark on line 2, a "Conforme" choice, a comment, a note, a picture,
  // and a sample already drawn (the population-size cell holds a number).
  {
    ooxml::Workbook wb(livro);
    ooxml::Worksheet& ws = wb.sheet("1600.102.3");
    ws.set_text({11, 11}, "Sim (item chave)");
    ws.set_text({11, 13}, "Sim");
    ws.set_text({10, 15}, "Fatura vista");
    ws.set_note({10, 12}, "Auditor", "Pedida segunda via");
    ws.add_picture({40, 2}, apoio::PNG);
    ws.set_number({27, 19}, 125.5);
    wb.save(livro);
  }
  // Snapshot of the sheet taken before refilling from the same SAF-T.
  const Fotografia antes = fotografar(livro, "1600.102.3");
  {
    Gastos filler(livro);
    EXPECT_EQ(preencher(filler, {n, "", ""}), std::vector<std::string>{}) << "the same SAF-T: nothing to say";
  }
  // The same SAF-T must leave every part of the snapshot unchanged.
  EXPECT_EQ(fotografar(livro, "1600.102.3"), antes);

  // The return is corrected to 25.00: the sampled line 2 is named.
  std::vector<MovimentoSaft> corrigido = DUZIA;
  // Both sides of the return change from 20 to 25, so the movement stays balanced.
  corrigido[1].linhas[0].credito = 25.00;
  corrigido[1].linhas[1].debito = 25.00;
  const std::string n2 = escrever_saft(pasta.caminho(), "n2.xml", corrigido);
  Gastos filler(livro);
  const std::vector<std::string> avisos = preencher(filler, {n2, "", ""});
  ASSERT_EQ(avisos.size(), 1u);
  EXPECT_NE(avisos[0].find("06_Resultados_Gastos.xlsx: a reimportação do SAF-T deixou situações por analisar nas folhas "
                           "1600.102.3 (ver a folha Alterações)."),
            std::string::npos)
      << avisos[0];
  EXPECT_NE(avisos[0].find("(1600.102.3 (Linha 2))"), std::string::npos) << avisos[0];
  const Fotografia depois = fotografar(livro, "1600.102.3");
  EXPECT_EQ(depois.notas, antes.notas);
  EXPECT_EQ(depois.validacoes, antes.validacoes);
  EXPECT_EQ(depois.imagens, antes.imagens);
  ooxml::Workbook wb(livro);
  const ooxml::Worksheet& ws = wb.sheet("1600.102.3");
  // The amount follows the ledger to −25, while the auditor's mark and comment stay on the row.
  EXPECT_EQ(ws.value({11, 10}), ooxml::CellValue(-25.0));
  EXPECT_EQ(texto_da_celula(ws, {11, 11}), "Sim (item chave)") << "the mark stays on its transaction";
  EXPECT_EQ(texto_da_celula(ws, {10, 15}), "Fatura vista");
}

TEST(AnaliseDocumental, MesmoSaftDeixaOFicheiroIgualEConfrontoMaisCurtoEsvaziaOResto) {
  apoio::PastaTemporaria pasta;
  const std::string n = escrever_saft(pasta.caminho(), "n.xml", DUZIA);
  const std::string livro = copia_do_modelo(pasta.caminho(), "06_Resultados_Rendimentos.xlsx");
  {
    Rendimentos filler(livro);
    preencher(filler, {n, "", ""});
  }
  // The file's bytes after the first fill, for comparison with a second fill from the same SAF-T.
  const std::string bytes = apoio::ler_ficheiro(livro);
  {
    Rendimentos filler(livro);
    EXPECT_EQ(preencher(filler, {n, "", ""}), std::vector<std::string>{});
  }
  EXPECT_TRUE(apoio::ler_ficheiro(livro) == bytes) << "the same SAF-T again leaves the file byte for byte";

  // Without the regularisation the comparison sheet (no marks) is one line shorter: its old last row is emptied.
  std::vector<MovimentoSaft> sem_regularizacao = DUZIA;
  // Index 7 is REG 1, the 781 debit of 40, so the comparison sheet loses its last row.
  sem_regularizacao.erase(sem_regularizacao.begin() + 7);
  const std::string n2 = escrever_saft(pasta.caminho(), "n2.xml", sem_regularizacao);
  {
    Rendimentos filler(livro);
    preencher(filler, {n2, "", ""});
  }
  EXPECT_EQ(linhas_da_folha(livro, "1500.102.3"),
            (std::vector<std::string>{"1 711 1000 Venda", "2 711 -15 Nota de crédito", "3 712 0 Nota de crédito a zero",
                                      "4 781 250 Subsídio"}));
  ooxml::Workbook wb(livro);
  // Row 14 held the old fifth line. Every column from B to J there must now be empty.
  for (std::uint32_t coluna = 2; coluna <= 10; ++coluna) {
    EXPECT_EQ(wb.sheet("1500.102.3").value({14, coluna}), ooxml::CellValue{}) << "column " << coluna;
  }
}

// Writing "Valor" over a known header makes a sheet look like an older template. The cases are the
// "Quantia" header in J9 of a test sheet, and M7 of the change log.
TEST(AnaliseDocumental, ModeloAnterior) {
  apoio::PastaTemporaria pasta;
  const std::string n = escrever_saft(pasta.caminho(), "n.xml", DUZIA);
  struct Caso {
    const char* nome;
    std::string folha;
    ooxml::CellRef cabecalho;
    bool ficheiro_intacto;
  };
  const Caso casos[] = {
      {"folha de teste sem \"Quantia\"", "1600.102.3", {9, 10}, false},
      {"registo de alterações de outro modelo", "Alterações", {7, 13}, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const fs::path sub = pasta.caminho() / c.folha;
    fs::create_directories(sub);
    const std::string livro = copia_do_modelo(sub, "06_Resultados_Gastos.xlsx");
    {
      ooxml::Workbook wb(livro);
      wb.sheet(c.folha).set_text(c.cabecalho, "Valor");
      wb.save(livro);
    }
    const std::string bytes = apoio::ler_ficheiro(livro);
    Gastos filler(livro);
    EXPECT_EQ(preencher(filler, {n, "", ""}),
              std::vector<std::string>{"06_Resultados_Gastos.xlsx: a folha " + c.folha +
                                       " não existe ou é de um modelo anterior - não foi preenchida; para a preencher, "
                                       "reponha o ficheiro (Editar ▸ Limpar Folha)."});
    // A stale test sheet is skipped while the rest are still written, so the file changes. A stale
    // change log stops the whole fill, so the file keeps its bytes.
    EXPECT_EQ(apoio::ler_ficheiro(livro) == bytes, c.ficheiro_intacto);
    if (c.ficheiro_intacto) continue;
    ooxml::Workbook wb(livro);
    // R19 holding 0.0 on 1600.102.7 shows that the other sheets were written even though one was
    // skipped.
    EXPECT_EQ(wb.sheet("1600.102.7").value({19, 18}), ooxml::CellValue(0.0)) << "the other sheets are filled";
  }
}

}  // namespace
