#pragma once

// The current-accounts workbooks (customers; suppliers and other payables): per rubric, the
// balances of the wrong sign, the balances unmoved since N-1, the entity-by-entity comparison of N
// and N-1, the largest balances, the population the auditor marks for confirmation letters and
// a log of entities that came or went. Computed from trial balances only, so the trial-balance
// source serves as well as a ledger.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/excel_writer/substantive/configuracao.hpp"
#include "app/excel_writer/teste.hpp"
#include "ooxml/styles.hpp"

namespace corvalis {

// The accounts under each prefix in turn (code order within a prefix), each once, less those
// under any of `excluir`.
std::vector<Conta> contas_da_rubrica(const Balancete& balancete, const std::vector<std::string>& prefixos,
                                     const std::vector<std::string>& excluir = {});

// The balances of the wrong side for a rubric of `orientacao` ("DEVEDORA", anything else credit),
// a cent's rounding aside.
std::vector<Conta> contas_contra_natura(const std::vector<Conta>& contas, std::string_view orientacao);

// The N-1 accounts whose balance stood still through N with nothing against it: the same code in
// N within a cent, a balance beyond a cent, and no N line (or, from a trial balance, no year
// movement) on the side opposite the balance.
std::vector<Conta> contas_sem_movimento(const std::vector<Conta>& contas_n_menos_1, const Balancete& n,
                                        const ExtratoOuBalancete& fonte_corrente);

// The largest balances of a table: ten rows at most, the rest summed as "Outros".
struct LinhaRepresentativa {
  std::string entidade;
  double saldo_n = 0.0;
  double saldo_n_menos_1 = 0.0;
  bool operator==(const LinhaRepresentativa&) const = default;
};
struct SaldosRepresentativos {
  std::vector<LinhaRepresentativa> linhas;
  double outros_n = 0.0;
  double outros_n_menos_1 = 0.0;
};
// `modo`: "DEVEDORES" and "AMBOS_DEVEDORES_PRIMEIRO" read balances debit-positive, any other
// credit-positive; "DEVEDORES" and "CREDORES" keep only balances on their own side, in both years.
SaldosRepresentativos saldos_representativos(const std::vector<Conta>& n,
                                             const std::optional<std::vector<Conta>>& n_menos_1,
                                             std::string_view modo);

class TesteContasCorrentes : public Teste {
 public:
  static constexpr std::string_view ROTULO_ENTIDADE = "Entidade";
  static constexpr std::string_view ROTULO_DESIGNACAO = "Designação";
  static constexpr std::string_view ROTULO_CONTA = "Conta";
  static constexpr double _TOLERANCIA = 0.01;
  static constexpr std::size_t _MAX_REPRESENTATIVOS = 10;
  static constexpr std::string_view MARCA_SELECAO = "Sim";
  static constexpr std::string_view MARCA_NOVA = "Não";

  void fill_excel_file() override;

  const ConfiguracaoSubstantiva& configuracao() const noexcept { return _config; }

  // The log's import date; today when not set.
  std::optional<Data> data_importacao;

 protected:
  TesteContasCorrentes(std::string_view config_name, std::string file_name);

 private:
  struct Periodos;
  struct Escolhas;
  // The first block of the rubric whose sheet is missing or of an older layout; nothing when all fit.
  std::optional<std::string> _folha_que_falha(ooxml::Workbook& wb, const ConfiguracaoSubstantiva& rubrica);
  void _preencher_rubrica(ooxml::Workbook& wb, const ConfiguracaoSubstantiva& rubrica, const Periodos& p);
  void _lista(ooxml::Worksheet& ws, const ConfiguracaoSubstantiva& bloco, const std::vector<Conta>& contas,
              const Periodos& p, bool sem_movimento);
  // The comparison; returns the N accounts written.
  std::vector<Conta> _comparacao(ooxml::Worksheet& ws, const ConfiguracaoSubstantiva& rubrica, const Periodos& p);
  void _representativos(ooxml::Workbook& wb, const ConfiguracaoSubstantiva& rubrica, const Periodos& p);
  void _confirmacoes(ooxml::Workbook& wb, const ConfiguracaoSubstantiva& rubrica, const Periodos& p);
  // Empties a row's cells over the columns and undoes the one-row merges lying on them.
  void _esvaziar(ooxml::Worksheet& ws, std::uint32_t linha, std::uint32_t primeira, std::uint32_t ultima);
  // The share of the balance in `coluna_saldo` in the totals row, written in `coluna`.
  void _percentagem(ooxml::Worksheet& ws, std::uint32_t linha, std::uint32_t coluna, std::uint32_t coluna_saldo,
                    std::uint32_t linha_totais, const ooxml::Font& fonte);

  ConfiguracaoSubstantiva _config;
};

class CreditosAReceber : public TesteContasCorrentes {
 public:
  static constexpr std::string_view NOME_FICHEIRO = "03_Ativo_Creditos a Receber.xlsx";
  static constexpr std::string_view CONFIG_NAME = "Creditos a Receber";
  explicit CreditosAReceber(std::string caminho = std::string(NOME_FICHEIRO))
      : TesteContasCorrentes(CONFIG_NAME, std::move(caminho)) {}
};

class DividasAPagar : public TesteContasCorrentes {
 public:
  static constexpr std::string_view NOME_FICHEIRO = "04_Passivo_Dividas a pagar.xlsx";
  static constexpr std::string_view CONFIG_NAME = "Dividas a pagar";
  explicit DividasAPagar(std::string caminho = std::string(NOME_FICHEIRO))
      : TesteContasCorrentes(CONFIG_NAME, std::move(caminho)) {}
};

}  // namespace corvalis
