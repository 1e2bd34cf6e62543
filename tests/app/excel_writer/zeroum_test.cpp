// The SNC fill of the real built 01_BL.xlsx: the periods' columns, the header cells, the accounts
// still to map and the auditor's designations, and the trial balances as the source.
#include "app/excel_writer/zeroum.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "apoio/imagens.hpp"
#include "apoio/temporario.hpp"
#include "app/actions.hpp"
#include "app/demonstracoes_financeiras/balancete.hpp"
#include "app/demonstracoes_financeiras/mapeamento_contas.hpp"
#include "app/erros.hpp"
#include "app/excel_writer/balancetes_analiticos.hpp"
#include "balancetes_apoio.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"
#include "teste_apoio.hpp"

using namespace corvalis;

namespace {

namespace fs = std::filesystem;
using apoio_teste::CONTAS;
using apoio_teste::saft;

// The "SNC" sheet row of a chart code.
std::uint32_t linha_snc(std::string_view codigo) {
  const PlanoSnc& plano = load_accounts_chart();
  for (std::size_t k = 0; k < plano.linhas.size(); ++k) {
    if (PlanoSnc::codigo(plano.linhas[k]) == codigo) return ZeroUm::_SNC_PRIMEIRA_LINHA_DADOS + static_cast<std::uint32_t>(k);
  }
  ADD_FAILURE() << codigo << " não está no plano";
  return 0;
}

double numero(const ooxml::Worksheet& ws, std::uint32_t linha, std::uint32_t coluna) {
  const auto v = ws.value({linha, coluna});
  return std::holds_alternative<double>(v) ? std::get<double>(v) : -1e9;
}

bool tem_aviso(const std::vector<std::string>& avisos, std::string_view pedaco) {
  for (const std::string& a : avisos) {
    if (a.find(pedaco) != std::string::npos) return true;
  }
  return false;
}

struct Compromisso {
  apoio::PastaTemporaria pasta;
  std::string livro = apoio_teste::copia_do_modelo(pasta.caminho());

