// The statement sheets the builder generates from a rubric tree: each leaf's formula read back
// and evaluated over a small trial balance, as the statement's reader sees it; the failures of a
// wrong source; and the statement workbooks' trees against the program's.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <string_view>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/demonstracoes_financeiras/rubricas.hpp"
#include "apoio/ferramentas.hpp"
#include "apoio/temporario.hpp"
#include "ooxml/workbook.hpp"

using namespace corvalis;

namespace {

using nlohmann::json;

// Debit and credit of N and N-1 per chart code; the SNC sheet's balances are their differences.
struct Saldos {
  double e = 0, f = 0, m = 0, n = 0;
};

// Evaluates a generated leaf formula: lookups by code into the SNC columns, the net result's
// names, numbers, unary and binary + and -, parentheses.
class Avaliador {
 public:
  Avaliador(std::map<std::string, Saldos> saldos, std::map<std::string, double> nomes)
      : _saldos(std::move(saldos)), _nomes(std::move(nomes)) {}

  double operator()(const std::string& formula) {
    static constexpr std::string_view INICIO = "N(INDEX('[1]SNC'!$";
    static constexpr std::string_view CODIGO = "MATCH(\"";
    static constexpr std::string_view FIM = ",0)))";
    std::string texto;
    std::size_t ultimo = 0;
    for (std::size_t pos = formula.find(INICIO); pos != std::string::npos; pos = formula.find(INICIO, ultimo)) {
      const char letra = formula[pos + INICIO.size()];
      const std::size_t codigo = formula.find(CODIGO, pos) + CODIGO.size();
      const std::size_t fim = formula.find(FIM, codigo);
      EXPECT_NE(fim, std::string::npos) << formula;
      texto += formula.substr(ultimo, pos - ultimo);
      texto += "(" + std::to_string(coluna(formula.substr(codigo, formula.find('"', codigo) - codigo), letra)) + ")";
      ultimo = fim + FIM.size();
    }
    texto += formula.substr(ultimo);
    _texto = texto;
    _pos = 0;
    const double valor = soma();
    EXPECT_EQ(_pos, _texto.size()) << "unparsed: " << formula;
    return valor;
  }

 private:
  double coluna(const std::string& codigo, char letra) {
    const Saldos s = _saldos.count(codigo) ? _saldos.at(codigo) : Saldos{};
    switch (letra) {
      case 'E': return s.e;
      case 'F': return s.f;
      case 'I': return s.e - s.f;
      case 'M': return s.m;
      case 'N': return s.n;
      case 'K': return s.m - s.n;
    }
    ADD_FAILURE() << "column " << letra << " of " << codigo;
    return 0;
  }
  double soma() {
    double total = termo();
    while (_pos < _texto.size() && (_texto[_pos] == '+' || _texto[_pos] == '-')) {
      const char op = _texto[_pos++];
      total += op == '+' ? termo() : -termo();
    }
    return total;
  }
  double termo() {
    if (_texto[_pos] == '-') return ++_pos, -termo();
    if (_texto[_pos] == '+') return ++_pos, termo();
    if (_texto[_pos] == '(') {
      ++_pos;
      const double v = soma();
      EXPECT_EQ(_texto[_pos], ')');
      ++_pos;
      return v;
    }
    std::size_t fim = _pos;
    while (fim < _texto.size() && (std::isalnum(static_cast<unsigned char>(_texto[fim])) || _texto[fim] == '_' || _texto[fim] == '.')) ++fim;
    const std::string palavra = _texto.substr(_pos, fim - _pos);
    _pos = fim;
    if (_nomes.count(palavra)) return _nomes.at(palavra);
    return std::stod(palavra);
  }

