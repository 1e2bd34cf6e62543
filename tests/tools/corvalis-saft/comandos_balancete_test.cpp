// corvalis-saft balancete, snc, balanco and dr: on a generated SAF-T, the same figures as the
// library computes, in the CSV layout each command promises; on a small one, the figures worked
// out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "apoio/ferramentas.hpp"
#include "apoio/temporario.hpp"
#include "app/csv.hpp"
#include "app/demonstracoes_financeiras/balancete.hpp"
#include "app/demonstracoes_financeiras/demonstracao_financeira.hpp"
#include "app/demonstracoes_financeiras/extrato.hpp"
#include "app/numeros.hpp"

using namespace corvalis;

namespace {

std::vector<std::vector<std::string>> registos(const std::string& csv) {
  std::istringstream entrada(csv);
  LeitorCsv leitor(entrada);
  std::vector<std::vector<std::string>> resultado;
  while (auto registo = leitor.proximo()) resultado.push_back(std::move(*registo));
  return resultado;
}

class ComandosBalancete : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pasta = new apoio::PastaTemporaria;
    saft = (pasta->caminho() / "gerado.xml").string();
    const auto gerado =
        apoio::executar_ferramenta(pasta->caminho(), "gerar_saft", "--linhas 1500 --semente 3 '" + saft + "'");
    ASSERT_EQ(gerado.estado, 0) << gerado.erros;
  }
  static void TearDownTestSuite() { delete pasta; }

  apoio::Execucao executar(const std::string& comando) {
    return apoio::executar_ferramenta(pasta->caminho(), "corvalis-saft", comando + " '" + saft + "'");
  }

  static inline apoio::PastaTemporaria* pasta = nullptr;
  static inline std::string saft;
};

