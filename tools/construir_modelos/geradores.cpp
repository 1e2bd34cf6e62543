/*
 * Builds the contents of template sheets from the chart of accounts. It writes the SNC sheet, with
 * code, name, nature and debit/credit column pairs, where aggregator rows become SUM formulas over
 * their direct children. It also writes a column of terminal-account names and returns its range,
 * and writes the paired N/N-1 rows of the analysed accounts. Small helpers read column letters and
 * style names from a generator's JSON configuration, build formula texts and fill "{r}"
 * placeholders. Each generator only writes into the worksheet it is given and throws ErroModelo on
 * a bad configuration. filhos_do_agregador supplies the chart positions that each subtotal sums.
 */
#include "geradores.hpp"

#include <algorithm>
#include <stdexcept>
#include <tuple>

#include "app/codigos_conta.hpp"
#include "app/excel_writer/analise_risco.hpp"
#include "app/demonstracoes_financeiras/mapeamento_contas.hpp"
#include "modelo.hpp"

using namespace corvalis;

namespace {

using nlohmann::json;

// True when the code is listed in ACCOUNTS_TO_NOT_CONSIDER_FOR_DNA. filhos_do_agregador skips such
// rows, so their figures are not added into a subtotal.
bool e_detalhe_repetido(std::string_view codigo) {
  return std::ranges::find(ACCOUNTS_TO_NOT_CONSIDER_FOR_DNA, codigo) != ACCOUNTS_TO_NOT_CONSIDER_FOR_DNA.end();
}

}  // namespace

// "SUM(E10:E12,E15)": runs of consecutive rows as ranges.
std::string soma_de_linhas(const std::string& letra, const std::vector<std::uint32_t>& linhas) {
  std::string saida = "SUM(";
  // i marks the start of a run, and j advances while the next row is exactly one more. For
  // {10,11,12,15} and letter "E", i=0 and j=2 give "E10:E12", then i=3 and j=3 give ",E15", so the
  // result is "SUM(E10:E12,E15)". An empty list gives "SUM()". Rows that are not consecutive each
  // stay single references.
  for (std::size_t i = 0; i < linhas.size();) {
    std::size_t j = i;
    while (j + 1 < linhas.size() && linhas[j + 1] == linhas[j] + 1) ++j;
    if (i > 0) saida += ",";
    saida += letra + std::to_string(linhas[i]);
    if (j > i) saida += ":" + letra + std::to_string(linhas[j]);
    i = j + 1;
  }
  return saida + ")";
}

std::string com_linha(std::string modelo, std::uint32_t linha) {
  const std::string r = std::to_string(linha);
  // The search resumes just past the inserted number, so the digits are not rescanned. For
  // example, "E{r}*F{r}" with row 12 becomes "E12*F12".
  for (std::size_t pos = modelo.find("{r}"); pos != std::string::npos; pos = modelo.find("{r}", pos + r.size())) {
    modelo.replace(pos, 3, r);
  }
  return modelo;
}

// A missing key throws from json::at. A present key whose text is not a column letter throws
// ErroModelo naming the key.
std::uint32_t coluna(const nlohmann::json& config, const char* chave) {
  const auto numero = ooxml::column_number(config.at(chave).get<std::string>());
  if (!numero) throw ErroModelo(std::string("coluna inválida em '") + chave + "'");
  return *numero;
}

// An absent key yields 0, so the cell keeps style index 0. A name that is present but not
// registered stops the build.
std::uint32_t estilo(const EstilosModelo& estilos, const nlohmann::json& nomes, const char* chave) {
  if (!nomes.contains(chave)) return 0;
  const std::string nome = nomes.at(chave).get<std::string>();
  const auto it = estilos.find(nome);
  if (it == estilos.end()) throw ErroModelo("estilo desconhecido: " + nome);
  return it->second;
}

ooxml::Formula formula(std::string texto) {
  ooxml::Formula f;
  f.text = std::move(texto);
  return f;
}

// Two passes. The first collects every row whose code starts with the aggregator's code, except
// the aggregator itself, any "DNA" code and the repeated details, and it remembers the row coded
// "DNA"+aggregator. The second pass keeps only the rows that have no shorter collected code as a
// prefix. Example: for aggregator "21" with rows 211, 2111, 212 and DNA21, the first pass collects
// 211, 2111 and 212; 2111 is dropped because of 211; the result is 211 and 212, then DNA21, which
// always goes last.
std::vector<std::size_t> filhos_do_agregador(const PlanoSnc& plano, std::string_view agregador) {
  std::vector<std::size_t> abaixo;
  std::optional<std::size_t> residual;
  for (std::size_t i = 0; i < plano.linhas.size(); ++i) {
    const std::string& codigo = PlanoSnc::codigo(plano.linhas[i]);
    if (codigo == "DNA" + std::string(agregador)) residual = i;
    if (codigo.starts_with("DNA") || codigo == agregador || !codigo.starts_with(agregador) || e_detalhe_repetido(codigo)) {
      continue;
    }
    abaixo.push_back(i);
  }
  std::vector<std::size_t> filhos;
  for (std::size_t i : abaixo) {
    const std::string& codigo = PlanoSnc::codigo(plano.linhas[i]);
    // Every candidate already lies under the aggregator, so a shorter prefix among them is a
    // nearer parent and makes this row a grandchild or deeper.
    const bool tem_pai_mais_perto = std::ranges::any_of(abaixo, [&](std::size_t j) {
      const std::string& outro = PlanoSnc::codigo(plano.linhas[j]);
      return outro.size() < codigo.size() && codigo.starts_with(outro);
    });
    if (!tem_pai_mais_perto) filhos.push_back(i);
  }
  if (residual) filhos.push_back(*residual);
  return filhos;
}

