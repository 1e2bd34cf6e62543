#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "escritor.hpp"
#include "lancamentos.hpp"

// A SAF-T file is written in one pass, but its header figures (closing balances, TotalDebit,
// NumberOfEntries) precede the lines they sum. So the journals are drawn twice from the same
// seeds: `planear` draws them to work the figures out, `escrever_saft` draws them again and
// writes them.

inline constexpr const char* VERSAO_PREDEFINIDA = "1.04_01";
inline constexpr const char* EMPRESA_PREDEFINIDA = "Exemplo Demonstração, Lda.";
inline constexpr const char* NIF_PREDEFINIDO = "509876544";
// Fewest posting lines a file can have: the year-end closing alone takes some forty.
inline constexpr std::int64_t LINHAS_MINIMAS = 200;

// Whether `versao` is one of the schema versions the generator writes (1.01_01 to 1.04_01).
bool versao_conhecida(const std::string& versao);

struct Saldo {
  std::int64_t debito = 0;   // cents
  std::int64_t credito = 0;  // cents
};

struct Opcoes {
  std::int64_t linhas = 1000;  // posting lines (DebitLine/CreditLine) in the file
  std::uint64_t semente = 1;
  int ano = 2025;
  std::string versao = VERSAO_PREDEFINIDA;
  Codificacao codificacao = Codificacao::utf8;
  bool crlf = false;
  std::string nif = NIF_PREDEFINIDO;
  std::string empresa = EMPRESA_PREDEFINIDA;
  int utilizadores = 0;  // users who post entries; 0 for the five named ones
  // Opening balances by account of the chart (a previous year's closing balances); when empty
  // they are drawn from the seed.
  std::vector<Saldo> aberturas;
};

// What a reader of the general ledger gets for one account: records, debit and credit sums.
struct FigurasConta {
  std::int64_t registos = 0;
  std::int64_t debito = 0;
  std::int64_t credito = 0;
};

// The figures of one file, worked out before it is written.
struct Resumo {
  Contexto contexto;
  std::array<std::int64_t, NUMERO_DIARIOS> orcamentos{};  // lines of each journal
  std::vector<Saldo> aberturas;                           // by account, as written
  std::vector<Saldo> movimentos;                          // by account, every posting line
  std::vector<Saldo> fechos;                              // by account, as written
  std::vector<Transacao> apuramento;                      // the year-end closing ("A")

  // The journal-line records a reader produces: opening balances of movement accounts, then
  // posting lines outside the closing and the cost-accounting chart.
  std::vector<FigurasConta> por_conta;
  std::int64_t registos = 0;
  std::int64_t registos_abertura = 0;
  std::int64_t debito = 0;
  std::int64_t credito = 0;

  std::int64_t linhas = 0;         // every posting line
  std::int64_t transacoes = 0;
  std::int64_t total_debito = 0;   // every DebitAmount under GeneralLedgerEntries
  std::int64_t total_credito = 0;
  std::int64_t abertura_devedora = 0;  // over the movement accounts of the general ledger
  std::int64_t abertura_credora = 0;

  std::int64_t faturas = 0;
  std::int64_t faturas_debito = 0;   // credit notes
  std::int64_t faturas_credito = 0;  // invoices
};

// Works out the figures of the file `opcoes` describe; opcoes.linhas >= LINHAS_MINIMAS.
Resumo planear(const Opcoes& opcoes);

// Writes the whole file; std::logic_error if what was written strays from `resumo`.
void escrever_saft(EscritorXml& escritor, const Opcoes& opcoes, const Resumo& resumo);

// Seed of one journal's stream.
std::uint64_t semente_diario(const Opcoes& opcoes, Diario diario);

// The number of posting lines that brings a file with these options nearest to `bytes`, or 0
// when even the smallest file is larger.
std::int64_t linhas_para_tamanho(Opcoes opcoes, std::uint64_t bytes);
