#pragma once

// The confirmation-letter workbooks: per rubric, the entities the auditor marked "Sim" on the
// current-accounts population are listed on an index, each gets a letter cloned from the
// rubric's modelo (addressee, date, the balance to confirm, a reply block and the account's
// ledger lines with reply columns), and the alternative-procedures sheet pulls each letter's
// balance by its control number. Meant to run once; an update only refreshes balances.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/excel_writer/substantive/configuracao.hpp"
#include "app/excel_writer/teste.hpp"
#include "app/saft_parser/saft_parser.hpp"

namespace corvalis {

class TesteConfirmacoesExternas : public Teste {
 public:
  static constexpr std::string_view CABECALHO_CONTA = "Conta";
  static constexpr std::string_view CABECALHO_DATA = "Data Registo";

  void fill_excel_file() override;

  const ConfiguracaoSubstantiva& configuracao() const noexcept { return _config; }

  // Refreshes the balances of rubrics already filled instead of skipping them.
  bool atualizar = false;
  // The current period's Header and customers/suppliers; null without a SAF-T (the client's name
  // and date then come from the "SNC" sheet of `ledger_workbook`).
  std::shared_ptr<const FichaSaft> ficha;
  std::string ledger_workbook = "01_BL.xlsx";

 protected:
  TesteConfirmacoesExternas(std::string_view config_name, std::string file_name);

 private:
  struct Entidade {
    std::string conta, nome;
    double saldo = 0.0;
  };
  struct Contexto;

  // Whether the rubric was filled or updated.
  bool _rubrica(ooxml::Workbook& wb, const ConfiguracaoSubstantiva& r, const Contexto& c);
  bool _layout_confere(ooxml::Workbook& wb, const ConfiguracaoSubstantiva& r, bool com_modelo);
  std::optional<std::vector<Entidade>> _selecionadas(const ConfiguracaoSubstantiva& r);
  void _carta(ooxml::Workbook& wb, const ConfiguracaoSubstantiva& r, const Contexto& c, const Entidade& e, std::size_t k);
  void _linhas(ooxml::Worksheet& ws, const ConfiguracaoSubstantiva& m, const std::vector<LinhaExtrato>& linhas,
               std::uint32_t ate);
  void _totais(ooxml::Worksheet& ws, const ConfiguracaoSubstantiva& m, bool negar);
  void _indice(ooxml::Worksheet& ws, const ConfiguracaoSubstantiva& r, std::uint32_t linha, std::size_t k,
               const std::optional<double>& saldo, const std::string& folha);
  void _procedimentos(ooxml::Workbook& wb, const ConfiguracaoSubstantiva& r);
  bool _atualizar(ooxml::Workbook& wb, const ConfiguracaoSubstantiva& r, const Contexto& c);

  ConfiguracaoSubstantiva _config;
};

class CreditosAReceberConfirmacoesExternas : public TesteConfirmacoesExternas {
 public:
  static constexpr std::string_view NOME_FICHEIRO = "03_Ativo_Creditos a receber_Confirmacoes externas.xlsx";
  static constexpr std::string_view CONFIG_NAME = "Creditos a Receber Confirmacoes Externas";
  explicit CreditosAReceberConfirmacoesExternas(std::string caminho = std::string(NOME_FICHEIRO))
      : TesteConfirmacoesExternas(CONFIG_NAME, std::move(caminho)) {}
};

class DividasAPagarConfirmacoesExternas : public TesteConfirmacoesExternas {
 public:
  static constexpr std::string_view NOME_FICHEIRO = "04_Passivo_Dividas a pagar_Confirmacao externa.xlsx";
  static constexpr std::string_view CONFIG_NAME = "Dividas a pagar Confirmacoes Externas";
  explicit DividasAPagarConfirmacoesExternas(std::string caminho = std::string(NOME_FICHEIRO))
      : TesteConfirmacoesExternas(CONFIG_NAME, std::move(caminho)) {}
};

// A cell of the sheet named `prefixo` followed by the value of the formula expression
// `expressao`, through INDIRECT and quoted always: Excel reads a bare name that starts with a
// digit ("3!F12") as #REF!, where LibreOffice forgives it.
std::string referencia_indireta(const std::string& prefixo, const std::string& expressao, const std::string& alvo);

}  // namespace corvalis
