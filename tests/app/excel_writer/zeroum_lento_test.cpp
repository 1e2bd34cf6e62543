// The "SNC" sheet against an independent reading of each SAF-T: on a balanced file, each class's
// written rows ("Diferença não atribuída" rows in, aggregators and the rows that only detail another
// out) net to what the class's accounts hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "apoio/temporario.hpp"
#include "app/actions.hpp"
#include "app/demonstracoes_financeiras/balancete.hpp"
#include "app/excel_writer/zeroum.hpp"
#include "balancetes_apoio.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"
#include "teste_apoio.hpp"

using namespace corvalis;

namespace {

namespace fs = std::filesystem;

// The class of a chart row: its first digit ("DNA14" is of class 1).
char classe(const std::string& codigo) { return codigo.rfind("DNA", 0) == 0 ? codigo[3] : codigo[0]; }

TEST(ZeroUmLento, CadaClasseDoSncIgualAoQueAsSuasContasTem) {
  apoio::PastaTemporaria pasta;
  std::size_t verificados = 0;
  for (const std::string& saft : apoio_teste::ficheiros_saft(pasta.caminho())) {
    SCOPED_TRACE(saft);
    const apoio_teste::Esperado e = apoio_teste::ler_a_parte(saft);
    std::map<char, double> esperado;
    double total = 0;
    for (const std::string& conta : e.movimento) esperado[conta[0]] += e.abertura.at(conta);
    for (const auto& [conta, d] : e.debito) esperado[conta[0]] += d - e.credito.at(conta);
    for (const auto& [c, v] : esperado) total += v;
    if (e.movimento.empty() || apoio_teste::centimos(total) != 0) continue;  // only balanced files with a chart

    const fs::path compromisso = pasta.caminho() / fs::path(saft).stem();
    fs::create_directories(compromisso);
    const std::string livro = apoio_teste::copia_do_modelo(compromisso);
    FicheirosSaft f;
    f.n = saft;
    preencher_balancetes(compromisso.string(), f, {});

    ooxml::Workbook wb(livro);
    const ooxml::Worksheet& snc = wb.sheet("SNC");
    const PlanoSnc& plano = load_accounts_chart();
    std::map<char, double> escrito;
    for (std::size_t k = 0; k < plano.linhas.size(); ++k) {
      const std::string& codigo = PlanoSnc::codigo(plano.linhas[k]);
      if (codigos_agregadores().contains(codigo)) continue;
      if (std::find(ACCOUNTS_TO_NOT_CONSIDER_FOR_DNA.begin(), ACCOUNTS_TO_NOT_CONSIDER_FOR_DNA.end(), codigo) !=
          ACCOUNTS_TO_NOT_CONSIDER_FOR_DNA.end()) {
        continue;
      }
      const std::uint32_t r = ZeroUm::_SNC_PRIMEIRA_LINHA_DADOS + static_cast<std::uint32_t>(k);
      const auto valor = [&](std::uint32_t c) {
        const auto v = snc.value({r, c});
        return std::holds_alternative<double>(v) ? std::get<double>(v) : 0.0;
      };
      escrito[classe(codigo)] += valor(5) - valor(6);
    }
    for (const auto& [c, v] : esperado) {
      EXPECT_EQ(apoio_teste::centimos(escrito[c]), apoio_teste::centimos(v)) << "classe " << c;
    }
    ++verificados;
  }
  EXPECT_GT(verificados, 0u) << "no balanced file with a chart was checked";
}

}  // namespace
