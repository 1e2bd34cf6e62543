/*
 * Builds a financial statement sheet from a rubric tree. The tree is walked depth first, and each
 * rubric gets a row: a leaf sums the signed terms of its chart codes, and a parent sums its
 * children's rows, which are written above it. The Gerador class keeps the next free row and a map
 * from rubric to row while it writes. That map must be complete before the defined names and the
 * control row are produced, so gerar_demonstracao calls arvore first and then nomes_e_verificacao.
 * termo_da_folha turns one leaf code into a formula term, choosing the SNC column and the sign
 * from the code's prefix and the statement type.
 */
#include "gerador_demonstracao.hpp"

#include <algorithm>
#include <map>

#include "modelo.hpp"

using namespace corvalis;

namespace {

using nlohmann::json;

// The income statement's bottom line, which the balance sheet's "RL_DR" reads.
constexpr std::string_view RESULTADO_LIQUIDO = "Resultado líquido do período";

// N(): a side the chart row's nature leaves empty reads as 0, not as text that breaks the sum.
std::string termo(int sinal, const std::string& valor) {
  std::string saida = sinal < 0 ? "-N(" : "N(";
  return saida.append(valor).append(")");
}

// The style of a rubric at a depth: a list of styles by depth (the last serves the deeper ones),
// or one style for all.
std::uint32_t estilo_por_nivel(const EstilosModelo& estilos, const json& nomes, const char* chave, std::size_t nivel) {
  // A key that is absent gives style 0; a style name that is not in `estilos` throws.
  if (!nomes.contains(chave)) return 0;
  const json& valor = nomes.at(chave);
  // Arrays are clamped at their last entry: with ["a","b"], level 0 gives "a", and levels 1 and
  // deeper give "b".
  const std::string nome = valor.is_array() ? valor.at(std::min(nivel, valor.size() - 1)).get<std::string>() : valor.get<std::string>();
  const auto it = estilos.find(nome);
  if (it == estilos.end()) throw ErroModelo("estilo desconhecido: " + nome);
  return it->second;
}

// "$D$12" (written piecewise: g++ 12 warns falsely on "lit" + std::string chains).
std::string absoluta(const std::string& coluna, std::uint32_t linha) {
  std::string saida = "$";
  return saida.append(coluna).append("$").append(std::to_string(linha));
}

std::uint32_t coluna_de(const std::string& letra) {
  const auto numero = ooxml::column_number(letra);
  if (!numero) throw ErroModelo("coluna inválida: " + letra);
  return *numero;
}

// A heading drops the "Total do" its rubric's total row reads.
std::string titulo_de(const std::string& nome) {
  // The trailing space keeps the forms apart: "Total dos ativos" does not match "Total do ", so it
  // matches "Total dos " and gives "ativos".
  for (std::string_view prefixo : {"Total do ", "Total da ", "Total dos ", "Total das "}) {
    if (nome.starts_with(prefixo)) return nome.substr(prefixo.size());
  }
  return nome;
}

// Collects the codes of every FOLHA node under `no` in depth-first order, with a node's items
// visited before its named sub-rubrics.
void folhas_de(const NoRubricas& no, std::vector<std::string>& codigos) {
  if (no.tipo == NoRubricas::Tipo::FOLHA) codigos.push_back(no.codigo);
  for (const NoRubricas& item : no.itens) folhas_de(item, codigos);
  for (const auto& [nome, filho] : no.rubricas) folhas_de(filho, codigos);
}

// Writes the statement row by row. `_linha` is the next free row, and `_linhas` records where each
// rubric ended up for the later names and control row.
class Gerador {
 public:
  // Required keys are read with `at`, which throws when a key is missing; titulos, entrada_manual
  // and negar fall back to false or empty.
  Gerador(ooxml::Worksheet& folha, const json& config, const PlanoSnc& plano, const EstilosModelo& estilos,
          const std::function<std::string(std::string)>& tratar)
      : _folha(folha), _config(config), _plano(plano), _estilos(estilos), _tratar(tratar),
        _estilos_nomes(config.at("estilos")), _linha(config.at("primeira_linha").get<std::uint32_t>()),
        _coluna_nome(coluna_de(config.at("nome").get<std::string>())), _titulos(config.value("titulos", false)),
        _entrada_manual(config.value("entrada_manual", false)),
        _negar(config.value("negar", std::vector<std::string>())) {
    const std::string tipo = config.at("demonstracao").get<std::string>();
    if (tipo != "balanco" && tipo != "dr") throw ErroModelo("demonstração desconhecida: " + tipo);
    _tipo = tipo == "balanco" ? TipoDemonstracao::BALANCO : TipoDemonstracao::DR;
    // Each period needs coluna, saldo, debito and credito; resultado is optional and defaults to
    // empty.
    for (const json& p : config.at("periodos")) {
      _periodos.push_back({p.at("coluna").get<std::string>(), p.at("saldo").get<std::string>(), p.at("debito").get<std::string>(),
                           p.at("credito").get<std::string>(), p.value("resultado", std::string())});
    }
  }

