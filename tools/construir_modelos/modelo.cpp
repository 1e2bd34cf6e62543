/*
 * Builds one .xlsx template from its JSON source. construir_modelo writes a seed workbook, opens
 * it and registers the named styles. Then, sheet by sheet, it runs the sheet's generator, writes
 * headings and cells, sets sizes, notes, links, images, merges and frozen panes, and adds filter
 * and print names. Finally it adds the workbook-level names, hides sheets and saves. Formula text
 * from a source always passes through three rewrites in a fixed order: {linha_snc:…}, then
 * {snc:…:…}, then external workbook names replaced by link indices.
 */
#include "modelo.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "gerador_demonstracao.hpp"
#include "gerador_sumario.hpp"
#include "geradores.hpp"
#include "logotipo.hpp"
#include "ooxml/formula.hpp"
#include "ooxml/workbook.hpp"
#include "parsing/text.hpp"
#include "semente.hpp"

using namespace corvalis;

namespace {

using nlohmann::json;

// There are 914400 EMUs per inch, and at 96 pixels per inch that is 9525 per pixel.
constexpr std::int64_t EMU_POR_PIXEL = 9525;
// A style over more cells than this is a typo in a source (a whole column, a whole sheet), and
// would make the builder write cells for minutes.
constexpr std::uint64_t MAX_CELULAS_ESTILO = 100'000;
// The first chart row of the SNC sheet of 01_BL.xlsx ("primeira_linha" of its source).
constexpr std::size_t PRIMEIRA_LINHA_SNC = 9;

// Wraps a sheet name in apostrophes and doubles any apostrophe inside it, so a'b becomes 'a''b'.
std::string aspas(std::string_view folha) {
  std::string saida = "'";
  for (char c : folha) saida += (c == '\'') ? std::string("''") : std::string(1, c);
  return saida + "'";
}

// Defaults are size 8, font family 2, no bold, italic or underline, and no fill. "borda" first
// sets all four sides in grey. "borda_inferior" and "borda_superior" then replace one side in
// grey, and "borda_direita" and "borda_esquerda" replace one side in dark grey, so a specific side
// always wins over "borda".
ooxml::CellFormat formato_de(const json& e) {
  ooxml::CellFormat f;
  // Verdana unless a symbol font draws the cell (Marlett's "a" and "r" are a tick and a cross).
  f.font.name = e.value("fonte", std::string("Verdana"));
  f.font.size = e.value("tamanho", 8.0);
  f.font.family = 2;
  f.font.bold = e.value("negrito", false);
  f.font.italic = e.value("italico", false);
  if (e.value("sublinhado", false)) f.font.underline = "single";
  if (e.contains("cor")) f.font.color = ooxml::Color::argb(e.at("cor").get<std::string>());
  if (e.contains("fundo")) f.fill = ooxml::Fill::solid(e.at("fundo").get<std::string>());
  if (e.contains("formato")) f.number_format = e.at("formato").get<std::string>();
  f.alignment.horizontal = e.value("alinhamento", std::string());
  f.alignment.vertical = e.value("vertical", std::string());
  f.alignment.wrap_text = e.value("quebra", false);
  if (e.contains("recuo")) f.alignment.indent = e.at("recuo").get<int>();
  const ooxml::Color cinzento = ooxml::Color::argb("FF808080");
  if (e.contains("borda")) {
    const ooxml::BorderSide lado{e.at("borda").get<std::string>(), cinzento};
    f.border.left = f.border.right = f.border.top = f.border.bottom = lado;
  }
  if (e.contains("borda_inferior")) f.border.bottom = {e.at("borda_inferior").get<std::string>(), cinzento};
  if (e.contains("borda_superior")) f.border.top = {e.at("borda_superior").get<std::string>(), cinzento};
  // A heavier side marks a boundary, such as the turn of the year on the cut-off sheets.
  const ooxml::Color escuro = ooxml::Color::argb("FF404040");
  if (e.contains("borda_direita")) f.border.right = {e.at("borda_direita").get<std::string>(), escuro};
  if (e.contains("borda_esquerda")) f.border.left = {e.at("borda_esquerda").get<std::string>(), escuro};
  return f;
}

EstilosModelo registar_estilos(ooxml::Workbook& livro, const json& fonte) {
  EstilosModelo estilos;
  if (!fonte.contains("estilos")) return estilos;
  // find_or_add reuses an identical format already in the workbook, so two source styles with the
  // same attributes map to one index.
  for (const auto& [nome, e] : fonte.at("estilos").items()) estilos[nome] = livro.styles().find_or_add(formato_de(e));
  return estilos;
}

// Same lookup as estilo in the generators, but fixed to the "estilo" key of a cell or heading
// object.
std::uint32_t estilo_de(const EstilosModelo& estilos, const json& objeto) {
  if (!objeto.contains("estilo")) return 0;
  const auto it = estilos.find(objeto.at("estilo").get<std::string>());
  if (it == estilos.end()) throw ErroModelo("estilo desconhecido: " + objeto.at("estilo").get<std::string>());
  return it->second;
}

}  // namespace

