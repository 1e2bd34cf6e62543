/*
 * Plans a synthetic accounting year and accumulates the figures a generated file will contain.
 * planear sets the opening balances, either given or drawn from the seed, and runs the ordinary
 * journals and the year-end closing through simular. It then fills the line count exactly with the
 * cost-accounting journal, before closing balances and opening records are computed. acumular is
 * where each transaction's lines enter a Resumo. linhas_para_tamanho runs the whole pipeline into
 * a counting EscritorXml to pick a line count for a target file size.
 */
#include "gerador.hpp"

#include <optional>
#include <stdexcept>

#include "aleatorio.hpp"

namespace {

// Fewest lines of the cost-accounting journal, which takes up what the other journals leave.
constexpr std::int64_t LINHAS_ANALITICAS_MINIMAS = 4;

// Share of each ordinary journal, in percent of their lines; operações diversas takes the rest.
constexpr std::array<std::int64_t, 5> QUOTAS = {30, 22, 20, 6, 8};

constexpr std::array<Diario, 6> DIARIOS_CORRENTES = {Diario::vendas, Diario::compras, Diario::bancos,
                                                     Diario::caixa,  Diario::pessoal, Diario::diversos};

std::size_t i(int k) { return static_cast<std::size_t>(k); }

// Balances as written: movement accounts as they are; aggregators on the side of the net sum
// of the movement accounts below them.
std::vector<Saldo> apresentar(std::vector<Saldo> folhas) {
  const auto& plano = PlanoContas::snc();
  std::vector<std::int64_t> liquido(folhas.size(), 0);
  // Walks the plan backwards and adds each account's net into its parent, which gives an
  // aggregator its full sum only if all its descendants come after it. Example: movement accounts
  // netting +500 and -200 under one aggregator leave it at Saldo{300, 0}.
  for (int k = plano.tamanho() - 1; k >= 0; --k) {
    if (plano[k].de_movimento()) liquido[i(k)] = folhas[i(k)].debito - folhas[i(k)].credito;
    if (plano[k].pai >= 0) liquido[i(plano[k].pai)] += liquido[i(k)];
  }
  for (int k = 0; k < plano.tamanho(); ++k) {
    // Movement accounts keep their balances as given, including both sides at once.
    if (plano[k].de_movimento()) continue;
    const auto l = liquido[i(k)];
    folhas[i(k)] = l >= 0 ? Saldo{l, 0} : Saldo{0, -l};
  }
  return folhas;
}

// Opening balances of a company with a few years behind it; retained earnings close the gap so
// that debits equal credits to the cent.
std::vector<Saldo> aberturas_sorteadas(std::uint64_t semente) {
  const auto& plano = PlanoContas::snc();
  Aleatorio a(semente_derivada(semente, 1000));
  std::vector<Saldo> saldos(i(plano.tamanho()));
  // Bounds are given in euros and turned into cents before drawing.
  auto euros = [&](std::int64_t minimo, std::int64_t maximo) { return a.entre(minimo * 100, maximo * 100); };
  auto por = [&](const char* codigo, int lado, std::int64_t valor) {
    auto& s = saldos[i(plano.indice(codigo))];
    (lado > 0 ? s.debito : s.credito) = valor;
    return valor;
  };
  struct Regra {
    const char* codigo;
    int lado;
    std::int64_t minimo, maximo;
    int por_mil;
  };
  static constexpr Regra REGRAS[] = {
      {"111", 1, 200, 3000, 1000},         {"112", 1, 100, 500, 1000},         {"1201", 1, 5000, 200000, 1000},
      {"1202", 1, 2000, 80000, 1000},      {"1203", 1, 1000, 50000, 800},      {"1301", 1, 10000, 100000, 600},
      {"241", -1, 1000, 15000, 700},       {"2421", -1, 1000, 10000, 1000},    {"245", -1, 2000, 15000, 1000},
      {"2436", -1, 1000, 20000, 900},      {"25111", -1, 10000, 50000, 1000},  {"25112", -1, 50000, 300000, 1000},
      {"2721", 1, 500, 5000, 500},         {"2722", -1, 1000, 10000, 1000},    {"2781", 1, 100, 3000, 500},
      {"321", 1, 20000, 300000, 1000},     {"551", -1, 1000, 20000, 1000},     {"552", -1, 1000, 50000, 400},
  };
  for (const auto& r : REGRAS) {
    // Each rule sets one side of its account only when its chance, given per mil, comes up.
    if (a.chance(r.por_mil)) por(r.codigo, r.lado, euros(r.minimo, r.maximo));
  }
  // Share capital is always a whole multiple of 500000 cents.
  por("511", -1, a.entre(1, 20) * 500000);
  const char* ativos[] = {"432", "433", "434", "435"};
  const char* depreciacoes[] = {"4382", "4383", "4384", "4385"};
  for (int k = 0; k < 4; ++k) {
    const auto bruto = por(ativos[k], 1, euros(5000, 400000));
    // Accumulated depreciation takes 20 to 60 percent of the matching gross asset, on the credit
    // side.
    por(depreciacoes[k], -1, bruto * a.entre(20, 60) / 100);
  }
  por("818", a.chance(200) ? 1 : -1, euros(1000, 80000));
  for (int k = 0; k < plano.tamanho(); ++k) {
    const auto& conta = plano[k];
    const bool cliente = conta.agregadora == "2111";
    if (!cliente && conta.agregadora != "2211") continue;
    const auto sorteio = a.entre(0, 999);
    auto& s = saldos[i(k)];
    // Accounts under aggregators 2111 and 2211: a draw below 100 sets both sides, one below 800
    // sets one side (debit under 2111, credit under 2211), and a higher draw leaves the account at
    // zero.
    if (sorteio < 100) {  // a current account shown gross, with both sides
      s = {euros(100, 10000), euros(100, 10000)};
    } else if (sorteio < 800) {
      (cliente ? s.debito : s.credito) = euros(100, 30000);
    }
  }
  std::int64_t diferenca = 0;
  for (const auto& s : saldos) diferenca += s.debito - s.credito;
  // 561 takes the net of everything else on the opposite side: debits of 1000 and credits of 700
  // give diferenca 300, booked as a 300 credit.
  por("561", diferenca > 0 ? -1 : 1, diferenca > 0 ? diferenca : -diferenca);
  return saldos;
}

void acumular(Resumo& r, const Transacao& t) {
  const auto& plano = PlanoContas::snc();
  ++r.transacoes;
  // Movements and declared totals take every line; per-account records and their sums skip
  // transactions of type 'A' and analytic accounts.
  for (const auto& l : t.linhas()) {
    ++r.linhas;
    auto& m = r.movimentos[i(l.conta)];
    (l.debito ? m.debito : m.credito) += l.centimos;
    (l.debito ? r.total_debito : r.total_credito) += l.centimos;
    if (t.tipo == 'A' || plano[l.conta].analitica()) continue;
    auto& f = r.por_conta[i(l.conta)];
    ++f.registos;
    ++r.registos;
    (l.debito ? f.debito : f.credito) += l.centimos;
    (l.debito ? r.debito : r.credito) += l.centimos;
  }
  if (!t.fatura.tipo.empty()) {
    ++r.faturas;
    (t.fatura.tipo == "NC" ? r.faturas_debito : r.faturas_credito) += t.fatura.liquido;
  }
}

// Draws the ordinary journals with `linhas` lines between them, then the year-end closing.
Resumo simular(const Opcoes& opcoes, const Resumo& base, std::int64_t linhas) {
  Resumo r = base;
  std::int64_t usadas = 0;
  for (std::size_t k = 0; k < QUOTAS.size(); ++k) {
    // Each ordinary journal gets its share of `linhas`, at least 4, and diversos gets the rest:
    // 1000 lines give 300, 220, 200, 60 and 80, leaving 140 for diversos.
    r.orcamentos[k] = std::max<std::int64_t>(4, linhas * QUOTAS[k] / 100);
    usadas += r.orcamentos[k];
  }
  r.orcamentos[static_cast<std::size_t>(Diario::diversos)] = linhas - usadas;
  // One Transacao is refilled by each draw.
  Transacao t;
  for (auto diario : DIARIOS_CORRENTES) {
    GeradorDiario gerador(diario, r.contexto, semente_diario(opcoes, diario), r.orcamentos[static_cast<std::size_t>(diario)]);
    while (gerador.proxima(t)) acumular(r, t);
  }
  std::vector<std::int64_t> saldos(r.movimentos.size());
  for (std::size_t k = 0; k < saldos.size(); ++k) {
    saldos[k] = r.aberturas[k].debito - r.aberturas[k].credito + r.movimentos[k].debito - r.movimentos[k].credito;
  }
  // The closing works from each account's net after opening and journals.
  r.apuramento = transacoes_apuramento(r.contexto, saldos);
  for (const auto& a : r.apuramento) acumular(r, a);
  return r;
}

// Closing balances: opening plus every line, aggregators summed up from their accounts.
void fechar_contas(Resumo& r) {
  const auto n = r.aberturas.size();
  std::vector<Saldo> fechos(n);
  for (std::size_t k = 0; k < n; ++k) {
    const auto liquido = r.aberturas[k].debito - r.aberturas[k].credito + r.movimentos[k].debito - r.movimentos[k].credito;
    fechos[k] = liquido >= 0 ? Saldo{liquido, 0} : Saldo{0, -liquido};
  }
  r.fechos = apresentar(std::move(fechos));
}

// The opening-balance records a reader makes: one per movement account with a balance.
void contar_aberturas(Resumo& r) {
  const auto& plano = PlanoContas::snc();
  const auto n = r.aberturas.size();
  for (std::size_t k = 0; k < n; ++k) {
    // Only GM accounts count. Both sides go into the opening totals even when zero, but a record
    // is counted only where a side is positive.
    if (plano[static_cast<int>(k)].categoria != "GM") continue;
    const auto& s = r.aberturas[k];
    r.abertura_devedora += s.debito;
    r.abertura_credora += s.credito;
    if (s.debito <= 0 && s.credito <= 0) continue;
    ++r.registos_abertura;
    ++r.registos;
    r.debito += s.debito;
    r.credito += s.credito;
    auto& f = r.por_conta[k];
    ++f.registos;
    f.debito += s.debito;
    f.credito += s.credito;
  }
}

}  // namespace