  void arvore(const NoRubricas& raiz) {
    if (raiz.tipo != NoRubricas::Tipo::OBJETO) throw ErroModelo("a árvore de rubricas não é um objeto");
    // Top-level rubrics start at level 0 with sign +1.
    for (const auto& [nome, valor] : raiz.rubricas) rubrica(nome, valor, 0, 1);
  }

  std::vector<std::pair<std::string, std::string>> nomes_e_verificacao() {
    std::vector<std::pair<std::string, std::string>> nomes;
    // Only the income statement defines the net-result names. A missing "Resultado líquido do
    // período" row throws only when some period asks for a name.
    if (_tipo == TipoDemonstracao::DR) {
      const auto linha = _linhas.find(std::string(RESULTADO_LIQUIDO));
      for (const PeriodoDemonstracao& p : _periodos) {
        if (p.resultado.empty()) continue;
        if (linha == _linhas.end()) throw ErroModelo("a demonstração dos resultados não tem a rubrica " + std::string(RESULTADO_LIQUIDO));
        nomes.emplace_back(p.resultado, absoluta(p.coluna, linha->second));
      }
    }
    // Rubrics other sheets read by name (the ratios): the row across the periods' columns.
    const json nomes_rubricas = _config.value("nomes", json::object());
    for (const auto& [rubrica, nome] : nomes_rubricas.items()) {
      const auto linha = _linhas.find(rubrica);
      if (linha == _linhas.end()) throw ErroModelo("nome de uma rubrica que a árvore não tem: " + rubrica);
      // The name spans the row from the first period's column to the last, for example
      // "$D$12:$E$12".
      std::string intervalo = absoluta(_periodos.front().coluna, linha->second);
      intervalo.append(":").append(absoluta(_periodos.back().coluna, linha->second));
      nomes.emplace_back(nome.get<std::string>(), intervalo);
    }
    // The control row goes below the rubrics and does not advance `_linha`, so it does not affect
    // rows already recorded.
    if (_config.contains("verificacao")) verificacao(_config.at("verificacao"));
    return nomes;
  }

 private:
  std::uint32_t rubrica(const std::string& nome, const NoRubricas& valor, std::size_t nivel, int sinal) {
    // Listing a rubric in `_negar` flips the sign for its whole subtree, so a nested rubric that
    // is also listed flips it back.
    if (std::ranges::find(_negar, nome) != _negar.end()) sinal = -sinal;
    if (valor.tipo != NoRubricas::Tipo::OBJETO) return folha_rubrica(nome, valor, nivel, sinal);
    if (_titulos) {
      texto(_linha, titulo_de(nome), estilo_por_nivel(_estilos, _estilos_nomes, "titulo", nivel));
      ++_linha;
    }
    std::vector<std::uint32_t> filhos;
    // Children are written before the total, so their rows are known when the SUM is built; the
    // heading, when enabled, goes above them.
    for (const auto& [filho, sub] : valor.rubricas) filhos.push_back(rubrica(filho, sub, nivel + 1, sinal));
    const std::uint32_t linha = _linha++;
    texto(linha, nome, estilo_por_nivel(_estilos, _estilos_nomes, "total", nivel));
    for (const PeriodoDemonstracao& p : _periodos) {
      const ooxml::CellRef celula{linha, coluna_de(p.coluna)};
      // An object with no children gets a styled but empty cell rather than a formula.
      if (!filhos.empty()) _folha.set_formula(celula, formula(soma_de_linhas(p.coluna, filhos)));
      _folha.set_style(celula, estilo_por_nivel(_estilos, _estilos_nomes, "valor_total", nivel));
    }
    formulas_da_linha(linha, true);
    // A later rubric with the same name overwrites the recorded row.
    _linhas[nome] = linha;
    return linha;
  }

