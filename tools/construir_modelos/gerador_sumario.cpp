/*
 * Writes an area's lead sheet. It first selects the chart rows whose code, or whose residual row's
 * base code, starts with one of the configured prefixes. Each selected row gets its code, its
 * description, formulas for N and N-1 that read the configured SNC columns through the linked
 * 01_BL.xlsx, a variation and a percentage, and styled auditor columns. Aggregators are styled
 * apart from plain accounts. A final total row sums only the rows that no other area row lies
 * under, so each balance is counted once.
 */
#include "gerador_sumario.hpp"

#include <algorithm>

#include "modelo.hpp"

using namespace corvalis;

namespace {

using nlohmann::json;

// The code a row sums under: a residual row "DNA62" belongs to 62.
std::string_view raiz(std::string_view codigo) { return codigo.starts_with("DNA") ? codigo.substr(3) : codigo; }

// Whether `outro` is an aggregator above `codigo` (a residual row sits under its own aggregator).
bool acima(std::string_view outro, std::string_view codigo) {
  if (outro.starts_with("DNA") || outro == codigo) return false;
  const std::string_view r = raiz(codigo);
  return r.starts_with(outro) && (outro.size() < r.size() || codigo.starts_with("DNA"));
}

}  // namespace

std::vector<std::size_t> linhas_da_area(const PlanoSnc& plano, const std::vector<std::string>& prefixos) {
  std::vector<std::size_t> linhas;
  for (std::size_t i = 0; i < plano.linhas.size(); ++i) {
    const std::string_view r = raiz(PlanoSnc::codigo(plano.linhas[i]));
    // Empty prefixes match nothing. Prefix "6" takes "DNA62" because its base code is "62".
    if (std::ranges::any_of(prefixos, [&](const std::string& p) { return !p.empty() && r.starts_with(p); })) linhas.push_back(i);
  }
  return linhas;
}

