#pragma once

// Inventories: purchases of N and N+1, and the cut-off tables of the last purchases and sales of
// the year and the first of the next.

#include "app/excel_writer/substantive/analise_documental.hpp"

namespace corvalis {

class Inventarios : public ClasseComAnaliseDocumental {
 public:
  static constexpr std::string_view NOME_FICHEIRO = "03_Ativo_Inventarios.xlsx";
  static constexpr std::string_view CONFIG_NAME = "Inventarios";
  static constexpr std::string_view _ENTRADAS_SAIDAS_SHEET = "100.102.2";
  static constexpr std::uint32_t _ENTRADAS_SAIDAS_FIRST_ROW = 10;
  static constexpr std::uint32_t _ENTRADAS_SAIDAS_MAX = 10;
  static constexpr std::uint32_t _COMPRAS_N = 3;
  static constexpr std::uint32_t _VENDAS_N = 9;
  static constexpr std::uint32_t _COMPRAS_N_MAIS_1 = 15;
  static constexpr std::uint32_t _VENDAS_N_MAIS_1 = 21;
  static constexpr std::string_view _ROTULO_DATA = "Data";

  explicit Inventarios(std::string caminho = std::string(NOME_FICHEIRO))
      : ClasseComAnaliseDocumental(CONFIG_NAME, std::move(caminho)) {}

 protected:
  void _testes_extra(ooxml::Workbook& wb) override;

 private:
  // One cut-off block: the dated lines of `prefixo` on one side, sorted by date (ties in ledger
  // order), the latest or the earliest ten, written date, document and positive amount.
  void _bloco(ooxml::Worksheet& ws, std::uint32_t coluna, const Extrato& ledger, std::string_view prefixo, bool debito,
              bool ultimas);
};

}  // namespace corvalis
