// The reconciliation and current-account templates as the build writes them, against the
// configurations their fillers read: every configured row and column under its heading, the
// placeholders, the symbol font of the verdicts, the drop-downs and the totals each sheet shows.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/excel_writer/substantive/configuracao.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"

using namespace corvalis;

namespace {

std::string texto(const ooxml::Worksheet& folha, const ooxml::CellRef& celula) {
  const ooxml::CellValue valor = folha.value(celula);
  return std::holds_alternative<std::string>(valor) ? std::get<std::string>(valor) : std::string();
}

ConfiguracaoSubstantiva configuracao(const std::string& nome) {
  return {std::filesystem::path(CORVALIS_FONTES) / "data" / "resources" / "configs" / (nome + ".json"), nome};
}

ooxml::Workbook modelo(const std::string& ficheiro) { return ooxml::Workbook(std::filesystem::path(CORVALIS_BIN) / ficheiro); }

// One heading the template must hold where the configuration points.
struct Rotulo {
  std::string folha;
  std::uint32_t linha, coluna;
  std::string texto;
};

void conferir(ooxml::Workbook& livro, const std::vector<Rotulo>& rotulos, const std::string& ficheiro) {
  for (const Rotulo& r : rotulos) {
    EXPECT_EQ(texto(livro.sheet(r.folha), {r.linha, r.coluna}), r.texto)
        << ficheiro << " " << r.folha << "!" << ooxml::column_name(r.coluna) << r.linha;
  }
}

// Every sheet but the index and the log shows the map's total, the balance sheet's and the difference.
void conferir_totais(ooxml::Workbook& livro, const std::string& ficheiro) {
  for (const std::string& nome : livro.sheet_names()) {
    if (nome == "Procedimentos" || nome == "Alterações") continue;
    const ooxml::Worksheet& folha = livro.sheet(nome);
    bool mapa = false, balanco = false, diferenca = false;
    for (std::uint32_t r = 4; r <= 6; ++r) {
      for (std::uint32_t c = 1; c <= 20; ++c) {
        const std::string t = texto(folha, {r, c});
        if (t == "Total do mapa") mapa = folha.formula({r, c + 1}).has_value();
        if (t == "Diferença") diferenca = folha.formula({r, c + 1}).has_value();
        if (t == "Total em Balanço") {
          const auto f = folha.formula({r, c + 1});
          balanco = f && f->text.find("SNC'!$") != std::string::npos;
        }
      }
    }
    EXPECT_TRUE(mapa && balanco && diferenca) << ficheiro << " " << nome;
    EXPECT_TRUE(folha.pane().has_value()) << ficheiro << " " << nome << ": frozen headings";
    EXPECT_FALSE(folha.pictures().empty()) << ficheiro << " " << nome << ": logo";
  }
}

void conferir_log(ooxml::Workbook& livro, const std::string& folha, std::uint32_t linha1, std::uint32_t data,
                  std::uint32_t conta, std::uint32_t descricao, std::uint32_t situacao, const std::string& ficheiro) {
  conferir(livro,
           {{folha, linha1 - 1, data, "Data da importação"},
            {folha, linha1 - 1, conta, "Conta"},
            {folha, linha1 - 1, descricao, "Descrição"},
            {folha, linha1 - 1, situacao, "Situação"},
            {folha, linha1, conta, "."}},
           ficheiro);
}

TEST(ModelosReconciliacoes, ReconciliacoesPelaConfiguracao) {
  const std::pair<const char*, const char*> livros[] = {
      {"03_Ativo_Caixa e Depositos Bancarios.xlsx", "Caixa e Depositos Bancarios"},
      {"04_Passivo_Financiamentos obtidos.xlsx", "Financiamentos Obtidos"},
  };
  for (const auto& [ficheiro, nome] : livros) {
    ooxml::Workbook livro = modelo(ficheiro);
    const ConfiguracaoSubstantiva config = configuracao(nome);
    conferir_log(livro, config.texto("FOLHA_LOG"), config.numero("LINHA1_LOG"), config.numero("COLUNA_LOG_DATA"),
                 config.numero("COLUNA_LOG_CONTA"), config.numero("COLUNA_LOG_DESCRICAO"),
                 config.numero("COLUNA_LOG_SITUACAO"), ficheiro);
    conferir_totais(livro, ficheiro);
    for (const ConfiguracaoSubstantiva& f : config.blocos("FOLHAS")) {
      const std::string folha = f.texto("FOLHA");
      const std::uint32_t cab = f.numero("LINHA_CABECALHO");
      std::vector<Rotulo> rotulos = {{folha, cab, f.numero("COLUNA_CONTA"), "Conta"},
                                     {folha, cab, f.numero("COLUNA_DESCRICAO"), "Descrição"},
                                     {folha, cab, f.numero("COLUNA_TESTE"), "Teste"},
                                     {folha, cab, f.numero("COLUNA_RESULTADO"), "Resultado"},
                                     {folha, f.numero("LINHA1"), f.numero("COLUNA_CONTA"), "."}};
      if (const auto devedor = f.numero_opcional("COLUNA_MOVIMENTO_DEVEDOR")) {
        rotulos.push_back({folha, cab, *devedor, "Movimento devedor"});
        rotulos.push_back({folha, cab, f.numero("COLUNA_MOVIMENTO_CREDOR"), "Movimento credor"});
      }
      conferir(livro, rotulos, ficheiro);
      const ooxml::Worksheet& ws = livro.sheet(folha);
      EXPECT_TRUE(texto(ws, {cab, f.numero("COLUNA_SALDO")}).starts_with("Saldo contabilístico")) << folha;
      // Each external column heads with the sign the formula gives it, and they end at the test column.
      const std::vector<std::string> sinais = f.textos("SINAIS_TESTE");
      EXPECT_EQ(f.numero("COLUNA_SALDO") + sinais.size() + 1, f.numero("COLUNA_TESTE")) << folha;
      for (std::size_t n = 0; n < sinais.size(); ++n) {
        const std::string cabecalho = texto(ws, {cab, f.numero("COLUNA_SALDO") + static_cast<std::uint32_t>(n) + 1});
        EXPECT_TRUE(cabecalho.ends_with(sinais[n] == "+" ? "(+)" : "(−)")) << folha << ": " << cabecalho;
      }
      const ooxml::Styles& estilos = livro.styles();
      const ooxml::CellRef veredicto{f.numero("LINHA1"), f.numero("COLUNA_RESULTADO")};
      EXPECT_EQ(estilos.resolve(ws.style(veredicto)).font.name, "Marlett") << folha;
      EXPECT_EQ(estilos.resolve(ws.style({f.numero("LINHA1"), f.numero("COLUNA_SALDO")})).number_format, "#,##0.00") << folha;
      // The legend: a tick and a cross in the same font, above the headings.
      std::vector<std::string> simbolos;
      for (std::uint32_t r = 1; r < cab; ++r) {
        if (estilos.resolve(ws.style({r, f.numero("COLUNA_RESULTADO")})).font.name == "Marlett") {
          simbolos.push_back(texto(ws, {r, f.numero("COLUNA_RESULTADO")}));
        }
      }
      EXPECT_EQ(simbolos, (std::vector<std::string>{"a", "r"})) << folha;
    }
  }
}

TEST(ModelosReconciliacoes, ContasCorrentesPelaConfiguracao) {
  const std::pair<const char*, const char*> livros[] = {
      {"03_Ativo_Creditos a Receber.xlsx", "Creditos a Receber"},
      {"04_Passivo_Dividas a pagar.xlsx", "Dividas a pagar"},
  };
  for (const auto& [ficheiro, nome] : livros) {
    ooxml::Workbook livro = modelo(ficheiro);
    const ConfiguracaoSubstantiva config = configuracao(nome);
    conferir_totais(livro, ficheiro);
    for (const ConfiguracaoSubstantiva& rubrica : config.blocos("RUBRICAS")) {
      std::vector<Rotulo> rotulos;
      for (const char* chave : {"CONTRARIOS", "SEM_MOVIMENTO"}) {
        if (!rubrica.tem(chave)) continue;
        const ConfiguracaoSubstantiva b = rubrica.bloco(chave);
        const std::string folha = b.texto("FOLHA");
        const std::uint32_t cab = b.numero("LINHA1") - 1;
        rotulos.insert(rotulos.end(), {{folha, cab, b.numero("COLUNA_ENTIDADE"), "Entidade"},
                                       {folha, cab, b.numero("COLUNA_SALDO"), "Saldo N"},
                                       {folha, cab, b.numero("COLUNA_PERCENTAGEM"), "% N"},
                                       {folha, cab, b.numero("COLUNA_SALDO_N_MENOS_1"), "Saldo N-1"},
                                       {folha, cab, b.numero("COLUNA_PERCENTAGEM_N_MENOS_1"), "% N-1"},
                                       {folha, b.numero("LINHA1"), b.numero("COLUNA_ENTIDADE"), "."}});
        // The totals the percentages divide by sit above the headings, out of a growing list's way.
        EXPECT_LT(b.numero("LINHA_TOTAIS"), cab) << folha;
        const ooxml::Worksheet& ws = livro.sheet(folha);
        EXPECT_TRUE(ws.formula({b.numero("LINHA_TOTAIS"), b.numero("COLUNA_SALDO")}).has_value()) << folha;
        EXPECT_TRUE(ws.formula({b.numero("LINHA_TOTAIS"), b.numero("COLUNA_SALDO_N_MENOS_1")}).has_value()) << folha;
      }
      {
        const ConfiguracaoSubstantiva b = rubrica.bloco("COMPARACAO");
        const std::string folha = b.texto("FOLHA");
        const std::uint32_t cab = b.numero("LINHA1") - 1;
        const std::pair<const char*, const char*> colunas[] = {
            {"COLUNA_CONTA", "Conta"},         {"COLUNA_DESIGNACAO", "Designação"},
            {"COLUNA_DEBITO", "Débito"},       {"COLUNA_CREDITO", "Crédito"},
            {"COLUNA_SALDO_DEVEDOR", "Saldo devedor"}, {"COLUNA_SALDO_CREDOR", "Saldo credor"}};
        for (const auto& [chave, rotulo] : colunas) {
          rotulos.push_back({folha, cab, b.numero(chave), rotulo});
          rotulos.push_back({folha, cab, b.numero(std::string(chave) + "_N_MENOS_1"), rotulo});
        }
        rotulos.push_back({folha, cab, b.numero("COLUNA_COMENTARIO"), "Comentário"});
        rotulos.push_back({folha, b.numero("LINHA1"), b.numero("COLUNA_CONTA"), "."});
      }
      {
        const ConfiguracaoSubstantiva b = rubrica.bloco("REPRESENTATIVOS");
        for (const ConfiguracaoSubstantiva& t : b.blocos("TABELAS")) {
          const std::uint32_t cab = t.numero("LINHA1") - 1;
          rotulos.insert(rotulos.end(), {{b.texto("FOLHA"), cab, b.numero("COLUNA_ENTIDADE"), "Entidade"},
                                         {b.texto("FOLHA"), cab, b.numero("COLUNA_SALDO"), "Saldo N"},
                                         {b.texto("FOLHA"), cab, b.numero("COLUNA_SALDO_N_MENOS_1"), "Saldo N-1"},
                                         {b.texto("FOLHA"), t.numero("LINHA1") + 10, b.numero("COLUNA_ENTIDADE"), "Outros"}});
        }
      }
      {
        const ConfiguracaoSubstantiva b = rubrica.bloco("CONFIRMACOES_EXTERNAS");
        const std::string folha = b.texto("FOLHA");
        const std::uint32_t cab = b.numero("LINHA1") - 1;
        rotulos.insert(rotulos.end(), {{folha, cab, b.numero("COLUNA_CONTA"), "Conta"},
                                       {folha, cab, b.numero("COLUNA_DESIGNACAO"), "Designação"},
                                       {folha, cab, b.numero("COLUNA_DEBITO"), "Débito"},
                                       {folha, cab, b.numero("COLUNA_CREDITO"), "Crédito"},
                                       {folha, cab, b.numero("COLUNA_SALDO"), "Saldo"},
                                       {folha, cab, b.numero("COLUNA_SELECAO"), "Selecionado"},
                                       {folha, b.numero("LINHA1"), b.numero("COLUNA_CONTA"), "."}});
        // A "Sim"/"Não" drop-down down the whole selection column.
        bool lista = false;
        for (const ooxml::DataValidation& v : livro.sheet(folha).data_validations()) {
          const ooxml::RangeRef alcance = ooxml::RangeRef::parse(v.sqref);
          lista = lista || (v.type == "list" && v.formula1 == "\"Sim,Não\"" &&
                            alcance.contains({b.numero("LINHA1"), b.numero("COLUNA_SELECAO")}) && alcance.last.row == 1'048'576);
        }
        EXPECT_TRUE(lista) << folha;
      }
      conferir(livro, rotulos, ficheiro);
      if (rubrica.tem("LOG_REIMPORTACAO")) {
        const ConfiguracaoSubstantiva log = rubrica.bloco("LOG_REIMPORTACAO");
        conferir_log(livro, log.texto("FOLHA"), log.numero("LINHA1"), log.numero("COLUNA_DATA"), log.numero("COLUNA_CONTA"),
                     log.numero("COLUNA_DESCRICAO"), log.numero("COLUNA_SITUACAO"), ficheiro);
      }
    }
  }
}

}  // namespace
