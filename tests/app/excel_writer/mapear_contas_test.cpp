// The accounts-to-map sheet: reading the auditor's designations back, and appending new accounts
// without touching the rows already there.
#include "app/excel_writer/mapear_contas.hpp"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "apoio/temporario.hpp"
#include "app/excel_writer/blocos_de_folha.hpp"
#include "app/texto_celula.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"
#include "teste_apoio.hpp"

using namespace corvalis;
using namespace corvalis::mapear_contas;

namespace {

using apoio_teste::CelulaFeita;
using apoio_teste::linha_feita;
using apoio_teste::Preenchedor;

// 2111, 2782 and 2783 terminal; 27 and 278 aggregate.
const PlanoSnc& plano() {
  // Parsed once from a semicolon-separated CSV into a function-local static, so every test shares
  // one plan.
  static const PlanoSnc p = [] {
    std::istringstream csv(
        "Codigo;Descricao;DC\n"
        "2;Contas a receber e a pagar;\n21;Clientes;\n211;Clientes c/c;\n2111;Gerais;\nDNA21;Diferença não atribuída;\n"
        "27;Outras contas;\n278;Outros devedores e credores;\n2782;Devedores;\n2783;Credores;\n"
        "DNA27;Diferença não atribuída;\n");
    return ler_plano_snc(csv);
  }();
  return p;
}

// Builds the expected warning about data below a blank row, given the blank row and the next row
// with data, e.g. (17, 18).
std::string aviso_abaixo(std::uint32_t em_branco, std::uint32_t com_dados) {
  return mensagem_de_dados_abaixo("Mapear Contas", em_branco, com_dados, "a leitura das designações");
}

// A working file with a "Mapear Contas" sheet holding the headings and `linhas`.
struct Livro {
  apoio::PastaTemporaria pasta;
  std::string caminho;

  // Headings go in row 6 (C, D, F), so `linhas` start at row 7.
  explicit Livro(const std::string& linhas) : caminho((pasta.caminho() / "01_BL.xlsx").string()) {
    const std::string cabecalho = linha_feita(6, {{"C", "Conta"}, {"D", "Nome da conta"}, {"F", "Conta Designada"}});
    apoio_teste::escrever_livro(caminho, {{std::string(FOLHA_MAPEAR_CONTAS), cabecalho + linhas, "", ""}});
  }

