#include "app/saft_parser/verificacao_totais.hpp"

#include "app/numeros.hpp"

namespace corvalis {

namespace {

// Half a cent: a smaller difference (possible with three decimals) is no difference.
const Decimal MEIO_CENTIMO = *Decimal::ler("0.005");

bool diferem(const Decimal& a, const Decimal& b) { return (a - b).abs() >= MEIO_CENTIMO; }

std::string montante(const Decimal& valor) { return format_number(valor.para_double()); }

}  // namespace

std::vector<std::string> avisos_dos_totais(const TotaisSaft& totais, std::string_view periodo) {
  const std::string prefixo = "SAF-T de " + std::string(periodo) + ": ";
  std::vector<std::string> avisos;

  // Cost-accounting lines post one side only and are part of the declared totals: with them,
  // unequal totals prove nothing.
  if (totais.debito_declarado && totais.credito_declarado && !totais.tem_contas_analiticas &&
      diferem(*totais.debito_declarado, *totais.credito_declarado)) {
    const Decimal& debito = *totais.debito_declarado;
    const Decimal& credito = *totais.credito_declarado;
    avisos.push_back(prefixo + "o total a débito declarado no ficheiro (" + montante(debito) +
                     ") é diferente do total a crédito declarado (" + montante(credito) + ") - diferença de " +
                     montante(debito - credito) + ".");
  }

  if (diferem(totais.abertura_devedora, totais.abertura_credora)) {
    avisos.push_back(prefixo + "os saldos de abertura não estão equilibrados: débito " +
                     montante(totais.abertura_devedora) + ", crédito " + montante(totais.abertura_credora) +
                     " (diferença de " + montante(totais.abertura_devedora - totais.abertura_credora) +
                     "). O balancete e as demonstrações financeiras preenchidos a partir deste ficheiro não vão "
                     "estar equilibrados.");
  }
  return avisos;
}

}  // namespace corvalis
