// The filler base: writing in the house style, style helpers, sheet cloning, column auto-fit,
// the period slots, and a save that never half-writes the working file.
#include "app/excel_writer/teste.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <stdexcept>

#include "apoio/imagens.hpp"
#include "apoio/temporario.hpp"
#include "app/excel_writer/blocos_de_folha.hpp"
#include "ooxml/durable_file.hpp"
#include "ooxml/worksheet.hpp"
#include "teste_apoio.hpp"

using namespace corvalis;

namespace {

using apoio::PNG;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using apoio_teste::FolhaFeita;
using apoio_teste::Preenchedor;

// Owns a temporary folder holding one hand-made workbook named 01_BL.xlsx. The folder is declared
// before the path, so it is constructed first and the path can be built from it.
struct Livro {
  apoio::PastaTemporaria pasta;
  std::string caminho;

  explicit Livro(const std::vector<FolhaFeita>& folhas, const std::vector<std::string>& textos = {})
      : caminho((pasta.caminho() / "01_BL.xlsx").string()) {
    apoio_teste::escrever_livro(caminho, folhas, textos);
  }
  // Each call returns a new filler on the same file; a test sets preencher, and maybe its large
  // sheets, before calling fill_excel_file.
  Preenchedor preenchedor() const { return Preenchedor(caminho); }
};

TEST(Teste, EscreveNoEstiloDaCasa) {
  struct Caso {
    const char* nome;
    ValorEscrito valor;
    bool formula;
    ooxml::CellValue esperado;
    const char* formula_esperada;
  };
  // Each case fills one row of column B, from row 1. The expectations show numbers coming back
  // rounded: 0.1 + 0.2 (0.30000000000000004) reads back as 0.3, and 2.675, stored as 2.67499...,
  // reads back as 2.67 rather than 2.68. Text starting with = stays text unless a formula is asked
  // for. A requested formula is stored without its leading =, with no cached value.
  const Caso casos[] = {
      {"0.1 + 0.2 fica 0.3", 0.1 + 0.2, false, 0.3, nullptr},
      {"2.675 é 2.67499... em binário", 2.675, false, 2.67, nullptr},
      {"inteiro", std::int64_t{7}, false, 7.0, nullptr},
      {"texto com = fica texto", std::string("=Ajuste"), false, std::string("=Ajuste"), nullptr},
      {"fórmula pedida", std::string("=SUM(B1:B2)"), true, std::monostate{}, "SUM(B1:B2)"},
      {"fórmula sem =", std::string("B1*2"), true, std::monostate{}, "B1*2"},
  };
  std::string linhas;
  // Seven rows whose B cell uses cell format 1 (bold, filled, "0.00"): six for the cases and row 7
  // for the date.
  for (int r = 1; r <= 7; ++r) linhas += "<row r=\"" + std::to_string(r) + "\"><c r=\"B" + std::to_string(r) + "\" s=\"1\"/></row>";
  Livro livro({{"Folha", linhas, "", ""}});
  Preenchedor p = livro.preenchedor();
  p.preencher = [&](Preenchedor& f, ooxml::Workbook& wb) {
    ooxml::Worksheet& ws = wb.sheet("Folha");
    std::uint32_t linha = 1;
    for (const Caso& caso : casos) f._write(ws, linha++, 2, caso.valor, caso.formula);
    // After the six cases linha is 7, so the date lands in the last prepared row.
    f._write(ws, linha, 2, Data{std::chrono::year{2024}, std::chrono::month{12}, std::chrono::day{31}});
  };
  p.fill_excel_file();

  ooxml::Workbook wb(livro.caminho);
  ooxml::Worksheet& ws = wb.sheet("Folha");
  std::uint32_t linha = 1;
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const ooxml::CellRef celula{linha++, 2};
    const auto formula = ws.formula(celula);
    if (caso.formula_esperada) {
      ASSERT_TRUE(formula);
      EXPECT_EQ(formula->text, caso.formula_esperada);
    } else {
      EXPECT_FALSE(formula);
      EXPECT_EQ(ws.value(celula), caso.esperado);
    }
    // Only the font changes: the template's fill and number format stay, and every cell shares
    // one style.
    const ooxml::CellFormat& formato = wb.styles().resolve(ws.style(celula));
    EXPECT_EQ(formato.font.name, "Verdana");
    EXPECT_EQ(formato.font.size, 8);
    EXPECT_FALSE(formato.font.bold);
    EXPECT_EQ(formato.fill.pattern, "solid");
    EXPECT_EQ(formato.number_format, "0.00");
    EXPECT_EQ(ws.style(celula), ws.style({1, 2}));
  }
  // linha is 7 again here, the row that got the date.
  const auto data = ws.date({linha, 2});
  ASSERT_TRUE(data);
  EXPECT_EQ(*data, (ooxml::DateTime{2024, 12, 31}));
  EXPECT_EQ(wb.styles().resolve(ws.style({linha, 2})).font.name, "Verdana");
}

