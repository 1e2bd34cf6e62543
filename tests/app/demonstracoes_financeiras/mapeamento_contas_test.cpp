#include "app/demonstracoes_financeiras/mapeamento_contas.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "apoio/temporario.hpp"
#include "app/erros.hpp"

using namespace corvalis;

namespace {

// 2111, 2112 and 238 terminal; 278 aggregates 2782 and 2783, so 2781 lands only in DNA27.
const PlanoSnc& plano() {
  static const PlanoSnc p = [] {
    std::istringstream csv(
        "Codigo;Descricao;DC\n"
        "2;Contas a receber e a pagar;\n21;Clientes;\n211; Clientes c/c ;\n2111;Gerais;\n2112;Outros;\n"
        "DNA21;Diferença não atribuída;\n23;Pessoal;\n238;Outras operações;\nDNA23;Diferença não atribuída;\n"
        "27;Outras contas;\n278;Outros devedores e credores;\n2782;Devedores;\n2783;Credores;\n"
        "DNA27;Diferença não atribuída;\n");
    return ler_plano_snc(csv);
  }();
  return p;
}

const ConjuntoCodigos& terminais() {
  static const ConjuntoCodigos t = codigos_terminais(plano());
  return t;
}

TEST(MapeamentoContas, CodigosTerminais) {
  EXPECT_EQ(terminais(), (ConjuntoCodigos{"2111", "2112", "238", "2782", "2783"}));
  struct Caso {
    const char* codigo;
    bool atribuida;
  };
  const Caso casos[] = {{"21110005", true}, {"2111", true}, {"2389", true}, {"2781", false},
                        {"278", false},     {"21", false},  {"", false},    {"DNA21", false}};
  for (const Caso& caso : casos) EXPECT_EQ(conta_esta_atribuida(caso.codigo, terminais()), caso.atribuida) << caso.codigo;
}

TEST(MapeamentoContas, NomeFormatado) {
  EXPECT_EQ(nome_formatado("2", plano()), "2 - Contas a receber e a pagar");
  EXPECT_EQ(nome_formatado("2111", plano()), "2111 - Clientes c/c - Gerais") << "the longest prefix, names trimmed";
  EXPECT_EQ(nome_formatado("2783", plano()), "2783 - Outros devedores e credores - Credores");
  EXPECT_EQ(nome_formatado("DNA27", plano()), "DNA27 - Diferença não atribuída");
  EXPECT_THROW(nome_formatado("999", plano()), std::out_of_range);
}

struct Fixture {
  apoio::PastaTemporaria pasta;
  std::string caminho;
  SugestoesMapeamento sugestoes;
  RegrasAtribuicao regras;

  explicit Fixture(std::string_view csv)
      : caminho(pasta.escrever("Mapeamento de contas.csv", csv)),
        sugestoes(caminho, terminais()),
        regras{plano(), terminais(), sugestoes} {}
};

constexpr std::string_view SUGESTOES =
    "\xEF\xBB\xBF" "Conta;Conta sugerida;Conta sugerida se saldo Devedor;Conta sugerida se saldo Credor\n"
    "2;2112;;\n"
    " 2781 ; ;2782; 2783 \n"
    "23;2111;;\n"
    "23;238;;\n"
    ";2111;;\n"
    "2784;;2782;\n";

TEST(MapeamentoContas, SugestaoPorConta) {
  const Fixture f(SUGESTOES);
  struct Caso {
    const char* codigo;
    double saldo;
    std::optional<std::string> esperado;
  };
  const Caso casos[] = {
      {"27810001", -50, "2783 - Outros devedores e credores - Credores"},
      {"27810001", 0, "2782 - Outros devedores e credores - Devedores"},
      {"27840001", -1, std::nullopt},  // no credit target
      {"2799", 10, "2112 - Clientes c/c - Outros"},  // only the shorter source covers it
      {"2301", 10, "238 - Pessoal - Outras operações"},  // a later row replaces an earlier one
      {"3111", 10, std::nullopt},
  };
  for (const Caso& caso : casos) {
    EXPECT_EQ(sugestao_para_conta(caso.codigo, caso.saldo, f.regras), caso.esperado)
        << caso.codigo << " " << caso.saldo;
  }
}

TEST(MapeamentoContas, AlvoQueNaoETerminalFalhaNaCarga) {
  struct Caso {
    const char* linha;
    const char* coluna;
    const char* alvo;
  };
  const Caso casos[] = {{"2781;DNA27;;", "Conta sugerida", "DNA27"},
                        {"2781;;278;", "Conta sugerida se saldo Devedor", "278"},
                        {"2781;;2782;2784", "Conta sugerida se saldo Credor", "2784"}};
  for (const Caso& caso : casos) {
    apoio::PastaTemporaria pasta;
    const std::string caminho = pasta.escrever(
        "m.csv", std::string("Conta;Conta sugerida;Conta sugerida se saldo Devedor;Conta sugerida se saldo Credor\n"
                             "2;2112;;\n") +
                     caso.linha + "\n");
    try {
      SugestoesMapeamento(caminho, terminais());
      ADD_FAILURE() << caso.linha << " accepted";
    } catch (const ErroDeValor& erro) {
      EXPECT_EQ(erro.mensagem(), caminho + ", linha 3: a coluna '" + caso.coluna + "' da conta '2781' aponta para '" +
                                     caso.alvo + "', que não é um código terminal válido de 'Contas SNC.csv'.");
    }
  }
}

TEST(MapeamentoContas, RedirecionaOsDesignadosEListaOsRestantes) {
  const Fixture f(SUGESTOES);
  const Balancete balancete = Balancete::from_rows({
      {"2781", "Devedor diverso", 100, 0},
      {"2782", "Devedores", 40, 0},
      {"2111", "Cliente", 0, 5},   // attributed: its designation is not used
      {"2799", "Outra conta", 0, 7},
      {"2790", "Designação em branco", 3, 0},
      {"3", "Sem nada", 1, 0},
      {"  ", "Código em branco", 2, 0},
  });
  const Designacoes designacoes = {{"2781", "2782"}, {"2111", "238"}, {"2790", "  "}};
  const Redirecionamento r = redirecionar_contas_nao_atribuidas(balancete, designacoes, f.regras);

  const std::vector<Conta> esperado = {
      {"  ", "Código em branco", 2, 0}, {"2111", "Cliente", 0, 5},       {"2782", "Devedor diverso", 140, 0},
      {"2790", "Designação em branco", 3, 0}, {"2799", "Outra conta", 0, 7}, {"3", "Sem nada", 1, 0},
  };
  EXPECT_EQ(r.balancete.contas(), esperado);
  const std::vector<ContaPorMapear> por_mapear = {
      {"2790", "Designação em branco", "2112 - Clientes c/c - Outros"},
      {"2799", "Outra conta", "2112 - Clientes c/c - Outros"},
      {"3", "Sem nada", std::nullopt},
  };
  EXPECT_EQ(r.por_mapear, por_mapear);
}

// The shipped file loads: every target is a terminal code of the shipped chart.
TEST(MapeamentoContas, FicheirosDoPrograma) {
  const SugestoesMapeamento& sugestoes = SugestoesMapeamento::do_programa();
  EXPECT_EQ(&sugestoes, &SugestoesMapeamento::do_programa());
  EXPECT_FALSE(codigos_terminais().contains("DNA21"));
  EXPECT_FALSE(codigos_terminais().contains("21"));
  EXPECT_TRUE(codigos_terminais().contains("791"));
  EXPECT_EQ(sugestao_para_conta("27810001", 10), nome_formatado("278"));
}

}  // namespace