// "[file]" becomes "[i+1]", the 1-based position of that file in "ligacoes_externas". For example,
// with that file first, "[file]Folha!A1" becomes "[1]Folha!A1". The search resumes past the
// inserted index.
std::string com_ligacoes(std::string formula, const json& ligacoes) {
  for (std::size_t i = 0; i < ligacoes.size(); ++i) {
    const std::string nome = "[" + ligacoes[i].at("ficheiro").get<std::string>() + "]";
    const std::string indice = "[" + std::to_string(i + 1) + "]";
    for (std::size_t pos = formula.find(nome); pos != std::string::npos; pos = formula.find(nome, pos + indice.size())) {
      formula.replace(pos, nome.size(), indice);
    }
  }
  return formula;
}

namespace {

// Replaces every "{NOME:conteudo}" of `formula` by what `trocar` gives for its content; the chart is
// needed by every such token.
template <typename Trocar>
std::string com_tokens(std::string formula, std::string_view nome, const PlanoSnc* plano, Trocar trocar) {
  // After each replacement pos moves past the inserted text, so the next search cannot match
  // inside it. A missing '}', or a missing chart, stops the build at the first token found.
  const std::string abre = "{" + std::string(nome) + ":";
  for (std::size_t pos = formula.find(abre); pos != std::string::npos; pos = formula.find(abre, pos)) {
    const std::size_t fim = formula.find('}', pos);
    if (fim == std::string::npos) throw ErroModelo(abre + "...} sem '}' em " + formula);
    const std::string dentro = formula.substr(pos + abre.size(), fim - pos - abre.size());
    if (!plano) throw ErroModelo(abre + dentro + "} precisa do plano de contas");
    const std::string valor = trocar(dentro, *plano);
    formula.replace(pos, fim + 1 - pos, valor);
    pos += valor.size();
  }
  return formula;
}

// "{linha_snc:62}" in a formula becomes the row of chart code 62 on the SNC sheet of 01_BL.xlsx,
// so a template reading that sheet follows the chart file instead of fixed row numbers.
std::string com_linhas_snc(std::string formula, const PlanoSnc* plano) {
  // The row is PRIMEIRA_LINHA_SNC plus the code's position in the chart, so the code at position 3
  // maps to row 12. This only holds while the SNC sheet's "primeira_linha" in 01_BL's source is
  // also 9.
  return com_tokens(std::move(formula), "linha_snc", plano, [](const std::string& codigo, const PlanoSnc& p) {
    const auto linha = std::ranges::find(p.linhas, codigo, [](const LinhaPlano& l) { return PlanoSnc::codigo(l); });
    if (codigo.empty() || linha == p.linhas.end()) throw ErroModelo("código SNC desconhecido em {linha_snc:" + codigo + "}");
    return std::to_string(PRIMEIRA_LINHA_SNC + (linha - p.linhas.begin()));
  });
}

}  // namespace