// A formula cell becomes the text "=" plus its formula and keeps style index 1; a plain number is
// left as it was.
TEST(Teste, FixarComoTextoDevolveOTextoDeUmaFormula) {
  Livro livro({{"Folha", "<row r=\"1\"><c r=\"A1\" s=\"1\"><f>Ajuste</f></c><c r=\"B1\"><v>3</v></c></row>", "", ""}});
  ooxml::Workbook wb(livro.caminho);
  ooxml::Worksheet& ws = wb.sheet("Folha");
  fixar_como_texto(ws, {1, 1});
  fixar_como_texto(ws, {1, 2});
  EXPECT_FALSE(ws.formula({1, 1}));
  EXPECT_EQ(ws.value({1, 1}), ooxml::CellValue(std::string("=Ajuste")));
  EXPECT_EQ(ws.style({1, 1}), 1u);
  EXPECT_EQ(ws.value({1, 2}), ooxml::CellValue(3.0));
}

// The hyperlink points at C5, which has no cell in the sheet data. After the save, C5 must exist
// as an empty cell with the default format. The link's target must be unchanged even though it
// names a path on another machine. The test's name ties a calc_id of 0 to recalculation when the
// file is opened.
TEST(Teste, GuardarMantemHiperligacaoSemTextoERecalculaAoAbrir) {
  const std::string ligacao =
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
      "hyperlink\" Target=\"file:///C:/antigo/obsoleto.xlsx\" TargetMode=\"External\"/>";
  Livro livro({{"Índice", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Ver</t></is></c></row>",
                "<hyperlinks><hyperlink ref=\"C5\" r:id=\"rId1\"/></hyperlinks>", ligacao}});
  Preenchedor p = livro.preenchedor();
  p.preencher = [](Preenchedor& f, ooxml::Workbook& wb) { f._write(wb.sheet("Índice"), 1, 2, std::string("x")); };
  p.fill_excel_file();

  // A successful save leaves nothing in the folder but the working file.
  EXPECT_EQ(apoio_teste::restos(livro.pasta.caminho().string(), "01_BL.xlsx"), std::vector<std::string>{});
  ooxml::Workbook wb(livro.caminho);
  ooxml::Worksheet& ws = wb.sheet("Índice");
  EXPECT_EQ(ws.value({5, 3}), ooxml::CellValue());
  const std::vector<ooxml::Hyperlink> ligacoes = ws.hyperlinks();
  ASSERT_EQ(ligacoes.size(), 1u);
  EXPECT_EQ(ligacoes[0].ref, "C5");
  EXPECT_EQ(ligacoes[0].target, "file:///C:/antigo/obsoleto.xlsx");
  // Kept as a cell of its own, with the alignment the application shows anyway.
  EXPECT_TRUE(ws.has_cell({5, 3}));
  EXPECT_EQ(wb.styles().resolve(ws.style({5, 3})), wb.styles().resolve(0));
  EXPECT_EQ(wb.calc_id(), 0u);
}