bool versao_conhecida(const std::string& versao) {
  return versao == "1.01_01" || versao == "1.02_01" || versao == "1.03_01" || versao == "1.04_01";
}

std::uint64_t semente_diario(const Opcoes& opcoes, Diario diario) {
  return semente_derivada(opcoes.semente, static_cast<std::uint64_t>(diario) + 1);
}

Resumo planear(const Opcoes& opcoes) {
  if (opcoes.linhas < LINHAS_MINIMAS) throw std::invalid_argument("linhas a menos");
  const auto& plano = PlanoContas::snc();
  const auto n = i(plano.tamanho());
  Resumo base;
  base.contexto.ano = opcoes.ano;
  base.contexto.utilizadores = opcoes.utilizadores;
  // Given balances also pass through apresentar, so their aggregator rows are recomputed from the
  // movement accounts.
  base.aberturas = apresentar(opcoes.aberturas.empty() ? aberturas_sorteadas(opcoes.semente) : opcoes.aberturas);
  if (base.aberturas.size() != n) throw std::invalid_argument("saldos de abertura de outro plano de contas");
  base.movimentos.assign(n, {});
  base.por_conta.assign(n, {});
  const auto& resultado = base.aberturas[i(plano.indice("818"))];
  // The prior year's result is the net of account 818, debit minus credit.
  base.contexto.resultado_anterior = resultado.debito - resultado.credito;

  // The closing's size depends on which accounts the journals touch; the cost-accounting journal,
  // drawn last and independent of the rest, absorbs the difference so the total is exact.
  std::optional<Resumo> melhor;
  // The first guess assumes the largest closing. Each try measures the closing as r.linhas -
  // correntes and shifts the budget by it: with 10000 lines and a maximum of 200, correntes starts
  // at 9796, and a closing of 150 gives 9846 next. The loop ends when the budget repeats or after
  // three tries.
  std::int64_t correntes = opcoes.linhas - LINHAS_ANALITICAS_MINIMAS - maximo_linhas_apuramento();
  for (int tentativa = 0; tentativa < 3; ++tentativa) {
    Resumo r = simular(opcoes, base, correntes);
    const std::int64_t apuramento = r.linhas - correntes;
    // Keeps the try with the most lines that still leaves the analytic minimum.
    if (opcoes.linhas - r.linhas >= LINHAS_ANALITICAS_MINIMAS && (!melhor || r.linhas > melhor->linhas)) {
      melhor = std::move(r);
    }
    const std::int64_t seguinte = opcoes.linhas - LINHAS_ANALITICAS_MINIMAS - apuramento;
    if (seguinte == correntes) break;
    correntes = seguinte;
  }
  Resumo r = std::move(*melhor);
  const auto analitica = static_cast<std::size_t>(Diario::analitica);
  // The analytic journal gets what is left, which makes the total equal opcoes.linhas.
  r.orcamentos[analitica] = opcoes.linhas - r.linhas;
  GeradorDiario gerador(Diario::analitica, r.contexto, semente_diario(opcoes, Diario::analitica), r.orcamentos[analitica]);
  Transacao t;
  while (gerador.proxima(t)) acumular(r, t);

  fechar_contas(r);
  contar_aberturas(r);
  return r;
}

