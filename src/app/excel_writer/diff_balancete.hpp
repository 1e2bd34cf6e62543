#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/demonstracoes_financeiras/balancete_analitico.hpp"
#include "app/excel_writer/teste.hpp"
#include "ooxml/cell.hpp"

namespace ooxml {
class Worksheet;
}

namespace corvalis::diff_balancete {

// The "Alterações" sheet of 01_BL.xlsx: since a fill rewrites each analytic trial-balance sheet
// whole, this log of balance changes is the only record of what a re-imported SAF-T changed. Rows
// are only ever appended; the date and time column tells the fills apart.

inline constexpr std::string_view FOLHA_ALTERACOES = "Alterações";
inline constexpr std::uint32_t PRIMEIRA_LINHA_DADOS = 8;

inline constexpr std::uint32_t COLUNA_DATA_HORA = 3;             // C
inline constexpr std::uint32_t COLUNA_FOLHA = 4;                 // D
inline constexpr std::uint32_t COLUNA_SITUACAO = 5;              // E
inline constexpr std::uint32_t COLUNA_CONTA = 6;                 // F
inline constexpr std::uint32_t COLUNA_ABERTURA_ANTERIOR = 7;     // G
inline constexpr std::uint32_t COLUNA_ABERTURA_ATUALIZADO = 8;   // H
inline constexpr std::uint32_t COLUNA_FECHO_ANTERIOR = 9;        // I
inline constexpr std::uint32_t COLUNA_FECHO_ATUALIZADO = 10;     // J

inline constexpr std::string_view SITUACAO_ADICAO = "Adição";
inline constexpr std::string_view SITUACAO_REMOCAO = "Remoção";
inline constexpr std::string_view SITUACAO_ALTERACAO_ABERTURA = "Alteração Abertura";
inline constexpr std::string_view SITUACAO_ALTERACAO_FECHO = "Alteração Fecho";
inline constexpr std::string_view SITUACAO_ALTERACAO_ABERTURA_E_FECHO = "Alteração Abertura e Fecho";

// One movement account's net balances in one fill (debit minus credit, rounded to cents).
struct SaldosConta {
  double abertura = 0.0;
  double fecho = 0.0;
  bool operator==(const SaldosConta&) const = default;
};

// Account code -> its balances.
using SaldosPorConta = std::map<std::string, SaldosConta, std::less<>>;

// One row of the log. The "before" pair is absent for a new account, the "now" pair for a vanished one.
struct EntradaAlteracao {
  std::string folha;
  std::string conta;
  std::string situacao;
  std::optional<double> abertura_anterior;
  std::optional<double> abertura_atualizado;
  std::optional<double> fecho_anterior;
  std::optional<double> fecho_atualizado;

  // True when the account is gone from the new trial balance.
  bool conta_desapareceu() const noexcept { return !abertura_atualizado && !fecho_atualizado; }
  bool operator==(const EntradaAlteracao&) const = default;
};

// The balances of the movement ("M") rows of an analytic trial balance; aggregators are sums of
// those and are not compared.
SaldosPorConta saldos_das_linhas(const std::vector<LinhaBalanceteAnalitico>& linhas);

// The log rows of sheet `folha`, in code order: every account whose opening or closing balance
// differs in cents between the sheet before the refill (`antigos`) and the new trial balance, or
// that is only on one side. The same balances give no rows.
std::vector<EntradaAlteracao> planear_alteracoes(const SaldosPorConta& antigos, const SaldosPorConta& novos,
                                                 std::string_view folha);

// Appends the rows below the last row holding anything in C to J (rows the auditor emptied in
// between stay empty), all stamped with `momento`, the fill's start; an absent amount leaves its
// cell alone. Returns how many rows were written.
std::size_t escrever_alteracoes(const Escrita& escrever, ooxml::Worksheet& ws,
                                const std::vector<EntradaAlteracao>& entradas, const ooxml::DateTime& momento);

}  // namespace corvalis::diff_balancete