// "-?digits.dd": a decimal point and exactly two decimals.
bool em_centimos(std::string_view texto) {
  if (texto.starts_with('-')) texto.remove_prefix(1);
  const std::size_t ponto = texto.find('.');
  if (ponto == 0 || ponto == std::string_view::npos || texto.size() != ponto + 3) return false;
  return std::all_of(texto.begin(), texto.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

TEST_F(ComandosBalancete, BalancetePorConta) {
  const auto execucao = executar("balancete");
  ASSERT_EQ(execucao.estado, 0) << execucao.erros;
  const auto linhas = registos(execucao.saida);
  const Balancete balancete = Balancete::from_saft(saft);
  ASSERT_EQ(linhas.size(), balancete.contas().size() + 1);
  EXPECT_EQ(linhas[0], (std::vector<std::string>{"numero", "descricao", "debito", "credito", "saldo"}));
  for (std::size_t i = 0; i < balancete.contas().size(); ++i) {
    const Conta& conta = balancete.contas()[i];
    const auto& linha = linhas[i + 1];
    ASSERT_EQ(linha.size(), 5u) << conta.numero;
    EXPECT_EQ(linha[0], conta.numero);
    EXPECT_EQ(linha[1], conta.descricao);
    const double esperados[] = {conta.debito, conta.credito, conta.saldo()};
    for (std::size_t c = 2; c < 5; ++c) {
      EXPECT_TRUE(em_centimos(linha[c])) << linha[c];
      EXPECT_EQ(centimos(ler_montante_csv(linha[c]).value_or(1e300)), centimos(esperados[c - 2])) << conta.numero;
    }
  }
}

TEST_F(ComandosBalancete, AgregadoNoPlanoSnc) {
  const auto execucao = executar("snc");
  ASSERT_EQ(execucao.estado, 0) << execucao.erros;
  const auto linhas = registos(execucao.saida);
  const BalanceteSnc snc = get_balancete_01(saft);
  ASSERT_EQ(linhas.size(), snc.rows.size() + 1);
  EXPECT_EQ(linhas[0], (std::vector<std::string>{"Codigo", "Descricao", "DC", "Debit", "Credit"}));
  for (std::size_t i = 0; i < snc.rows.size(); ++i) {
    const auto& linha = linhas[i + 1];
    ASSERT_EQ(linha.size(), 5u);
    EXPECT_EQ(linha[0], std::get<std::string>(snc.rows[i][0]));
    for (std::size_t c = 3; c < 5; ++c) {
      EXPECT_TRUE(em_centimos(linha[c])) << linha[c];
      EXPECT_EQ(centimos(ler_montante_csv(linha[c]).value_or(1e300)), centimos(std::get<double>(snc.rows[i][c])))
          << linha[0];
    }
  }
}

TEST_F(ComandosBalancete, DemonstracoesComoOCsvQueEscrevem) {
  const BalanceteSnc snc = get_balancete_01(saft);
  std::ostringstream balanco, dr;
  Balanco(saft, snc).write_to_csv(balanco);
  DemonstracaoResultados(saft, snc).write_to_csv(dr);
  struct Caso {
    const char* comando;
    std::string esperado;
  };
  for (const Caso& caso : {Caso{"balanco", balanco.str()}, Caso{"dr", dr.str()}}) {
    const auto execucao = executar(caso.comando);
    EXPECT_EQ(execucao.estado, 0) << caso.comando << execucao.erros;
    EXPECT_EQ(execucao.saida, caso.esperado) << caso.comando;
    EXPECT_FALSE(execucao.saida.empty()) << caso.comando;
  }
}

// A SAF-T small enough to work out by hand: openings of 1 000,00 in cash and capital; a sale of
// 1 000,00 plus 230,00 VAT, received in cash; a service of 200,004 paid in cash (each line rounds
// to 200,00); a year-end closing entry and a cost-accounting line, which count for nothing.
constexpr std::string_view SAFT_A_MAO = R"(<?xml version="1.0" encoding="UTF-8"?>
<AuditFile xmlns="urn:OECD:StandardAuditFile-Tax:PT_1.04_01">
<Header><FiscalYear>2024</FiscalYear><StartDate>2024-01-01</StartDate><EndDate>2024-12-31</EndDate></Header>
<MasterFiles><GeneralLedgerAccounts>
<Account><AccountID>11</AccountID><AccountDescription>Caixa</AccountDescription><OpeningDebitBalance>1000.00</OpeningDebitBalance><GroupingCategory>GM</GroupingCategory></Account>
<Account><AccountID>211</AccountID><AccountDescription>Clientes</AccountDescription><GroupingCategory>GM</GroupingCategory></Account>
<Account><AccountID>2433</AccountID><AccountDescription>IVA liquidado</AccountDescription><GroupingCategory>GM</GroupingCategory></Account>
<Account><AccountID>51</AccountID><AccountDescription>Capital</AccountDescription><OpeningCreditBalance>1000.00</OpeningCreditBalance><GroupingCategory>GM</GroupingCategory></Account>
<Account><AccountID>622</AccountID><AccountDescription>Serviços</AccountDescription><GroupingCategory>GM</GroupingCategory></Account>
<Account><AccountID>71</AccountID><AccountDescription>Vendas</AccountDescription><GroupingCategory>GM</GroupingCategory></Account>
<Account><AccountID>818</AccountID><AccountDescription>Resultado líquido</AccountDescription><GroupingCategory>GM</GroupingCategory></Account>
<Account><AccountID>91</AccountID><AccountDescription>Analítica</AccountDescription><GroupingCategory>AM</GroupingCategory></Account>
</GeneralLedgerAccounts></MasterFiles>
<GeneralLedgerEntries>
<Journal><JournalID>VND</JournalID>
<Transaction><TransactionID>VND 1</TransactionID><TransactionDate>2024-03-01</TransactionDate><Description>Venda</Description><TransactionType>N</TransactionType><GLPostingDate>2024-03-01</GLPostingDate><Lines>
<DebitLine><AccountID>211</AccountID><Description>FT 1</Description><DebitAmount>1230.00</DebitAmount></DebitLine>
<CreditLine><AccountID>71</AccountID><Description>FT 1</Description><CreditAmount>1000.00</CreditAmount></CreditLine>
<CreditLine><AccountID>2433</AccountID><Description>IVA</Description><CreditAmount>230.00</CreditAmount></CreditLine>
<CreditLine><AccountID>91</AccountID><Description>Centro de custo</Description><CreditAmount>1000.00</CreditAmount></CreditLine>
</Lines></Transaction>
<Transaction><TransactionID>VND 2</TransactionID><TransactionDate>2024-04-02</TransactionDate><Description>Recebimento</Description><TransactionType>N</TransactionType><GLPostingDate>2024-04-02</GLPostingDate><Lines>
<DebitLine><AccountID>11</AccountID><Description>RC 1</Description><DebitAmount>1230.00</DebitAmount></DebitLine>
<CreditLine><AccountID>211</AccountID><Description>RC 1</Description><CreditAmount>1230.00</CreditAmount></CreditLine>
</Lines></Transaction></Journal>
<Journal><JournalID>DIV</JournalID>
<Transaction><TransactionID>DIV 1</TransactionID><TransactionDate>2024-05-03</TransactionDate><Description>Serviço</Description><TransactionType>N</TransactionType><GLPostingDate>2024-05-03</GLPostingDate><Lines>
<DebitLine><AccountID>622</AccountID><Description>Limpeza</Description><DebitAmount>200.004</DebitAmount></DebitLine>
<CreditLine><AccountID>11</AccountID><Description>Pagamento</Description><CreditAmount>200.004</CreditAmount></CreditLine>
</Lines></Transaction>
<Transaction><TransactionID>DIV 2</TransactionID><TransactionDate>2024-12-31</TransactionDate><Description>Apuramento</Description><TransactionType>A</TransactionType><GLPostingDate>2024-12-31</GLPostingDate><Lines>
<DebitLine><AccountID>71</AccountID><DebitAmount>1000.00</DebitAmount></DebitLine>
<CreditLine><AccountID>818</AccountID><CreditAmount>1000.00</CreditAmount></CreditLine>
</Lines></Transaction></Journal>
</GeneralLedgerEntries></AuditFile>
)";

// The lines of a command's output that carry an amount other than zero (CR LF or LF).
std::vector<std::string> linhas_com_valor(const std::string& saida) {
  std::vector<std::string> resultado;
  std::istringstream entrada(saida);
  for (std::string linha; std::getline(entrada, linha);) {
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    const bool nulo = linha.ends_with(",0") || linha.ends_with(";0.00;0.00");
    if (!nulo) resultado.push_back(linha);
  }
  return resultado;
}

// Every figure below was worked out by hand from SAFT_A_MAO.
TEST(ComandosBalanceteAMao, FigurasCalculadasAMao) {
  const apoio::PastaTemporaria pasta;
  const std::string saft = pasta.escrever("a_mao.xml", SAFT_A_MAO);
  struct Caso {
    const char* comando;
    std::vector<std::string> esperadas;
  };
  const Caso casos[] = {
      {"balancete",
       {"numero;descricao;debito;credito;saldo", "11;Caixa;2230.00;200.00;2030.00",
        "211;Clientes;1230.00;1230.00;0.00", "2433;IVA liquidado;0.00;230.00;-230.00",
        "51;Capital;0.00;1000.00;-1000.00", "622;Serviços;200.00;0.00;200.00", "71;Vendas;0.00;1000.00;-1000.00"}},
      {"snc",
       {"Codigo;Descricao;DC;Debit;Credit", "1;Meios financeiros líquidos;;2030.00;0.00", "11;Caixa;D;2030.00;0.00",
        "2;Contas a receber e a pagar;;0.00;230.00", "24;Estado e outros entes públicos;;0.00;230.00",
        "243;Imposto sobre o valor acrescentado (IVA);;0.00;230.00",
        "5;Capital, reservas e resultados transitados;;0.00;1000.00", "51;Capital subscrito;C;0.00;1000.00",
        "6;Gastos;;200.00;0.00", "62;Fornecimentos e serviços externos;;200.00;0.00",
        "622;Serviços especializados;;200.00;0.00", "DNA62;Diferença não atribuída;;200.00;0.00",
        "7;Rendimentos;;0.00;1000.00", "71;Vendas;;0.00;1000.00", "DNA71;Diferença não atribuída;;0.00;1000.00"}},
      {"balanco",
       {"Caixa e depósitos bancários,2030", "Activo corrente,2030", "Total do ACTIVO,2030", "Capital subscrito,1000",
        "Resultado líquido do período,800", "Total do CAPITAL PRÓPRIO,1800", "Estado e outros entes públicos,230",
        "Passivo corrente,230", "Total do PASSIVO,230", "Total do CAPITAL PRÓPRIO E DO PASSIVO,2030"}},
      {"dr",
       {"Vendas e serviços prestados,1000", "Fornecimentos e serviços externos,-200",
        "\"Resultado antes de depreciações, gastos de financiamento e impostos\",800",
        "Resultado operacional (antes de gastos de financiamento e impostos),800", "Resultado antes de impostos,800",
        "Resultado líquido do período,800"}},
  };
  for (const Caso& caso : casos) {
    const auto execucao =
        apoio::executar_ferramenta(pasta.caminho(), "corvalis-saft", std::string(caso.comando) + " '" + saft + "'");
    ASSERT_EQ(execucao.estado, 0) << caso.comando << ": " << execucao.erros;
    EXPECT_EQ(linhas_com_valor(execucao.saida), caso.esperadas) << caso.comando;
  }
}

TEST_F(ComandosBalancete, ErrosDaLinhaDeComando) {
  struct Caso {
    const char* argumentos;
    int estado;
  };
  const Caso casos[] = {{"balancete", 2}, {"snc a b", 2}, {"dr '/nao/existe.xml'", 1}};
  for (const Caso& caso : casos) {
    const auto execucao = apoio::executar_ferramenta(pasta->caminho(), "corvalis-saft", caso.argumentos);
    EXPECT_EQ(execucao.estado, caso.estado) << caso.argumentos;
    EXPECT_TRUE(execucao.saida.empty()) << caso.argumentos;
  }
}

}  // namespace