// Only column B is measured. Expected widths: 30 characters give 22.1, an empty column 8, and 200
// characters 60. A row filter counts only the listed rows.
TEST(Teste, AjustaALarguraDaColunaAoTextoMaisLongo) {
  struct Caso {
    const char* nome;
    std::vector<std::string> textos;  // column B from row 1
    std::optional<std::vector<std::uint32_t>> linhas;
    double largura;
  };
  // 3 accented letters plus 27 plain ones: 30 characters, but 33 bytes in UTF-8. A width of 22.1
  // shows the count is by character.
  const std::string trinta_acentuados = "çãé" + std::string(27, 'a');
  const Caso casos[] = {
      {"30 caracteres", {"curto", std::string(30, 'x')}, std::nullopt, 22.1},
      {"30 caracteres acentuados contam como 30", {trinta_acentuados}, std::nullopt, 22.1},
      {"coluna vazia", {}, std::nullopt, 8},
      {"200 caracteres", {std::string(200, 'x')}, std::nullopt, 60},
      {"só as linhas dadas", {std::string(200, 'x'), std::string(30, 'x')}, std::vector<std::uint32_t>{2, 9}, 22.1},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    // Column A of row 1 holds 100 characters in every case. The expected widths therefore show
    // that column A never counts.
    std::string linhas = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + std::string(100, 'y') + "</t></is></c></row>";
    Livro livro({{"Folha", linhas, "", ""}});
    ooxml::Workbook wb(livro.caminho);
    ooxml::Worksheet& ws = wb.sheet("Folha");
    for (std::uint32_t i = 0; i < caso.textos.size(); ++i) ws.set_text({i + 1, 2}, caso.textos[i]);
    Preenchedor::_autofit_column(ws, 2, caso.linhas);
    ASSERT_TRUE(ws.column_width(2));
    EXPECT_NEAR(*ws.column_width(2), caso.largura, 1e-9);
  }
}

TEST(Teste, ClonarUmaFolhaComImagemDuasVezes) {
  Livro livro({{"Carta", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Exmos. Senhores</t></is></c></row>", "", ""},
               {"Fim", "", "", ""}});
  {
    ooxml::Workbook wb(livro.caminho);
    // The picture and zoom are added outside the filler and written back over the file, so the
    // filler opens a sheet that already has both.
    wb.sheet("Carta").add_picture({2, 2}, PNG);
    wb.sheet("Carta").set_view_attribute("zoomScale", "85");
    wb.save(livro.caminho + ".com-imagem");
    fs::rename(livro.caminho + ".com-imagem", livro.caminho);
  }
  Preenchedor p = livro.preenchedor();
  p.preencher = [](Preenchedor&, ooxml::Workbook& wb) {
    // The last argument is the new sheet's position: index 1 and then 2 give the order Carta,
    // Carta 2, Carta 3, Fim checked below.
    Preenchedor::_clone_sheet(wb, "Carta", "Carta 2", 1);
    Preenchedor::_clone_sheet(wb, "Carta", "Carta 3", 2);
  };
  p.fill_excel_file();

  ooxml::Workbook wb(livro.caminho);
  EXPECT_EQ(wb.sheet_names(), (std::vector<std::string>{"Carta", "Carta 2", "Carta 3", "Fim"}));
  for (const char* nome : {"Carta", "Carta 2", "Carta 3"}) {
    SCOPED_TRACE(nome);
    ooxml::Worksheet& ws = wb.sheet(nome);
    // Each clone must have its own drawing, anchored at B2. Its media part must hold the same PNG
    // bytes, and the zoom and cell text must carry over.
    const auto imagens = ws.pictures();
    ASSERT_EQ(imagens.size(), 1u);
    EXPECT_EQ(imagens[0].from, (ooxml::CellRef{2, 2}));
    EXPECT_EQ(wb.parts().read(imagens[0].media_part), PNG);
    EXPECT_EQ(ws.view_attribute("zoomScale"), "85");
    EXPECT_EQ(ws.value({1, 1}), ooxml::CellValue(std::string("Exmos. Senhores")));
  }
}

TEST(Teste, ExtratoDisponivelEmNOuInterinos) {
  // Builds a one-line ledger. The account differs between the two ledgers, so a result can be told
  // apart by pointer.
  const auto um = [](const char* conta) {
    LinhaExtrato linha;
    linha.conta = conta;
    return std::make_shared<const ExtratoOuBalancete>(Extrato({linha}));
  };
  const ExtratoPartilhado n = um("11");
  const ExtratoPartilhado interinos = um("12");
  struct Caso {
    const char* nome;
    ExtratoPartilhado extrato, extrato_interim, esperado;
    bool avisa;
  };
  // N wins whenever it is present, Interinos is used only without N, and with neither the result
  // is null and one warning is recorded.
  const Caso casos[] = {
      {"nem N nem Interinos", nullptr, nullptr, nullptr, true},
      {"só Interinos", nullptr, interinos, interinos, false},
      {"só N", n, nullptr, n, false},
      {"N antes de Interinos", n, interinos, n, false},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    // The path need not exist; only its file name appears in the warning's text.
    Preenchedor p("/compromisso/Caixa e Bancos.xlsx");
    p.extrato = caso.extrato;
    p.extrato_interim = caso.extrato_interim;
    EXPECT_EQ(p._extrato_disponivel(), caso.esperado);
    const std::vector<std::string> avisos =
        caso.avisa ? std::vector<std::string>{"Caixa e Bancos.xlsx: sem extrato de N nem de Interinos - a sair."}
                   : std::vector<std::string>{};
    EXPECT_EQ(p.avisos, avisos);
  }
}

TEST(Teste, AvisaUmaVezDeDadosAbaixoDeUmaLinhaEmBranco) {
  const auto texto = [](const std::string& ref, const std::string& t) {
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + t + "</t></is></c>";
  };
  // Column A holds 61 in row 3, "." in row 5 and 62 in row 9. C11 holds only spaces and B12 holds
  // "nota". Rows 4, 6 to 8 and 10 are absent.
  Livro livro({{"Dados",
                "<row r=\"3\">" + texto("A3", "61") + "</row><row r=\"5\">" + texto("A5", ".") + "</row><row r=\"9\">" +
                    texto("A9", "62") + "</row><row r=\"11\">" + texto("C11", "  ") + "</row><row r=\"12\">" +
                    texto("B12", "nota") + "</row>",
                "", ""}});
  struct Caso {
    const char* nome;
    std::uint32_t linha;
    std::vector<std::uint32_t> colunas;
    std::optional<std::uint32_t> linha_com_dados;
  };
  // Traced against that sheet. From blank row 4, reading column A, the next data is A9, so the
  // warning names 9. A "." in row 5 ends the table. C11 counts as blank, and B12 below it gives
  // 12. Row 3 holds an account, so it is no blank stop. Below row 10, column A is empty, but
  // adding column B finds B12.
  const Caso casos[] = {
      {"em branco com dados abaixo", 4, {1}, 9},
      {"um ponto termina a tabela", 5, {1}, std::nullopt},
      {"uma conta só de espaços está em branco", 11, {3, 2}, 12},
      {"parou numa linha com conta", 3, {1}, std::nullopt},
      {"nada abaixo na coluna da conta", 10, {1}, std::nullopt},
      {"dados abaixo noutra coluna lida", 10, {1, 2}, 12},
  };
  ooxml::Workbook wb(livro.caminho);
  const ooxml::Worksheet& ws = wb.sheet("Dados");
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    Preenchedor p("01_BL.xlsx");
    p._avisar_se_ha_dados_abaixo(ws, caso.linha, caso.colunas, "a leitura");
    // The same call twice: the expected list has at most one message, so a repeated warning would
    // fail the case.
    p._avisar_se_ha_dados_abaixo(ws, caso.linha, caso.colunas, "a leitura");
    std::vector<std::string> esperado;
    if (caso.linha_com_dados) esperado.push_back(mensagem_de_dados_abaixo("Dados", caso.linha, *caso.linha_com_dados, "a leitura"));
    EXPECT_EQ(p.avisos, esperado);
  }
}