  std::uint32_t folha_rubrica(const std::string& nome, const NoRubricas& valor, std::size_t nivel, int sinal) {
    std::vector<std::string> codigos;
    // Every code anywhere beneath this rubric is summed directly on its row.
    folhas_de(valor, codigos);
    const std::uint32_t linha = _linha++;
    texto(linha, nome, estilo_por_nivel(_estilos, _estilos_nomes, "rubrica", nivel));
    for (const PeriodoDemonstracao& p : _periodos) {
      const ooxml::CellRef celula{linha, coluna_de(p.coluna)};
      // A rubric without codes is nil, or the auditor's to type on a statement with no chart.
      if (codigos.empty()) {
        // With manual entry, the cell keeps only its style and is left empty for the value to be
        // typed.
        if (_entrada_manual) {
          _folha.set_style(celula, estilo_por_nivel(_estilos, _estilos_nomes, "valor_manual", nivel));
          continue;
        }
        _folha.set_number(celula, 0);
        _folha.set_style(celula, estilo_por_nivel(_estilos, _estilos_nomes, "valor", nivel));
        continue;
      }
      std::string texto_formula;
      for (const std::string& codigo : codigos) {
        const std::string t = termo_da_folha(codigo, _tipo, p, sinal, _plano);
        // A "+" goes between terms only when the next term has no leading "-": "N(a)" followed by
        // "-N(b)" gives "N(a)-N(b)".
        if (!texto_formula.empty() && !t.starts_with('-')) texto_formula += '+';
        texto_formula += t;
      }
      // `_tratar` runs on the joined text so that every link name in the formula is converted
      // once.
      _folha.set_formula(celula, formula(_tratar(texto_formula)));
      _folha.set_style(celula, estilo_por_nivel(_estilos, _estilos_nomes, "valor", nivel));
    }
    formulas_da_linha(linha, false);
    _linhas[nome] = linha;
    return linha;
  }

  void texto(std::uint32_t linha, const std::string& valor, std::uint32_t estilo) {
    _folha.set_text({linha, _coluna_nome}, valor);
    _folha.set_style({linha, _coluna_nome}, estilo);
  }

  // Per-row formulas beside the periods (a variation, its percentage).
  void formulas_da_linha(std::uint32_t linha, bool total) {
    if (!_config.contains("formulas")) return;
    for (const auto& [letra, modelo] : _config.at("formulas").items()) {
      const ooxml::CellRef celula{linha, coluna_de(letra)};
      // The template and this row are passed to com_linha, so each extra column's formula refers
      // to the row it sits on.
      _folha.set_formula(celula, formula(com_linha(modelo.at("formula").get<std::string>(), linha)));
      const std::string chave = total ? "estilo_total" : "estilo";
      // Level 0 with the template object as the style source lets each extra column name its own
      // style for plain and total rows.
      if (modelo.contains(chave)) _folha.set_style(celula, estilo_por_nivel(_estilos, modelo, chave.c_str(), 0));
    }
  }

