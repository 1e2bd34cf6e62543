// A substantive filler's configuration: values by kind, errors that name the file and the key,
// and the walk of a data block.
#include "app/excel_writer/substantive/configuracao.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "apoio/temporario.hpp"
#include "app/erros.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"

using namespace corvalis;

namespace {

namespace fs = std::filesystem;

const char* const JSON = R"({"FOLHA": "Gastos", "LINHA1": 8, "CONTA": 3, "NEGAR_SALDO": true, "CONTAS": ["62", "63"],
  "BLOCO": {"LINHA1": 5, "FOLHA": 7}, "TESTES": [{"FOLHA": "A"}, {"FOLHA": "B", "LINHA1": 0}]})";

TEST(ConfiguracaoSubstantiva, ValoresPorTipo) {
  apoio::PastaTemporaria pasta;
  const ConfiguracaoSubstantiva c(pasta.escrever("Gastos.json", JSON), "Gastos.json");
  EXPECT_EQ(c.texto("FOLHA"), "Gastos");
  EXPECT_EQ(c.numero("LINHA1"), 8u);
  EXPECT_TRUE(c.logico("NEGAR_SALDO"));
  EXPECT_EQ(c.textos("CONTAS"), (std::vector<std::string>{"62", "63"}));
  EXPECT_EQ(c.bloco("BLOCO").numero("LINHA1"), 5u);
  EXPECT_EQ(c.blocos("TESTES").at(1).texto("FOLHA"), "B");
  EXPECT_TRUE(c.tem("CONTA"));
  EXPECT_FALSE(c.tem("DATA"));
}

TEST(ConfiguracaoSubstantiva, ErrosDizemOFicheiroEAChave) {
  apoio::PastaTemporaria pasta;
  const ConfiguracaoSubstantiva c(pasta.escrever("Gastos.json", JSON), "Gastos.json");
  struct Caso {
    const char* nome;
    std::function<void()> ler;
    const char* mensagem;
  };
  const Caso casos[] = {
      {"chave em falta", [&] { c.numero("DATA"); }, "Configuração 'Gastos.json': falta a chave 'DATA'."},
      {"texto como número", [&] { c.numero("FOLHA"); }, "a chave 'FOLHA' devia ser um número de linha ou de coluna (\"Gastos\")"},
      {"número como texto", [&] { c.texto("LINHA1"); }, "a chave 'LINHA1' devia ser um texto (8)"},
      {"lista como lógico", [&] { c.logico("CONTAS"); }, "devia ser verdadeiro ou falso"},
      {"objeto como lista", [&] { c.textos("BLOCO"); }, "devia ser uma lista de textos"},
      {"bloco aninhado", [&] { c.bloco("BLOCO").texto("FOLHA"); }, "Configuração 'Gastos.json > BLOCO': a chave 'FOLHA'"},
      {"linha 0 numa lista", [&] { c.blocos("TESTES").at(1).numero("LINHA1"); }, "'Gastos.json > TESTES[2]': a chave 'LINHA1'"},
      {"ficheiro em falta", [&] { ConfiguracaoSubstantiva(pasta / "Outro.json", "Outro.json"); }, "'Outro.json': o ficheiro não existe"},
      {"JSON inválido", [&] { ConfiguracaoSubstantiva(pasta.escrever("Mau.json", "{\"A\": "), "Mau.json"); }, "não é JSON válido"},
      {"não é objeto", [&] { ConfiguracaoSubstantiva(pasta.escrever("Lista.json", "[1]"), "Lista.json"); }, "devia ser um objeto"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    try {
      caso.ler();
      ADD_FAILURE() << "devia falhar";
    } catch (const ErroDeValor& erro) {
      EXPECT_NE(std::string(erro.what()).find(caso.mensagem), std::string::npos) << erro.what();
    }
  }
}

TEST(ConfiguracaoSubstantiva, FimDoBloco) {
  ooxml::Workbook wb(fs::path(CORVALIS_BIN) / "01_BL.xlsx");
  ooxml::Worksheet& ws = wb.sheet("Alterações");
  struct Caso {
    const char* nome;
    std::vector<std::pair<std::uint32_t, ooxml::CellValue>> chaves;  // column C from row 20
    std::uint32_t fim;
  };
  const Caso casos[] = {
      {"nunca preenchido", {{20, std::string(".")}}, 20},
      {"vazio", {}, 20},
      {"três linhas", {{20, std::string("a")}, {21, 62.0}, {22, std::string("b")}}, 23},
      {"termina no marcador", {{20, std::string("a")}, {21, std::string(".")}, {22, std::string("b")}}, 21},
      {"só espaços é vazio", {{20, std::string("a")}, {21, std::string("  ")}}, 21},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    for (std::uint32_t r = 20; r < 30; ++r) ws.clear({r, 3});
    for (const auto& [r, v] : caso.chaves) {
      if (const auto* t = std::get_if<std::string>(&v)) ws.set_text({r, 3}, *t);
      else ws.set_number({r, 3}, std::get<double>(v));
    }
    EXPECT_EQ(fim_do_bloco(ws, 20, 3), caso.fim);
  }
}

}  // namespace