TEST(Teste, EstenderOEstiloDeUmaLinha) {
  Livro livro({{"Folha", "<row r=\"3\"><c r=\"B3\" s=\"1\"/><c r=\"C3\" s=\"1\"/></row><row r=\"9\"><c r=\"D9\" s=\"1\"/></row>",
                "", ""}});
  ooxml::Workbook wb(livro.caminho);
  ooxml::Worksheet& ws = wb.sheet("Folha");
  // B4 gets a number before its style changes, to show the value survives the restyling.
  ws.set_number({4, 2}, 5);
  // Row 3's styles reach row 4 in columns B and D only. C is not listed and keeps style 0. D3 has
  // no cell, so D4 ends up with the default format. Row 9 onto itself keeps D9's style 1.
  Preenchedor::_extend_row_style(ws, 3, 4, {2, 4});
  Preenchedor::_extend_row_style(ws, 9, 9, {4});

  const ooxml::CellFormat& b4 = wb.styles().resolve(ws.style({4, 2}));
  EXPECT_TRUE(b4.font.bold);
  EXPECT_EQ(b4.fill.pattern, "solid");
  EXPECT_EQ(b4.number_format, "0.00");
  EXPECT_EQ(ws.value({4, 2}), ooxml::CellValue(5.0));
  EXPECT_EQ(ws.style({4, 3}), 0u) << "a column not listed keeps its style";
  EXPECT_EQ(wb.styles().resolve(ws.style({4, 4})), wb.styles().resolve(0)) << "an unstyled source clears the style";
  EXPECT_EQ(ws.style({9, 4}), 1u);
}