  std::map<std::string, Saldos> _saldos;
  std::map<std::string, double> _nomes;
  std::string _texto;
  std::size_t _pos = 0;
};

std::string texto(const ooxml::Worksheet& folha, const ooxml::CellRef& celula) {
  const ooxml::CellValue valor = folha.value(celula);
  return std::holds_alternative<std::string>(valor) ? std::get<std::string>(valor) : std::string();
}

// The row whose column B reads `nome` (the last, as the totals come after their headings).
std::uint32_t linha_de(const ooxml::Worksheet& folha, const std::string& nome) {
  std::uint32_t linha = 0;
  for (std::uint32_t r = 1; r <= 80; ++r) {
    if (texto(folha, {r, 2}) == nome) linha = r;
  }
  return linha;
}

json periodos() {
  return json::array({{{"coluna", "D"}, {"saldo", "I"}, {"debito", "E"}, {"credito", "F"}, {"resultado", "RL_N"}},
                      {{"coluna", "E"}, {"saldo", "K"}, {"debito", "M"}, {"credito", "N"}, {"resultado", "RL_N_1"}}});
}

json folha_gerada(const std::string& nome, const std::string& tipo, const std::string& arvore) {
  json g = {{"tipo", "demonstracao"}, {"demonstracao", tipo}, {"rubricas_fonte", arvore}, {"primeira_linha", 5},
            {"nome", "B"},          {"titulos", tipo == "balanco"}, {"periodos", periodos()}, {"estilos", json::object()}};
  if (tipo == "balanco") {
    g["negar"] = {"Capital e passivo"};
    g["verificacao"] = {{"texto", "Controlo"}, {"rubricas", {"Ativo", "Capital e passivo"}}};
  }
  return {{"nome", nome}, {"gerar", g}};
}

struct Construcao {
  apoio::Execucao execucao;
  std::filesystem::path livro;
};

Construcao construir(const apoio::PastaTemporaria& pasta, const json& fonte, const std::string& balanco, const std::string& dr) {
  const std::filesystem::path fontes = pasta.caminho() / "fontes";
  // The trees in a folder of their own: every .json beside the sources is a workbook.
  std::filesystem::create_directories(fontes / "rubricas");
  std::ofstream(fontes / "teste.json") << fonte.dump();
  std::ofstream(fontes / "rubricas" / "b.json") << balanco;
  std::ofstream(fontes / "rubricas" / "d.json") << dr;
  auto execucao = apoio::executar_ferramenta(pasta.caminho(), "construir_modelos",
                                             "'" + fontes.string() + "' '" + CORVALIS_FONTES "/data/resources/Contas SNC.csv' '" +
                                                 (pasta.caminho() / "saida").string() + "'");
  return {execucao, pasta.caminho() / "saida" / "Teste.xlsx"};
}

json fonte_de_teste() {
  return {{"ficheiro", "Teste.xlsx"},
          {"ligacoes_externas", {{{"ficheiro", "01_BL.xlsx"}, {"folhas", {"SNC"}}}}},
          {"folhas", {folha_gerada("Balanço", "balanco", "rubricas/b.json"), folha_gerada("DR", "dr", "rubricas/d.json")}}};
}

const char* const BALANCO = R"({
  "Ativo": {"C221": ["C221"], "+C221": ["+C221"], "-D221": ["-D221"], "D221": ["D221"], "DNA42": ["DNA42"],
            "43": ["43"], "DDNA21": ["DDNA21"], "CDNA21": ["CDNA21"], "43 e C221": ["43", "C221"], "Nada": []},
  "Capital e passivo": {"RL_DR": ["RL_DR"], "C221 no passivo": ["C221"], "43 no passivo": ["43"]}
})";
const char* const DR = R"({
  "Resultado líquido do período": {"71": ["71"], "62": ["62"], "-62": ["-62"], "--62": ["--62"], "DNA78": ["DNA78"]}
})";