  // Appends `contas` not yet listed, as a fill does; how many were written.
  std::size_t acrescentar(const std::vector<ContaPorMapear>& contas) const {
    // escritas is set inside the callback and only holds the count once fill_excel_file has run.
    std::size_t escritas = 0;
    Preenchedor p(caminho);
    p.preencher = [&](Preenchedor& f, ooxml::Workbook& wb) {
      ooxml::Worksheet& ws = wb.sheet(FOLHA_MAPEAR_CONTAS);
      const ConjuntoCodigos listadas = contas_ja_listadas(ws);
      std::vector<ContaPorMapear> novas;
      for (const ContaPorMapear& c : contas) {
        // Codes already on the sheet are skipped, so only new ones reach escrever_novas_contas.
        if (!listadas.contains(c.codigo)) novas.push_back(c);
      }
      escritas = escrever_novas_contas(f._escrita(), ws, novas);
    };
    p.fill_excel_file();
    return escritas;
  }
};

std::map<ooxml::CellRef, ooxml::CellValue> celulas(const std::string& caminho) {
  return apoio_teste::celulas_da_folha(caminho, FOLHA_MAPEAR_CONTAS);
}

TEST(MapearContas, LerDesignacoes) {
  // The formatted name is "code - parent description - description"; the assert makes sure row 7
  // really uses the full form.
  const std::string d2782 = nome_formatado("2782", plano());
  ASSERT_EQ(d2782, "2782 - Outros devedores e credores - Devedores") << "else this proves nothing";
  // Rows 9 and 14 repeat 2781, so the later 2783 wins and a duplicate warning names both rows; row
  // 11's trimmed code '2786' is reported with a non-terminal DNA designation; row 17's spaces end
  // the table, so row 18 is never read and gives the data-below warning instead.
  const Livro livro(
      linha_feita(7, {{"C", "27810001"}, {"D", "Devedores diversos"}, {"F", d2782}}) +
      linha_feita(8, {{"C", "4389", true}, {"F", "2783", true}}) +             // typed as numbers
      linha_feita(9, {{"C", "2781"}, {"F", "27 - Outras contas"}}) +           // an aggregator: ignored
      linha_feita(10, {{"C", "2785"}, {"F", "   "}}) +                         // spaces: no designation
      linha_feita(11, {{"C", " 2786 "}, {"F", "DNA27 - Diferença não atribuída"}}) +
      linha_feita(12, {{"C", "2788"}, {"F", "2111 - Clientes c/c - Gerais"}}) + linha_feita(13, {{"C", "2787"}}) +
      linha_feita(14, {{"C", "2781"}, {"F", "2783 - Outros devedores e credores - Credores"}}) +
      linha_feita(15, {{"C", "2111"}, {"F", "2782"}}) + linha_feita(16, {{"C", "2111"}}) +  // no designation
      linha_feita(17, {{"C", "  "}, {"D", "linha esvaziada"}}) +              // spaces end the table
      linha_feita(18, {{"C", "2789"}, {"F", d2782}}));
  ooxml::Workbook wb(livro.caminho);
  // Only terminal codes are accepted as designations, so "27 - Outras contas" is rejected although
  // 27 is in the plan.
  const LeituraDesignacoes leitura = ler_designacoes(wb.sheet(FOLHA_MAPEAR_CONTAS), codigos_terminais(plano()));

  EXPECT_EQ(leitura.designacoes, (Designacoes{{"27810001", "2782"},
                                              {"4389", "2783"},
                                              {"2788", "2111"},
                                              {"2781", "2783"},
                                              {"2111", "2782"}}));
  EXPECT_EQ(leitura.avisos,
            (std::vector<std::string>{
                "Folha 'Mapear Contas', linha 9: a Conta Designada '27 - Outras contas' da conta '2781' não corresponde "
                "a nenhuma conta SNC válida e foi ignorada.",
                "Folha 'Mapear Contas', linha 11: a Conta Designada 'DNA27 - Diferença não atribuída' da conta '2786' "
                "não corresponde a nenhuma conta SNC válida e foi ignorada.",
                "Folha 'Mapear Contas': a conta '2781' aparece em mais do que uma linha (linhas 9 e 14) - só a última "
                "é considerada.",
                "Folha 'Mapear Contas': a conta '2111' aparece em mais do que uma linha (linhas 15 e 16) - só a última "
                "é considerada.",
                aviso_abaixo(17, 18),
            }));
}

TEST(MapearContas, ContasListadasEPorDesignar) {
  struct Caso {
    const char* nome;
    std::string linhas;
    ConjuntoCodigos listadas;
    std::size_t por_designar;
    std::vector<std::string> avisos;
  };
  // Blank or space-only designations count as undesignated: 2784 and 2785 give 2. After a row
  // emptied mid-table, listing goes on past it with a warning, while the undesignated count covers
  // only 2781 above it; a "." in C ends the table the same way but without a warning.
  const Caso casos[] = {
      {"tabela inteira",
       linha_feita(7, {{"C", "2781"}, {"F", "2782"}}) + linha_feita(8, {{"C", "2784"}}) +
           linha_feita(9, {{"C", "2785"}, {"F", " "}}),
       {"2781", "2784", "2785"},
       2,
       {}},
      {"conta escrita como número", linha_feita(7, {{"C", "4389", true}}), {"4389"}, 1, {}},
      {"linha esvaziada a meio",
       linha_feita(7, {{"C", "2781"}}) + linha_feita(8, {{"E", "."}}) + linha_feita(9, {{"C", "2785"}}),
       {"2781", "2785"},
       1,
       {aviso_abaixo(8, 9)}},
      {"um ponto termina a tabela de propósito",
       linha_feita(7, {{"C", "2781"}}) + linha_feita(8, {{"C", "."}}) + linha_feita(9, {{"C", "2785"}}),
       {"2781", "2785"},
       1,
       {}},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const Livro livro(caso.linhas);
    ooxml::Workbook wb(livro.caminho);
    const ooxml::Worksheet& ws = wb.sheet(FOLHA_MAPEAR_CONTAS);
    std::vector<std::string> avisos;
    // Both functions get the same collector and must give the same warnings, which is why it is
    // cleared in between.
    const Avisar avisar = [&](const std::string& aviso) { avisos.push_back(aviso); };
    EXPECT_EQ(contas_ja_listadas(ws, avisar), caso.listadas);
    EXPECT_EQ(avisos, caso.avisos);
    avisos.clear();
    EXPECT_EQ(contar_por_designar(ws, avisar), caso.por_designar);
    EXPECT_EQ(avisos, caso.avisos);
  }
}

TEST(MapearContas, AcrescentaAbaixoDaUltimaLinhaComDados) {
  std::string ate_12;
  // Rows 7..12 hold codes 2707..2712, each already designated.
  for (std::uint32_t r = 7; r <= 12; ++r) ate_12 += linha_feita(r, {{"C", std::to_string(2700 + r)}, {"F", "2782"}});
  struct Caso {
    const char* nome;
    std::string linhas;
    std::uint32_t primeira;
  };
  // The first new row comes after the last row with data in C, D or F: an empty sheet gives 7, a
  // table to 12 gives 13, a "." row still counts (10), an F-only row 11 gives 12, and a note in G
  // at row 20 is ignored (8).
  const Caso casos[] = {
      {"folha por preencher", "", 7},
      {"tabela até à linha 12", ate_12, 13},
      {"linha esvaziada a meio",
       linha_feita(7, {{"C", "2707"}}) + linha_feita(8, {{"C", "."}, {"D", "  "}}) + linha_feita(9, {{"C", "2709"}}), 10},
      {"designação escrita abaixo da tabela", linha_feita(7, {{"C", "2707"}}) + linha_feita(11, {{"F", "2782"}}), 12},
      {"notas à direita não contam", linha_feita(7, {{"C", "2707"}}) + linha_feita(20, {{"G", "visto"}}), 8},
  };
  // Given out of order: 2781 must be written first, and only 2789 has a suggestion.
  const std::vector<ContaPorMapear> contas = {{"2789", "Outros", "2782 - Outros devedores e credores - Devedores"},
                                              {"2781", "Diversos", std::nullopt}};
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const Livro livro(caso.linhas);
    const auto antes = celulas(livro.caminho);
    EXPECT_EQ(livro.acrescentar(contas), 2u);

    const auto depois = celulas(livro.caminho);
    const auto nova = [&](std::uint32_t linha) { return linha == caso.primeira || linha == caso.primeira + 1; };
    // Every cell outside the two new rows keeps its value.
    for (const auto& [celula, valor] : antes) {
      if (!nova(celula.row)) {
        EXPECT_EQ(depois.at(celula), valor) << celula.to_string();
      }
    }
    const auto texto = [](const char* t) { return ooxml::CellValue(std::string(t)); };
    const std::map<ooxml::CellRef, ooxml::CellValue> esperadas = {
        {{caso.primeira, COLUNA_CONTA}, texto("2781")},
        {{caso.primeira, COLUNA_NOME_CONTA}, texto("Diversos")},
        {{caso.primeira + 1, COLUNA_CONTA}, texto("2789")},
        {{caso.primeira + 1, COLUNA_NOME_CONTA}, texto("Outros")},
        {{caso.primeira + 1, COLUNA_CONTA_SUGERIDA}, texto("2782 - Outros devedores e credores - Devedores")},
    };
    std::map<ooxml::CellRef, ooxml::CellValue> escritas;
    for (const auto& [celula, valor] : depois) {
      // Empty cells are dropped, so blank styled cells in the new rows do not count as written.
      if (nova(celula.row) && !std::holds_alternative<std::monostate>(valor)) escritas[celula] = valor;
    }
    EXPECT_EQ(escritas, esperadas) << "sorted by code, no suggestion left blank, Conta Designada left to the auditor";
  }
}