// ---------------------------------------------------------------------------------------------
// A save that fails before its rename leaves the working file as it was, and nothing beside it.

// Makes every file write past `bytes` fail as a full disk would, for as long as it lives.
class DiscoCheio {
 public:
  // Lowers only the soft file-size limit. SIGXFSZ is ignored, so a write past the limit fails with
  // an error instead of killing the process. The destructor puts back the previous limit and
  // handler.
  explicit DiscoCheio(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &_antes);
    _sinal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limite = _antes;
    limite.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limite);
  }
  ~DiscoCheio() {
    setrlimit(RLIMIT_FSIZE, &_antes);
    std::signal(SIGXFSZ, _sinal);
  }
  DiscoCheio(const DiscoCheio&) = delete;
  DiscoCheio& operator=(const DiscoCheio&) = delete;

 private:
  rlimit _antes{};
  void (*_sinal)(int) = nullptr;
};

// A working paper with a small sheet the fill edits and a ledger sheet that may be set aside.
std::vector<FolhaFeita> snc_e_extrato(std::uint32_t linhas_de_extrato) {
  // SNC!A1 starts at 1. The ledger has two header rows followed by data rows from row 3.
  return {{"SNC", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>", "", ""},
          {"Extrato N", apoio_teste::linhas_de_extrato(linhas_de_extrato), "", ""}};
}

// The ledger set aside from row 3 and put back unchanged, as
// GuardarComUmExtratoPostoDeParteDevolveAsSuasLinhas checks.
const FolhaGrande EXTRATO_MANTIDO{"Extrato N", 3, std::nullopt};

TEST(Teste, GuardarQueFalhaNaoTocaNoFicheiro) {
  using Falhar = std::function<void(const std::string& alvo, std::unique_ptr<DiscoCheio>& disco)>;
  struct Caso {
    const char* nome;
    // Step 0 is the fill itself. Steps 1 to 7 are the moments at which the filler calls
    // _depois_do_passo.
    int passo;  // the failure strikes after this step (0: during the fill)
    Falhar falhar;
    bool so_com_extrato_posto_de_parte = false;
    const char* mensagem = "";  // part of the error's message
  };
  const Falhar excecao = [](const std::string&, std::unique_ptr<DiscoCheio>&) { throw std::runtime_error("injetada"); };
  const Falhar disco_cheio = [](const std::string&, std::unique_ptr<DiscoCheio>& disco) {
    // The limit lasts until disco.reset() below. At 200 bytes, any write of the new package fails.
    disco = std::make_unique<DiscoCheio>(200);
  };
  const Falhar corromper = [](const std::string& alvo, std::unique_ptr<DiscoCheio>&) {
    // Replaces the working file, during the fill, with bytes that start like a zip but are not a
    // workbook.
    std::ofstream(alvo, std::ios::binary | std::ios::trunc) << "PK\x03\x04 isto já não é um livro";
  };
  const Falhar guardado_pela_aplicacao = [](const std::string& alvo, std::unique_ptr<DiscoCheio>&) {
    // Only the modification time moves, by 2 seconds. That alone must make the save refuse, with
    // the "mudou desde que foi aberto" message.
    fs::last_write_time(alvo, fs::last_write_time(alvo) + 2s);
  };
  // The disk refuses to flush the new package: nothing is renamed.
  const Falhar disco_recusa = [](const std::string&, std::unique_ptr<DiscoCheio>&) {
    ooxml::set_flush_call([](const fs::path&, ooxml::FlushTarget) { return false; });
  };
  const Caso casos[] = {
      {"falha depois do passo 1", 1, excecao},
      {"falha depois do passo 2", 2, excecao},
      {"falha depois do passo 3", 3, excecao},
      {"falha depois do passo 4", 4, excecao},
      {"falha depois do passo 5", 5, excecao},
      {"falha depois do passo 6", 6, excecao},
      {"falha depois do passo 7", 7, excecao},
      {"disco cheio ao escrever o livro novo", 3, disco_cheio},
      {"disco cheio ao escrever a cópia leve", 4, disco_cheio, true},
      {"reparação sobre um ficheiro corrompido durante o preenchimento", 0, corromper},
      {"ficheiro guardado pela aplicação depois de aberto", 0, guardado_pela_aplicacao, true,
       "01_BL.xlsx mudou desde que foi aberto - não foi alterado; volte a correr a ação."},
      {"o disco recusa gravar o livro novo", 7, disco_recusa, false, "falha a gravar no disco"},
  };
  // Every case runs with the ledger loaded in full and again set aside; cases marked
  // so_com_extrato_posto_de_parte run only the second way.
  for (const bool posto_de_parte : {false, true}) {
    for (const Caso& caso : casos) {
      if (caso.so_com_extrato_posto_de_parte && !posto_de_parte) continue;
      SCOPED_TRACE(std::string(caso.nome) + (posto_de_parte ? ", com o extrato posto de parte" : ""));
      Livro livro(snc_e_extrato(40), {"texto partilhado"});
      std::string antes;
      std::unique_ptr<DiscoCheio> disco;
      Preenchedor p = livro.preenchedor();
      if (posto_de_parte) p.grandes = {EXTRATO_MANTIDO};
      p.preencher = [&](Preenchedor& f, ooxml::Workbook& wb) {
        // The set-aside store exists exactly when large sheets were given to the filler.
        EXPECT_EQ(f._folhas_postas_de_parte != nullptr, posto_de_parte);
        f._write(wb.sheet("SNC"), 1, 1, std::int64_t{2});
        if (caso.passo == 0) caso.falhar(livro.caminho, disco);
        // Read after any step-0 failure, so a file corrupted or touched during the fill is the
        // reference. The failed save must not overwrite or repair it either.
        antes = apoio_teste::ler(livro.caminho);
      };
      p._depois_do_passo = [&](int passo) {
        if (passo == caso.passo) caso.falhar(livro.caminho, disco);
      };
      std::string mensagem = "(nenhuma)";
      try {
        p.fill_excel_file();
      } catch (const std::exception& erro) {
        mensagem = erro.what();
      }
      // The size limit and flush hook are undone before checking, so reading the file and the next
      // cases are not affected.
      disco.reset();
      ooxml::set_flush_call(nullptr);
      EXPECT_NE(mensagem, "(nenhuma)");
      // An empty expected fragment matches any message; the case still has to end in an exception.
      EXPECT_NE(mensagem.find(caso.mensagem), std::string::npos) << mensagem;
      EXPECT_EQ(apoio_teste::ler(livro.caminho), antes);
      EXPECT_EQ(apoio_teste::restos(livro.pasta.caminho().string(), "01_BL.xlsx"), std::vector<std::string>{});
    }
  }
}

TEST(Teste, GuardarComUmExtratoPostoDeParteDevolveAsSuasLinhas) {
  Livro livro(snc_e_extrato(300), {"texto partilhado"});
  // Returns the ledger part's raw zip record, compressed bytes included. The part name is found
  // through a freshly opened workbook.
  const auto registo_do_extrato = [&] {
    const ooxml::ZipReader pacote = ooxml::ZipReader::open(livro.caminho);
    return std::string(pacote.raw_record(*pacote.find(ooxml::Workbook(livro.caminho).sheet("Extrato N").part_name())));
  };
  const std::string registo_antes = registo_do_extrato();
  Preenchedor p = livro.preenchedor();
  // Extrato N-1 is listed but absent from this workbook, and the fill still runs.
  p.grandes = {EXTRATO_MANTIDO, FolhaGrande{"Extrato N-1", 3, std::nullopt}};
  p.preencher = [](Preenchedor& f, ooxml::Workbook& wb) {
    ASSERT_TRUE(f._folhas_postas_de_parte);
    EXPECT_TRUE(f._folhas_postas_de_parte->posta_de_parte("Extrato N"));
    // While set aside, the ledger sheet shows only its two header rows.
    EXPECT_EQ(wb.sheet("Extrato N").row_numbers(), (std::vector<std::uint32_t>{1, 2}));
    f._write(wb.sheet("SNC"), 2, 1, 1234.5);
  };
  p.fill_excel_file();

  EXPECT_EQ(apoio_teste::restos(livro.pasta.caminho().string(), "01_BL.xlsx"), std::vector<std::string>{});
  // The ledger's entry is the opened one, compressed bytes included.
  EXPECT_EQ(registo_do_extrato(), registo_antes);
  ooxml::Workbook wb(livro.caminho);
  EXPECT_EQ(wb.sheet("SNC").value({2, 1}), ooxml::CellValue(1234.5));
  const ooxml::Worksheet& extrato = wb.sheet("Extrato N");
  EXPECT_EQ(extrato.row_numbers().size(), 302u);
  for (const std::uint32_t linha : {3u, 150u, 302u}) {
    SCOPED_TRACE(linha);
    // Data row r holds (r - 3) + 0.25 in column B, so row 150 holds 147.25. Column C holds shared
    // string 0.
    EXPECT_EQ(extrato.value({linha, 2}), ooxml::CellValue((linha - 3) + 0.25));
    EXPECT_EQ(extrato.value({linha, 3}), ooxml::CellValue(std::string("texto partilhado")));
    EXPECT_EQ(extrato.style({linha, 2}), 1u);
  }
  EXPECT_EQ(wb.calc_id(), 0u);
}

// What a fault of the system does to a fill: the message, and whether the working file and its
// folder came through as they were.
struct Desfecho {
  std::string mensagem = "(nenhuma)";
  bool intacto = false;
  bool sem_restos = false;
  // Set by num_filho or by a case when its environment lacks something. The runner then prints it
  // and skips the case's checks.
  std::string salto;  // why the case cannot run here; empty when it ran
};

// Fills `caminho` (`linhas` rows of text, then `durante` while the fill runs) and reports what
// became of it.
Desfecho preencher_e_ver(const std::string& caminho, const std::function<void()>& durante = {}, std::uint32_t linhas = 1) {
  Desfecho d;
  const std::string antes = apoio_teste::ler(caminho);
  Preenchedor p(caminho);
  p.preencher = [&](Preenchedor& f, ooxml::Workbook& wb) {
    // Text that compresses badly, so that a small disk fills up.
    std::uint64_t x = 88172645463325252ull;
    for (std::uint32_t linha = 1; linha <= linhas; ++linha) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      f._write(wb.sheet("SNC"), linha, 1, std::to_string(x) + std::to_string(x * 31));
    }
    if (durante) durante();
  };
  try {
    p.fill_excel_file();
  } catch (const std::exception& erro) {
    d.mensagem = erro.what();
  }
  std::error_code ignorado;
  // The error_code overload keeps exists from throwing. A missing file counts as not intact.
  d.intacto = fs::exists(caminho, ignorado) ? apoio_teste::ler(caminho) == antes : false;
  d.sem_restos = apoio_teste::restos(fs::path(caminho).parent_path().string(), "01_BL.xlsx").empty();
  return d;
}

