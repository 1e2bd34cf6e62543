// The rollforward workbooks filled on the built templates: the suggested types, the counterpart
// index, the extrato and its details, re-imports over the auditor's types, and the equity-method
// sheet.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "apoio/ferramentas.hpp"
#include "apoio/imagens.hpp"
#include "apoio/temporario.hpp"
#include "app/excel_writer/substantive/diff_extrato.hpp"
#include "app/excel_writer/substantive/investimentos.hpp"
#include "app/excel_writer/substantive/investimentos_financeiros.hpp"
#include "app/excel_writer/substantive/participacoes_mep.hpp"
#include "app/texto_celula.hpp"
#include "documentais_apoio.hpp"
#include "investimentos_apoio.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"
#include "reimportacao_apoio.hpp"

using namespace corvalis;
using corvalis::apoio_investimentos::Lanc;
using corvalis::apoio_investimentos::ledger;
using corvalis::apoio_investimentos::linhas_do_extrato;
using corvalis::apoio_reimportacao::fotografar;
namespace fs = std::filesystem;

namespace {

const std::string AFT(AtivosFixosTangiveis::NOME_FICHEIRO);
const std::string IF(InvestimentosFinanceiros::NOME_FICHEIRO);

std::string formula(const fs::path& livro, const std::string& folha, const ooxml::CellRef& c) {
  ooxml::Workbook wb(livro);
  const auto f = wb.sheet(folha).formula(c);
  if (!f) return texto_da_celula(wb.sheet(folha), c).empty() ? "" : "valor:" + texto_da_celula(wb.sheet(folha), c);
  return (f->kind == ooxml::FormulaKind::array ? "{" : "") + f->text;
}

TEST(TipoProvavel, SugestaoDasClassesComDepreciacoes) {
  struct Caso {
    const char* config;
    const char* conta;
    double saldo;
    const char* descricao;
    const char* tipo;
  };
  const Caso casos[] = {
      {"Ativos Fixos Tangiveis", "4382", -400, "Saldo de abertura", "Saldo de abertura"},  // opening, any sign
      {"Ativos Fixos Tangiveis", "4382", 400, "Saldo de abertura", "Saldo de abertura"},
      {"Ativos Fixos Tangiveis", "432", 1000, "Compra", "Aquisições"},
      {"Ativos Fixos Tangiveis", "432", -500, "Venda", "Alienações"},
      {"Ativos Fixos Tangiveis", "432", 0, "Zero", "Aquisições"},
      {"Ativos Fixos Tangiveis", "4382", -300, "Depreciação", "Depreciações"},
      {"Ativos Fixos Tangiveis", "4382", 200, "Abate", "Alienações"},
      {"Ativos Fixos Tangiveis", "439", -50, "Imparidade", "Depreciações"},
      {"Ativos Fixos Tangiveis", "4593", 10, "Reversão", "Alienações"},
      {"Ativos Fixos Tangiveis", "4531", 10, "Obra", "Aquisições"},
      {"Ativos Intangiveis", "4481", -10, "Amortização", "Amortizações"},
      {"Ativos Intangiveis", "4494", 10, "Abate", "Alienações"},
      {"Propriedades de Investimento", "4281", -10, "Depreciação", "Depreciações"},
      {"Propriedades de Investimento", "421", -10, "Venda", "Alienações"},
  };
  for (const Caso& c : casos) {
    const ConfiguracaoSubstantiva config = ConfiguracaoSubstantiva::do_programa(c.config);
    EXPECT_EQ(ClasseInvestimentos::tipo_provavel(c.conta, c.saldo, c.descricao, config), c.tipo)
        << c.config << " " << c.conta << " " << c.saldo;
  }
}

TEST(TipoProvavel, InvestimentosFinanceirosPesamAsContrapartidas) {
  const ConfiguracaoSubstantiva config = ConfiguracaoSubstantiva::do_programa("Investimentos Financeiros");
  struct Caso {
    const char* conta;
    double saldo;
    std::vector<std::string_view> contrapartidas;
    const char* tipo;
  };
  const Caso casos[] = {
      {"41111", -10000, {"12", "278"}, "Dividendos"},
      {"41111", 500, {"7851"}, "Lucros imputados"},
      {"41111", -500, {"6852"}, "Lucros imputados"},
      {"41211", -100, {"41111"}, "Transferências"},
      {"41111", 100, {"41111"}, "Aquisições"},  // its own account again is no transfer
      {"41111", 100, {"5711"}, "Outras variações no capital próprio"},
      {"4191", -100, {"653"}, "Perdas por imparidade"},
      {"4191", 100, {"7627"}, "Perdas por imparidade"},
      {"4191", 100, {"12"}, "Alienações"},
      {"4191", -100, {}, "Perdas por imparidade"},
      {"4191", 0, {}, "Perdas por imparidade"},
      {"4191", 100, {"4192"}, "Transferências"},
      {"41111", -100, {}, "Alienações"},          // no counterpart: no dividend
      {"41411", -100, {"12"}, "Alienações"},      // not under the equity method
      {"41111", -100, {"12", "6851"}, "Alienações"},  // a loss on the sale: not all cash or receivables
      {"451", 0, {"12"}, "Aquisições"},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(InvestimentosFinanceiros::tipo_provavel(c.conta, c.saldo, "Movimento", c.contrapartidas, config), c.tipo)
        << c.conta << " " << c.saldo;
  }
  EXPECT_EQ(InvestimentosFinanceiros::tipo_provavel("4191", -5, "Saldo de abertura", {"653"}, config), "Saldo de abertura");
}

TEST(ContasPorMovimento, SoOsMovimentosDaClasseMenosUmaOcorrenciaDaPropriaConta) {
  const ExtratoPartilhado l = ledger({
      {"41111", -100, "T1"}, {"12", 60, "T1"}, {"41111", 40, "T1"},  // a second line on its own account
      {"62", 10, "T2"}, {"22", -10, "T2"},                           // touches no class account
      {"41211", -5, ""}, {"12", 5, ""},                              // no transaction id
      {"41211", 7, "T3", 1, "Lançamento", "2"}, {"12", -7, "T3", 1, "Lançamento", "2"},
      {"99", 1, "T3"},  // T3 of journal 1 is another movement
  });
  const Extrato& e = std::get<Extrato>(*l);
  const ContasPorMovimento indice(e, {"41", "451", "4551", "4591"});
  EXPECT_EQ(indice.movimentos(), 2u) << "T1 and T3 of journal 2: the other movements are not indexed";
  using V = std::vector<std::string_view>;
  EXPECT_EQ(indice.contrapartidas("41111", "1", "T1"), (V{"12", "41111"}));
  EXPECT_EQ(indice.contrapartidas("12", "1", "T1"), (V{"41111", "41111"}));
  EXPECT_EQ(indice.contrapartidas("62", "1", "T2"), V{});
  EXPECT_EQ(indice.contrapartidas("41211", "", ""), V{});
  EXPECT_EQ(indice.contrapartidas("41211", "2", "T3"), V{"12"});
  EXPECT_EQ(indice.contrapartidas("41211", "1", "T3"), V{}) << "journal 1's T3 is not the class's";
}

// A year of tangible assets: openings (one on accumulated depreciation), an acquisition, a
// disposal with its depreciation written back, the year's depreciation and an undated line.
std::deque<Lanc> ano_aft() {
  return {
      {"432", 1000, "", 1, "Saldo de abertura"},
      {"4382", -400, "", 1, "Saldo de abertura"},
      {"433", 500, "M1", 40, "Compra de torno"},
      {"12", -500, "M1", 40},
      {"434", -300, "M2", 100, "Venda de viatura"},
      {"4384", 120, "M2", 100, "Abate da depreciação"},
      {"12", 180, "M2", 100},
      {"4383", -50, "M3", 365, "Depreciação do exercício"},
      {"642", 50, "M3", 365},
      {"435", 20, "M4", 0, "Sem data"},
      {"12", -20, "M4", 0},
  };
}

std::vector<std::string> preencher(Teste& f, const ExtratoPartilhado& n, const ExtratoPartilhado& interinos = nullptr) {
  f.extrato = n;
  f.extrato_interim = interinos;
  f.avisos.clear();
  f.fill_excel_file();
  return f.avisos;
}

TEST(Rollforward, PrimeiroPreenchimentoListaALinhaComOTipoEAsColunasAuxiliares) {
  apoio::PastaTemporaria pasta;
  const fs::path livro = apoio_documentais::copia_do_modelo(pasta.caminho(), AFT);
  AtivosFixosTangiveis f(livro.string());
  f.extrato = ledger(ano_aft());
  EXPECT_EQ(f.linhas_extrato_previstas(), 7u);
  EXPECT_EQ(preencher(f, ledger(ano_aft())), std::vector<std::string>{});
  // Prefix 43 first, then 453, 4553, 4593: each in ledger order.
  EXPECT_EQ(linhas_do_extrato(livro, "1.102.2"), (std::vector<std::string>{
                                                     "1 432 1000 Saldo de abertura 432 432 1",
                                                     "2 4382 -400 Saldo de abertura 438 4382 1",
                                                     "3 433 500 Aquisições 433 433 2",
                                                     "4 434 -300 Alienações 434 434 4",
                                                     "5 4384 120 Alienações 438 4384 4",
                                                     "6 4383 -50 Depreciações 438 4383 12",
                                                     "7 435 20 Aquisições 435 435 ",
                                                 }));
  EXPECT_EQ(formula(livro, "1.102.3", {10, 2}),
            "{IFERROR(SMALL(IF('1.102.2'!$K$10:$K$16=\"Aquisições\",'1.102.2'!$B$10:$B$16),1),\"\")");
  EXPECT_EQ(formula(livro, "1.102.4", {16, 2}),
            "{IFERROR(SMALL(IF('1.102.2'!$K$10:$K$16=\"Alienações\",'1.102.2'!$B$10:$B$16),7),\"\")");
  EXPECT_EQ(formula(livro, "1.102.4", {17, 2}), "");
  ooxml::Workbook wb(livro);
  EXPECT_TRUE(std::holds_alternative<double>(wb.sheet("1.102.2").value({10, 2}))) << "Linha is a number";
  EXPECT_EQ(texto_da_celula(wb.sheet("1.102.2"), {17, 3}), "") << "the placeholder went with the first fill";
}

TEST(Rollforward, ExtratoVazioEsvaziaOsDetalhes) {
  apoio::PastaTemporaria pasta;
  const fs::path livro = apoio_documentais::copia_do_modelo(pasta.caminho(), AFT);
  AtivosFixosTangiveis f(livro.string());
  preencher(f, ledger(ano_aft()));
  // A later SAF-T whose class has no lines at all: the rows already there turn orange and stay; a
  // sheet never filled keeps its placeholder and every detail cell is emptied.
  fs::create_directories(pasta.caminho() / "b");
  const fs::path outro = apoio_documentais::copia_do_modelo(pasta.caminho() / "b", AFT);
  AtivosFixosTangiveis g(outro.string());
  EXPECT_EQ(preencher(g, ledger({{"62", 10, "X"}, {"12", -10, "X"}})), std::vector<std::string>{});
  EXPECT_EQ(linhas_do_extrato(outro, "1.102.2"), std::vector<std::string>{});
  for (const std::uint32_t r : {10u, 11u, 994u}) {
    EXPECT_EQ(formula(outro, "1.102.3", {r, 2}), "");
    EXPECT_EQ(formula(outro, "1.102.4", {r, 2}), "");
  }
}

TEST(Rollforward, MaisDe985AquisicoesAvisaELimitaALista) {
  apoio::PastaTemporaria pasta;
  const fs::path livro = apoio_documentais::copia_do_modelo(pasta.caminho(), AFT);
  std::deque<Lanc> linhas;
  for (int i = 0; i < 986; ++i) linhas.push_back({"433", 10.0 + i, "A" + std::to_string(i), 10});
  AtivosFixosTangiveis f(livro.string());
  EXPECT_EQ(preencher(f, ledger(linhas)),
            std::vector<std::string>{"03_Ativo_Ativos Fixos Tangiveis.xlsx: a folha 1.102.3 mostra só os primeiros 985 de "
                                     "986 movimentos do tipo Aquisições - o resumo inclui todos."});
  EXPECT_EQ(formula(livro, "1.102.3", {994, 2}),
            "{IFERROR(SMALL(IF('1.102.2'!$K$10:$K$995=\"Aquisições\",'1.102.2'!$B$10:$B$995),985),\"\")");
  EXPECT_EQ(formula(livro, "1.102.3", {995, 2}), "");
}

TEST(Rollforward, ReimportacaoGuardaOTipoDoAuditorESegueASugestaoMantida) {
  apoio::PastaTemporaria pasta;
  const fs::path livro = apoio_documentais::copia_do_modelo(pasta.caminho(), AFT);
  AtivosFixosTangiveis f(livro.string());
  preencher(f, ledger(ano_aft()));
  {
    // The auditor reclassifies the acquisition, notes a row, picks a drop-down value right of the
    // block, comments and adds a picture.
    ooxml::Workbook wb(livro);
    ooxml::Worksheet& ws = wb.sheet("1.102.2");
    ws.set_text({12, 11}, "Revalorizações");
    ws.set_text({12, 16}, "Sim");
    ws.set_text({13, 17}, "Fatura vista");
    ws.set_note({14, 9}, "Auditor", "Confirmar com o contrato.");
    ws.add_picture({3, 17}, apoio::PNG);
    wb.save(livro);
  }
  const auto antes = fotografar(livro, "1.102.2");
  // The re-export: the acquisition's amount changes (the auditor's type stays) and the disposal's
  // sign flips (its untouched suggestion follows).
  std::deque<Lanc> corrigido = ano_aft();
  corrigido[2].saldo = 550;
  corrigido[3].saldo = -550;
  corrigido[4].saldo = 300;
  corrigido[6].saldo = -300;
  const std::vector<std::string> avisos = preencher(f, ledger(corrigido));
  ASSERT_EQ(avisos.size(), 1u);
  EXPECT_NE(avisos[0].find("Alterações"), std::string::npos) << avisos[0];
  EXPECT_EQ(linhas_do_extrato(livro, "1.102.2")[2], "3 433 550 Revalorizações 433 433 2");
  EXPECT_EQ(linhas_do_extrato(livro, "1.102.2")[3], "4 434 300 Aquisições 434 434 4");
  const auto depois = fotografar(livro, "1.102.2");
  EXPECT_EQ(depois.notas, antes.notas);
  EXPECT_EQ(depois.validacoes, antes.validacoes);
  EXPECT_EQ(depois.imagens, antes.imagens);
  EXPECT_EQ(std::get<0>(depois.celulas.at({12, 16})), ooxml::CellValue(std::string("Sim")));
  EXPECT_EQ(std::get<0>(depois.celulas.at({13, 17})), ooxml::CellValue(std::string("Fatura vista")));
  const std::vector<std::string> log =
      apoio_reimportacao::linhas_do_log(livro, "Alterações", 8, {4, 5, 6, 7, 10, 11});
  EXPECT_EQ(log, (std::vector<std::string>{"1.102.2 | 3 | 433 | 433 | 500 | 550", "1.102.2 | 4 | 434 | 434 | -300 | 300"}));

  // The same SAF-T again changes and logs nothing.
  const auto segunda = fotografar(livro, "1.102.2");
  EXPECT_EQ(preencher(f, ledger(corrigido)), std::vector<std::string>{});
  EXPECT_EQ(fotografar(livro, "1.102.2"), segunda);
  EXPECT_EQ(apoio_reimportacao::linhas_do_log(livro, "Alterações", 8, {4, 5, 6, 7, 10, 11}), log);
}

TEST(Rollforward, SemDadosLinhaALinhaOuFolhaEmFaltaNaoGrava) {
  apoio::PastaTemporaria pasta;
  const fs::path livro = apoio_documentais::copia_do_modelo(pasta.caminho(), AFT);
  const std::string pristino = apoio::ler_ficheiro(livro);
  AtivosFixosTangiveis f(livro.string());
  EXPECT_EQ(preencher(f, std::make_shared<const ExtratoOuBalancete>(Balancete())),
            std::vector<std::string>{"03_Ativo_Ativos Fixos Tangiveis.xlsx: sem dados linha-a-linha (Fonte da informação: "
                                     "Balancetes, sem SAF-T/extrato de N nem de Interinos) - a folha de rollforward não foi "
                                     "preenchida; complete-a manualmente."});
  EXPECT_EQ(preencher(f, nullptr), std::vector<std::string>{"03_Ativo_Ativos Fixos Tangiveis.xlsx: sem extrato de N nem de "
                                                            "Interinos - a sair."});
  {
    ooxml::Workbook wb(livro);
    wb.delete_sheet("1.102.4");
    wb.delete_sheet("Alterações");
    wb.save(livro);
  }
  const std::string sem_folhas = apoio::ler_ficheiro(livro);
  EXPECT_EQ(preencher(f, ledger(ano_aft())),
            std::vector<std::string>{"03_Ativo_Ativos Fixos Tangiveis.xlsx: não tem a(s) folha(s) 1.102.4, Alterações - é "
                                     "de um modelo anterior; reponha-o (Editar ▸ Limpar Folha) e volte a correr."});
  EXPECT_EQ(apoio::ler_ficheiro(livro), sem_folhas);
  EXPECT_NE(pristino, sem_folhas);
}

// Participations 4111 (A) and 4121 (B), a dividend from A and a transfer between them.
std::deque<Lanc> participacoes(bool com_b) {
  std::deque<Lanc> l = {
      {"41111", 5000, "P1", 10, "Aquisição A"}, {"12", -5000, "P1", 10},
      {"41111", -800, "P2", 120, "Dividendo"},  {"12", 500, "P2", 120}, {"2781", 300, "P2", 120},
      {"41111", 900, "P3", 365, "MEP"},         {"7851", -900, "P3", 365},
      {"41111", -5, "", 200, "Sem movimento"},
  };
  if (com_b) {
    l.push_back({"41211", 2000, "P4", 30, "Aquisição B"});
    l.push_back({"12", -2000, "P4", 30});
  }
  return l;
}

TEST(InvestimentosFinanceiros, TiposPelasContrapartidasEFolhaDoMep) {
  apoio::PastaTemporaria pasta;
  const fs::path livro = apoio_documentais::copia_do_modelo(pasta.caminho(), IF);
  InvestimentosFinanceiros f(livro.string());
  EXPECT_EQ(preencher(f, ledger(participacoes(true))), std::vector<std::string>{});
  EXPECT_EQ(linhas_do_extrato(livro, "20.102.2"), (std::vector<std::string>{
                                                      "1 41111 5000 Aquisições 411 4111 1",
                                                      "2 41111 -800 Dividendos 411 4111 4",
                                                      "3 41111 900 Lucros imputados 411 4111 12",
                                                      "4 41111 -5 Alienações 411 4111 7",
                                                      "5 41211 2000 Aquisições 412 4121 1",
                                                  }));
  ooxml::Workbook wb(livro);
  const ooxml::Worksheet& ws = wb.sheet("20.102.4");
  EXPECT_EQ(texto_da_celula(ws, {10, 2}), "41111");
  EXPECT_EQ(texto_da_celula(ws, {10, 3}), "41111");
  EXPECT_EQ(texto_da_celula(ws, {11, 2}), "41211");
  ASSERT_TRUE(ws.formula({11, 7}));
  EXPECT_EQ(ws.formula({11, 7})->text, "IF($B11=\"\",\"\",ROUND(D11*E11,2))");
  EXPECT_EQ(texto_da_celula(ws, {6, 2}), "");
  EXPECT_EQ(formula(livro, "20.102.5", {10, 2}),
            "{IFERROR(SMALL(IF('20.102.2'!$K$10:$K$14=\"Alienações\",'20.102.2'!$B$10:$B$14),1),\"\")");
}

TEST(InvestimentosFinanceiros, ParticipacaoVendidaEDepoisDeVoltaEValorDoAuditorSobreFormula) {
  apoio::PastaTemporaria pasta;
  const fs::path livro = apoio_documentais::copia_do_modelo(pasta.caminho(), IF);
  InvestimentosFinanceiros f(livro.string());
  preencher(f, ledger(participacoes(true)));
  {
    ooxml::Workbook wb(livro);
    ooxml::Worksheet& ws = wb.sheet("20.102.4");
    ws.set_number({10, 4}, 0.4);
    ws.set_number({10, 7}, 1234);  // typed over the template's formula
    ws.clear({11, 10});            // a formula the auditor deleted comes back
    wb.save(livro);
  }
  preencher(f, ledger(participacoes(false)));
  {
    ooxml::Workbook wb(livro);
    const ooxml::Worksheet& ws = wb.sheet("20.102.4");
    EXPECT_EQ(texto_da_celula(ws, {6, 2}),
              "Atenção: 41211 já não consta(m) do extrato de N (linhas a laranja) - confirmar o desreconhecimento da "
              "participação.");
    EXPECT_EQ(diff_extrato::tinta_da_celula(ws, {11, 2}), diff_extrato::COR_LARANJA);
    EXPECT_FALSE(diff_extrato::tinta_da_celula(ws, {10, 2}));
    EXPECT_EQ(ws.value({10, 7}), ooxml::CellValue(1234.0));
    EXPECT_EQ(ws.value({10, 4}), ooxml::CellValue(0.4));
    EXPECT_FALSE(ws.formula({11, 10})) << "a row out of the ledger is left alone";
  }
  preencher(f, ledger(participacoes(true)));
  ooxml::Workbook wb(livro);
  const ooxml::Worksheet& ws = wb.sheet("20.102.4");
  EXPECT_EQ(texto_da_celula(ws, {6, 2}), "");
  EXPECT_FALSE(diff_extrato::tinta_da_celula(ws, {11, 2}));
  EXPECT_EQ(texto_da_celula(ws, {12, 2}), "") << "no second row for a participation that came back";
  ASSERT_TRUE(ws.formula({11, 10}));
  EXPECT_EQ(ws.formula({11, 10})->text, "IF($B11=\"\",\"\",ROUND(D11*F11,2))");
  EXPECT_EQ(ws.value({10, 7}), ooxml::CellValue(1234.0));
}

TEST(InvestimentosFinanceiros, SoInterinosNaoPreencheAFolhaDoMep) {
  apoio::PastaTemporaria pasta;
  const fs::path livro = apoio_documentais::copia_do_modelo(pasta.caminho(), IF);
  InvestimentosFinanceiros f(livro.string());
  std::ostringstream saida;
  std::streambuf* antigo = std::cout.rdbuf(saida.rdbuf());
  const std::vector<std::string> avisos = preencher(f, nullptr, ledger(participacoes(true)));
  std::cout.rdbuf(antigo);
  EXPECT_EQ(avisos, std::vector<std::string>{});
  EXPECT_EQ(saida.str(), "20.102.4: sem extrato de N - folha não preenchida.\n");
  EXPECT_EQ(linhas_do_extrato(livro, "20.102.2").size(), 5u);
  ooxml::Workbook wb(livro);
  EXPECT_EQ(texto_da_celula(wb.sheet("20.102.4"), {10, 2}), "");
}

TEST(InvestimentosFinanceiros, FolhaDoMepDeUmModeloAnteriorAvisaEOResto) {
  apoio::PastaTemporaria pasta;
  const fs::path livro = apoio_documentais::copia_do_modelo(pasta.caminho(), IF);
  {
    ooxml::Workbook wb(livro);
    wb.sheet("20.102.4").set_text({9, 3}, "Identificação da participada ");  // headers compare exactly
    wb.save(livro);
  }
  InvestimentosFinanceiros f(livro.string());
  EXPECT_EQ(preencher(f, ledger(participacoes(true))),
            std::vector<std::string>{"03_Ativo_Investimentos financeiros.xlsx: a folha 20.102.4 não existe ou é de um "
                                     "modelo anterior - não foi preenchida; reponha o ficheiro (Editar ▸ Limpar Folha)."});
  EXPECT_EQ(linhas_do_extrato(livro, "20.102.2").size(), 5u);
}

}  // namespace

