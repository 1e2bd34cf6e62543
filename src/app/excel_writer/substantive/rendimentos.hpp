#pragma once

// Revenue: subsidies and other income, credit notes and invoices issued; and the comparison of
// the invoiced total with every posting of sales, services and other income.

#include "app/excel_writer/substantive/analise_documental.hpp"

namespace corvalis {

class Rendimentos : public ClasseComAnaliseDocumental {
 public:
  static constexpr std::string_view NOME_FICHEIRO = "06_Resultados_Rendimentos.xlsx";
  static constexpr std::string_view CONFIG_NAME = "Rendimentos";
  static constexpr std::string_view _CONFRONTO_SHEET = "1500.102.3";
  static constexpr std::array<std::string_view, 3> _CONTAS_CONFRONTO = {"71", "72", "78"};

  explicit Rendimentos(std::string caminho = std::string(NOME_FICHEIRO))
      : ClasseComAnaliseDocumental(CONFIG_NAME, std::move(caminho)) {}

 protected:
  void _testes_extra(ooxml::Workbook& wb) override;
};

}  // namespace corvalis
