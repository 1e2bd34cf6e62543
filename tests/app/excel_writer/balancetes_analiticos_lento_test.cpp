// The "N" sheet a fill writes against an independent reading of the same SAF-T: libxml2's own
// reader over the file, the rules of a general ledger applied here (year-end closing
// transactions and cost-accounting accounts left out), on a generated file and on each sample.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "apoio/ferramentas.hpp"
#include "apoio/temporario.hpp"
#include "app/excel_writer/balancetes_analiticos.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"
#include "balancetes_apoio.hpp"
#include "teste_apoio.hpp"

using namespace corvalis;

namespace {

namespace fs = std::filesystem;
using B = BalancetesAnaliticos;
using apoio_teste::centimos;
using apoio_teste::Esperado;
using apoio_teste::ler_a_parte;

TEST(BalancetesAnaliticosLento, FolhaNIgualAUmaLeituraIndependenteDoSaft) {
  apoio::PastaTemporaria pasta;
  for (const std::string& saft : apoio_teste::ficheiros_saft(pasta.caminho())) {
    SCOPED_TRACE(saft);
    const fs::path compromisso = pasta.caminho() / fs::path(saft).stem();
    fs::create_directories(compromisso);
    const std::string livro = apoio_teste::copia_do_modelo(compromisso);
    B filler(livro);
    filler.saft_n = saft;
    filler.fill_excel_file();
    const Esperado e = ler_a_parte(saft);

    ooxml::Workbook wb(livro);
    const ooxml::Worksheet& n = wb.sheet("N");
    struct Linha {
      std::string tipo;
      double abertura, fecho;
    };
    std::map<std::string, Linha> folha;
    std::size_t movimento = 0;
    for (std::uint32_t r = B::PRIMEIRA_LINHA_DADOS;; ++r) {
      const auto codigo = n.value({r, B::COLUNA_CODIGO});
      if (!std::holds_alternative<std::string>(codigo)) break;
      const auto num = [&](std::uint32_t c) {
        const auto v = n.value({r, c});
        return std::holds_alternative<double>(v) ? std::get<double>(v) : 0.0;
      };
      const std::string conta = std::get<std::string>(codigo);
      const std::string tipo = std::get<std::string>(n.value({r, B::COLUNA_TIPO}));
      folha[conta] = {tipo, num(B::COLUNA_ABERTURA_DEVEDORA) - num(B::COLUNA_ABERTURA_CREDORA),
                      num(B::COLUNA_SALDO_DEVEDOR) - num(B::COLUNA_SALDO_CREDOR)};
      if (tipo != "M") continue;
      ++movimento;
      const double abertura = e.abertura.count(conta) ? e.abertura.at(conta) : 0.0;
      const double debito = e.debito.count(conta) ? e.debito.at(conta) : 0.0;
      const double credito = e.credito.count(conta) ? e.credito.at(conta) : 0.0;
      EXPECT_EQ(centimos(folha[conta].abertura), centimos(abertura)) << conta;
      EXPECT_EQ(centimos(num(B::COLUNA_MOVIMENTO_DEVEDOR)), centimos(debito)) << conta;
      EXPECT_EQ(centimos(num(B::COLUNA_MOVIMENTO_CREDOR)), centimos(credito)) << conta;
      EXPECT_EQ(centimos(folha[conta].fecho), centimos(abertura + debito - credito)) << conta;
    }
    // A file that declares no chart (an export of the ledger alone) has no analytic rows to check.
    if (!e.abertura.empty()) EXPECT_GT(movimento, 10u);
    // Every aggregator: its children's sums.
    std::map<std::string, std::pair<double, double>> somas;
    for (const auto& [conta, linha] : folha) {
      const auto pai = e.pai.find(conta);
      if (pai == e.pai.end() || !folha.count(pai->second)) continue;
      somas[pai->second].first += linha.abertura;
      somas[pai->second].second += linha.fecho;
    }
    for (const auto& [conta, linha] : folha) {
      if (linha.tipo != "A" || !somas.count(conta)) continue;
      EXPECT_EQ(centimos(linha.abertura), centimos(somas[conta].first)) << conta;
      EXPECT_EQ(centimos(linha.fecho), centimos(somas[conta].second)) << conta;
    }
  }
}

// LibreOffice recalculates what the fill wrote: "Controlo" is 0 on a balanced file, P to U show
// the variations against "Interinos" and "N-1", and the read-back of its saved file is the
// read-back of ours.
TEST(BalancetesAnaliticosLento, RecalculadoNoLibreOffice) {
  apoio::PastaTemporaria pasta;
  if (!apoio_teste::ha_libreoffice(pasta.caminho())) GTEST_SKIP() << "LibreOffice not installed";
  const std::string livro = apoio_teste::copia_do_modelo(pasta.caminho());
  B filler(livro);
  filler.saft_n = pasta.escrever("n.xml", apoio_teste::saft(apoio_teste::CONTAS, 100));           // cash closes at 150
  filler.saft_interim = pasta.escrever("i.xml", apoio_teste::saft(apoio_teste::CONTAS, 30));      // 80
  filler.saft_n_minus_1 = pasta.escrever("n1.xml", apoio_teste::saft(apoio_teste::CONTAS, 10));   // 60
  filler.fill_excel_file();
  const auto nossa = ler_balancete_analitico(livro, "N", {});
  ASSERT_TRUE(nossa);

  const apoio::Execucao lo = apoio_teste::converter_no_libreoffice(pasta.caminho(), livro);
  ASSERT_EQ(lo.estado, 0) << lo.saida;
  const std::string recalculado = (pasta.caminho() / "lo" / "01_BL.xlsx").string();
  ooxml::Workbook wb(recalculado);
  const ooxml::Worksheet& n = wb.sheet("N");
  const std::uint32_t total = B::PRIMEIRA_LINHA_DADOS + static_cast<std::uint32_t>(nossa->size());
  EXPECT_EQ(n.value({total + 1, B::COLUNA_ABERTURA_CREDORA}), ooxml::CellValue(0.0));
  EXPECT_EQ(n.value({total + 1, B::COLUNA_SALDO_CREDOR}), ooxml::CellValue(0.0));
  const auto numero = [&](std::uint32_t linha, std::uint32_t coluna) {
    const auto v = n.value({linha, coluna});
    return std::holds_alternative<double>(v) ? std::get<double>(v) : -999.0;
  };
  std::uint32_t caixa = 0;
  for (const auto& l : *nossa) {
    if (l.codigo == "111") caixa = static_cast<std::uint32_t>(l.linha_na_folha);
  }
  ASSERT_NE(caixa, 0u);
  EXPECT_DOUBLE_EQ(numero(caixa, B::COLUNA_LIQUIDO), 150);
  EXPECT_DOUBLE_EQ(numero(caixa, B::COLUNA_VAR_INTERINOS_LIQUIDO), 80);
  EXPECT_DOUBLE_EQ(numero(caixa, B::COLUNA_VAR_INTERINOS_ABSOLUTA), 70);
  EXPECT_DOUBLE_EQ(numero(caixa, B::COLUNA_VAR_INTERINOS_PERCENTUAL), 70.0 / 80);
  EXPECT_DOUBLE_EQ(numero(caixa, B::COLUNA_VAR_N_MENOS_1_LIQUIDO), 60);
  EXPECT_DOUBLE_EQ(numero(caixa, B::COLUNA_VAR_N_MENOS_1_ABSOLUTA), 90);
  EXPECT_DOUBLE_EQ(numero(caixa, B::COLUNA_VAR_N_MENOS_1_PERCENTUAL), 1.5);
  // An account missing from the other sheets gives an empty text, not an error value.
  EXPECT_EQ(n.value({caixa, B::COLUNA_COMPRIMENTO}), ooxml::CellValue(3.0));

  const auto deles = ler_balancete_analitico(recalculado, "N", {});
  ASSERT_TRUE(deles);
  EXPECT_EQ(*deles, *nossa);
}

}  // namespace
