// The ledger and the analytic trial balance on whole SAF-T files: generated ones, whose figures the
// generator declares, and the real exports of the reference folder.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "apoio/ferramentas.hpp"
#include "apoio/temporario.hpp"
#include "app/decimal.hpp"
#include "app/demonstracoes_financeiras/balancete.hpp"
#include "app/demonstracoes_financeiras/balancete_analitico.hpp"
#include "app/demonstracoes_financeiras/extrato.hpp"
#include "app/numeros.hpp"

using namespace corvalis;

namespace {

namespace fs = std::filesystem;

long long em_centimos(const nlohmann::json& texto) {
  return centimos(Decimal::ler(texto.get<std::string>()).value().para_double());
}

// What the file's own records leave unbalanced (0 for a balanced file), in cents.
long long desequilibrio_do_ficheiro(const std::string& saft) {
  long long diferenca = 0;
  for (const LinhaDiario& registo : get_journal_entries(saft)) diferenca += centimos(registo.Debit) - centimos(registo.Credit);
  return diferenca;
}

// The movement rows carry exactly the file's balance (so a balanced file gives balanced rows), and
// every aggregator is the sum of its children.
void verificar_equilibrio(const std::string& saft) {
  SCOPED_TRACE(saft);
  std::map<std::string, std::string> pai;
  for (const ContaSaft& conta : get_general_ledger_accounts(saft)) pai[conta.codigo] = conta.codigo_agregadora;
  const auto linhas = balancete_analitico_de_saft(saft);
  ASSERT_FALSE(linhas.empty());

  long long devedor = 0, credor = 0;
  std::map<std::string, std::array<long long, 6>> soma_dos_filhos;
  for (const LinhaBalanceteAnalitico& l : linhas) {
    const std::array<long long, 6> valores = {centimos(l.abertura_devedora), centimos(l.abertura_credora),
                                              centimos(l.movimento_devedor), centimos(l.movimento_credor),
                                              centimos(l.saldo_devedor),     centimos(l.saldo_credor)};
    if (l.tipo == "M") {
      devedor += valores[4];
      credor += valores[5];
    }
    auto& soma = soma_dos_filhos[pai[l.codigo]];
    for (int i = 0; i < 6; ++i) soma[i] += valores[i];
  }
  EXPECT_EQ(devedor - credor, desequilibrio_do_ficheiro(saft)) << "closing debits and credits of the movement rows";
  for (const LinhaBalanceteAnalitico& l : linhas) {
    if (l.tipo != "A") continue;
    const std::array<long long, 6> valores = {centimos(l.abertura_devedora), centimos(l.abertura_credora),
                                              centimos(l.movimento_devedor), centimos(l.movimento_credor),
                                              centimos(l.saldo_devedor),     centimos(l.saldo_credor)};
    EXPECT_EQ(valores, soma_dos_filhos[l.codigo]) << "aggregator " << l.codigo;
  }
}

class Gerado : public ::testing::Test {
 protected:
  void SetUp() override {
    saft = (pasta.caminho() / "saft.xml").string();
    const auto gerado = apoio::executar_ferramenta(pasta.caminho(), "gerar_saft", "--linhas 4000 --semente 7 '" + saft + "'");
    ASSERT_EQ(gerado.estado, 0) << gerado.erros;
    esperado = nlohmann::json::parse(apoio::ler_ficheiro(pasta.caminho() / "saft.esperado.json"));
  }