namespace {

// The type names live in the configuration; the built template's drop-down and the summary's
// column keys must be the same names, and the sheets must sit where the configuration says.
TEST(ModelosRollforward, TiposECabecalhosIguaisAosDaConfiguracao) {
  for (const char* nome : {"Ativos Fixos Tangiveis", "Ativos Intangiveis", "Propriedades de Investimento",
                           "Investimentos Financeiros"}) {
    SCOPED_TRACE(nome);
    const ConfiguracaoSubstantiva c = ConfiguracaoSubstantiva::do_programa(nome);
    const std::string ficheiro = std::string(nome) == "Investimentos Financeiros" ? IF
                                 : std::string(nome) == "Ativos Fixos Tangiveis"  ? AFT
                                 : std::string(nome) == "Ativos Intangiveis"      ? std::string(AtivosIntangiveis::NOME_FICHEIRO)
                                                                                  : std::string(PropriedadesInvestimento::NOME_FICHEIRO);
    ooxml::Workbook wb(fs::path(CORVALIS_BIN) / ficheiro);
    const std::vector<std::string> tipos = c.textos("TIPOS");
    for (const char* chave : {"NOME_ABERTURA", "NOME_AQUISICOES", "NOME_ALIENACOES", "NOME_DEPRECIACOES",
                              "NOME_PERDAS_IMPARIDADE", "NOME_TRANSFERENCIA", "NOME_LUCROS_IMPUTADOS",
                              "NOME_OUTRAS_VARIACOES", "NOME_DISTRIBUICAO"}) {
      if (c.tem(chave)) EXPECT_NE(std::find(tipos.begin(), tipos.end(), c.texto(chave)), tipos.end()) << chave;
    }
    const ooxml::Worksheet& extrato = wb.sheet(c.texto("FOLHA_EXTRATO"));
    std::string lista = "\"";
    for (const std::string& t : tipos) lista += (lista.size() > 1 ? "," : "") + t;
    lista += "\"";
    const std::string coluna_tipo = ooxml::column_name(c.numero("TIPO"));
    bool com_lista = false;
    for (const ooxml::DataValidation& v : extrato.data_validations()) {
      if (v.sqref.starts_with(coluna_tipo + std::to_string(c.numero("LINHA1")) + ":")) com_lista = v.formula1 == lista;
    }
    EXPECT_TRUE(com_lista) << "the Tipo drop-down lists TIPOS";
    const std::uint32_t cabecalho = c.numero("LINHA1") - 1;
    for (const auto& [chave, texto] : std::vector<std::pair<const char*, const char*>>{
             {"LINHA", "Linha"}, {"CONTA", "Conta"}, {"DATA", "Data"}, {"SALDO", "Saldo"}, {"TIPO", "Tipo"}, {"MONTH", "Mês"}}) {
      EXPECT_EQ(texto_da_celula(extrato, {cabecalho, c.numero(chave)}), texto) << chave;
    }
    for (const auto& [folha, linha, coluna] : {std::tuple{"FOLHA_AQUISICOES", "LINHA1_TABELA_AQUISICOES", "COLUNA_CONTA_TABELA_AQUISICOES"},
                                               std::tuple{"FOLHA_ALIENACOES", "LINHA1_TABELA_ALIENACOES", "COLUNA_CONTA_TABELA_ALIENACOES"}}) {
      EXPECT_EQ(texto_da_celula(wb.sheet(c.texto(folha)), {c.numero(linha) - 1, c.numero(coluna)}), "Linha") << folha;
    }
    // The summary: one column per type, each summing the extrato by the heading it sits under.
    const ooxml::Worksheet& resumo = wb.sheet(c.texto("FOLHA_RESUMO"));
    const std::uint32_t linha_tipos = c.numero("LINHA_TIPOS_RESUMO");
    std::vector<std::string> colunas;
    for (std::uint32_t k = 1; k <= 40; ++k) {
      const std::string t = texto_da_celula(resumo, {linha_tipos, k});
      if (std::find(tipos.begin(), tipos.end(), t) == tipos.end()) continue;
      colunas.push_back(t);
      const auto f = resumo.formula({linha_tipos + 1, k});
      ASSERT_TRUE(f) << t;
      EXPECT_NE(f->text.find(ooxml::column_name(k) + "$" + std::to_string(linha_tipos)), std::string::npos) << f->text;
    }
    EXPECT_EQ(colunas, tipos);
    if (c.tem("MEP")) {
      const ConfiguracaoSubstantiva mep = c.bloco("MEP");
      EXPECT_TRUE(participacoes_mep::layout_confere(wb.sheet(mep.texto("FOLHA")), mep));
      EXPECT_FALSE(participacoes_mep::formulas_do_modelo((fs::path(CORVALIS_BIN) / ficheiro).string(), mep).empty());
    }
  }
}

}  // namespace
