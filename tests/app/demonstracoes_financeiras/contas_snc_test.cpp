// The roll-up, the attribution and the statements on whole files: SAF-T files from the generator,
// the real samples of the reference folder, and every movement account of the published chart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "apoio/temporario.hpp"
#include "app/csv.hpp"
#include "app/demonstracoes_financeiras/balancete.hpp"
#include "app/demonstracoes_financeiras/demonstracao_financeira.hpp"
#include "app/demonstracoes_financeiras/mapeamento_contas.hpp"
#include "app/numeros.hpp"

using namespace corvalis;

namespace {

namespace fs = std::filesystem;

bool e_residual(const std::string& codigo) { return codigo.starts_with("DNA"); }

// The rows that hold an account once: neither aggregators nor detail already in a shorter row.
bool linha_folha(const std::string& codigo) {
  return !codigos_agregadores().contains(codigo) &&
         std::find(ACCOUNTS_TO_NOT_CONSIDER_FOR_DNA.begin(), ACCOUNTS_TO_NOT_CONSIDER_FOR_DNA.end(), codigo) ==
             ACCOUNTS_TO_NOT_CONSIDER_FOR_DNA.end();
}

struct LinhaSnc {
  std::string codigo;
  long long debito = 0;  // cents
  long long credito = 0;
};

std::vector<LinhaSnc> linhas_snc(const BalanceteSnc& snc) {
  const std::size_t codigo = snc.coluna("Codigo"), debito = snc.coluna("Debit"), credito = snc.coluna("Credit");
  std::vector<LinhaSnc> linhas;
  for (const auto& row : snc.rows) {
    linhas.push_back({std::get<std::string>(row[codigo]), centimos(std::get<double>(row[debito])),
                      centimos(std::get<double>(row[credito]))});
  }
  return linhas;
}

char classe(const std::string& codigo) { return e_residual(codigo) ? codigo.at(3) : codigo.at(0); }

// Per class, the net balance in cents of the accounts equals that of the leaf rows of the
// roll-up; the balance sheet takes every account once, so it balances when the ledger does
// (the real samples do not: their journals are off by 1 000,00, and one declares unbalanced
// opening balances), and is off by exactly the ledger's imbalance otherwise.
void verificar_ficheiro(const std::string& caminho, bool equilibrado) {
  SCOPED_TRACE(caminho);
  const Balancete balancete = Balancete::from_saft(caminho);
  std::map<char, long long> das_contas;
  long long total = 0;
  for (const Conta& conta : balancete.contas()) {
    das_contas[conta.numero.at(0)] += centimos(conta.debito) - centimos(conta.credito);
    total += centimos(conta.debito) - centimos(conta.credito);
  }
  if (equilibrado) {
    ASSERT_EQ(total, 0) << "the file's ledger is not balanced";
  }

  const BalanceteSnc snc = get_balancete_01(balancete);
  std::map<char, long long> das_linhas;
  for (const LinhaSnc& linha : linhas_snc(snc)) {
    if (linha_folha(linha.codigo)) das_linhas[classe(linha.codigo)] += linha.debito - linha.credito;
  }
  for (const auto& [c, saldo] : das_contas) EXPECT_EQ(das_linhas[c], saldo) << "class " << c;
  for (const auto& [c, saldo] : das_linhas) EXPECT_EQ(das_contas[c], saldo) << "class " << c;

  const Balanco balanco(caminho, snc);
  const long long ativo = centimos(balanco.get_line_value("Total do ACTIVO"));
  const long long capital_e_passivo = centimos(balanco.get_line_value("Total do CAPITAL PRÓPRIO")) +
                                      centimos(balanco.get_line_value("Total do PASSIVO"));
  EXPECT_EQ(ativo + capital_e_passivo, total);
  EXPECT_NE(ativo, 0);
}

TEST(ContasSnc, FicheirosGeradosFecham) {
  const fs::path gerador = fs::path(CORVALIS_BIN) / "gerar_saft";
  ASSERT_TRUE(fs::exists(gerador)) << "build the gerar_saft tool first";
  apoio::PastaTemporaria pasta;
  for (const char* semente : {"1", "7", "2024"}) {
    const fs::path saida = pasta.caminho() / (std::string("gerado-") + semente + ".xml");
    const std::string comando = "\"" + gerador.string() + "\" --linhas 3000 --semente " + semente + " \"" +
                                saida.string() + "\" > /dev/null";
    ASSERT_EQ(std::system(comando.c_str()), 0) << comando;
    verificar_ficheiro(saida.string(), true);
  }
}

TEST(ContasSnc, AmostrasReaisNaoPerdemNemDuplicam) {
  const fs::path amostras = fs::path(CORVALIS_REFERENCIA) / "saft" / "samples";
  if (!fs::is_directory(amostras)) GTEST_SKIP() << "no reference samples";
  for (const auto& entrada : fs::directory_iterator(amostras)) {
    if (entrada.path().extension() == ".xml") verificar_ficheiro(entrada.path().string(), false);
  }
}

std::vector<std::string> codigos_do_plano_publicado() {
  std::ifstream entrada(fs::path(CORVALIS_REFERENCIA) / "snc" / "account.account-pt.csv", std::ios::binary);
  std::vector<std::string> codigos;
  if (!entrada) return codigos;
  LeitorCsv leitor(entrada, ',');
  const auto cabecalho = leitor.proximo();
  const std::size_t coluna = static_cast<std::size_t>(
      std::find(cabecalho->begin(), cabecalho->end(), "code") - cabecalho->begin());
  while (auto registo = leitor.proximo()) codigos.push_back(registo->at(coluna));
  return codigos;
}

// Each published movement account posted alone lands on exactly one leaf row: a terminal row
// that prefixes it when it is attributed, else its class's "DNA" row; the statements take it
// exactly once; and the accounts still to map are exactly those that landed on a "DNA" row.
TEST(ContasSnc, CadaContaDoPlanoPublicadoCaiNumaLinha) {
  const std::vector<std::string> codigos = codigos_do_plano_publicado();
  if (codigos.empty()) GTEST_SKIP() << "no published chart";
  ASSERT_GT(codigos.size(), 600u);

  const NoRubricas arvore_balanco = carregar_arvore_rubricas(caminho_rubricas_balanco());
  const NoRubricas arvore_dr = carregar_arvore_rubricas(caminho_rubricas_dr());
  std::set<std::string> em_residuais;
  std::vector<Conta> todas;
  for (const std::string& codigo : codigos) {
    todas.push_back({codigo, "", 100.0, 0.0});
    std::vector<std::string> onde;
    long long soma = 0;
    const BalanceteSnc snc = get_balancete_01(Balancete::from_rows({{codigo, "", 100.0, 0.0}}));
    for (const LinhaSnc& linha : linhas_snc(snc)) {
      if (!linha_folha(linha.codigo)) continue;
      soma += linha.debito - linha.credito;
      if (linha.debito != 0 || linha.credito != 0) onde.push_back(linha.codigo);
    }
    EXPECT_EQ(soma, 10000) << codigo << " is lost or counted twice";
    // The statements too take it once: on the balance sheet, or through the year's result.
    const Balanco balanco(snc, arvore_balanco, arvore_dr);
    EXPECT_EQ(centimos(balanco.get_line_value("Total do ACTIVO") + balanco.get_line_value("Total do CAPITAL PRÓPRIO") +
                       balanco.get_line_value("Total do PASSIVO")),
              10000)
        << codigo << " is left out of the statements or taken twice";
    ASSERT_EQ(onde.size(), 1u) << codigo;
    if (e_residual(onde[0])) {
      em_residuais.insert(codigo);
      EXPECT_FALSE(conta_esta_atribuida(codigo)) << codigo << " lands on " << onde[0];
    } else {
      EXPECT_TRUE(codigos_terminais().contains(onde[0]) && codigo.starts_with(onde[0]))
          << codigo << " lands on " << onde[0];
    }
  }

  std::set<std::string> por_mapear;
  for (const ContaPorMapear& conta : redirecionar_contas_nao_atribuidas(Balancete::from_rows(todas), {}).por_mapear) {
    por_mapear.insert(conta.codigo);
  }
  EXPECT_EQ(por_mapear, em_residuais);
}

}  // namespace
