#pragma once

// The statistical sample of one test sheet: which rows form the population and which may be drawn,
// how earlier picks count, the seed, the marks written in "Selecionado" and the evaluation block.
// `calcular` sizes and reports without changing the sheet; `gerar` draws and writes (the caller saves).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/demonstracoes_financeiras/extrato.hpp"
#include "app/excel_writer/substantive/configuracao.hpp"
#include "app/excel_writer/teste.hpp"

namespace ooxml {
class Worksheet;
}  // namespace ooxml

namespace corvalis::amostragem_folha {

inline constexpr std::string_view NAO = "Não";
inline constexpr std::string_view SIM_ESTATISTICA = "Sim (amostragem estat.)";
inline constexpr std::string_view SIM_ITEM_CHAVE = "Sim (item chave)";
inline constexpr std::string_view SIM_MANUAL = "Sim";
inline constexpr std::string_view NAO_EXCLUIR = "Não (excluir da amostragem)";
inline constexpr std::string_view MODO_NOVA = "nova";
inline constexpr std::string_view MODO_COMPLEMENTAR = "complementar";
inline constexpr double TOLERANCIA_DA_COBERTURA = 1.0;  // sampling intervals

struct ParametrosAmostragem {
  double nivel_confianca = 0.95;
  double erro_tolerado = 0;   // euros
  double falhas_esperadas = 0;  // a whole number of exceptions
};

// A data row as the sampling reads it.
struct LinhaAmostragem {
  std::uint32_t linha = 0;  // the worksheet row
  std::string marca;        // "Selecionado" as it stands
  double quantia = 0;       // an empty cell counts 0
  std::optional<Data> data;
  std::optional<std::string_view> tinta;  // a re-import's orange or yellow
};

struct RelatorioAmostragem {
  std::string modo;
  std::uint32_t dimensao_amostra = 0;
  double intervalo = 0;
  double dimensao_populacao = 0;  // the residual statistical population of the whole sheet
  std::size_t itens_chave = 0;
  double valor_itens_chave = 0;
  std::size_t elementos_amostra = 0;
  std::uint32_t semente = 0;
  std::vector<std::string> avisos;
  std::optional<Data> data_inicio, data_fim;
  bool e_previsao = false;
  bool reforco_disponivel = false;
  std::size_t reforco_elementos = 0;
  bool reforco_aplicado = false;
  std::uint32_t reforco_semente = 0;

  std::string resumo() const;
};

// The sheets of the configuration's TESTES, in order.
std::vector<std::string> folhas_amostraveis(const ConfiguracaoSubstantiva& config);

// The rows from LINHA1 to the first account cell that is empty or "."; a bad amount is an
// ErroDeDados, and a table cut short by an emptied row (data below it) is refused.
std::vector<LinhaAmostragem> ler_linhas(const ooxml::Worksheet& ws, const ConfiguracaoSubstantiva& config);

// The seed a draw derives from everything it depends on (`rotulo`: "amostra" or "reforço"): the
// first four bytes, big-endian, of the SHA-256 of their text.
std::uint32_t semente_derivada(std::string_view rotulo, std::string_view modo, const ParametrosAmostragem& p,
                               const std::optional<Data>& inicio, const std::optional<Data>& fim,
                               const std::vector<LinhaAmostragem>& linhas);

RelatorioAmostragem calcular(const ooxml::Worksheet& ws, const ConfiguracaoSubstantiva& config,
                             const ParametrosAmostragem& p, std::string_view modo = MODO_NOVA,
                             std::optional<Data> data_inicio = std::nullopt, std::optional<Data> data_fim = std::nullopt);

// Writes a number as it is (a rate), in the house font.
using EscritaExata = std::function<void(ooxml::Worksheet&, std::uint32_t, std::uint32_t, double)>;

RelatorioAmostragem gerar(const Escrita& escrever, const EscritaExata& escrever_exato, ooxml::Worksheet& ws,
                          const ConfiguracaoSubstantiva& config, const ParametrosAmostragem& p,
                          std::string_view modo = MODO_NOVA, std::optional<std::uint32_t> semente = std::nullopt,
                          std::optional<Data> data_inicio = std::nullopt, std::optional<Data> data_fim = std::nullopt,
                          bool aplicar_reforco = false, std::optional<std::uint32_t> semente_reforco = std::nullopt);

}  // namespace corvalis::amostragem_folha