std::string valor_snc(std::string_view codigo, std::string_view coluna, const PlanoSnc& plano) {
  const auto linha = std::ranges::find(plano.linhas, codigo, [](const LinhaPlano& l) { return std::string_view(PlanoSnc::codigo(l)); });
  if (codigo.empty() || linha == plano.linhas.end()) throw ErroModelo("código SNC desconhecido: " + std::string(codigo));
  if (!ooxml::column_number(std::string(coluna))) throw ErroModelo("coluna inválida: " + std::string(coluna));
  const std::string primeira = std::to_string(PRIMEIRA_LINHA_SNC);
  const std::string ultima = std::to_string(PRIMEIRA_LINHA_SNC + plano.linhas.size() - 1);
  std::string saida = "INDEX('[01_BL.xlsx]SNC'!$";
  saida.append(coluna).append("$").append(primeira).append(":$").append(coluna).append("$").append(ultima);
  saida.append(",MATCH(\"").append(codigo).append("\",'[01_BL.xlsx]SNC'!$B$").append(primeira);
  saida.append(":$B$").append(ultima).append(",0))");
  return saida;
}

namespace {

// "{snc:62:I}" becomes column I of chart code 62 on the SNC sheet of 01_BL.xlsx, found by its code
// (INDEX/MATCH reads a closed linked workbook, and survives rows the auditor inserts).
std::string com_valores_snc(std::string formula, const PlanoSnc* plano) {
  return com_tokens(std::move(formula), "snc", plano, [](const std::string& dentro, const PlanoSnc& p) {
    // rfind splits at the last colon, so the column is whatever follows it and the code keeps any
    // earlier colons.
    const std::size_t dois_pontos = dentro.rfind(':');
    if (dois_pontos == std::string::npos) throw ErroModelo("{snc:" + dentro + "} sem coluna");
    return valor_snc(std::string_view(dentro).substr(0, dois_pontos), std::string_view(dentro).substr(dois_pontos + 1), p);
  });
}

void escrever_celula(ooxml::Worksheet& folha, const json& c, const EstilosModelo& estilos, const json& ligacoes,
                     const PlanoSnc* plano) {
  // Text, number and formula go only to the first cell of "ref". The whole range is used only by
  // "repetir" and by the style.
  const ooxml::RangeRef intervalo = ooxml::RangeRef::parse(c.at("ref").get<std::string>());
  const ooxml::CellRef& alvo = intervalo.first;
  if (c.contains("texto")) folha.set_text(alvo, c.at("texto").get<std::string>());
  if (c.contains("numero")) folha.set_number(alvo, c.at("numero").get<double>());
  if (c.contains("formula")) {
    const std::string texto = com_ligacoes(com_valores_snc(com_linhas_snc(c.at("formula").get<std::string>(), plano), plano), ligacoes);
    folha.set_formula(alvo, formula(texto));
    // "repetir": the formula filled over the whole range, as filling down and right does.
    if (c.value("repetir", false)) {
      // The count is taken in 64 bits, so a huge range cannot wrap around before it is compared
      // with the cap.
      const std::uint64_t celulas = std::uint64_t{intervalo.last.row - intervalo.first.row + 1} *
                                    (intervalo.last.column - intervalo.first.column + 1);
      if (celulas > MAX_CELULAS_ESTILO) throw ErroModelo("intervalo demasiado grande para repetir: " + c.at("ref").get<std::string>());
      for (std::uint32_t r = intervalo.first.row; r <= intervalo.last.row; ++r) {
        for (std::uint32_t k = intervalo.first.column; k <= intervalo.last.column; ++k) {
          // The first cell already holds the formula. Every other cell gets it moved by
          // translate_formula relative to that cell, as filling would move it.
          if (r != alvo.row || k != alvo.column) folha.set_formula({r, k}, formula(ooxml::translate_formula(texto, alvo, {r, k})));
        }
      }
    }
  }
  // Without "estilo" the cells keep whatever style they already had, including one set by a
  // generator.
  if (!c.contains("estilo")) return;
  const std::uint64_t celulas = std::uint64_t{intervalo.last.row - intervalo.first.row + 1} *
                                (intervalo.last.column - intervalo.first.column + 1);
  if (celulas > MAX_CELULAS_ESTILO) throw ErroModelo("intervalo demasiado grande para um estilo: " + c.at("ref").get<std::string>());
  const std::uint32_t estilo = estilo_de(estilos, c);
  for (std::uint32_t r = intervalo.first.row; r <= intervalo.last.row; ++r) {
    for (std::uint32_t k = intervalo.first.column; k <= intervalo.last.column; ++k) folha.set_style({r, k}, estilo);
  }
}

// A row of headings from a start cell rightwards.
void escrever_cabecalhos(ooxml::Worksheet& folha, const json& linha, const EstilosModelo& estilos) {
  ooxml::CellRef celula = ooxml::CellRef::parse(linha.at("ref").get<std::string>());
  const std::uint32_t estilo = estilo_de(estilos, linha);
  for (const json& texto : linha.at("textos")) {
    // An empty heading writes no text but is still styled, and the position still moves right.
    if (!texto.get<std::string>().empty()) folha.set_text(celula, texto.get<std::string>());
    folha.set_style(celula, estilo);
    ++celula.column;
  }
}

// "larguras" keys are a column or a range such as "B:D". "alturas" keys must be whole row numbers
// from 1 to MAX_ROWS.
void dimensionar(ooxml::Worksheet& folha, const json& f) {
  const json larguras = f.value("larguras", json::object());
  const json alturas = f.value("alturas", json::object());
  for (const auto& [colunas, largura] : larguras.items()) {
    const std::size_t dois_pontos = colunas.find(':');
    const auto primeira = ooxml::column_number(colunas.substr(0, dois_pontos));
    const auto ultima = ooxml::column_number(dois_pontos == std::string::npos ? colunas : colunas.substr(dois_pontos + 1));
    if (!primeira || !ultima) throw ErroModelo("colunas inválidas: " + colunas);
    for (std::uint32_t c = *primeira; c <= *ultima; ++c) folha.set_column_width(c, largura.get<double>());
  }
  for (const auto& [linha, altura] : alturas.items()) {
    const std::optional<std::uint32_t> numero = parsing::parse_whole<std::uint32_t>(linha);
    if (!numero || *numero == 0 || *numero > ooxml::MAX_ROWS) throw ErroModelo("linha inválida em 'alturas': " + linha);
    folha.set_row_height(*numero, altura.get<double>());
  }
}

// An image of the sources' folder: a relative path that stays inside it.
std::filesystem::path imagem_das_fontes(const std::filesystem::path& pasta, const std::string& origem) {
  // lexically_normal collapses "a/../.." to "..", so testing the first component catches any path
  // that climbs out. Absolute paths and paths with a root name are refused.
  const std::filesystem::path relativo = std::filesystem::path(origem).lexically_normal();
  if (origem.empty() || relativo.is_absolute() || relativo.has_root_name() || *relativo.begin() == "..") {
    throw ErroModelo("imagem fora da pasta das fontes: " + origem);
  }
  return pasta / relativo;
}

std::string ler_binario(const std::filesystem::path& caminho) {
  std::ifstream entrada(caminho, std::ios::binary);
  if (!entrada) throw ErroModelo("não foi possível ler " + caminho.string());
  return {std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>()};
}

void acrescentar_extras(ooxml::Worksheet& folha, const json& f, const RecursosModelo& recursos) {
  for (const json& n : f.value("notas", json::array())) {
    folha.set_note(ooxml::CellRef::parse(n.at("ref").get<std::string>()), n.value("autor", std::string("Corvalis")),
                   n.at("texto").get<std::string>());
  }
  for (const json& h : f.value("hiperligacoes", json::array())) {
    folha.add_hyperlink({h.at("ref").get<std::string>(), h.value("endereco", std::string()), h.value("local", std::string()),
                         h.value("texto", std::string()), h.value("dica", std::string())});
  }
  for (const json& i : f.value("imagens", json::array())) {
    const int lado = i.value("lado", 48);
    const std::string origem = i.at("origem").get<std::string>();
    // The built-in logo is rendered at twice the displayed side, but shown in a lado×lado pixel
    // box. For example, lado 48 gives a 96-pixel PNG drawn 457200 EMUs each way.
    std::string bytes = origem == "logotipo" ? logotipo_png(lado * 2) : ler_binario(imagem_das_fontes(recursos.pasta_fontes, origem));
    folha.add_picture(ooxml::CellRef::parse(i.at("ref").get<std::string>()), std::move(bytes), lado * EMU_POR_PIXEL,
                      lado * EMU_POR_PIXEL);
  }
  for (const std::string& fundir : f.value("fundir", std::vector<std::string>())) folha.merge(ooxml::RangeRef::parse(fundir));
  if (f.contains("congelar")) folha.freeze_panes(ooxml::CellRef::parse(f.at("congelar").get<std::string>()));
}

// Print titles and area, and the hidden name an autofilter needs.
void nomes_da_folha(ooxml::Workbook& livro, std::size_t indice, const json& f) {
  const std::string nome = aspas(f.at("nome").get<std::string>());
  if (f.contains("filtro")) {
    const ooxml::RangeRef filtro = ooxml::RangeRef::parse(f.at("filtro").get<std::string>());
    const auto absoluta = [](const ooxml::CellRef& c) { return "$" + ooxml::column_name(c.column) + "$" + std::to_string(c.row); };
    // The filter name is hidden, local to sheet indice, and uses absolute references.
    livro.set_defined_name({"_xlnm._FilterDatabase", nome + "!" + absoluta(filtro.first) + ":" + absoluta(filtro.last), indice, true, {}});
  }
  if (!f.contains("impressao")) return;
  const json& p = f.at("impressao");
  if (p.contains("titulos")) livro.set_defined_name({"_xlnm.Print_Titles", nome + "!" + p.at("titulos").get<std::string>(), indice, false, {}});
  if (p.contains("area")) livro.set_defined_name({"_xlnm.Print_Area", nome + "!" + p.at("area").get<std::string>(), indice, false, {}});
}

// A statement's rubric tree: one of the program's data files ("rubricas"), or a file among the
// sources ("rubricas_fonte") for the statements of the smaller regimes.
corvalis::NoRubricas arvore_da_demonstracao(const json& g, const RecursosModelo& recursos) {
  // Any failure while loading the tree is rethrown as ErroModelo with the prefix "árvore de
  // rubricas: ".
  try {
    if (g.contains("rubricas_fonte")) {
      return carregar_arvore_rubricas(imagem_das_fontes(recursos.pasta_fontes, g.at("rubricas_fonte").get<std::string>()).string());
    }
    return carregar_arvore_rubricas((recursos.pasta_dados / g.at("rubricas").get<std::string>()).string());
  } catch (const std::exception& erro) {
    throw ErroModelo(std::string("árvore de rubricas: ") + erro.what());
  }
}

}  // namespace