std::int64_t linhas_para_tamanho(Opcoes opcoes, std::uint64_t bytes) {
  auto medir = [&](std::int64_t linhas) {
    // opcoes is a copy, so changing linhas here leaves the caller's options untouched.
    opcoes.linhas = linhas;
    EscritorXml contador(nullptr, opcoes.codificacao, opcoes.crlf);
    escrever_saft(contador, opcoes, planear(opcoes));
    return static_cast<double>(contador.bytes());
  };
  // Size grows linearly with the lines: two small dry runs give the slope and the fixed part.
  constexpr std::int64_t POUCAS = 2'000, MAIS = 20'000;
  const double pequeno = medir(POUCAS);
  const double por_linha = (medir(MAIS) - pequeno) / static_cast<double>(MAIS - POUCAS);
  // Example: 1,000,000 bytes at 2000 lines and 9,100,000 at 20000 give 450 bytes per line; a
  // 45,000,000-byte target gives 2000 + 44,000,000 / 450 ≈ 99,778 lines.
  const double linhas = static_cast<double>(POUCAS) + (static_cast<double>(bytes) - pequeno) / por_linha;
  // A target below the smallest allowed plan returns 0.
  if (linhas < static_cast<double>(LINHAS_MINIMAS)) return 0;
  return static_cast<std::int64_t>(linhas + 0.5);
}
