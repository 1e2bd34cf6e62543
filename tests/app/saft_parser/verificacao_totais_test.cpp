/*
 * Checks avisos_dos_totais, which turns a file's TotaisSaft and a period label into warning texts,
 * against a table of cases. Two helpers build a TotaisSaft from text, with a null pointer for a
 * total the file lacks.
 */
#include "app/saft_parser/verificacao_totais.hpp"

#include <gtest/gtest.h>

using namespace corvalis;

namespace {

// A null pointer gives nullopt, as a missing total does; any other text is parsed by Decimal::ler.
std::optional<Decimal> d(const char* texto) { return texto ? Decimal::ler(texto) : std::nullopt; }

TotaisSaft totais(const char* debito, const char* credito, bool analiticas = false, const char* abertura_d = "0",
                  const char* abertura_c = "0") {
  // Opening balances are not optional, so their text must parse.
  return TotaisSaft{d(debito), d(credito), analiticas, *d(abertura_d), *d(abertura_c)};
}

TEST(AvisosDosTotais, TabelaDeCasos) {
  struct Caso {
    const char* nome;
    TotaisSaft totais;
    const char* periodo;
    std::vector<std::string> avisos;
  };
  // 150000.00 − 149000.00 gives the difference 1 000,00, written with spaces between thousands and
  // a decimal comma.
  const std::string abertura_n1 =
      "SAF-T de N-1: os saldos de abertura não estão equilibrados: débito 150 000,00, crédito 149 000,00 "
      "(diferença de 1 000,00). O balancete e as demonstrações financeiras preenchidos a partir deste ficheiro não "
      "vão estar equilibrados.";
  // A gap of 0.004 gives no warning and 0.005 does, shown as 0,01 while both totals print as 1
  // 000,00; 12.5 − 1234567.5 gives −1 234 555,00; a missing total, or cost-accounting accounts,
  // skips only the declared-totals check; the 30-digit case differs by 0.003, which must still
  // count as below half a cent.
  const Caso casos[] = {
      {"balanced", totais("1000.00", "1000", false, "5", "5.000"), "N", {}},
      {"difference below half a cent", totais("1000.004", "1000.000"), "N", {}},
      {"difference of half a cent",
       totais("1000.005", "1000.000"),
       "N",
       {"SAF-T de N: o total a débito declarado no ficheiro (1 000,00) é diferente do total a crédito declarado "
        "(1 000,00) - diferença de 0,01."}},
      {"credit larger: negative difference",
       totais("12.5", "1234567.5"),
       "Interinos",
       {"SAF-T de Interinos: o total a débito declarado no ficheiro (12,50) é diferente do total a crédito declarado "
        "(1 234 567,50) - diferença de -1 234 555,00."}},
      {"no TotalCredit", totais("1000", nullptr), "N", {}},
      {"no TotalDebit", totais(nullptr, "1000"), "N", {}},
      {"cost-accounting file: opening balances still checked", totais("10", "20", true, "150000.00", "149000.00"),
       "N-1", {abertura_n1}},
      {"both fail, declared totals first",
       totais("10", "20", false, "150000.00", "149000.00"),
       "N-1",
       {"SAF-T de N-1: o total a débito declarado no ficheiro (10,00) é diferente do total a crédito declarado "
        "(20,00) - diferença de -10,00.",
        abertura_n1}},
      {"magnitudes beyond a double's exact range",
       totais("123456789012345678901234567890.001", "123456789012345678901234567890.004"), "N", {}},
  };
  for (const Caso& caso : casos) {
    EXPECT_EQ(avisos_dos_totais(caso.totais, caso.periodo), caso.avisos) << caso.nome;
  }
}

}  // namespace
