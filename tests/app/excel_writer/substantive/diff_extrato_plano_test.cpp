// The re-import plan: each situation a row and a new line can be in, and the run-once contract
// over random edits of a generated ledger.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

#include "app/excel_writer/substantive/diff_extrato.hpp"

using namespace corvalis;
using namespace corvalis::diff_extrato;

namespace {

Data dia(unsigned d) { return std::chrono::year(2024) / std::chrono::March / std::chrono::day(d); }

struct Linha {  // what a test says about a line; owns the texts the new lines view
  std::string conta = "111";
  double saldo = 10;
  std::string diario = "D";
  std::string movimento = "1";
  unsigned data = 1;
  std::string descricao = "Venda";
  std::string documento = "FT 1";
};

LinhaExistente existente(std::uint32_t numero, const Linha& l, std::optional<std::string> tinta = std::nullopt) {
  LinhaExistente e;
  e.physical_row = numero + 10;
  e.numero_linha = numero;
  e.conta = l.conta;
  e.data = dia(l.data);
  e.descricao = l.descricao;
  e.documento = l.documento;
  e.movimento = l.movimento;
  e.diario = l.diario;
  e.saldo = l.saldo;
  e.tinta = std::move(tinta);
  return e;
}

// The new lines view `fontes`, which must outlive them.
std::vector<LinhaExtrato> novas(const std::deque<Linha>& fontes) {
  std::vector<LinhaExtrato> linhas;
  for (const Linha& l : fontes) {
    LinhaExtrato x;
    x.conta = l.conta;
    x.saldo = l.saldo;
    x.data = dia(l.data);
    x.descricao = l.descricao;
    x.documento = l.documento;
    x.movimento = l.movimento;
    x.diario = l.diario;
    linhas.push_back(x);
  }
  return linhas;
}

std::vector<std::uint32_t> numeros(const std::vector<Acrescento>& a) {
  std::vector<std::uint32_t> n;
  for (const Acrescento& x : a) n.push_back(x.numero_linha);
  return n;
}

bool nada_de_novo(const PlanoMerge& p) {
  return p.reescritas.empty() && p.acrescentos.empty() && p.marcar_laranja.empty() && p.alteracoes.empty() &&
         p.ambiguidades.empty() && p.reconfirmadas.empty();
}

TEST(DiffExtratoPlano, FolhaVaziaAcrescentaTudoPorOrdemDeChave) {
  const std::deque<Linha> fontes = {{.diario = "9"}, {.conta = "711", .saldo = -10, .diario = "9"}, {.diario = "10"}};
  const PlanoMerge p = planear_merge({}, novas(fontes), "Vendas");
  ASSERT_EQ(p.acrescentos.size(), 3u);
  EXPECT_EQ(p.acrescentos[0].linha.diario, "10") << "keys compare as text";
  EXPECT_EQ(numeros(p.acrescentos), (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_TRUE(p.populacao_cresceu);
  EXPECT_TRUE(p.alteracoes.empty());
}

TEST(DiffExtratoPlano, SituacoesDeUmaLinha) {
  const Linha base;
  struct Caso {
    const char* nome;
    std::vector<LinhaExistente> folha;
    std::deque<Linha> novas;
    std::vector<std::uint32_t> reescritas, laranja, acrescentos, reconfirmadas;
    std::vector<std::string> estados;  // conta_nova (or conta_antiga for a new line) of each log entry
    std::vector<EntradaAmbiguidade> ambiguidades = {};
  };
  const Linha outra_conta{.conta = "112"};
  const std::vector<Caso> casos = {
      {"as mesmas linhas outra vez", {existente(1, base)}, {base}, {}, {}, {}, {}, {}},
      {"movimento removido", {existente(1, base)}, {Linha{.movimento = "2"}}, {}, {11}, {2}, {}, {"Movimento removido"}},
      {"removido e já laranja: nada de novo", {existente(1, base, std::string(COR_LARANJA))}, {}, {}, {}, {}, {}, {}},
      {"movimento que volta", {existente(1, base, std::string(COR_LARANJA))}, {base}, {}, {}, {}, {11}, {"Movimento reconfirmado"}},
      {"duas linhas iguais, uma laranja: a tinta fica", {existente(1, base), existente(2, base, std::string(COR_LARANJA))},
       {base}, {}, {}, {}, {}, {}},
      {"um cêntimo a mais", {existente(1, base)}, {Linha{.saldo = 10.01}}, {11}, {}, {}, {}, {"111"}},
      {"diferença abaixo do cêntimo", {existente(1, Linha{.saldo = 10.001})}, {Linha{.saldo = 10.004}}, {}, {}, {}, {}, {}},
      {"só a descrição muda", {existente(1, base)}, {Linha{.descricao = "Venda corrigida"}}, {11}, {}, {}, {}, {}},
      {"linha muda de conta", {existente(1, base)}, {outra_conta}, {}, {11}, {2}, {}, {"Linha removida", "Linha nova"}},
      {"duas linhas, uma nova, na mesma conta", {existente(4, base), existente(5, Linha{.saldo = 20})}, {Linha{.saldo = 30}},
       {}, {14, 15}, {6}, {}, {}, {{"Vendas", "4, 5", "6"}}},
      {"sem chave e igual: fica como está", {existente(1, Linha{.diario = "", .movimento = ""})},
       {Linha{.diario = "", .movimento = ""}}, {}, {}, {}, {}, {}},
      {"abertura casa pela conta", {existente(1, Linha{.diario = "A", .movimento = "x", .descricao = "Saldo de abertura"})},
       {Linha{.diario = "", .movimento = "", .descricao = "Saldo de abertura"}}, {}, {}, {}, {}, {}},
      {"amarela pendente e a mesma linha outra vez", {existente(1, base), existente(2, base, std::string(COR_AMARELO))},
       {base, base}, {}, {}, {}, {}, {}},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const PlanoMerge p = planear_merge(caso.folha, novas(caso.novas), "Vendas");
    std::vector<std::uint32_t> reescritas;
    for (const Reescrita& r : p.reescritas) reescritas.push_back(r.physical_row);
    EXPECT_EQ(reescritas, caso.reescritas);
    EXPECT_EQ(p.marcar_laranja, caso.laranja);
    EXPECT_EQ(numeros(p.acrescentos), caso.acrescentos);
    EXPECT_EQ(p.reconfirmadas, caso.reconfirmadas);
    std::vector<std::string> estados;
    for (const EntradaAlteracao& a : p.alteracoes) estados.push_back(a.conta_antiga == ESTADO_LINHA_NOVA ? a.conta_antiga : a.conta_nova);
    EXPECT_EQ(estados, caso.estados);
    EXPECT_EQ(p.ambiguidades, caso.ambiguidades);
  }
}

TEST(DiffExtratoPlano, UmCentimoRegistaAntesEDepois) {
  const PlanoMerge p = planear_merge({existente(7, Linha{})}, novas({Linha{.saldo = 10.01}}), "Vendas");
  ASSERT_EQ(p.alteracoes.size(), 1u);
  EXPECT_EQ(p.alteracoes[0], (EntradaAlteracao{"Vendas", 7, "111", "111", dia(1), dia(1), 10.0, 10.01}));
  ASSERT_EQ(p.reescritas.size(), 1u);
  EXPECT_EQ(p.reescritas[0].numero_linha, 7u);
}

// The plan applied as the workbook side would: rows rewritten, appended, tinted, untinted.
std::vector<LinhaExistente> aplicar(std::vector<LinhaExistente> folha, const PlanoMerge& p) {
  const auto linha_da = [&](std::uint32_t fisica) -> LinhaExistente& {
    for (LinhaExistente& e : folha) {
      if (e.physical_row == fisica) return e;
    }
    throw std::logic_error("linha física desconhecida");
  };
  for (const Reescrita& r : p.reescritas) {
    LinhaExistente& e = linha_da(r.physical_row);
    e.conta = r.linha_nova.conta;
    e.data = r.linha_nova.data;
    e.descricao = r.linha_nova.descricao;
    e.documento = r.linha_nova.documento;
    e.movimento = r.linha_nova.movimento;
    e.diario = r.linha_nova.diario;
    e.saldo = r.linha_nova.saldo;
  }
  for (const std::uint32_t f : p.marcar_laranja) linha_da(f).tinta = std::string(COR_LARANJA);
  for (const std::uint32_t f : p.reconfirmadas) linha_da(f).tinta.reset();
  std::uint32_t fisica = 2;
  for (const LinhaExistente& e : folha) fisica = std::max(fisica, e.physical_row);
  for (const Acrescento& a : p.acrescentos) {
    LinhaExistente e;
    e.physical_row = ++fisica;
    e.numero_linha = a.numero_linha;
    e.conta = a.linha.conta;
    e.data = a.linha.data;
    e.descricao = a.linha.descricao;
    e.documento = a.linha.documento;
    e.movimento = a.linha.movimento;
    e.diario = a.linha.diario;
    e.saldo = a.linha.saldo;
    e.tinta = a.cor;
    folha.push_back(std::move(e));
  }
  return folha;
}

// Whatever the edits, planning the same lines again over the applied result plans nothing new.
TEST(DiffExtratoPlano, ReimportarOMesmoNaoPlaneiaNadaDeNovo) {
  for (unsigned semente = 1; semente <= 60; ++semente) {
    SCOPED_TRACE(semente);
    std::mt19937 aleatorio(semente);
    const auto ate = [&](unsigned n) { return static_cast<unsigned>(aleatorio() % n); };
    std::deque<Linha> razao;
    for (unsigned m = 0; m < 40; ++m) {
      const unsigned linhas = 2 + ate(3);
      for (unsigned i = 0; i < linhas; ++i) {
        razao.push_back({std::to_string(111 + ate(5)), static_cast<double>(ate(100000)) / 100 * (i % 2 ? -1 : 1),
                         std::to_string(1 + m % 3), std::to_string(m), 1 + ate(28), "Linha " + std::to_string(i), "FT " + std::to_string(m)});
      }
    }
    std::vector<LinhaExistente> folha = aplicar({}, planear_merge({}, novas(razao), "Vendas"));
    for (int ronda = 0; ronda < 3; ++ronda) {
      std::deque<Linha> corrigido = razao;
      for (unsigned e = 0; e < 12; ++e) {
        Linha& l = corrigido[ate(static_cast<unsigned>(corrigido.size()))];
        switch (ate(7)) {
          case 0: l.saldo += 0.01; break;
          case 1: l.data = 1 + ate(28); break;
          case 2: l.conta = std::to_string(111 + ate(5)); break;
          case 3: corrigido.push_back(l); break;                                 // a line duplicated
          case 4: l.diario.clear(); l.movimento.clear(); break;                  // key-less
          case 5: l.movimento = "removido"; break;                               // out of its movement
          default: corrigido.push_back(Linha{.diario = "", .movimento = ""}); break;
        }
      }
      if (ronda == 2) corrigido = razao;  // the first ledger comes back
      const std::vector<LinhaExtrato> linhas = novas(corrigido);
      folha = aplicar(folha, planear_merge(folha, linhas, "Vendas"));
      const PlanoMerge outra_vez = planear_merge(folha, linhas, "Vendas");
      EXPECT_TRUE(nada_de_novo(outra_vez)) << "ronda " << ronda << ": " << outra_vez.acrescentos.size() << " acrescentos, "
                                           << outra_vez.reescritas.size() << " reescritas, " << outra_vez.marcar_laranja.size()
                                           << " laranja, " << outra_vez.reconfirmadas.size() << " reconfirmadas";
    }
  }
}

}  // namespace

namespace {

TEST(DiffExtratoPlano, ResumoDaReimportacao) {
  PlanoMerge com_situacoes;
  com_situacoes.alteracoes.push_back({"Gastos", 1, "62", "Linha removida", std::nullopt, std::nullopt, 1.0, std::nullopt});
  com_situacoes.marcar_laranja = {12};
  PlanoMerge cresceu;
  cresceu.populacao_cresceu = true;
  PlanoMerge vazio;

  ResumoReimportacao nada;
  nada.registar("Gastos", vazio, true);
  EXPECT_FALSE(nada.aviso("06_Gastos.xlsx", "Alterações"));

  ResumoReimportacao r;
  r.registar("Gastos", com_situacoes, true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  r.registar("Rendas", com_situacoes, true);
  r.registar("Vendas", cresceu, true);
  r.registar("Outros", com_situacoes);  // no sample: only the first sentence
  EXPECT_EQ(r.aviso("06_Gastos.xlsx", "Alterações"),
            "06_Gastos.xlsx: a reimportação do SAF-T deixou situações por analisar nas folhas Gastos, Rendas, Outros (ver a "
            "folha Alterações). A reimportação mexeu em folhas já amostradas (Gastos (Linha 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, "
            "...), Rendas) - reavalie os itens da amostra indicados e volte a correr a Amostragem (o bloco \"Avaliação dos "
            "Resultados\" ficou desatualizado). A população cresceu nas folhas já amostradas Vendas - considere gerar uma "
            "amostra complementar.");
}

}  // namespace
