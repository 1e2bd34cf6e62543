// The confirmation letters on the real built templates: the order of the letters, what each names
// and states, a second run, updates (ledger and balance-only), a change of source, the payables'
// flipped totals and the quoted INDIRECT.
#include "app/excel_writer/substantive/confirmacoes_externas.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "apoio/temporario.hpp"
#include "app/actions.hpp"
#include "app/erros.hpp"
#include "app/texto_celula.hpp"
#include "documentais_apoio.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"

using namespace corvalis;
using namespace corvalis::apoio_documentais;

namespace {

struct Marcada {
  std::string conta, nome;
  double saldo;
  std::string selecao = "Sim";
};

// The population sheet of a current-accounts workbook as the auditor left it.
void marcar(const fs::path& livro, const std::string& folha, const std::vector<Marcada>& linhas) {
  ooxml::Workbook wb(livro);
  ooxml::Worksheet& ws = wb.sheet(folha);
  std::uint32_t r = 10;
  for (const Marcada& m : linhas) {
    ws.set_text({r, 2}, m.conta);
    ws.set_text({r, 3}, m.nome);
    ws.set_number({r, 6}, m.saldo);
    ws.set_text({r, 7}, m.selecao);
    ++r;
  }
  wb.save(livro);
}

// A SAF-T whose MasterFiles also hold customers and suppliers by account.
std::string com_terceiros(std::string xml, const std::string& registos) {
  const std::string fim = "</GeneralLedgerAccounts>";
  xml.insert(xml.find(fim) + fim.size(), registos);
  return xml;
}

std::string cliente(const std::string& conta, const std::string& nif, const std::string& nome, const std::string& rua) {
  return "<Customer><CustomerID>C" + conta + "</CustomerID><AccountID>" + conta + "</AccountID><CustomerTaxID>" + nif +
         "</CustomerTaxID><CompanyName>" + nome + "</CompanyName><BillingAddress><AddressDetail>" + rua +
         "</AddressDetail><City>Lisboa</City><PostalCode>1000-001</PostalCode><Country>PT</Country></BillingAddress>"
         "<SelfBillingIndicator>0</SelfBillingIndicator></Customer>";
}

std::vector<MovimentoSaft> movimentos_clientes(double segunda_fatura_b) {
  return {{"1", "1", "2024-03-01", "FT 1", {{"2112", 1000, 0}, {"711", 0, 1000}}},
          {"1", "2", "2024-04-01", "FT 2", {{"2112", segunda_fatura_b, 0}, {"711", 0, segunda_fatura_b}}},
          {"1", "3", "2024-05-01", "RC 1", {{"12", 2000, 0}, {"2111", 0, 2000}}},
          {"1", "4", "2024-06-01", "FT 3", {{"2113", 500, 0}, {"711", 0, 500}}},
          {"1", "5", "2024-06-02", "FT 4", {{"2114", 80, 0}, {"711", 0, 80}}}};
}

std::string ler(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string formula(ooxml::Worksheet& ws, const char* ref) {
  const auto f = ws.formula(ooxml::CellRef::parse(ref));
  return f ? f->text : std::string("(sem fórmula)");
}

std::string texto(ooxml::Worksheet& ws, const char* ref) { return texto_da_celula(ws, ooxml::CellRef::parse(ref)); }

struct Compromisso {
  apoio::PastaTemporaria pasta;
  std::string cartas, saft;
  std::shared_ptr<FichaSaft> ficha = std::make_shared<FichaSaft>();
  ExtratoPartilhado extrato;

  explicit Compromisso(double segunda_fatura_b = 200) {
    copia_do_modelo(pasta.caminho(), "03_Ativo_Creditos a Receber.xlsx");
    marcar(pasta / "03_Ativo_Creditos a Receber.xlsx", "130.1.102.11",
           {{"2113", "Cliente C", 500}, {"2111", "Cliente A", -2000}, {"2114", "Cliente D", 80, "Não"},
            {"2112", "Cliente B", 1200}});
    cartas = copia_do_modelo(pasta.caminho(), std::string(CreditosAReceberConfirmacoesExternas::NOME_FICHEIRO));
    ler_saft(segunda_fatura_b);
  }

  void ler_saft(double segunda_fatura_b, std::vector<MovimentoSaft> extra = {}) {
    std::vector<MovimentoSaft> movimentos = std::move(extra);
    for (MovimentoSaft& m : movimentos_clientes(segunda_fatura_b)) movimentos.push_back(std::move(m));
    saft = (pasta / "n.xml").string();
    std::ofstream(saft) << com_terceiros(apoio_documentais::saft(movimentos),
                                         cliente("2111", "501111111", "Cliente A, SA", "Rua Um 1") +
                                             cliente("2112", "502222222", "Cliente B, Lda", "Avenida Dois 2"));
    *ficha = {};
    extrato = std::make_shared<const ExtratoOuBalancete>(Extrato::from_saft(saft, ficha.get()));
  }

  std::vector<std::string> preencher(bool atualizar = false, ExtratoPartilhado fonte = nullptr) {
    CreditosAReceberConfirmacoesExternas f(cartas);
    f.extrato = fonte ? fonte : extrato;
    f.ficha = fonte ? nullptr : ficha;
    f.ledger_workbook = (pasta / "01_BL.xlsx").string();
    f.atualizar = atualizar;
    f.fill_excel_file();
    return f.avisos;
  }
};

TEST(ConfirmacoesExternas, CartasPorOrdemDeSaldoComDestinatarioEExtrato) {
  Compromisso c;
  EXPECT_EQ(c.preencher(), std::vector<std::string>{});
  ooxml::Workbook wb(c.cartas);
  EXPECT_EQ(wb.sheet_names(), (std::vector<std::string>{"Índice", "1", "2", "3", "Procedimentos alternativos"}));

  // 500.00, -2 000.00, 1 200.00: the largest in absolute value first.
  ooxml::Worksheet& indice = wb.sheet("Índice");
  const std::vector<std::array<std::string, 3>> esperado = {
      {"2111", "Cliente A", "1"}, {"2112", "Cliente B", "2"}, {"2113", "Cliente C", "3"}};
  for (std::uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(texto_da_celula(indice, {10 + i, 2}), esperado[i][0]);
    EXPECT_EQ(texto_da_celula(indice, {10 + i, 3}), esperado[i][1]);
    EXPECT_EQ(texto_da_celula(indice, {10 + i, 4}), esperado[i][2]);
    EXPECT_EQ(indice.formula({10 + i, 5})->text, "'" + esperado[i][2] + "'!F15");
    EXPECT_EQ(indice.formula({10 + i, 10})->text, "E" + std::to_string(10 + i) + "-F" + std::to_string(10 + i) + "-G" +
                                                      std::to_string(10 + i) + "-H" + std::to_string(10 + i) + "-I" +
                                                      std::to_string(10 + i));
  }
  EXPECT_EQ(texto_da_celula(indice, {13, 2}), "") << "the entity marked \"Não\" gets no letter";

  // The letter names its addressee from the SAF-T's customer record; none for an account without one.
  struct Carta {
    const char* folha;
    const char* nome;
    const char* nif;
    const char* morada;
  };
  for (const Carta& carta : {Carta{"1", "Cliente A", "NIF 501111111", "Rua Um 1, 1000-001 Lisboa"},
                             Carta{"2", "Cliente B", "NIF 502222222", "Avenida Dois 2, 1000-001 Lisboa"},
                             Carta{"3", "Cliente C", "", ""}}) {
    SCOPED_TRACE(carta.folha);
    ooxml::Worksheet& ws = wb.sheet(carta.folha);
    EXPECT_EQ(texto(ws, "J3"), std::string("Carta n.º ") + carta.folha);
    EXPECT_EQ(texto(ws, "G6"), carta.nome);
    EXPECT_EQ(texto(ws, "G8"), carta.nif);
    EXPECT_EQ(texto(ws, "G7"), carta.morada);
    EXPECT_EQ(texto(ws, "C3"), "Exemplo, Lda");
    EXPECT_EQ(texto(ws, "F11"), "2024-12-31");
    EXPECT_EQ(formula(ws, "F15"), "SUM(E36:E1048576)-SUM(F36:F1048576)");
  }
  ooxml::Worksheet& a = wb.sheet("1");
  EXPECT_EQ(texto(a, "G9"), "Conta n.º 2111");
  EXPECT_EQ(texto(a, "B36"), "2024-05-01");
  EXPECT_EQ(texto(a, "C36"), "RC 1");
  EXPECT_EQ(a.value(ooxml::CellRef::parse("E36")), ooxml::CellValue(std::string()));
  EXPECT_EQ(a.value(ooxml::CellRef::parse("F36")), ooxml::CellValue(2000.0));
  EXPECT_EQ(texto(a, "F37"), "");
  ooxml::Worksheet& b = wb.sheet("2");
  EXPECT_EQ(b.value(ooxml::CellRef::parse("E36")), ooxml::CellValue(1000.0));
  EXPECT_EQ(b.value(ooxml::CellRef::parse("E37")), ooxml::CellValue(200.0));

  // Quoted always: a bare "1!F15" is #REF! in Excel.
  ooxml::Worksheet& pa = wb.sheet("Procedimentos alternativos");
  EXPECT_EQ(formula(pa, "C9"), "IF(ISNUMBER(B9),INDIRECT(\"'\"&B9&\"'!F15\"),0)");
  EXPECT_EQ(formula(pa, "C58"), "IF(ISNUMBER(B58),INDIRECT(\"'\"&B58&\"'!F15\"),0)");

  EXPECT_EQ(confirmacoes_externas_ja_preenchidas(c.pasta.caminho().string()),
            std::vector<std::string>{"Clientes (03_Ativo_Creditos a receber_Confirmacoes externas.xlsx)"});
}

TEST(ConfirmacoesExternas, SegundaCorridaSemAtualizarNaoTocaNoFicheiro) {
  Compromisso c;
  c.preencher();
  const std::string antes = ler(c.cartas);
  EXPECT_EQ(c.preencher(), std::vector<std::string>{
                               "\tClientes: a folha-modelo 'Clientes' já não existe (folha já preenchida) - a saltar."});
  EXPECT_EQ(ler(c.cartas), antes);
  // Nothing changed: an update says so and saves nothing either.
  EXPECT_EQ(c.preencher(true), std::vector<std::string>{"\tClientes: nenhuma diferença encontrada - nada foi alterado."});
  EXPECT_EQ(ler(c.cartas), antes);
}

TEST(ConfirmacoesExternas, AtualizacaoReescreveSoAEntidadeQueMudouEGuardaRespostas) {
  Compromisso c;
  c.preencher();
  {
    ooxml::Workbook wb(c.cartas);
    wb.sheet("2").set_text(ooxml::CellRef::parse("J36"), "Confirmado pelo cliente");
    wb.sheet("3").set_number(ooxml::CellRef::parse("H36"), 500);
    wb.sheet("3").set_note(ooxml::CellRef::parse("J36"), "Auditor", "Nota do auditor");
    wb.save(c.cartas);
  }
  c.ler_saft(250);
  EXPECT_EQ(c.preencher(true),
            std::vector<std::string>{"\tClientes - Cliente B (2112): saldo atualizado de 1200.00 para 1250.00."});
  ooxml::Workbook wb(c.cartas);
  EXPECT_EQ(wb.sheet("2").value(ooxml::CellRef::parse("E37")), ooxml::CellValue(250.0));
  EXPECT_EQ(texto(wb.sheet("2"), "J36"), "Confirmado pelo cliente");
  EXPECT_EQ(wb.sheet("3").value(ooxml::CellRef::parse("H36")), ooxml::CellValue(500.0));
  EXPECT_TRUE(wb.sheet("3").note(ooxml::CellRef::parse("J36")));
  EXPECT_FALSE(wb.sheet("1").pictures().empty()) << "the logo survives";
}

TEST(ConfirmacoesExternas, RespostaDeUmaLinhaQueMudouDeLugarAvisa) {
  Compromisso c;
  c.preencher();
  {
    ooxml::Workbook wb(c.cartas);
    wb.sheet("2").set_text(ooxml::CellRef::parse("J37"), "Fatura FT 2 conferida");
    wb.save(c.cartas);
  }
  // A line inserted above: the list grows, yet row 37 now shows another line.
  c.ler_saft(200, {{"0", "0", "2024-02-01", "FT 0", {{"2112", 30, 0}, {"711", 0, 30}}}});
  EXPECT_EQ(c.preencher(true),
            std::vector<std::string>{"\tClientes - Cliente B (2112): saldo atualizado de 1200.00 para 1230.00. As linhas "
                                     "do extrato com resposta mudaram (linhas 37 da folha '2') - reveja as colunas de "
                                     "resposta (Extrato do Cliente) dessas linhas."});
}

TEST(ConfirmacoesExternas, SoSaldosEMudancaDeFonte) {
  // Balance-only: the index alone, with a live difference of 0.
  {
    Compromisso c;
    const auto balancete = std::make_shared<const ExtratoOuBalancete>(Balancete(std::get<Extrato>(*c.extrato)));
    EXPECT_EQ(c.preencher(false, balancete), std::vector<std::string>{});
    ooxml::Workbook wb(c.cartas);
    EXPECT_EQ(wb.sheet_names(), (std::vector<std::string>{"Índice", "Procedimentos alternativos"}));
    ooxml::Worksheet& i = wb.sheet("Índice");
    EXPECT_EQ(i.value({10, 4}), ooxml::CellValue(1.0));
    EXPECT_EQ(i.value({10, 5}), ooxml::CellValue(-2000.0));
    for (std::uint32_t col = 6; col <= 8; ++col) EXPECT_FALSE(i.has_cell({10, col}) && !texto_da_celula(i, {10, col}).empty());
    EXPECT_EQ(i.value({10, 9}), ooxml::CellValue(-2000.0));
    EXPECT_EQ(i.formula({10, 10})->text, "E10-F10-G10-H10-I10");
    EXPECT_FALSE(wb.sheet("Procedimentos alternativos").formula({9, 3})) << "no letters to point at";
  }
  // Filled from the ledger, updated from a trial balance: nothing can be compared.
  {
    Compromisso c;
    c.preencher();
    const auto balancete = std::make_shared<const ExtratoOuBalancete>(Balancete(std::get<Extrato>(*c.extrato)));
    const std::vector<std::string> avisos = c.preencher(true, balancete);
    ASSERT_EQ(avisos.size(), 4u);
    EXPECT_EQ(avisos[0],
              "\tClientes - Cliente A (2111): a célula 'Total Extratos' não é um valor simples (rubrica preenchida com "
              "outra fonte de informação) - não é possível comparar, reveja manualmente.");
    EXPECT_EQ(avisos[3],
              "\tClientes: nenhuma das entidades desta rubrica pôde ser comparada - confirme se a fonte de informação "
              "selecionada agora é a mesma que foi usada no preenchimento original desta rubrica.");
  }
  // Balance-only update: the new balance, and "without reply" only where the auditor left it.
  {
    Compromisso c;
    const auto balancete = [&] {
      return std::make_shared<const ExtratoOuBalancete>(Balancete(std::get<Extrato>(*c.extrato)));
    };
    c.preencher(false, balancete());
    {
      ooxml::Workbook wb(c.cartas);
      wb.sheet("Índice").set_number({11, 9}, 0);  // Cliente B replied
      wb.save(c.cartas);
    }
    c.ler_saft(250);
    EXPECT_EQ(c.preencher(true, balancete()),
              std::vector<std::string>{"\tClientes - Cliente B (2112): saldo atualizado de 1200.00 para 1250.00."});
    ooxml::Workbook wb(c.cartas);
    EXPECT_EQ(wb.sheet("Índice").value({11, 5}), ooxml::CellValue(1250.0));
    EXPECT_EQ(wb.sheet("Índice").value({11, 9}), ooxml::CellValue(0.0)) << "the reply is the auditor's";
  }
}

TEST(ConfirmacoesExternas, FornecedoresTotaisInvertidosEPrefixo) {
  apoio::PastaTemporaria pasta;
  copia_do_modelo(pasta.caminho(), "04_Passivo_Dividas a pagar.xlsx");
  marcar(pasta / "04_Passivo_Dividas a pagar.xlsx", "425.1.102.8", {{"2211", "Fornecedor X", 300}});
  const std::string cartas = copia_do_modelo(pasta.caminho(), std::string(DividasAPagarConfirmacoesExternas::NOME_FICHEIRO));
  DividasAPagarConfirmacoesExternas f(cartas);
  f.extrato = ledger(escrever_saft(pasta.caminho(), "n.xml", {{"1", "1", "2024-03-01", "FC 9", {{"6221", 300, 0}, {"2211", 0, 300}}}}));
  f.fill_excel_file();
  EXPECT_EQ(f.avisos, std::vector<std::string>{"\tOutras dívidas a pagar: nenhuma entidade marcada 'Sim' na folha "
                                               "'425.2.102.6' de 04_Passivo_Dividas a pagar.xlsx - marque a amostra a "
                                               "circularizar e volte a correr."});
  ooxml::Workbook wb(cartas);
  ooxml::Worksheet& carta = wb.sheet("F1");
  // The balance to confirm shows positive (credit minus debit), from the configured columns.
  EXPECT_EQ(formula(carta, "F15"), "SUM(F36:F1048576)-SUM(E36:E1048576)");
  EXPECT_EQ(formula(carta, "I34"), "SUM(I36:I1048576)-SUM(H36:H1048576)");
  EXPECT_EQ(carta.value(ooxml::CellRef::parse("F36")), ooxml::CellValue(300.0));
  EXPECT_EQ(formula(wb.sheet("P. Alternativos Fornecedores"), "C9"),
            "IF(ISNUMBER(B9),INDIRECT(\"'F\"&B9&\"'!F15\"),0)");
  EXPECT_TRUE(wb.sheet_index("OCRP")) << "a rubric without selection keeps its modelo";
  EXPECT_EQ(wb.sheet_names()[1], "F1");
}

TEST(ConfirmacoesExternas, PopulacaoEmFaltaOuSemConta) {
  apoio::PastaTemporaria pasta;
  const std::string cartas =
      copia_do_modelo(pasta.caminho(), std::string(CreditosAReceberConfirmacoesExternas::NOME_FICHEIRO));
  CreditosAReceberConfirmacoesExternas f(cartas);
  f.extrato = ledger(escrever_saft(pasta.caminho(), "n.xml", {{"1", "1", "2024-03-01", "FT 1", {{"2111", 10, 0}, {"711", 0, 10}}}}));
  const std::string antes = ler(cartas);
  f.fill_excel_file();
  EXPECT_EQ(f.avisos, std::vector<std::string>{"\tClientes: 03_Ativo_Creditos a Receber.xlsx não existe - preencha a "
                                               "folha de confirmações externas (botão 6) primeiro."});
  EXPECT_EQ(ler(cartas), antes);

  copia_do_modelo(pasta.caminho(), "03_Ativo_Creditos a Receber.xlsx");
  marcar(pasta / "03_Ativo_Creditos a Receber.xlsx", "130.1.102.11", {{"", "Sem conta", 5}, {"2111", "Cliente A", 10}});
  f.avisos.clear();
  f.fill_excel_file();
  EXPECT_EQ(f.avisos, std::vector<std::string>{"\tClientes: linha marcada 'Sim' sem número de conta na folha "
                                               "'130.1.102.11' - a ignorar."});
  EXPECT_EQ(ooxml::Workbook(cartas).sheet_names()[1], "1");
}

}  // namespace
