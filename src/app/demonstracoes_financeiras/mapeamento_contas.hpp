#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/demonstracoes_financeiras/balancete.hpp"

namespace corvalis {

// Account attribution: posted accounts that no terminal row of the SNC chart covers end up only in
// an aggregator or a "DNA" residual. The auditor's designations (binding) redirect them before the
// roll-up; "Mapeamento de contas.csv" only proposes a chart row for each.

// An account still to map, with the suggestion shown for it.
struct ContaPorMapear {
  std::string codigo;
  std::string nome;
  std::optional<std::string> sugestao;  // as `nome_formatado` writes it

  bool operator==(const ContaPorMapear&) const = default;
};

// The chart's terminal codes: neither "DNA" rows nor aggregators.
ConjuntoCodigos codigos_terminais(const PlanoSnc& plano);

// The same for the program's chart, computed once per process.
const ConjuntoCodigos& codigos_terminais();

// Whether the code starts with a terminal code, i.e. lands on a terminal row.
bool conta_esta_atribuida(std::string_view codigo, const ConjuntoCodigos& terminais = codigos_terminais());

// "{codigo} - {descricao}", or "{codigo} - {descricao do agregador} - {descricao}" when a shorter
// real chart code prefixes it (the longest one); std::out_of_range for a code not in the chart.
std::string nome_formatado(std::string_view codigo, const PlanoSnc& plano = load_accounts_chart());

// The suggestion file: per source code (a prefix), a plain target or a target per balance side.
class SugestoesMapeamento {
 public:
  // Reads the file and checks every target against `terminais`; ErroDeValor naming the line of a
  // target that is not terminal, std::out_of_range for a missing column.
  SugestoesMapeamento(const std::string& caminho, const ConjuntoCodigos& terminais);

  // "Mapeamento de contas.csv" of the resource folder against the program's chart, read once per
  // process (a failed read is retried on the next use).
  static const SugestoesMapeamento& do_programa();

  // The target chart code for an account with that balance (debit minus credit): the longest
  // source the code starts with; nullopt when none, or when its side has no target.
  std::optional<std::string> alvo(std::string_view codigo, double saldo) const;

 private:
  struct Alvos {
    std::optional<std::string> simples, devedor, credor;
  };
  std::map<std::string, Alvos, std::less<>> _por_fonte;
};

// What attribution works on: a chart, its terminal codes and the suggestions.
struct RegrasAtribuicao {
  const PlanoSnc& plano;
  const ConjuntoCodigos& terminais;
  const SugestoesMapeamento& sugestoes;

  // The program's own resource files.
  static RegrasAtribuicao do_programa();
};

// The suggestion for an account with that balance, formatted by `nome_formatado`; nullopt when
// the file has nothing for it.
std::optional<std::string> sugestao_para_conta(std::string_view codigo, double saldo,
                                               const RegrasAtribuicao& regras = RegrasAtribuicao::do_programa());

// Account code -> the chart code the auditor designated for it.
using Designacoes = std::map<std::string, std::string, std::less<>>;

// The trial balance with designated accounts moved to their chart code, and the accounts still
// to map.
struct Redirecionamento {
  Balancete balancete;
  std::vector<ContaPorMapear> por_mapear;
};

// Moves every unattributed account with a designation onto its designated code (merging debit with
// debit, credit with credit, the first account's name kept); the others without one are listed,
// in code order, blank codes excepted.
Redirecionamento redirecionar_contas_nao_atribuidas(const Balancete& balancete, const Designacoes& designacoes,
                                                    const RegrasAtribuicao& regras = RegrasAtribuicao::do_programa());

}  // namespace corvalis
