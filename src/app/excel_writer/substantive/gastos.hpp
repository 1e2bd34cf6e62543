#pragma once

// Expenses: external supplies and services, personnel, other and financing expenses, N and N+1.

#include "app/excel_writer/substantive/analise_documental.hpp"

namespace corvalis {

class Gastos : public ClasseComAnaliseDocumental {
 public:
  static constexpr std::string_view NOME_FICHEIRO = "06_Resultados_Gastos.xlsx";
  static constexpr std::string_view CONFIG_NAME = "Gastos";

  explicit Gastos(std::string caminho = std::string(NOME_FICHEIRO))
      : ClasseComAnaliseDocumental(CONFIG_NAME, std::move(caminho)) {}
};

}  // namespace corvalis