  apoio::PastaTemporaria pasta;
  std::string saft;
  nlohmann::json esperado;
};

TEST_F(Gerado, BalanceteAnaliticoEquilibradoEConformeAsLinhas) {
  ASSERT_EQ(desequilibrio_do_ficheiro(saft), 0);
  verificar_equilibrio(saft);
  // Opening plus movement of each movement account is what its records in the file add up to.
  for (const LinhaBalanceteAnalitico& l : balancete_analitico_de_saft(saft)) {
    if (l.tipo != "M") continue;
    const auto conta = esperado["por_conta"].find(l.codigo);
    if (conta == esperado["por_conta"].end()) {
      EXPECT_EQ(centimos(l.movimento_devedor) + centimos(l.movimento_credor), 0) << l.codigo;
      continue;
    }
    EXPECT_EQ(centimos(l.abertura_devedora) + centimos(l.movimento_devedor), em_centimos((*conta)["debito"])) << l.codigo;
    EXPECT_EQ(centimos(l.abertura_credora) + centimos(l.movimento_credor), em_centimos((*conta)["credito"])) << l.codigo;
  }
}

TEST_F(Gerado, ExtratoExportadoLeSeDeVolta) {
  const Extrato original = Extrato::from_saft(saft);
  ASSERT_EQ(original.linhas().size(), esperado["registos"].get<std::size_t>());

  const auto exportado = apoio::executar_ferramenta(pasta.caminho(), "corvalis-saft", "extrato '" + saft + "'");
  ASSERT_EQ(exportado.estado, 0) << exportado.erros;
  const Extrato lido = Extrato::from_csv(pasta.escrever("extrato.csv", exportado.saida));
  ASSERT_EQ(lido.linhas().size(), original.linhas().size());
  for (std::size_t i = 0; i < lido.linhas().size(); ++i) {
    const LinhaExtrato& a = original.linhas()[i];
    const LinhaExtrato& b = lido.linhas()[i];
    ASSERT_EQ(std::tie(a.conta, a.descricao_conta, a.data, a.descricao, a.movimento, a.diario),
              std::tie(b.conta, b.descricao_conta, b.data, b.descricao, b.movimento, b.diario))
        << "line " << i;
    ASSERT_EQ(centimos(a.saldo), centimos(b.saldo)) << "line " << i;
    ASSERT_EQ(a.documento == a.conta ? "" : a.documento, b.documento) << "line " << i;
  }

  const auto analitico =
      apoio::executar_ferramenta(pasta.caminho(), "corvalis-saft", "balancete-analitico '" + saft + "'");
  ASSERT_EQ(analitico.estado, 0) << analitico.erros;
  EXPECT_EQ(analitico.saida.rfind("codigo;descricao;tipo;abertura_devedora;abertura_credora;movimento_devedor;"
                                  "movimento_credor;saldo_devedor;saldo_credor;rubrica\n",
                                  0),
            0u);
}

TEST(SaftReais, BalanceteAnaliticoConformeOFicheiro) {
  const fs::path amostras = fs::path(CORVALIS_REFERENCIA) / "saft" / "samples";
  if (!fs::is_directory(amostras)) GTEST_SKIP() << "no reference samples";
  for (const auto& ficheiro : fs::directory_iterator(amostras)) {
    // A file without a chart of accounts has no analytic trial balance to check.
    if (get_general_ledger_accounts(ficheiro.path().string()).proxima()) verificar_equilibrio(ficheiro.path().string());
  }
}

// The trial balance summed as the lines stream is the one summed from the whole ledger: same
// codes, names and figures to the bit.
void mesmo_balancete_que_o_extrato(const std::string& saft) {
  SCOPED_TRACE(saft);
  const Balancete do_extrato(Extrato::from_saft(saft));
  const Balancete em_fluxo = Balancete::from_saft(saft);
  ASSERT_FALSE(em_fluxo.contas().empty());
  EXPECT_EQ(em_fluxo.contas(), do_extrato.contas());
}

TEST_F(Gerado, BalanceteEmFluxoIgualAoDoExtrato) { mesmo_balancete_que_o_extrato(saft); }

TEST(SaftReais, BalanceteEmFluxoIgualAoDoExtrato) {
  const fs::path amostras = fs::path(CORVALIS_REFERENCIA) / "saft" / "samples";
  if (!fs::is_directory(amostras)) GTEST_SKIP() << "no reference samples";
  for (const auto& ficheiro : fs::directory_iterator(amostras)) mesmo_balancete_que_o_extrato(ficheiro.path().string());
}

}  // namespace
