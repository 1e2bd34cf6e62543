#pragma once

// The rollforward workbooks of the non-current asset classes: every ledger line of the class on the
// extrato sheet with a suggested movement type ("Tipo") the auditor may change, and the acquisitions
// and disposals details listing, by formula, the extrato rows of that type. The summary is the
// template's own formulas over the extrato and the trial balance; the filler never writes it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/excel_writer/substantive/configuracao.hpp"
#include "app/excel_writer/substantive/diff_extrato.hpp"
#include "app/excel_writer/teste.hpp"

namespace corvalis {

// The types a suggestion can give and the accounts that decide it, read once from a configuration.
struct NomesTipo {
  std::string abertura, aquisicoes, alienacoes, depreciacoes;
  std::string conta_depreciacoes;
  std::vector<std::string> contas_imparidade;

  // The depreciation keys are optional: a class without depreciation leaves them empty.
  static NomesTipo de(const ConfiguracaoSubstantiva& config);
};

// What a type is suggested from: a ledger line, or a row read off the extrato sheet.
struct LinhaATipificar {
  std::string_view conta;
  double saldo = 0;
  std::string_view descricao;
  std::string_view diario;
  std::string_view movimento;
};

class ClasseInvestimentos : public Teste {
 public:
  static constexpr std::uint32_t _MAX_LINHAS_DETALHE = 985;
  static constexpr std::string_view DESCRICAO_ABERTURA = "Saldo de abertura";

  void fill_excel_file() override;
  std::optional<std::size_t> linhas_extrato_previstas() const override;

  // The suggested type of one line.
  static std::string tipo_provavel(std::string_view conta, double saldo, std::string_view descricao,
                                   const ConfiguracaoSubstantiva& config);
  static std::string tipo_provavel(std::string_view conta, double saldo, std::string_view descricao, const NomesTipo& nomes);

  const ConfiguracaoSubstantiva& configuracao() const noexcept { return _config; }

 protected:
  ClasseInvestimentos(std::string_view config_name, std::string file_name);

  // The suggestion for a line, new or read off the sheet.
  virtual std::string _sugerir_tipo(const LinhaATipificar& linha) const;
  // A class's own sheets, after the details and before the save.
  virtual void _preencher_folhas_adicionais(ooxml::Workbook&) {}

  // The ledger of a period slot: null when it is empty or holds a trial balance.
  static const Extrato* _ledger(const ExtratoPartilhado& slot);
  // The lines of each CONTAS_EXTRATO prefix in turn, in ledger order.
  std::vector<LinhaExtrato> _linhas(const Extrato& ledger) const;
  std::string _ficheiro() const;

  ConfiguracaoSubstantiva _config;
  NomesTipo _nomes;

 private:
  // Writes the extrato sheet (afresh, or merged over what it holds); the number of data rows now on it.
  std::uint32_t _escrever_extrato(ooxml::Workbook& wb, const std::vector<LinhaExtrato>& linhas);
  void _escrever_linha(ooxml::Worksheet& ws, std::uint32_t r, const LinhaExtrato& l, std::uint32_t numero,
                       const diff_extrato::LinhaExistente* antiga);
  void _lista_de_detalhe(ooxml::Workbook& wb, std::string_view folha, std::uint32_t linha1, std::uint32_t coluna,
                         const std::string& tipo, std::uint32_t n);

  std::string _folha_extrato;
  std::uint32_t _linha1, _col_linha, _col_conta, _col_nome_conta, _col_diario, _col_data, _col_movimento, _col_documento,
      _col_descricao, _col_saldo, _col_tipo, _col_left3, _col_left4, _col_month;
};

class AtivosFixosTangiveis : public ClasseInvestimentos {
 public:
  static constexpr std::string_view NOME_FICHEIRO = "03_Ativo_Ativos Fixos Tangiveis.xlsx";
  static constexpr std::string_view CONFIG_NAME = "Ativos Fixos Tangiveis";
  explicit AtivosFixosTangiveis(std::string caminho = std::string(NOME_FICHEIRO))
      : ClasseInvestimentos(CONFIG_NAME, std::move(caminho)) {}
};

class AtivosIntangiveis : public ClasseInvestimentos {
 public:
  static constexpr std::string_view NOME_FICHEIRO = "03_Ativo_Ativos Intangiveis.xlsx";
  static constexpr std::string_view CONFIG_NAME = "Ativos Intangiveis";
  explicit AtivosIntangiveis(std::string caminho = std::string(NOME_FICHEIRO))
      : ClasseInvestimentos(CONFIG_NAME, std::move(caminho)) {}
};

class PropriedadesInvestimento : public ClasseInvestimentos {
 public:
  static constexpr std::string_view NOME_FICHEIRO = "03_Ativo_Propriedades de Investimento.xlsx";
  static constexpr std::string_view CONFIG_NAME = "Propriedades de Investimento";
  explicit PropriedadesInvestimento(std::string caminho = std::string(NOME_FICHEIRO))
      : ClasseInvestimentos(CONFIG_NAME, std::move(caminho)) {}
};

}  // namespace corvalis