  std::vector<std::string> snc(const FicheirosSaft& f, const std::string& fonte = "SAF-T") {
    return preencher_balancetes(pasta.caminho().string(), f, {}, fonte).avisos;
  }
};

// Columns of each period on "SNC": N E/F, Interinos G/H, N-1 M/N, N+1 S/T.
constexpr std::uint32_t E = 5, F = 6, M = 13, S = 19;

TEST(ZeroUm, SoComNPreencheEEFEOCabecalho) {
  Compromisso c;
  {
    // Something in the other periods' columns that must stay.
    ooxml::Workbook wb(c.livro);
    wb.sheet("SNC").set_number({linha_snc("11"), M}, 7);
    wb.sheet("SNC").set_number({linha_snc("11"), S}, 8);
    wb.save(c.livro);
  }
  FicheirosSaft f;
  f.n = c.pasta.escrever("n.xml", saft(CONTAS, 100));
  const std::vector<std::string> avisos = c.snc(f);
  EXPECT_FALSE(tem_aviso(avisos, "por designar")) << avisos.size();

  ooxml::Workbook wb(c.livro);
  const ooxml::Worksheet& snc = wb.sheet("SNC");
  EXPECT_DOUBLE_EQ(numero(snc, linha_snc("11"), E), 150);  // opening 50 + sale 100
  EXPECT_DOUBLE_EQ(numero(snc, linha_snc("11"), M), 7);
  EXPECT_DOUBLE_EQ(numero(snc, linha_snc("11"), S), 8);
  const auto c3 = snc.date(ooxml::CellRef::parse("C3"));
  ASSERT_TRUE(c3);
  EXPECT_EQ(std::tie(c3->year, c3->month, c3->day), std::make_tuple(2024, 12, 31));
  EXPECT_EQ(wb.styles().resolve(snc.style(ooxml::CellRef::parse("C3"))).number_format, "DD-MM-YYYY");
  EXPECT_EQ(snc.value(ooxml::CellRef::parse("C4")), ooxml::CellValue(std::string("Exemplo, Lda")));
  // The analytic sheet of N came with the same command.
  EXPECT_TRUE(ler_balancete_analitico(c.livro, "N", {}));
}

TEST(ZeroUm, NaturezaDevedoraRecebeSoODebito) {
  Compromisso c;
  const std::uint32_t caixa = linha_snc("11");  // nature "D"
  {
    ooxml::Workbook wb(c.livro);
    wb.sheet("SNC").set_text({caixa, F}, "do auditor");
    wb.save(c.livro);
  }
  FicheirosSaft f;
  f.n = c.pasta.escrever("n.xml", saft(CONTAS, 100));
  c.snc(f);
  ooxml::Workbook wb(c.livro);
  EXPECT_EQ(wb.sheet("SNC").value({caixa, F}), ooxml::CellValue(std::string("do auditor")));
}

TEST(ZeroUm, ContaPorMapearListadaUmaVezEDesignadaNoPreenchimentoSeguinte) {
  // 2799 is under no terminal row of the chart (279 details 2791 to 2794): its balance goes to a
  // "Diferença não atribuída" row.
  std::vector<apoio_teste::Conta> contas = CONTAS;
  contas.push_back({"27", "GA", "", "0", "0"});
  contas.push_back({"2799", "GM", "27", "0", "0"});
  Compromisso c;
  FicheirosSaft f;
  f.n = c.pasta.escrever("n.xml", saft(contas, 100, "2799", "2024"));
  f.n_minus_1 = c.pasta.escrever("n1.xml", saft(contas, 40, "2799", "2023"));
  std::vector<std::string> avisos = c.snc(f);
  EXPECT_TRUE(tem_aviso(avisos, "Há 1 conta(s) por designar na folha 'Mapear Contas' de 01_BL.xlsx"));

  const auto mapear = [&] { return apoio_teste::celulas_da_folha(c.livro, "Mapear Contas"); };
  auto celulas = mapear();
  EXPECT_EQ((celulas[{7, 3}]), ooxml::CellValue(std::string("2799")));
  EXPECT_EQ((celulas.count({8, 3})), 0u) << "listed once for both periods";

  // The auditor designates 2794; the next fill moves the balance there.
  const std::uint32_t alvo = linha_snc("2794");
  {
    ooxml::Workbook wb(c.livro);
    wb.sheet("Mapear Contas").set_text({7, 6}, nome_formatado("2794"));
    wb.save(c.livro);
  }
  avisos = c.snc(f);
  EXPECT_FALSE(tem_aviso(avisos, "por designar"));
  ooxml::Workbook wb(c.livro);
  const ooxml::Worksheet& snc = wb.sheet("SNC");
  EXPECT_DOUBLE_EQ(numero(snc, alvo, F), 100);
  celulas = mapear();
  EXPECT_EQ((celulas.count({8, 3})), 0u) << "never listed twice";
}

TEST(ZeroUm, FonteBalancetesLeAsFolhasEOSaldoEscritoGanha) {
  Compromisso c;
  FicheirosSaft f;
  f.n = c.pasta.escrever("n.xml", saft(CONTAS, 100));
  c.snc(f);
  {
    // The auditor types another closing balance for 111 on "N".
    ooxml::Workbook wb(c.livro);
    ooxml::Worksheet& n = wb.sheet("N");
    // And empties the type of aggregator 22, which the fill infers and writes back.
    for (std::uint32_t r = 3; r < 20; ++r) {
      if (n.value({r, 1}) == ooxml::CellValue(std::string("111"))) n.set_number({r, BalancetesAnaliticos::COLUNA_SALDO_DEVEDOR}, 175);
      if (n.value({r, 1}) == ooxml::CellValue(std::string("22"))) n.clear({r, BalancetesAnaliticos::COLUNA_TIPO});
    }
    wb.save(c.livro);
  }
  const std::vector<std::string> avisos = c.snc(f, "Balancetes");
  EXPECT_TRUE(tem_aviso(avisos, "111 (folha 175.00 / calculado 150.00)"));
  EXPECT_TRUE(tem_aviso(avisos, "1 linha(s) sem Tipo"));
  ooxml::Workbook wb(c.livro);
  EXPECT_DOUBLE_EQ(numero(wb.sheet("SNC"), linha_snc("11"), E), 175);
  const ooxml::Worksheet& n = wb.sheet("N");
  for (std::uint32_t r = 3; r < 20; ++r) {
    if (n.value({r, 1}) == ooxml::CellValue(std::string("22"))) EXPECT_EQ(n.value({r, 3}), ooxml::CellValue(std::string("A")));
  }
}

TEST(ZeroUm, SemSaftLeAsFolhasDeExtratoEAvisaAVazia) {
  Compromisso c;
  {
    ooxml::Workbook wb(c.livro);
    ooxml::Worksheet& extrato = wb.sheet("Extrato N");
    extrato.set_text({3, 1}, "111");
    extrato.set_number({3, 8}, 30);
    extrato.set_text({4, 1}, "711");
    extrato.set_number({4, 9}, 30);
    wb.save(c.livro);
  }
  const std::vector<std::string> avisos = c.snc({});
  EXPECT_TRUE(tem_aviso(avisos, "Período 'N+1': sem SAF-T e a folha 'Extrato N+1' de 01_BL.xlsx está vazia - o balancete SNC"));
  ooxml::Workbook wb(c.livro);
  EXPECT_DOUBLE_EQ(numero(wb.sheet("SNC"), linha_snc("11"), E), 30);
}

TEST(ZeroUm, SaftIlegivelDeixaOLivroComoEstava) {
  Compromisso c;
  const std::string antes = apoio_teste::ler(c.livro);
  FicheirosSaft f;
  f.n = c.pasta.escrever("n.xml", "<AuditFile><Header><FiscalYear>2024</FiscalYear></Header><MasterFiles>");
  EXPECT_THROW(c.snc(f), ErroEsperado);
  EXPECT_EQ(apoio_teste::ler(c.livro), antes);
}

TEST(ZeroUm, SegundaIdaNaoMudaNadaENaoPerdeODoAuditor) {
  Compromisso c;
  FicheirosSaft f;
  f.n = c.pasta.escrever("n.xml", saft(CONTAS, 100));
  std::size_t listas = 0, imagens = 0;
  {
    // A note, a picture and the drop-downs on another sheet; a value and a note beside "SNC".
    ooxml::Workbook wb(c.livro);
    ooxml::Worksheet& mapear = wb.sheet("Mapear Contas");
    mapear.set_note({3, 8}, "Auditor", "rever em março");
    mapear.add_picture({2, 9}, apoio::PNG, 9525 * 20, 9525 * 20);
    listas = mapear.data_validations().size();
    imagens = mapear.pictures().size();  // the template's logo and the auditor's picture
    wb.sheet("SNC").set_text({12, 24}, "visto");
    wb.sheet("SNC").set_note({12, 24}, "Auditor", "conferido");
    wb.save(c.livro);
  }
  c.snc(f);
  const auto primeira = apoio_teste::celulas_da_folha(c.livro, "SNC");
  const auto analitica = apoio_teste::celulas_da_folha(c.livro, "N");
  c.snc(f);
  EXPECT_TRUE(apoio_teste::celulas_da_folha(c.livro, "SNC") == primeira);
  EXPECT_TRUE(apoio_teste::celulas_da_folha(c.livro, "N") == analitica);

  ooxml::Workbook wb(c.livro);
  const ooxml::Worksheet& mapear = wb.sheet("Mapear Contas");
  ASSERT_TRUE(mapear.note({3, 8}));
  EXPECT_EQ(mapear.pictures().size(), imagens);
  EXPECT_GT(listas, 0u);
  EXPECT_EQ(mapear.data_validations().size(), listas);
  EXPECT_EQ(wb.sheet("SNC").value({12, 24}), ooxml::CellValue(std::string("visto")));
  EXPECT_TRUE(wb.sheet("SNC").note({12, 24}));
}

}  // namespace
