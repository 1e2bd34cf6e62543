/*
 * Gathers a Resumo's totals, its per-account figures and the run's version and year into one JSON
 * object, and writes it to the given path indented by two. Amounts pass through texto_centimos, so
 * they stay exact decimal strings rather than floating-point numbers.
 */
#include "esperado.hpp"

#include <fstream>
#include <ios>
#include <nlohmann/json.hpp>

#include "plano.hpp"

void escrever_esperado(const std::filesystem::path& caminho, const Opcoes& opcoes, const Resumo& resumo) {
  const auto& plano = PlanoContas::snc();
  nlohmann::json por_conta = nlohmann::json::object();
  for (int k = 0; k < plano.tamanho(); ++k) {
    const auto& f = resumo.por_conta[static_cast<std::size_t>(k)];
    // Accounts without records are left out of por_conta.
    if (f.registos == 0) continue;
    por_conta[plano[k].codigo] = {
        {"registos", f.registos}, {"debito", texto_centimos(f.debito)}, {"credito", texto_centimos(f.credito)}};
  }
  const nlohmann::json figuras = {
      {"registos", resumo.registos},
      {"registos_abertura", resumo.registos_abertura},
      {"debito", texto_centimos(resumo.debito)},
      {"credito", texto_centimos(resumo.credito)},
      {"por_conta", std::move(por_conta)},
      {"linhas_lancamento", resumo.linhas},
      {"total_debito_declarado", texto_centimos(resumo.total_debito)},
      {"total_credito_declarado", texto_centimos(resumo.total_credito)},
      {"abertura_devedora", texto_centimos(resumo.abertura_devedora)},
      {"abertura_credora", texto_centimos(resumo.abertura_credora)},
      {"transacoes", resumo.transacoes},
      {"versao", opcoes.versao},
      {"ano", opcoes.ano},
  };
  // Binary mode keeps the final '\n' untranslated.
  std::ofstream saida(caminho, std::ios::binary);
  saida << figuras.dump(2) << '\n';
  // Closing before the check makes a failure while flushing the last bytes show up as well.
  saida.close();
  if (!saida) throw std::ios_base::failure("escrita recusada");
}