// Chart row i goes to sheet row primeira+i. The same offset turns the children's chart positions
// into sheet rows for the SUM formulas. "pares" lists (debit, credit) column letters, one pair per
// period.
void gerar_plano_snc(ooxml::Worksheet& folha, const json& config, const PlanoSnc& plano, const EstilosModelo& estilos) {
  const std::uint32_t primeira = config.at("primeira_linha").get<std::uint32_t>();
  const json& nomes = config.at("estilos");
  const ConjuntoCodigos& agregadores_do_plano = codigos_agregadores(plano);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pares;
  for (const json& par : config.at("pares")) {
    pares.emplace_back(*ooxml::column_number(par[0].get<std::string>()), *ooxml::column_number(par[1].get<std::string>()));
  }
  const std::uint32_t col_codigo = coluna(config, "codigo");
  const std::uint32_t col_descricao = coluna(config, "descricao");
  const std::uint32_t col_natureza = coluna(config, "natureza");

  for (std::size_t i = 0; i < plano.linhas.size(); ++i) {
    const LinhaPlano& linha_plano = plano.linhas[i];
    const std::uint32_t linha = primeira + static_cast<std::uint32_t>(i);
    const std::string& codigo = PlanoSnc::codigo(linha_plano);
    const bool agregador = agregadores_do_plano.contains(codigo);
    // The "DC" field is the nature. columns_for_dc decides which side of each pair carries values,
    // and the other side gets the "lado_excluido" style.
    const std::string natureza = linha_plano.contains("DC") ? linha_plano.at("DC") : std::string();
    const std::uint32_t estilo_texto = estilo(estilos, nomes, agregador ? "texto_agregador" : "texto");
    const std::uint32_t estilo_valor = estilo(estilos, nomes, agregador ? "valor_agregador" : "valor");
    const std::uint32_t estilo_excluido = estilo(estilos, nomes, "lado_excluido");

    folha.set_text({linha, col_codigo}, codigo);
    folha.set_text({linha, col_descricao}, linha_plano.contains("Descricao") ? linha_plano.at("Descricao") : std::string());
    if (!natureza.empty()) folha.set_text({linha, col_natureza}, natureza);
    // The nature column is styled even on rows that have no nature text.
    for (std::uint32_t c : {col_codigo, col_descricao, col_natureza}) folha.set_style({linha, c}, estilo_texto);

    const auto [tem_debito, tem_credito] = columns_for_dc(natureza);
    std::vector<std::uint32_t> linhas_filhos;
    if (agregador) {
      for (std::size_t filho : filhos_do_agregador(plano, codigo)) linhas_filhos.push_back(primeira + static_cast<std::uint32_t>(filho));
    }
    for (const auto& [debito, credito] : pares) {
      const std::string ld = ooxml::column_name(debito);
      const std::string lc = ooxml::column_name(credito);
      folha.set_style({linha, debito}, tem_debito ? estilo_valor : estilo_excluido);
      folha.set_style({linha, credito}, tem_credito ? estilo_valor : estilo_excluido);
      // Rows that are not aggregators, and aggregators with no children, get styles only and no
      // formula.
      if (!agregador || linhas_filhos.empty()) continue;
      // Figures of the children net by the subtotal's own nature, as the roll-up nets them.
      if (tem_debito && tem_credito) {
        // A row whose nature has both sides sums each side separately into its own column.
        folha.set_formula({linha, debito}, formula(soma_de_linhas(ld, linhas_filhos)));
        folha.set_formula({linha, credito}, formula(soma_de_linhas(lc, linhas_filhos)));
      } else if (tem_debito) {
        // A debit-nature subtotal holds the net figure in its debit column. For children on rows
        // 10 to 12 with pair D/E, D gets "SUM(D10:D12)-SUM(E10:E12)" and E stays without a
        // formula.
        folha.set_formula({linha, debito}, formula(soma_de_linhas(ld, linhas_filhos) + "-" + soma_de_linhas(lc, linhas_filhos)));
      } else {
        folha.set_formula({linha, credito}, formula(soma_de_linhas(lc, linhas_filhos) + "-" + soma_de_linhas(ld, linhas_filhos)));
      }
    }
    // "formulas" maps a column letter to an object holding a "{r}" template and style names. It
    // applies to every row, and aggregator rows take "estilo_agregador".
    if (config.contains("formulas")) {
      for (const auto& [letra, modelo] : config.at("formulas").items()) {
        const ooxml::CellRef celula{linha, *ooxml::column_number(letra)};
        folha.set_formula(celula, formula(com_linha(modelo.at("formula").get<std::string>(), linha)));
        folha.set_style(celula, estilo(estilos, modelo, agregador ? "estilo_agregador" : "estilo"));
      }
    }
  }
}

