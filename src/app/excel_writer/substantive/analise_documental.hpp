#pragma once

// The document-level test workbooks (expenses, revenue, inventories): every ledger line of a
// rubric's accounts on its test sheet, one row per posting, with the "Selecionado" mark the auditor
// or the sampling sets, and beside the list the first-digit table of the listed amounts. A sheet
// already filled is merged with the new ledger, so that each mark stays on its transaction.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/excel_writer/substantive/amostragem_folha.hpp"
#include "app/excel_writer/substantive/configuracao.hpp"
#include "app/excel_writer/substantive/diff_extrato.hpp"
#include "app/excel_writer/teste.hpp"

namespace corvalis {

class ClasseComAnaliseDocumental : public Teste {
 public:
  static constexpr std::string_view ROTULO_LINHA = "Linha";
  static constexpr std::string_view ROTULO_QUANTIA = "Quantia";
  static constexpr std::string_view ROTULO_DATA_IMPORTACAO = "Data da importação";
  // The "Selecionado" values that put a line in the sample.
  static constexpr std::array<std::string_view, 3> _MARCAS_AMOSTRA = {"Sim", "Sim (item chave)",
                                                                      "Sim (amostragem estat.)"};
  static constexpr std::string_view MARCA_NOVA = "Não";

  // One test sheet of the configuration's TESTES.
  struct EntradaTeste {
    std::string folha;
    std::vector<std::string> contas;  // account prefixes, in order
    std::string ano;                  // "N", "N-1" or "N+1"
    std::string lancamentos;          // "DEBITO", "CREDITO" or anything else for both
    std::string saldo_rubrica;        // "CREDOR" shows every amount negated
  };

  void fill_excel_file() override;
  // The rows the test sheets would receive (the extra sheets aside).
  std::optional<std::size_t> linhas_extrato_previstas() const override;
  std::optional<std::size_t> linhas_da_maior_folha_prevista() const override;

  // The sheets the sampling panel offers.
  std::vector<std::string> folhas_amostraveis() const { return amostragem_folha::folhas_amostraveis(_config); }
  // Sizes the sample of one sheet of the working file and reports it; the file is not changed.
  amostragem_folha::RelatorioAmostragem calcular_dimensao_amostra(
      const std::string& folha, double nivel_confianca, double erro_tolerado, double falhas_esperadas,
      std::string_view modo = amostragem_folha::MODO_NOVA, std::optional<Data> data_inicio = std::nullopt,
      std::optional<Data> data_fim = std::nullopt);
  // Draws it and saves the working file; on any failure the file is left as it was.
  amostragem_folha::RelatorioAmostragem gerar_amostra(
      const std::string& folha, double nivel_confianca, double erro_tolerado, double falhas_esperadas,
      std::string_view modo = amostragem_folha::MODO_NOVA, std::optional<Data> data_inicio = std::nullopt,
      std::optional<Data> data_fim = std::nullopt, std::optional<std::uint32_t> semente = std::nullopt,
      bool aplicar_reforco = false, std::optional<std::uint32_t> semente_reforco = std::nullopt);

  const ConfiguracaoSubstantiva& configuracao() const noexcept { return _config; }
  const std::vector<EntradaTeste>& testes() const noexcept { return _testes; }

 protected:
  // `config_name`: the configuration file's name ("Gastos"); `file_name`: the working file.
  ClasseComAnaliseDocumental(std::string_view config_name, std::string file_name);

  // Fills the class's own extra sheet, after the test sheets and before the save.
  virtual void _testes_extra(ooxml::Workbook&) {}

  // The ledger an entry's period takes ("N" falls back on Interinos).
  const Extrato* _ledger_do_ano(const std::string& ano) const { return _ledger(_periodo_do_ano(ano)); }
  // Its period slot.
  const ExtratoPartilhado& _periodo_do_ano(const std::string& ano) const;
  // The lines of accounts starting with each prefix in turn, in ledger order, kept by `lancamentos`
  // ("DEBITO": amount > 0, "CREDITO": amount < 0) and negated when `negar`.
  static std::vector<LinhaExtrato> _linhas(const Extrato& ledger, const std::vector<std::string>& prefixos,
                                           std::string_view lancamentos, bool negar);

  // Fills a block with `linhas` from `primeira`: merged when the sheet takes marks and already
  // holds lines (the plan is returned), else cleared and written afresh.
  std::optional<diff_extrato::PlanoMerge> _preencher_folha(ooxml::Workbook& wb, ooxml::Worksheet& ws,
                                                           const std::vector<LinhaExtrato>& linhas,
                                                           std::uint32_t primeira, bool com_marcas);
  // Whether a sheet reads "Linha" and "Quantia" on the row above `primeira`.
  bool _cabecalho_do_bloco_confere(ooxml::Workbook& wb, std::string_view folha, std::uint32_t primeira);
  // The working file opened for sampling `folha`, refused when the sheet is missing or of an older layout.
  std::unique_ptr<ooxml::Workbook> _abrir_para_amostragem(const std::string& folha);

  ConfiguracaoSubstantiva _config;
  std::vector<EntradaTeste> _testes;
  // The block's columns, from the configuration.
  std::uint32_t _linha1, _col_linha, _col_conta, _col_nome_conta, _col_diario, _col_data, _col_movimento,
      _col_documento, _col_descricao, _col_quantia, _col_selecionado;

 private:
  void _escrever_linha(ooxml::Worksheet& ws, std::uint32_t linha, const LinhaExtrato& l, std::uint32_t numero,
                       bool nova, bool com_marcas);
  void _escrever_benford(ooxml::Worksheet& ws, const std::vector<LinhaExtrato>& linhas);
  // The rows each test sheet with a ledger would receive.
  std::vector<std::size_t> _linhas_por_folha() const;
  // The lines of test `i` from `ledger`, as its sheet shows them; kept from the row-limit check
  // until the fill has written them, so a big ledger is gone through once.
  const std::vector<LinhaExtrato>& _linhas_do_teste(std::size_t i) const;
  struct LinhasDoTeste {
    ExtratoPartilhado periodo;  // held, so that another ledger can never pass for it
    std::vector<LinhaExtrato> linhas;
  };
  mutable std::vector<LinhasDoTeste> _linhas_dos_testes;
  // The "Linha" numbers of the sampled rows a plan rewrote or tinted, in row order.
  std::vector<std::uint32_t> _linhas_da_amostra_afetadas(const ooxml::Worksheet& ws,
                                                         const diff_extrato::PlanoMerge& plano) const;
};

}  // namespace corvalis
