#pragma once

// The balance reconciliations (cash and banks; loans): one row per account with its book balance,
// and beside it the columns where the auditor types what the bank, the lender or the cash count
// says; a formula ties the two and a verdict cell shows "a" or "r". A sheet already filled is
// merged account by account, so that what was typed beside an account stays with it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/excel_writer/substantive/configuracao.hpp"
#include "app/excel_writer/teste.hpp"

namespace corvalis {

class TesteReconciliacaoSaldos : public Teste {
 public:
  static constexpr std::string_view CABECALHO_CONTA = "Conta";
  static constexpr std::string_view CABECALHO_TESTE = "Teste";
  static constexpr std::string_view TESTE_SALDO_EXTERNO = "SALDO_EXTERNO";
  static constexpr std::string_view TESTE_DIFERENCA = "DIFERENCA";

  // One sheet of the configuration's FOLHAS.
  struct Layout {
    std::string folha;
    std::vector<std::string> contas;
    std::uint32_t linha_cabecalho = 0, linha1 = 0, coluna_conta = 0, coluna_descricao = 0;
    std::optional<std::uint32_t> coluna_movimento_devedor;
    std::uint32_t coluna_movimento_credor = 0, coluna_saldo = 0, coluna_teste = 0, coluna_resultado = 0;
    bool negar_saldo = false;
    std::vector<std::string> sinais_teste;
    std::string teste;
    bool autofit = false;
  };

  void fill_excel_file() override;

  const std::vector<Layout>& folhas() const noexcept { return _folhas; }

  // The external columns signed and summed on row `linha` ("H11+I11-J11-K11+L11").
  static std::string expressao_externa(const Layout& layout, std::uint32_t linha);
  // The "Teste" cell's formula, with its "=".
  static std::string formula_teste(const Layout& layout, std::uint32_t linha);
  // The verdict: "a" within 3 either way of the book balance, strictly, else "r".
  static std::string formula_resultado(const Layout& layout, std::uint32_t linha);

  // The log's import date; today when not set.
  std::optional<Data> data_importacao;

 protected:
  TesteReconciliacaoSaldos(std::string_view config_name, std::string file_name);

 private:
  void _validar(const Layout& layout) const;
  void _escrever_conta(ooxml::Worksheet& ws, std::uint32_t linha, const Conta& conta, const Layout& layout,
                       const ParesPorConta& movimentos);

  ConfiguracaoSubstantiva _config;
  std::vector<Layout> _folhas;
};

class CaixaDO : public TesteReconciliacaoSaldos {
 public:
  static constexpr std::string_view NOME_FICHEIRO = "03_Ativo_Caixa e Depositos Bancarios.xlsx";
  static constexpr std::string_view CONFIG_NAME = "Caixa e Depositos Bancarios";
  explicit CaixaDO(std::string caminho = std::string(NOME_FICHEIRO))
      : TesteReconciliacaoSaldos(CONFIG_NAME, std::move(caminho)) {}
};

class FinanciamentosObtidos : public TesteReconciliacaoSaldos {
 public:
  static constexpr std::string_view NOME_FICHEIRO = "04_Passivo_Financiamentos obtidos.xlsx";
  static constexpr std::string_view CONFIG_NAME = "Financiamentos Obtidos";
  explicit FinanciamentosObtidos(std::string caminho = std::string(NOME_FICHEIRO))
      : TesteReconciliacaoSaldos(CONFIG_NAME, std::move(caminho)) {}
};

}  // namespace corvalis