// Terminal names are written contiguously from the first row, skipping the other chart codes. For
// column C, a first row of 5 and three terminal codes, the function returns "$C$5:$C$7".
std::string gerar_contas_terminais(ooxml::Worksheet& folha, const json& config, const PlanoSnc& plano,
                                   const EstilosModelo& estilos) {
  const std::uint32_t col = coluna(config, "coluna");
  const std::uint32_t primeira = config.at("primeira_linha").get<std::uint32_t>();
  const ConjuntoCodigos terminais = codigos_terminais(plano);
  const std::uint32_t estilo_texto = estilo(estilos, config.at("estilos"), "texto");
  std::uint32_t linha = primeira;
  for (const LinhaPlano& linha_plano : plano.linhas) {
    const std::string& codigo = PlanoSnc::codigo(linha_plano);
    if (!terminais.contains(codigo)) continue;
    folha.set_text({linha, col}, nome_formatado(codigo, plano));
    folha.set_style({linha, col}, estilo_texto);
    ++linha;
  }
  // With no terminal codes, linha-1 would fall above the first row, so the empty case is refused.
  if (linha == primeira) throw ErroModelo("o plano de contas não tem contas terminais");
  const std::string letra = ooxml::column_name(col);
  return "$" + letra + "$" + std::to_string(primeira) + ":$" + letra + "$" + std::to_string(linha - 1);
}

// Account i takes rows primeira+2i for N and primeira+2i+1 for N-1. Every analysed code must have
// an official name, otherwise the build stops.
void gerar_contas_analisadas(ooxml::Worksheet& folha, const json& config, const std::map<std::string, std::string, std::less<>>& nomes,
                             const EstilosModelo& estilos) {
  const std::uint32_t primeira = config.at("primeira_linha").get<std::uint32_t>();
  const json& nomes_estilos = config.at("estilos");
  const std::uint32_t col_codigo = coluna(config, "codigo");
  const std::uint32_t col_descricao = coluna(config, "descricao");
  const std::uint32_t col_periodo = coluna(config, "periodo");
  for (std::size_t i = 0; i < AnaliseRisco::CONTAS_ANALISADAS.size(); ++i) {
    const std::string codigo(AnaliseRisco::CONTAS_ANALISADAS[i]);
    const auto nome = nomes.find(codigo);
    if (nome == nomes.end()) throw ErroModelo("a conta analisada " + codigo + " não está no plano oficial");
    const std::uint32_t linha = primeira + 2 * static_cast<std::uint32_t>(i);
    folha.set_text({linha, col_codigo}, codigo);
    folha.set_text({linha, col_descricao}, nome->second);
    for (std::uint32_t c : {col_codigo, col_descricao}) {
      folha.set_style({linha, c}, estilo(estilos, nomes_estilos, "conta"));
      folha.set_style({linha + 1, c}, estilo(estilos, nomes_estilos, "conta"));
      // Both cells of the pair are styled before the code and name cells are merged across the two
      // rows, so the merged block keeps the style.
      folha.merge({{linha, c}, {linha + 1, c}});
    }
    // Each tuple gives the row offset, the period label and the style-key suffix, so the N-1 row
    // reads "periodo_anterior" and "estilo_anterior".
    for (const auto& [desvio, periodo, sufixo] : {std::tuple(0U, "N", ""), std::tuple(1U, "N-1", "_anterior")}) {
      const std::uint32_t r = linha + desvio;
      folha.set_text({r, col_periodo}, periodo);
      folha.set_style({r, col_periodo}, estilo(estilos, nomes_estilos, (std::string("periodo") + sufixo).c_str()));
      for (const json& valores : config.at("valores")) {
        const std::string intervalo = valores.at("colunas").get<std::string>();
        const std::size_t dois_pontos = intervalo.find(':');
        const auto de = ooxml::column_number(intervalo.substr(0, dois_pontos));
        // "colunas" is either one letter or a range such as "F:H". Without a colon, both ends come
        // from the same letter. Each cell in the range gets the formula with "{r}" set to its own
        // row.
        const auto ate = ooxml::column_number(dois_pontos == std::string::npos ? intervalo : intervalo.substr(dois_pontos + 1));
        if (!de || !ate) throw ErroModelo("colunas inválidas: " + intervalo);
        const std::uint32_t e = estilo(estilos, valores, (std::string("estilo") + sufixo).c_str());
        for (std::uint32_t c = *de; c <= *ate; ++c) {
          folha.set_style({r, c}, e);
          if (valores.contains("formula")) folha.set_formula({r, c}, formula(com_linha(valores.at("formula").get<std::string>(), r)));
        }
      }
    }
  }
}