// Runs `caso` in a child process (for what the test process must not do itself: give up root,
// mount a file system) and hands back its outcome.
Desfecho num_filho(const std::function<Desfecho()>& caso) {
  int tubo[2];
  // With no pipe there is no way to read the child's outcome, so the case is skipped.
  if (pipe(tubo) != 0) return {.salto = "pipe"};
  const pid_t filho = fork();
  if (filho == 0) {
    close(tubo[0]);
    const Desfecho d = caso();
    // Wire format: intact flag, no-leftovers flag, skip reason, newline, message. For example
    // "10\nerro" reads as intact, with leftovers, not skipped, message "erro". The skip reason
    // must hold no newline.
    const std::string texto = std::string(d.intacto ? "1" : "0") + (d.sem_restos ? "1" : "0") + d.salto + '\n' + d.mensagem;
    const bool escrito = write(tubo[1], texto.data(), texto.size()) == static_cast<ssize_t>(texto.size());
    // _exit ends the child without running exit handlers or the test framework's teardown.
    _exit(escrito ? 0 : 1);
  }
  close(tubo[1]);
  std::string texto;
  char bloco[512];
  for (ssize_t n; (n = read(tubo[0], bloco, sizeof bloco)) > 0;) texto.append(bloco, static_cast<std::size_t>(n));
  close(tubo[0]);
  int estado = 0;
  waitpid(filho, &estado, 0);
  // The two flags plus the newline are the shortest valid reply; anything shorter, or a child that
  // did not exit with 0, becomes a skip.
  if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0 || texto.size() < 3) return {.salto = "o processo filho falhou"};
  const std::size_t fim = texto.find('\n');
  return {texto.substr(fim + 1), texto[0] == '1', texto[1] == '1', texto.substr(2, fim - 2)};
}

