#include "app/demonstracoes_financeiras/demonstracao_financeira.hpp"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "app/csv.hpp"
#include "app/paths.hpp"
#include "app/plataforma.hpp"
#include "ooxml/durable_file.hpp"

namespace corvalis {

namespace {

constexpr std::string_view RESULTADO_LIQUIDO = "Resultado líquido do período";

NoRubricas arvore_do_programa(std::string_view ficheiro) {
  return carregar_arvore_rubricas(caminho_recurso({"data", "resources", ficheiro}));
}

BalanceteSnc do_saft_se_ausente(const std::string& saft_file, std::optional<BalanceteSnc> trial_balance) {
  return trial_balance ? std::move(*trial_balance) : get_balancete_01(saft_file);
}

// Half to even from the exact binary value (the default rounding mode).
double inteiro_mais_proximo(double total) { return std::nearbyint(total) + 0.0; }

// A whole number as its digits, whatever the locale.
std::string sem_decimais(double valor) {
  char texto[400];
  const auto fim = std::to_chars(texto, texto + sizeof texto, valor, std::chars_format::fixed, 0).ptr;
  return std::string(texto, fim);
}

}  // namespace

DemonstracaoFinanceira::DemonstracaoFinanceira(BalanceteSnc trial_balance) : _tabela(std::move(trial_balance)) {
  for (std::size_t i = 0; i < _tabela.header.size(); ++i) _idx.try_emplace(_tabela.header[i], i);
  for (const char* coluna : {"Codigo", "Debit", "Credit"}) {
    if (!_idx.contains(coluna)) throw std::out_of_range(std::string("o balancete SNC não tem a coluna '") + coluna + "'");
  }
  const std::size_t codigo = _idx.find("Codigo")->second;
  for (std::size_t i = 0; i < _tabela.rows.size(); ++i) {
    _accounts.try_emplace(std::get<std::string>(_tabela.rows[i].at(codigo)), i);
  }
}

void DemonstracaoFinanceira::_calcular_rubricas(const NoRubricas& arvore) {
  _rubricas.clear();
  _total(arvore);
}

double DemonstracaoFinanceira::_total(const NoRubricas& no) {
  double soma = 0.0;
  switch (no.tipo) {
    case NoRubricas::Tipo::OBJETO:
      for (const auto& [nome, valor] : no.rubricas) {
        const double total = _total(valor);
        _rubricas.emplace_back(nome, total);
        soma += total;
      }
      return soma;
    case NoRubricas::Tipo::LISTA:
      for (const NoRubricas& item : no.itens) soma += _total(item);
      return soma;
    case NoRubricas::Tipo::FOLHA:
      break;
  }
  return _resolve_leaf(no.codigo);
}

double DemonstracaoFinanceira::get_line_value(std::string_view line_to_get) const {
  double soma = 0.0;
  for (const auto& [nome, total] : _rubricas) {
    if (nome == line_to_get) soma += total;
  }
  return soma;
}

std::string DemonstracaoFinanceira::_csv_value(double total) const { return sem_decimais(inteiro_mais_proximo(total)); }

void DemonstracaoFinanceira::write_to_csv(std::ostream& saida) const {
  std::string registo;
  for (const auto& [nome, total] : _rubricas) {
    registo.clear();
    acrescentar_campo_csv(registo, nome, ',');
    registo += ',';
    acrescentar_campo_csv(registo, _csv_value(total), ',');
    saida << registo << "\r\n";
  }
}

void DemonstracaoFinanceira::write_to_csv(const std::string& file_name) const {
  // Written beside the target and renamed over it: an earlier CSV is never left half-written.
  const std::filesystem::path alvo = plataforma::caminho_utf8(file_name);
  std::filesystem::path novo = alvo;
  novo += ".novo";
  try {
    std::ofstream saida(novo, std::ios::binary | std::ios::trunc);
    if (!saida) throw std::system_error(errno, std::generic_category(), "Não foi possível criar '" + file_name + "'");
    write_to_csv(saida);
    saida.close();
    if (!saida) throw std::system_error(errno, std::generic_category(), "Não foi possível escrever '" + file_name + "'");
    ooxml::replace_file(novo, alvo);
  } catch (...) {
    std::error_code ignorado;
    std::filesystem::remove(novo, ignorado);
    throw;
  }
}

const std::vector<ValorSnc>& DemonstracaoFinanceira::_linha(std::string_view codigo) const {
  const auto linha = _accounts.find(codigo);
  if (linha == _accounts.end()) {
    throw std::out_of_range("a rubrica refere o código '" + std::string(codigo) + "', que não consta do balancete SNC");
  }
  return _tabela.rows[linha->second];
}

double DemonstracaoFinanceira::_debito(std::string_view codigo) const {
  return std::get<double>(_linha(codigo).at(_idx.find("Debit")->second));
}

double DemonstracaoFinanceira::_credito(std::string_view codigo) const {
  return std::get<double>(_linha(codigo).at(_idx.find("Credit")->second));
}

DemonstracaoResultados::DemonstracaoResultados(const std::string& saft_file, std::optional<BalanceteSnc> trial_balance)
    : DemonstracaoResultados(do_saft_se_ausente(saft_file, std::move(trial_balance)),
                             arvore_do_programa(ficheiro_rubricas)) {}

DemonstracaoResultados::DemonstracaoResultados(BalanceteSnc trial_balance, const NoRubricas& arvore)
    : DemonstracaoFinanceira(std::move(trial_balance)) {
  _calcular_rubricas(arvore);
}

double DemonstracaoResultados::_resolve_leaf(std::string_view account_number) {
  if (account_number.starts_with("-")) return -_resolve_leaf(account_number.substr(1));
  return _credito(account_number) - _debito(account_number);
}

Balanco::Balanco(const std::string& saft_file, std::optional<BalanceteSnc> trial_balance)
    : DemonstracaoFinanceira(do_saft_se_ausente(saft_file, std::move(trial_balance))) {
  _calcular_rubricas(arvore_do_programa(ficheiro_rubricas));
}

Balanco::Balanco(BalanceteSnc trial_balance, const NoRubricas& arvore, NoRubricas arvore_dr)
    : DemonstracaoFinanceira(std::move(trial_balance)), _arvore_dr(std::move(arvore_dr)) {
  _calcular_rubricas(arvore);
}

double Balanco::_resultado_liquido() {
  if (!_rl_dr) {
    if (!_arvore_dr) _arvore_dr = arvore_do_programa(DemonstracaoResultados::ficheiro_rubricas);
    const DemonstracaoResultados dr(_trial_balance(), *_arvore_dr);
    _rl_dr = -dr.get_line_value(RESULTADO_LIQUIDO);
  }
  return *_rl_dr;
}

double Balanco::_resolve_leaf(std::string_view account_number) {
  const std::string_view c = account_number;
  // Tested in this order: "DNA42" is a residual row, not the debit side of "NA42".
  if (c == "RL_DR") return _resultado_liquido();
  if (c.starts_with("DNA")) return _debito(c) - _credito(c);
  if (c.starts_with("-D")) return -_debito(c.substr(2));
  if (c.starts_with("+C")) return _credito(c.substr(2));
  if (c.starts_with("D")) return _debito(c.substr(1));
  if (c.starts_with("C")) return -_credito(c.substr(1));
  return _debito(c) - _credito(c);
}

std::string Balanco::_csv_value(double total) const { return sem_decimais(std::abs(inteiro_mais_proximo(total))); }

}  // namespace corvalis