  // A control row: the difference of two rubrics, zero when the statement balances.
  void verificacao(const json& v) {
    const auto a = _linhas.find(v.at("rubricas").at(0).get<std::string>());
    const auto b = _linhas.find(v.at("rubricas").at(1).get<std::string>());
    if (a == _linhas.end() || b == _linhas.end()) throw ErroModelo("verificação com uma rubrica que a árvore não tem");
    // `_linha + 1` leaves one blank row between the last rubric and the control row.
    const std::uint32_t linha = _linha + 1;
    texto(linha, v.at("texto").get<std::string>(), estilo_por_nivel(_estilos, v, "estilo_texto", 0));
    for (const PeriodoDemonstracao& p : _periodos) {
      std::string diferenca = "ROUND(";
      // For rows 40 and 60 in column D this gives "ROUND(D40-D60,2)". Rounding to two places lets
      // the cell show 0 when the difference is only a tiny fractional remainder.
      diferenca.append(p.coluna).append(std::to_string(a->second)).append("-").append(p.coluna).append(std::to_string(b->second)).append(",2)");
      const ooxml::CellRef celula{linha, coluna_de(p.coluna)};
      _folha.set_formula(celula, formula(diferenca));
      _folha.set_style(celula, estilo_por_nivel(_estilos, v, "estilo_valor", 0));
    }
  }

  ooxml::Worksheet& _folha;
  const json& _config;
  const PlanoSnc& _plano;
  const EstilosModelo& _estilos;
  const std::function<std::string(std::string)>& _tratar;
  const json& _estilos_nomes;
  std::uint32_t _linha;
  std::uint32_t _coluna_nome;
  bool _titulos;
  bool _entrada_manual;
  std::vector<std::string> _negar;
  TipoDemonstracao _tipo = TipoDemonstracao::BALANCO;
  std::vector<PeriodoDemonstracao> _periodos;
  std::map<std::string, std::uint32_t, std::less<>> _linhas;  // rubric -> its (last) row
};

}  // namespace

// Every returned term is wrapped by termo as N(...), except for RL_DR, which returns the bare
// result name.
std::string termo_da_folha(std::string_view folha, TipoDemonstracao tipo, const PeriodoDemonstracao& periodo, int sinal,
                           const PlanoSnc& plano) {
  if (tipo == TipoDemonstracao::DR) {
    // Credit − Debit, the negative of the balance; each leading "-" negates once more.
    while (folha.starts_with('-')) {
      sinal = -sinal;
      folha.remove_prefix(1);
    }
    return termo(-sinal, valor_snc(folha, periodo.saldo, plano));
  }
  // Tested in this order: "DNA42" is a residual row, not the debit side of "NA42".
  if (folha == "RL_DR") {
    if (periodo.resultado.empty()) throw ErroModelo("RL_DR sem o nome do resultado líquido do período");
    // With sinal -1 the name is returned as it is; with sinal 1 it is prefixed with "-".
    std::string saida = sinal < 0 ? "" : "-";
    return saida.append(periodo.resultado);
  }
  // A residual row is read whole from the balance column, with its "DNA" kept as part of the code.
  if (folha.starts_with("DNA")) return termo(sinal, valor_snc(folha, periodo.saldo, plano));
  // "-D" and "+C" reverse the signs that a plain "D" or "C" would give: "-D" negates the debit
  // side, while "+C" keeps the credit side positive.
  if (folha.starts_with("-D")) return termo(-sinal, valor_snc(folha.substr(2), periodo.debito, plano));
  if (folha.starts_with("+C")) return termo(sinal, valor_snc(folha.substr(2), periodo.credito, plano));
  if (folha.starts_with("D")) return termo(sinal, valor_snc(folha.substr(1), periodo.debito, plano));
  if (folha.starts_with("C")) return termo(-sinal, valor_snc(folha.substr(1), periodo.credito, plano));
  // A code without a prefix reads the balance column with the rubric's own sign.
  return termo(sinal, valor_snc(folha, periodo.saldo, plano));
}

std::vector<std::pair<std::string, std::string>> gerar_demonstracao(ooxml::Worksheet& folha, const json& config, const NoRubricas& arvore,
                                                                    const PlanoSnc& plano, const EstilosModelo& estilos,
                                                                    const std::function<std::string(std::string)>& tratar) {
  // arvore fills the row map that nomes_e_verificacao reads, so the two calls must stay in this
  // order.
  Gerador gerador(folha, config, plano, estilos, tratar);
  gerador.arvore(arvore);
  return gerador.nomes_e_verificacao();
}
