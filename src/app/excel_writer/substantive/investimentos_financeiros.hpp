#pragma once

// Financial investments: a rollforward whose suggested types weigh the counterpart accounts of each
// line (imputed profits, other equity changes of the investee, dividends, impairment and transfers
// share accounts and signs), and the equity-method recalculation sheet.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/excel_writer/substantive/investimentos.hpp"

namespace corvalis {

inline const std::vector<std::string> CONTAS_IMPARIDADE = {"419", "4591"};
inline const std::vector<std::string> CONTAS_INVESTIMENTO = {"41", "451", "4551"};
inline const std::vector<std::string> CONTAS_MEP = {"4111", "4121", "4131"};
inline const std::vector<std::string> CONTRAPARTIDAS_IMPARIDADE = {"653", "657", "7623", "7627"};
inline const std::vector<std::string> CONTRAPARTIDAS_LUCROS_IMPUTADOS = {"7851", "6852"};
inline const std::vector<std::string> CONTRAPARTIDAS_OUTRAS_VARIACOES = {"5711", "5713"};
inline const std::vector<std::string> CLASSES_DISTRIBUICAO = {"1", "2"};

// The accounts each transaction posts, by (journal, transaction). Only the transactions that touch
// one of the given prefixes are kept, so a big ledger costs an index of the class's movements, not
// of every transaction; lines without a transaction id are left out.
class ContasPorMovimento {
 public:
  ContasPorMovimento() = default;
  ContasPorMovimento(const Extrato& ledger, const std::vector<std::string>& prefixos);

  // The accounts of the line's transaction less one occurrence of its own account (a second line on
  // that account stays a counterpart); none when the transaction is not indexed.
  std::vector<std::string_view> contrapartidas(std::string_view conta, std::string_view diario,
                                               std::string_view movimento) const;
  std::size_t movimentos() const noexcept { return _contas.size(); }

 private:
  using Chave = std::pair<std::string_view, std::string_view>;
  struct Dispersao {
    std::size_t operator()(const Chave& c) const noexcept {
      return std::hash<std::string_view>{}(c.first) * 31 + std::hash<std::string_view>{}(c.second);
    }
  };
  std::unordered_map<Chave, std::vector<std::string_view>, Dispersao> _contas;
};

// The type names of the financial investments' configuration.
struct NomesTipoFinanceiros {
  NomesTipo base;
  std::string perdas_imparidade, transferencia, lucros_imputados, outras_variacoes, distribuicao;
  static NomesTipoFinanceiros de(const ConfiguracaoSubstantiva& config);
};

class InvestimentosFinanceiros : public ClasseInvestimentos {
 public:
  static constexpr std::string_view NOME_FICHEIRO = "03_Ativo_Investimentos financeiros.xlsx";
  static constexpr std::string_view CONFIG_NAME = "Investimentos Financeiros";

  explicit InvestimentosFinanceiros(std::string caminho = std::string(NOME_FICHEIRO));

  void fill_excel_file() override;

  static std::string tipo_provavel(std::string_view conta, double saldo, std::string_view descricao,
                                   const std::vector<std::string_view>& contrapartidas, const NomesTipoFinanceiros& nomes);
  static std::string tipo_provavel(std::string_view conta, double saldo, std::string_view descricao,
                                   const std::vector<std::string_view>& contrapartidas,
                                   const ConfiguracaoSubstantiva& config) {
    return tipo_provavel(conta, saldo, descricao, contrapartidas, NomesTipoFinanceiros::de(config));
  }

  // The pristine template the equity-method formulas come from (the install folder's copy).
  std::string caminho_modelo;

 protected:
  std::string _sugerir_tipo(const LinhaATipificar& linha) const override;
  void _preencher_folhas_adicionais(ooxml::Workbook& wb) override;

 private:
  NomesTipoFinanceiros _nomes_financeiros;
  ContasPorMovimento _indice;
};

}  // namespace corvalis