TEST(MapearContas, UmaSegundaIdaNaoRepeteContas) {
  // The account below the emptied row is listed already: appending it again would repeat it at
  // every fill until the auditor mends the sheet.
  const Livro livro(linha_feita(7, {{"C", "2781"}}) + linha_feita(9, {{"C", "2785"}}));
  // 2781 and 2785 (below the emptied row 8) are listed already, so only 2790 is new; it goes to
  // row 10, after 2785 in row 9, and a second go writes nothing.
  const std::vector<ContaPorMapear> contas = {{"2781", "", std::nullopt}, {"2785", "", std::nullopt},
                                              {"2790", "Nova", std::nullopt}};
  EXPECT_EQ(livro.acrescentar(contas), 1u);
  EXPECT_EQ(livro.acrescentar(contas), 0u);
  ooxml::Workbook wb(livro.caminho);
  const ooxml::Worksheet& ws = wb.sheet(FOLHA_MAPEAR_CONTAS);
  EXPECT_EQ(texto_da_celula(ws, {10, COLUNA_CONTA}), "2790");
  EXPECT_FALSE(ws.has_cell({8, COLUNA_CONTA})) << "the emptied row stays empty";
}

TEST(MapearContas, AcrescentaNoModeloDoCompromisso) {
  apoio::PastaTemporaria pasta;
  const std::string caminho = apoio_teste::copia_do_modelo(pasta.caminho());

  // The auditor picks a designation from the template's own list of terminal accounts.
  std::string escolhida;
  Preenchedor p(caminho);
  p.preencher = [&](Preenchedor& f, ooxml::Workbook& wb) {
    // The choice is taken from the "Listas" sheet at row 2, column 1.
    escolhida = texto_da_celula(wb.sheet("Listas"), {2, 1});
    ooxml::Worksheet& ws = wb.sheet(FOLHA_MAPEAR_CONTAS);
    // Written out of order, they land sorted: 27810 in row 7 and 27819 in row 8.
    escrever_novas_contas(f._escrita(), ws, {{"27819", "Outros", std::nullopt}, {"27810", "Diversos", std::nullopt}});
    // The designation goes in the first data row, i.e. for 27810.
    f._write(ws, PRIMEIRA_LINHA_DADOS, COLUNA_CONTA_DESIGNADA, escolhida);
  };
  p.fill_excel_file();
  ASSERT_FALSE(escolhida.empty());

  ooxml::Workbook wb(caminho);
  const ooxml::Worksheet& ws = wb.sheet(FOLHA_MAPEAR_CONTAS);
  // The template's headings sit one row above the first data row.
  EXPECT_EQ(texto_da_celula(ws, {PRIMEIRA_LINHA_DADOS - 1, COLUNA_CONTA}), "Conta");
  EXPECT_EQ(texto_da_celula(ws, {PRIMEIRA_LINHA_DADOS - 1, COLUNA_CONTA_DESIGNADA}), "Conta Designada");
  EXPECT_EQ(texto_da_celula(ws, {7, COLUNA_CONTA}), "27810");
  EXPECT_EQ(texto_da_celula(ws, {8, COLUNA_CONTA}), "27819");
  EXPECT_EQ(contas_ja_listadas(ws), (ConjuntoCodigos{"27810", "27819"}));
  // 27819 has no designation, so exactly one is undesignated.
  EXPECT_EQ(contar_por_designar(ws), 1u);
  const LeituraDesignacoes leitura = ler_designacoes(ws, codigos_terminais());
  EXPECT_EQ(leitura.avisos, std::vector<std::string>{});
  // The designated code is the part of the chosen text before the first " - ".
  EXPECT_EQ(leitura.designacoes, (Designacoes{{"27810", escolhida.substr(0, escolhida.find(" - "))}}));
}

}  // namespace
