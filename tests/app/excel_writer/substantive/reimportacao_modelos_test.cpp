// Re-imports on working papers built from template sources shaped like the substantive tests':
// what the merge changes, what it logs, and that nothing the auditor did is lost.
#include <gtest/gtest.h>

#include "apoio/temporario.hpp"
#include "app/erros.hpp"
#include "app/excel_writer/blocos_de_folha.hpp"
#include "app/texto_celula.hpp"
#include "ooxml/worksheet.hpp"
#include "reimportacao_apoio.hpp"

using namespace corvalis;
using namespace corvalis::diff_extrato;
using namespace corvalis::apoio_reimportacao;

namespace {

// Fills in the form fotografar records, pattern then foreground colour, so they compare directly
// with fundo's result.
const std::string LARANJA = "solid " + std::string(COR_LARANJA);
const std::string AMARELO = "solid " + std::string(COR_AMARELO);

// An absent cell gives an empty string, distinct from the "none " of a cell present without fill.
std::string fundo(const Fotografia& f, ooxml::CellRef c) {
  const auto it = f.celulas.find(c);
  return it == f.celulas.end() ? std::string() : std::get<1>(it->second);
}
// An absent cell gives a default CellValue.
ooxml::CellValue valor(const Fotografia& f, ooxml::CellRef c) {
  const auto it = f.celulas.find(c);
  return it == f.celulas.end() ? ooxml::CellValue{} : std::get<0>(it->second);
}

const std::vector<std::uint32_t> ALTERACOES = {4, 5, 6, 7, 8, 9, 10, 11};  // the import date left out
// The ambiguity log shares rows with the change log from row 8, in columns 14 to 16.
const std::vector<std::uint32_t> AMBIGUIDADES = {14, 15, 16};

TEST(ReimportacaoModelos, CabecalhosDoModeloConferemComAConfiguracao) {
  apoio::PastaTemporaria pasta;
  const fs::path livro = copia_do_modelo(pasta.caminho(), "Reimportacao_Extrato");
  const ConfiguracaoSubstantiva c = configuracao("Reimportacao_Extrato");
  ooxml::Workbook wb(livro);
  using R = std::map<std::uint32_t, ooxml::CellValue>;
  EXPECT_TRUE(cabecalho_confere(wb, c.texto("FOLHA"), c.numero("LINHA_CABECALHO"),
                                R{{c.numero("LINHA"), std::string("Linha")}, {c.numero("CONTA"), std::string("Conta")},
                                  {c.numero("QUANTIA"), std::string("Quantia")}, {c.numero("TIPO"), std::string("Tipo")},
                                  {c.numero("SELECIONADO"), std::string("Selecionado")}}));
  // The ambiguity log's header sits one row above its first data row, hence the - 1.
  EXPECT_TRUE(cabecalho_confere(wb, c.texto("FOLHA_AMBIGUIDADES_ALTERACOES"), c.numero("LINHA1_AMBIGUIDADES_ALTERACOES") - 1,
                                R{{c.numero("COLUNA_ALT_FOLHA"), std::string("Folha")},
                                  {c.numero("COLUNA_AMB_LINHAS_NOVAS"), std::string("Linhas novas")}}));
  EXPECT_EQ(texto_da_celula(wb.sheet("Gastos"), {c.numero("LINHA1"), c.numero("CONTA")}), ".") << "a never-filled block";
}

TEST(ReimportacaoModelos, ExtratoTintasRegistosEOTrabalhoDoAuditor) {
  apoio::PastaTemporaria pasta;
  PapelDeGastos papel(pasta.caminho());
  // Taken before any import, to show later that neither the fill nor the auditor's edits touch the
  // template's drop-downs.
  const Fotografia modelo = fotografar(papel.livro(), "Gastos");

  // The first fill overwrites the placeholder and styles the rows like the template's first row.
  papel.importar(PRIMEIRO);
  const Fotografia cheio = fotografar(papel.livro(), "Gastos");
  EXPECT_EQ(valor(cheio, {6, 3}), ooxml::CellValue(std::string("6221")));
  // Every line of a first fill is an append, so row 11, the sixth posting, carries the "Não" mark.
  EXPECT_EQ(valor(cheio, {11, 12}), ooxml::CellValue(std::string("Não")));
  {
    ooxml::Workbook wb(papel.livro());
    const ooxml::Worksheet& ws = wb.sheet("Gastos");
    EXPECT_EQ(ws.style({11, 10}), ws.style({6, 10})) << "the amount's format copied down";
    EXPECT_EQ(wb.styles().resolve(ws.style({11, 10})).number_format, "#,##0.00;-#,##0.00;");
  }
  EXPECT_TRUE(linhas_do_log(papel.livro(), "Alterações", 8, ALTERACOES).empty()) << "a first fill changes nothing";

  trabalho_do_auditor(papel.livro());
  const Fotografia do_auditor = fotografar(papel.livro(), "Gastos");
  EXPECT_EQ(do_auditor.validacoes, modelo.validacoes);

  // Against rows 6 to 11 (movements 1, 2, 3, 3, 4, 5) the correction amends movement 1 in place,
  // drops movement 2, turns movement 3's two lines into one and adds movement 6: two appends, row
  // 12 for movement 6 and row 13 for movement 3's single line.
  const PlanoMerge plano = papel.importar(corrigido());
  const Fotografia depois = fotografar(papel.livro(), "Gastos");
  // Rows 7 (movement 2) and 8, 9 (movement 3's two lines, against one line now) orange over B to L
  // only; movement 3's line appended yellow, movement 6 appended plain.
  for (std::uint32_t r : {7u, 8u, 9u}) {
    SCOPED_TRACE(r);
    EXPECT_EQ(fundo(depois, {r, 2}), LARANJA);
    EXPECT_EQ(fundo(depois, {r, 12}), LARANJA);
    EXPECT_EQ(fundo(depois, {r, 14}), fundo(do_auditor, {r, 14})) << "the auditor's column keeps its own fill";
  }
  EXPECT_EQ(valor(depois, {6, 10}), ooxml::CellValue(132.45)) << "rewritten in place";
  // Column B keeps row 6's line number after the rewrite, and the appended movement 3 line
  // continues the numbering as 8.
  EXPECT_EQ(valor(depois, {6, 2}), ooxml::CellValue(1.0)) << "under its number";
  ASSERT_EQ(plano.acrescentos.size(), 2u);
  EXPECT_EQ(valor(depois, {12, 8}), ooxml::CellValue(std::string("6"))) << "the new movement first";
  EXPECT_EQ(fundo(depois, {12, 3}), fundo(do_auditor, {6, 3})) << "styled like the first clean row";
  EXPECT_EQ(fundo(depois, {13, 3}), AMARELO);
  EXPECT_EQ(fundo(depois, {13, 12}), AMARELO);
  EXPECT_NE(fundo(depois, {13, 14}), AMARELO) << "only over the span";
  EXPECT_EQ(valor(depois, {13, 2}), ooxml::CellValue(8.0));
  EXPECT_EQ(valor(depois, {12, 12}), ooxml::CellValue(std::string("Não"))) << "a new mark on appends only";

  // Nothing of the auditor's lost: every cell right of the span, the notes, the drop-downs, the
  // typed "Tipo" and "Selecionado" of a rewritten row, the fill on a row left alone.
  for (const auto& [c, v] : do_auditor.celulas) {
    if (c.column <= 12) continue;
    EXPECT_EQ(depois.celulas.at(c), v) << c.to_string();
  }
  EXPECT_EQ(depois.notas, do_auditor.notas);
  EXPECT_EQ(depois.validacoes, do_auditor.validacoes);
  EXPECT_EQ(depois.imagens, do_auditor.imagens);
  EXPECT_EQ(valor(depois, {6, 11}), ooxml::CellValue(std::string("Fatura")));
  EXPECT_EQ(valor(depois, {6, 12}), ooxml::CellValue(std::string("Sim")));
  // Row 10 is movement 4, which the correction leaves alone, so its hand-made fill must survive.
  EXPECT_EQ(fundo(depois, {10, 7}), "solid FFC6EFCE");

  // Both logs, the placeholders overwritten.
  const std::vector<std::string> alteracoes = linhas_do_log(papel.livro(), "Alterações", 8, ALTERACOES);
  const std::vector<std::string> ambiguidades = linhas_do_log(papel.livro(), "Alterações", 8, AMBIGUIDADES);
  EXPECT_EQ(ambiguidades, (std::vector<std::string>{"Gastos | 3, 4 | 8"}));
  // Rows are read in sheet order. The removal of movement 2 leaves the new-side fields empty; the
  // amendment of movement 1 shows 123.45 against 132.45.
  EXPECT_EQ(alteracoes, (std::vector<std::string>{
                             "Gastos | 2 | 6222 | Movimento removido | 2024-03-02 |  | 45.1 | ",
                             "Gastos | 1 | 6221 | 6221 | 2024-03-01 | 2024-03-01 | 123.45 | 132.45",
                         }));
  {
    ooxml::Workbook wb(papel.livro());
    EXPECT_NE(texto_da_celula(wb.sheet("Alterações"), {8, 3}), "") << "the import date";
  }

  // The same SAF-T again changes nothing at all.
  const PlanoMerge outra_vez = papel.importar(corrigido());
  EXPECT_TRUE(outra_vez.reescritas.empty() && outra_vez.acrescentos.empty() && outra_vez.marcar_laranja.empty());
  // The whole snapshot must match, not only the plan, so even the tints are rewritten identically.
  EXPECT_EQ(fotografar(papel.livro(), "Gastos"), depois);
  EXPECT_EQ(linhas_do_log(papel.livro(), "Alterações", 8, ALTERACOES), alteracoes);
  EXPECT_EQ(linhas_do_log(papel.livro(), "Alterações", 8, AMBIGUIDADES), ambiguidades);

  // The auditor clears movement 2's orange by hand: the next run tints it again, logs nothing twice.
  {
    ooxml::Workbook wb(papel.livro());
    ooxml::Worksheet& ws = wb.sheet("Gastos");
    // Row 6's styles are clean, so copying them over columns 2 to 12 of row 7 removes the orange
    // as an auditor would by hand.
    for (std::uint32_t c = 2; c <= 12; ++c) ws.set_style({7, c}, ws.style({6, c}));
    wb.save(papel.livro());
  }
  // Only row 7 is re-tinted, the snapshot returns to depois, and the change log gains nothing.
  EXPECT_EQ(papel.importar(corrigido()).marcar_laranja, (std::vector<std::uint32_t>{7}));
  EXPECT_EQ(fotografar(papel.livro(), "Gastos"), depois);
  EXPECT_EQ(linhas_do_log(papel.livro(), "Alterações", 8, ALTERACOES), alteracoes);

  // Movement 2 comes back: its row loses the tint (the clean row's style, not a bare cell) and is
  // logged once; the auditor's comment beside it stays.
  std::deque<Lancamento> com_2 = corrigido();
  // Movement 2 comes back at the end of the list; it still matches row 7, so that row is
  // reconfirmed rather than a new one appended.
  com_2.push_back(PRIMEIRO[1]);
  EXPECT_EQ(papel.importar(com_2).reconfirmadas, (std::vector<std::uint32_t>{7}));
  const Fotografia reconfirmado = fotografar(papel.livro(), "Gastos");
  EXPECT_EQ(fundo(reconfirmado, {7, 3}), fundo(reconfirmado, {6, 3}));
  EXPECT_EQ(valor(reconfirmado, {7, 14}), ooxml::CellValue(std::string("Pedir ao cliente")));
  EXPECT_EQ(reconfirmado.notas, do_auditor.notas);
  const std::vector<std::string> com_reconfirmacao = linhas_do_log(papel.livro(), "Alterações", 8, ALTERACOES);
  // Exactly one log row for the reconfirmation; the identical import that follows adds none.
  EXPECT_EQ(com_reconfirmacao.size(), alteracoes.size() + 1);
  papel.importar(com_2);
  EXPECT_EQ(linhas_do_log(papel.livro(), "Alterações", 8, ALTERACOES), com_reconfirmacao);
  // No warning across every run of this test.
  EXPECT_TRUE(papel.avisos.empty());
}

TEST(ReimportacaoModelos, ExtratoTodoATinta) {
  apoio::PastaTemporaria pasta;
  PapelDeGastos papel(pasta.caminho());
  // Rows 6 and 7; the empty import that follows removes both, so no clean row remains.
  papel.importar({PRIMEIRO[0], PRIMEIRO[1]});
  papel.importar({});  // every movement gone
  Fotografia f = fotografar(papel.livro(), "Gastos");
  EXPECT_EQ(fundo(f, {6, 3}), LARANJA);
  EXPECT_EQ(fundo(f, {7, 3}), LARANJA);

  // With every row tinted there is no clean row: the append takes no copied style, and a row
  // brought back loses its fill.
  const std::deque<Lancamento> volta = {PRIMEIRO[0], PRIMEIRO[4]};
  papel.importar(volta);
  f = fotografar(papel.livro(), "Gastos");
  EXPECT_EQ(fundo(f, {6, 3}), "none ") << "reconfirmed, no fill";
  EXPECT_EQ(fundo(f, {7, 3}), LARANJA);
  EXPECT_EQ(valor(f, {8, 3}), ooxml::CellValue(std::string("6224")));
  EXPECT_NE(fundo(f, {8, 3}), LARANJA);
}

TEST(ReimportacaoModelos, ExtratoParaAntesDeEscreverPorCimaDoAuditor) {
  apoio::PastaTemporaria pasta;
  PapelDeGastos papel(pasta.caminho());
  papel.importar(PRIMEIRO);
  {
    // The auditor empties row 8's account cell: the rows below it are no longer read.
    ooxml::Workbook wb(papel.livro());
    // The merge now reads the table as ending at row 7, and its error names row 8 as the first row
    // that already holds data.
    wb.sheet("Gastos").clear({8, 3});
    wb.save(papel.livro());
  }
  const Fotografia antes = fotografar(papel.livro(), "Gastos");
  try {
    papel.importar(corrigido());
    ADD_FAILURE() << "devia parar";
  } catch (const ErroEsperado& erro) {
    EXPECT_STREQ(erro.what(), "Folha 'Gastos': a reimportação teria de escrever na linha 8, que já tem dados - a folha não "
                              "foi alterada. Elimine as linhas em branco da tabela e volte a tentar.");
  }
  // Nothing is saved: the snapshot equals the one taken before the failed import.
  EXPECT_EQ(fotografar(papel.livro(), "Gastos"), antes);
  ASSERT_EQ(papel.avisos.size(), 1u) << "the rows below the emptied one are named first";
  EXPECT_NE(papel.avisos[0].find("a reimportação"), std::string::npos) << papel.avisos[0];
}

Conta conta(const char* numero, const char* descricao, double saldo) { return {numero, descricao, saldo, 0}; }

TEST(ReimportacaoModelos, TabelaPorContaSaiVoltaESaiOutraVez) {
  apoio::PastaTemporaria pasta;
  PapelDeContas papel(pasta.caminho());
  const Conta a = conta("2711", "Fornecedor Alfa", 100), b = conta("2712", "Fornecedor Beta", 50),
              c = conta("2713", "Fornecedor Gama", 5);
  // Columns 4 to 6 of the account log, read from row 6.
  const std::vector<std::uint32_t> log = {4, 5, 6};

  // Rows 6 to 8 hold 2711, 2712 and 2713, so b is row 7 in every step below.
  papel.importar({a, b, c});
  {
    ooxml::Workbook wb(papel.livro());
    ooxml::Worksheet& ws = wb.sheet("Reconciliação");
    EXPECT_EQ(texto_da_celula(ws, {6, 3}), "2711") << "the placeholder overwritten";
    ws.set_number({7, 6}, 49.5);  // the confirmed balance, typed inside the span
    ws.set_text({7, 9}, "Conferido");
    ws.set_note({7, 4}, "Auditor", "Carta recebida a 3 de fevereiro");
    wb.save(papel.livro());
  }
  EXPECT_EQ(linhas_do_log(papel.livro(), "Registo de contas", 6, log),
            (std::vector<std::string>{"2711 | Fornecedor Alfa | Conta nova", "2712 | Fornecedor Beta | Conta nova",
                                      "2713 | Fornecedor Gama | Conta nova"}));

  struct Passo {
    const char* nome;
    std::vector<Conta> contas;
    std::string fundo_de_b;
    std::size_t registos;
  };
  // Each step lists the accounts imported, row 7's expected fill (empty means the clean row's) and
  // the log's row count: b's removal makes 4, its return 5, and a second removal or a repeated
  // import adds none.
  const Passo passos[] = {
      {"sai", {a, c}, LARANJA, 4},
      {"volta", {a, b, c}, "", 5},
      {"sai outra vez: nada de novo no registo", {a, c}, LARANJA, 5},
      {"outra vez o mesmo", {a, c}, LARANJA, 5},
  };
  // Row 6 stays clean in every step, so its fill stands for the untinted style.
  const std::string limpo = fundo(fotografar(papel.livro(), "Reconciliação"), {6, 3});
  for (const Passo& p : passos) {
    SCOPED_TRACE(p.nome);
    papel.importar(p.contas);
    const Fotografia f = fotografar(papel.livro(), "Reconciliação");
    const std::string esperado = p.fundo_de_b.empty() ? limpo : p.fundo_de_b;
    EXPECT_EQ(fundo(f, {7, 3}), esperado);
    EXPECT_EQ(fundo(f, {7, 7}), esperado);
    // Column 9 lies outside the styled span C to G, so text typed there is never tinted.
    EXPECT_NE(fundo(f, {7, 9}), LARANJA) << "the auditor's column is not tinted";
    EXPECT_EQ(valor(f, {7, 6}), ooxml::CellValue(49.5));
    EXPECT_EQ(valor(f, {7, 9}), ooxml::CellValue(std::string("Conferido")));
    EXPECT_EQ(f.notas.size(), 2u) << "the template's and the auditor's";
    EXPECT_EQ(linhas_do_log(papel.livro(), "Registo de contas", 6, log).size(), p.registos);
  }
  // Read after all steps: the fourth log row records b's first removal, the fifth its return.
  EXPECT_EQ(linhas_do_log(papel.livro(), "Registo de contas", 6, log)[3], "2712 | Fornecedor Beta | Conta removida");
  EXPECT_EQ(linhas_do_log(papel.livro(), "Registo de contas", 6, log)[4], "2712 | Fornecedor Beta | Conta reconfirmada");
}

TEST(ReimportacaoModelos, TabelaPorContaSemRegistoETodaATinta) {
  apoio::PastaTemporaria pasta;
  // com_log false leaves the log fields of the spec unset.
  PapelDeContas papel(pasta.caminho(), false);
  const Fotografia registo = fotografar(papel.livro(), "Registo de contas");
  papel.importar({conta("2711", "Fornecedor Alfa", 100)});
  // 2711 is removed and tinted on row 6; 2719 is then appended at row 7 while every existing row
  // is tinted.
  papel.importar({});
  papel.importar({conta("2719", "Fornecedor Ómega", 1)});
  const Fotografia f = fotografar(papel.livro(), "Reconciliação");
  EXPECT_EQ(fundo(f, {6, 3}), LARANJA);
  EXPECT_EQ(valor(f, {7, 3}), ooxml::CellValue(std::string("2719")));
  EXPECT_NE(fundo(f, {7, 3}), LARANJA) << "no tinted row lends its style";
  EXPECT_EQ(fotografar(papel.livro(), "Registo de contas"), registo) << "a table without a log writes none";
}

}  // namespace