// Each leaf rule evaluated on both periods (N-1 with twice N's figures), signed as the statement
// shows it: equity and liabilities positive, the income statement credit minus debit.
TEST(ModelosDemonstracoes, RegrasDasFolhas) {
  apoio::PastaTemporaria pasta;
  const Construcao c = construir(pasta, fonte_de_teste(), BALANCO, DR);
  ASSERT_EQ(c.execucao.estado, 0) << c.execucao.erros;
  ooxml::Workbook livro(c.livro);
  std::map<std::string, Saldos> saldos = {{"221", {40, 300, 80, 600}}, {"DNA42", {7, 2, 14, 4}}, {"43", {100, 30, 200, 60}},
                                          {"DNA21", {5, 9, 10, 18}},   {"71", {0, 1000, 0, 2000}}, {"62", {500, 0, 1000, 0}},
                                          {"DNA78", {1, 4, 2, 8}}};
  Avaliador avaliar(saldos, {{"RL_N", 50}, {"RL_N_1", 100}});
  struct Caso {
    const char* folha;
    const char* rubrica;
    double n;
  };
  const Caso casos[] = {
      {"Balanço", "C221", -300},          {"Balanço", "+C221", 300},        {"Balanço", "-D221", -40},
      {"Balanço", "D221", 40},            {"Balanço", "DNA42", 5},          {"Balanço", "43", 70},
      {"Balanço", "DDNA21", 5},           {"Balanço", "CDNA21", -9},        {"Balanço", "43 e C221", -230},
      {"Balanço", "RL_DR", 50},           {"Balanço", "C221 no passivo", 300}, {"Balanço", "43 no passivo", -70},
      {"DR", "71", 1000},                 {"DR", "62", -500},               {"DR", "-62", 500},
      {"DR", "--62", -500},               {"DR", "DNA78", 3},
  };
  for (const Caso& caso : casos) {
    const ooxml::Worksheet& folha = livro.sheet(caso.folha);
    const std::uint32_t linha = linha_de(folha, caso.rubrica);
    ASSERT_NE(linha, 0u) << caso.rubrica;
    for (const auto& [coluna, fator] : {std::pair{4u, 1.0}, {5u, 2.0}}) {
      const auto formula = folha.formula({linha, coluna});
      ASSERT_TRUE(formula.has_value()) << caso.folha << " " << caso.rubrica;
      EXPECT_DOUBLE_EQ(avaliar(formula->text), caso.n * fator) << caso.folha << " " << caso.rubrica << ": " << formula->text;
    }
  }
  // A rubric without codes is nil; totals add their children; the check row and the net result's names.
  const ooxml::Worksheet& balanco = livro.sheet("Balanço");
  EXPECT_EQ(std::get<double>(balanco.value({linha_de(balanco, "Nada"), 4})), 0.0);
  const std::uint32_t ativo = linha_de(balanco, "Ativo");
  EXPECT_EQ(texto(balanco, {5, 2}), "Ativo") << "the heading comes first";
  EXPECT_EQ(balanco.formula({ativo, 4})->text, "SUM(D6:D15)");
  const std::uint32_t passivo = linha_de(balanco, "Capital e passivo");
  EXPECT_EQ(balanco.formula({passivo + 2, 5})->text, "ROUND(E" + std::to_string(ativo) + "-E" + std::to_string(passivo) + ",2)");
  const ooxml::Worksheet& dr = livro.sheet("DR");
  const std::uint32_t resultado = linha_de(dr, "Resultado líquido do período");
  EXPECT_EQ(dr.formula({resultado, 4})->text, "SUM(D5:D9)");
  ASSERT_TRUE(livro.defined_name("RL_N").has_value());
  EXPECT_EQ(livro.defined_name("RL_N")->formula, "'DR'!$D$" + std::to_string(resultado));
  EXPECT_EQ(livro.defined_name("RL_N_1")->formula, "'DR'!$E$" + std::to_string(resultado));
}

// A source the generator cannot follow stops the build, naming what, and leaves no workbook.
TEST(ModelosDemonstracoes, FonteErrada) {
  struct Caso {
    const char* nome;
    void (*mudar)(json&);
    const char* balanco;
    const char* erro;
  };
  const Caso casos[] = {
      {"unknown code", [](json&) {}, R"({"A": {"x": ["C9999"]}, "Capital e passivo": {}})", "9999"},
      {"RL_DR without the name", [](json& f) { f["folhas"][0]["gerar"]["periodos"][0].erase("resultado"); },
       R"({"Ativo": {"x": ["RL_DR"]}, "Capital e passivo": {}})", "RL_DR"},
      {"unknown statement", [](json& f) { f["folhas"][0]["gerar"]["demonstracao"] = "fluxos"; }, BALANCO, "fluxos"},
      {"name of a missing rubric", [](json& f) { f["folhas"][0]["gerar"]["nomes"] = {{"Inexistente", "X"}}; }, BALANCO, "Inexistente"},
      {"check of a missing rubric", [](json& f) { f["folhas"][0]["gerar"]["verificacao"]["rubricas"][1] = "Outra"; }, BALANCO,
       "verificação"},
      {"tree outside the sources", [](json& f) { f["folhas"][0]["gerar"]["rubricas_fonte"] = "../rubricas/b.json"; }, BALANCO, "fora"},
      {"tree not an object", [](json&) {}, R"(["43"])", "objeto"},
  };
  for (const Caso& caso : casos) {
    apoio::PastaTemporaria pasta;
    json fonte = fonte_de_teste();
    caso.mudar(fonte);
    const Construcao c = construir(pasta, fonte, caso.balanco, DR);
    EXPECT_NE(c.execucao.estado, 0) << caso.nome;
    EXPECT_NE(c.execucao.erros.find(caso.erro), std::string::npos) << caso.nome << ": " << c.execucao.erros;
    EXPECT_FALSE(std::filesystem::exists(c.livro)) << caso.nome;
  }
}