void construir_modelo(const json& fonte, const RecursosModelo& recursos, const std::filesystem::path& destino) {
  std::filesystem::path semente = destino;
  semente += ".semente";
  // Old outputs are removed first, so a failed build leaves neither a stale template nor a stale
  // seed.
  std::filesystem::remove(semente);
  std::filesystem::remove(destino);
  // The seed goes whatever happens; the workbook's save leaves nothing when it fails.
  struct Apagar {
    // Holds a reference to semente, which is declared earlier and so outlives this guard.
    const std::filesystem::path& caminho;
    ~Apagar() {
      std::error_code ignorado;
      std::filesystem::remove(caminho, ignorado);
    }
  } apagar_semente{semente};
  escrever_semente(fonte, semente);
  {
    // Sheets are matched by position, folhas[i] to sheet_at(i), so the seed must create its sheets
    // in source order.
    ooxml::Workbook livro(semente);
    const EstilosModelo estilos = registar_estilos(livro, fonte);
    const json ligacoes = fonte.value("ligacoes_externas", json::array());
    const json& folhas = fonte.at("folhas");
    for (std::size_t i = 0; i < folhas.size(); ++i) {
      const json& f = folhas[i];
      ooxml::Worksheet& folha = livro.sheet_at(i);
      if (f.contains("gerar")) {
        const json& g = f.at("gerar");
        const std::string tipo = g.at("tipo").get<std::string>();
        // Only "contas_analisadas" needs the official names. Every other generator needs the
        // chart, which is checked once before dispatch.
        if (tipo == "contas_analisadas") {
          if (!recursos.nomes_oficiais) throw ErroModelo("a folha " + f.at("nome").get<std::string>() + " precisa do plano oficial");
          gerar_contas_analisadas(folha, g, *recursos.nomes_oficiais, estilos);
        } else if (!recursos.plano) {
          throw ErroModelo("a folha " + f.at("nome").get<std::string>() + " precisa do plano de contas");
        } else if (tipo == "sumario_area") {
          gerar_sumario_area(folha, g, *recursos.plano, estilos, ligacoes);
        } else if (tipo == "plano_snc") {
          gerar_plano_snc(folha, g, *recursos.plano, estilos);
        } else if (tipo == "demonstracao") {
          const auto tratar = [&ligacoes](std::string texto) { return com_ligacoes(std::move(texto), ligacoes); };
          // Each name and reference returned by the statement generator becomes a workbook-level
          // name pointing into this sheet.
          for (const auto& [nome, ref] : gerar_demonstracao(folha, g, arvore_da_demonstracao(g, recursos), *recursos.plano, estilos, tratar)) {
            livro.set_defined_name({nome, aspas(folha.name()) + "!" + ref, {}, false, {}});
          }
        } else if (tipo == "contas_terminais") {
          const std::string intervalo = gerar_contas_terminais(folha, g, *recursos.plano, estilos);
          livro.set_defined_name({g.at("nome").get<std::string>(), aspas(folha.name()) + "!" + intervalo, {}, false, {}});
        } else {
          throw ErroModelo("gerador desconhecido: " + tipo);
        }
      }
      // Generators run before the explicit cells, so a cell in the source overwrites generated
      // content at the same address.
      for (const json& linha : f.value("cabecalhos", json::array())) escrever_cabecalhos(folha, linha, estilos);
      for (const json& c : f.value("celulas", json::array())) escrever_celula(folha, c, estilos, ligacoes, recursos.plano);
      dimensionar(folha, f);
      acrescentar_extras(folha, f, recursos);
      nomes_da_folha(livro, i, f);
    }
    for (const json& n : fonte.value("nomes", json::array())) {
      std::optional<std::size_t> local;
      // "folha" makes the name local to that sheet. Without it the name is global to the workbook.
      if (n.contains("folha")) local = livro.sheet_index(n.at("folha").get<std::string>());
      livro.set_defined_name({n.at("nome").get<std::string>(),
                              com_ligacoes(com_valores_snc(com_linhas_snc(n.at("formula").get<std::string>(), recursos.plano), recursos.plano), ligacoes), local,
                              n.value("oculto", false), {}});
    }
    // Sheets are hidden only after every sheet has been written.
    for (const json& f : folhas) {
      if (f.value("oculta", false)) livro.set_sheet_state(f.at("nome").get<std::string>(), ooxml::SheetState::hidden);
    }
    livro.save(destino);
  }
}