void gerar_sumario_area(ooxml::Worksheet& folha, const json& config, const PlanoSnc& plano, const EstilosModelo& estilos,
                        const json& ligacoes) {
  const std::vector<std::string> prefixos = config.at("prefixos").get<std::vector<std::string>>();
  const std::vector<std::size_t> area = linhas_da_area(plano, prefixos);
  if (area.empty()) throw ErroModelo("nenhuma conta do plano começa por " + json(prefixos).dump());
  // If com_ligacoes leaves "[01_BL.xlsx]" unchanged, the workbook has no link for it, and the
  // formulas below would have nowhere to point.
  if (com_ligacoes("[01_BL.xlsx]", ligacoes) == "[01_BL.xlsx]") throw ErroModelo("o sumário da área precisa da ligação a 01_BL.xlsx");
  const std::uint32_t primeira = config.at("primeira_linha").get<std::uint32_t>();
  const json& nomes = config.at("estilos");
  const json& snc = config.at("snc");
  const std::uint32_t col_codigo = coluna(config, "codigo");
  const std::uint32_t col_descricao = coluna(config, "descricao");
  const std::uint32_t col_n = coluna(config, "n");
  const std::uint32_t col_n1 = coluna(config, "n_1");
  const std::uint32_t col_variacao = coluna(config, "variacao");
  const std::uint32_t col_percentagem = coluna(config, "percentagem");
  // The referencia and conclusao columns are only styled; they are left empty for the auditor.
  const std::vector<std::uint32_t> cols_auditor = {coluna(config, "referencia"), coluna(config, "conclusao")};
  const std::string n = ooxml::column_name(col_n);
  const std::string n1 = ooxml::column_name(col_n1);
  const std::string v = ooxml::column_name(col_variacao);
  // With row 10 and N, N-1 and variation in D, E and F, this gives "D10-E10" and
  // "IF(E10=0,"",F10/ABS(E10))". ABS keeps the percentage's sign equal to the change's sign, and a
  // zero N-1 gives an empty cell instead of a division by zero.
  const auto variacao = [&](std::uint32_t linha) {
    const std::string r = std::to_string(linha);
    return std::pair{n + r + "-" + n1 + r, "IF(" + n1 + r + "=0,\"\"," + v + r + "/ABS(" + n1 + r + "))"};
  };
  const ConjuntoCodigos& agregadores = codigos_agregadores(plano);

  std::vector<std::uint32_t> de_topo;
  for (std::size_t k = 0; k < area.size(); ++k) {
    const std::string& codigo = PlanoSnc::codigo(plano.linhas[area[k]]);
    // Rows follow chart order with no gaps, starting at the first configured row.
    const std::uint32_t linha = primeira + static_cast<std::uint32_t>(k);
    const bool agregador = agregadores.contains(codigo);
    const LinhaPlano& linha_plano = plano.linhas[area[k]];
    folha.set_text({linha, col_codigo}, codigo);
    // A chart row without "Descricao" gets an empty description.
    folha.set_text({linha, col_descricao}, linha_plano.contains("Descricao") ? linha_plano.at("Descricao") : std::string());
    for (std::uint32_t c : {col_codigo, col_descricao}) folha.set_style({linha, c}, estilo(estilos, nomes, agregador ? "texto_agregador" : "texto"));
    const std::uint32_t estilo_valor = estilo(estilos, nomes, agregador ? "valor_agregador" : "valor");
    for (const auto& [col, chave] : {std::pair{col_n, "n"}, std::pair{col_n1, "n_1"}}) {
      folha.set_formula({linha, col}, formula(com_ligacoes(valor_snc(codigo, snc.at(chave).get<std::string>(), plano), ligacoes)));
      folha.set_style({linha, col}, estilo_valor);
    }
    const auto [valor, percentagem] = variacao(linha);
    folha.set_formula({linha, col_variacao}, formula(valor));
    folha.set_style({linha, col_variacao}, estilo_valor);
    folha.set_formula({linha, col_percentagem}, formula(percentagem));
    folha.set_style({linha, col_percentagem}, estilo(estilos, nomes, agregador ? "percentagem_agregador" : "percentagem"));
    for (std::uint32_t c : cols_auditor) folha.set_style({linha, c}, estilo(estilos, nomes, "auditor"));
    // A row is at the top when no other code in the area lies above it, judged by acima.
    const bool tem_pai = std::ranges::any_of(area, [&](std::size_t j) { return acima(PlanoSnc::codigo(plano.linhas[j]), codigo); });
    if (!tem_pai) de_topo.push_back(linha);
  }

  // The total adds the rows at the top of the area only, so no balance counts twice.
  const std::uint32_t total = primeira + static_cast<std::uint32_t>(area.size());
  folha.set_text({total, col_descricao}, "Total da área");
  folha.set_style({total, col_codigo}, estilo(estilos, nomes, "total_rotulo"));
  folha.set_style({total, col_descricao}, estilo(estilos, nomes, "total_rotulo"));
  for (std::uint32_t col : {col_n, col_n1}) {
    std::string soma = "SUM(";
    const std::string letra = ooxml::column_name(col);
    // Commas join the top rows, so rows 10 and 14 in column D give "SUM(D10,D14)".
    for (std::size_t i = 0; i < de_topo.size(); ++i) soma.append(i ? "," : "").append(letra).append(std::to_string(de_topo[i]));
    folha.set_formula({total, col}, formula(soma + ")"));
    folha.set_style({total, col}, estilo(estilos, nomes, "total"));
  }
  const auto [valor, percentagem] = variacao(total);
  folha.set_formula({total, col_variacao}, formula(valor));
  folha.set_style({total, col_variacao}, estilo(estilos, nomes, "total"));
  folha.set_formula({total, col_percentagem}, formula(percentagem));
  folha.set_style({total, col_percentagem}, estilo(estilos, nomes, "total_percentagem"));
  for (std::uint32_t c : cols_auditor) folha.set_style({total, c}, estilo(estilos, nomes, "total_auditor"));
}