std::vector<std::string> folhas_da_arvore(const NoRubricas& no) {
  std::vector<std::string> codigos;
  if (no.tipo == NoRubricas::Tipo::FOLHA) codigos.push_back(no.codigo);
  for (const NoRubricas& item : no.itens) {
    for (std::string& c : folhas_da_arvore(item)) codigos.push_back(std::move(c));
  }
  for (const auto& membro : no.rubricas) {
    for (std::string& c : folhas_da_arvore(membro.valor)) codigos.push_back(std::move(c));
  }
  std::ranges::sort(codigos);
  return codigos;
}

// The smaller regimes merge lines, never drop an account: their trees hold every leaf of the
// program's trees exactly once, so their totals and net result equal the full statements'.
TEST(ModelosDemonstracoes, RegimesGuardamTodasAsContas) {
  const std::filesystem::path recursos = std::filesystem::path(CORVALIS_FONTES) / "data" / "resources";
  const std::filesystem::path rubricas = std::filesystem::path(CORVALIS_FONTES) / "templates" / "rubricas";
  const auto balanco = folhas_da_arvore(carregar_arvore_rubricas((recursos / "Rubricas Balanco.json").string()));
  const auto dr = folhas_da_arvore(carregar_arvore_rubricas((recursos / "Rubricas DR.json").string()));
  for (const char* regime : {"NCRF-PE", "NC-ME"}) {
    EXPECT_EQ(folhas_da_arvore(carregar_arvore_rubricas((rubricas / ("Balanco " + std::string(regime) + ".json")).string())), balanco)
        << regime;
    EXPECT_EQ(folhas_da_arvore(carregar_arvore_rubricas((rubricas / ("DR " + std::string(regime) + ".json")).string())), dr) << regime;
  }
}

// The built workbooks: their sheets, the statements generated with a row per rubric, the ratios
// reading the statements by name, the public-sector one typed by hand.
TEST(ModelosDemonstracoes, LivrosConstruidos) {
  struct Caso {
    const char* ficheiro;
    std::vector<std::string> folhas;
    bool ligado;
  };
  const Caso casos[] = {
      {"02_RA_M_PL.xlsx", {"Balanço", "DR", "Rácios", "Ajustamentos"}, true},
      {"DF's NCRF.xlsx", {"Balanço", "DR"}, true},
      {"DF's NCRF PE.xlsx", {"Balanço", "DR"}, true},
      {"DF's NCRF ME.xlsx", {"Balanço", "DR"}, true},
      {"DF's SNC AP.xlsx", {"Balanço", "DR"}, false},
  };
  for (const Caso& caso : casos) {
    ooxml::Workbook livro(std::filesystem::path(CORVALIS_BIN) / caso.ficheiro);
    EXPECT_EQ(livro.sheet_names(), caso.folhas) << caso.ficheiro;
    const ooxml::Worksheet& balanco = livro.sheet("Balanço");
    const std::uint32_t controlo = linha_de(balanco, "Controlo: Ativo - (Capital próprio + Passivo)");
    ASSERT_NE(controlo, 0u) << caso.ficheiro;
    const std::uint32_t caixa = linha_de(balanco, caso.ligado ? "Caixa e depósitos bancários" : "Caixa e depósitos");
    ASSERT_NE(caixa, 0u) << caso.ficheiro;
    // Linked: by code from 01_BL.xlsx; public sector: an input cell.
    EXPECT_EQ(balanco.formula({caixa, 4}).has_value(), caso.ligado) << caso.ficheiro;
    ASSERT_TRUE(livro.defined_name("Resultado_Liquido_N").has_value()) << caso.ficheiro;
  }
  ooxml::Workbook dfs(std::filesystem::path(CORVALIS_BIN) / "02_RA_M_PL.xlsx");
  const ooxml::Worksheet& racios = dfs.sheet("Rácios");
  const std::uint32_t liquidez = linha_de(racios, "Liquidez geral");
  ASSERT_NE(liquidez, 0u);
  EXPECT_EQ(racios.formula({liquidez, 4})->text, "IFERROR(INDEX(BL_Ativo_Corrente,1,1)/INDEX(BL_Passivo_Corrente,1,1),\"\")");
  const ooxml::Worksheet& balanco = dfs.sheet("Balanço");
  const std::string linha = std::to_string(linha_de(balanco, "Activo corrente"));
  EXPECT_EQ(dfs.defined_name("BL_Ativo_Corrente")->formula, "'Balanço'!$D$" + linha + ":$E$" + linha);
}

}  // namespace