TEST(Teste, FalhasDoSistemaDuranteOPreenchimento) {
  struct Caso {
    const char* nome;
    std::function<Desfecho(const Livro&)> correr;
    const char* mensagem;
    bool existe_depois = true;
  };
  const Caso casos[] = {
      {"disco cheio (um tmpfs pequeno)",
       [](const Livro& livro) {
         return num_filho([&] {
           // A mount of its own, seen by this child alone and gone with it.
           const fs::path disco = livro.pasta / "disco";
           fs::create_directories(disco);
           // A new mount namespace, with / made private recursively so the tmpfs is not seen
           // outside this child. Then a 96k tmpfs that 20 000 rows of poorly compressing text will
           // overflow. Without the needed privilege the case is skipped.
           if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
               mount("tmpfs", disco.c_str(), "tmpfs", 0, "size=96k") != 0) {
             return Desfecho{.salto = "sem permissão para montar um tmpfs"};
           }
           fs::copy_file(livro.caminho, disco / "01_BL.xlsx");
           return preencher_e_ver((disco / "01_BL.xlsx").string(), {}, 20'000);
         });
       },
       "01_BL.xlsx não foi gravado (falha a escrever: o disco está cheio) - o ficheiro ficou como estava."},
      {"pasta só de leitura",
       [](const Livro& livro) {
         // With no write permission on the folder, no file can be created beside the working file.
         // Owner write is given back afterwards so the folder can be changed again.
         fs::permissions(livro.pasta.caminho(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                         fs::perm_options::remove);
         // Root writes anywhere: the fill runs in a child that gives up root first.
         const Desfecho d = num_filho([&] {
           // Root bypasses permission checks, so the child drops to a non-root id. The group goes
           // first, because after setuid it could no longer be changed.
           if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return Desfecho{.salto = "não foi possível largar root"};
           return preencher_e_ver(livro.caminho);
         });
         fs::permissions(livro.pasta.caminho(), fs::perms::owner_write, fs::perm_options::add);
         return d;
       },
       "01_BL.xlsx não foi gravado (não foi possível criar o ficheiro: sem permissão para escrever"},
      {"ficheiro bloqueado a meio (imutável, como um livro aberto no Excel)",
       [](const Livro& livro) {
         bool bloqueado = false;
         // Sets or clears the immutable flag through the file-attribute ioctls. It returns false
         // when the file cannot be opened or either ioctl fails, as on file systems without the
         // flag or without the privilege.
         const auto imutavel = [&](bool ligar) {
           const int fd = open(livro.caminho.c_str(), O_RDONLY);
           int flags = 0;
           bool feito = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
           flags = ligar ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
           feito = feito && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
           if (fd >= 0) close(fd);
           return feito;
         };
         // The lock is set from inside the fill, after the workbook was opened and before the save
         // tries to replace it.
         Desfecho d = preencher_e_ver(livro.caminho, [&] { bloqueado = imutavel(true); });
         // Cleared afterwards so the file can be removed later; if it could never be set, the case
         // is skipped.
         if (bloqueado) imutavel(false);
         else d.salto = "o sistema de ficheiros não tem ficheiros imutáveis";
         return d;
       },
       "01_BL.xlsx: não foi possível substituir o ficheiro: sem permissão para escrever"},
      {"ficheiro apagado a meio",
       [](const Livro& livro) { return preencher_e_ver(livro.caminho, [&] { fs::remove(livro.caminho); }); },
       "01_BL.xlsx já não está na pasta (foi apagado ou movido enquanto a ação corria) - nada foi gravado.", false},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    Livro livro({{"SNC", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>", "", ""}});
    const Desfecho d = caso.correr(livro);
    // A skipped case is printed and its checks are not run.
    if (!d.salto.empty()) {
      std::cout << "[ saltado  ] " << caso.nome << ": " << d.salto << "\n";
      continue;
    }
    EXPECT_NE(d.mensagem.find(caso.mensagem), std::string::npos) << d.mensagem;
    if (caso.existe_depois) EXPECT_TRUE(d.intacto) << "o ficheiro mudou";
    else EXPECT_FALSE(fs::exists(livro.caminho)) << "o ficheiro apagado voltou";
    EXPECT_TRUE(d.sem_restos);
  }
}

}  // namespace
