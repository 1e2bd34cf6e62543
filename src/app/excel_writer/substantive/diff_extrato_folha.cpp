#include <cctype>
#include <cmath>

#include "app/erros.hpp"
#include "app/excel_writer/substantive/configuracao.hpp"
#include "app/excel_writer/substantive/diff_extrato.hpp"
#include "app/texto_celula.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"

namespace corvalis::diff_extrato {

EspecFolha EspecFolha::a_partir_de(const ConfiguracaoSubstantiva& c, std::string folha_extrato, std::uint32_t coluna_saldo,
                                   std::pair<std::uint32_t, std::uint32_t> colunas_marcar,
                                   std::optional<std::uint32_t> coluna_tipo) {
  EspecFolha e;
  e.folha_extrato = std::move(folha_extrato);
  e.linha1 = c.numero("LINHA1");
  e.coluna_linha = c.numero("LINHA");
  e.coluna_conta = c.numero("CONTA");
  e.coluna_nome_conta = c.numero("NOME_CONTA");
  e.coluna_data = c.numero("DATA");
  e.coluna_descricao = c.numero("DESCRICAO");
  e.coluna_documento = c.numero("DOCUMENTO");
  e.coluna_movimento = c.numero("MOVIMENTO");
  e.coluna_diario = c.numero("DIARIO");
  e.coluna_saldo = coluna_saldo;
  e.colunas_marcar = colunas_marcar;
  e.coluna_tipo = coluna_tipo;
  e.folha_log = c.texto("FOLHA_AMBIGUIDADES_ALTERACOES");
  e.linha1_log = c.numero("LINHA1_AMBIGUIDADES_ALTERACOES");
  e.col_amb_data = c.numero("COLUNA_AMB_DATA_IMPORTACAO");
  e.col_amb_folha = c.numero("COLUNA_AMB_FOLHA");
  e.col_amb_existentes = c.numero("COLUNA_AMB_LINHAS_EXISTENTES");
  e.col_amb_novas = c.numero("COLUNA_AMB_LINHAS_NOVAS");
  e.col_alt_data = c.numero("COLUNA_ALT_DATA_IMPORTACAO");
  e.col_alt_folha = c.numero("COLUNA_ALT_FOLHA");
  e.col_alt_linha = c.numero("COLUNA_ALT_LINHA");
  e.col_alt_conta_antiga = c.numero("COLUNA_ALT_CONTA_ANTIGA");
  e.col_alt_conta_nova = c.numero("COLUNA_ALT_CONTA_NOVA");
  e.col_alt_data_antiga = c.numero("COLUNA_ALT_DATA_ANTIGA");
  e.col_alt_data_nova = c.numero("COLUNA_ALT_DATA_NOVA");
  e.col_alt_valor_antigo = c.numero("COLUNA_ALT_VALOR_ANTIGO");
  e.col_alt_valor_novo = c.numero("COLUNA_ALT_VALOR_NOVO");
  return e;
}

std::optional<std::string_view> tinta_da_celula(const ooxml::Worksheet& ws, const ooxml::CellRef& celula) {
  const ooxml::Fill& fundo = ws.workbook().styles().resolve(ws.style(celula)).fill;
  const std::string& rgb = fundo.foreground.rgb;
  if (fundo.pattern != "solid" || rgb.size() < 6) return std::nullopt;
  std::string ultimos = rgb.substr(rgb.size() - 6);
  for (char& c : ultimos) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string_view cor : {COR_LARANJA, COR_AMARELO}) {
    if (cor.substr(cor.size() - 6) == ultimos) return cor;
  }
  return std::nullopt;
}

std::vector<LinhaExistente> ler_existentes(const ooxml::Worksheet& ws, const EspecFolha& espec) {
  std::vector<LinhaExistente> linhas;
  const std::string titulo = ws.name();
  for (std::uint32_t r = espec.linha1;; ++r) {
    const std::string conta = texto_da_celula(ws, {r, espec.coluna_conta});
    if (conta.empty() || conta == ".") break;
    LinhaExistente e;
    e.physical_row = r;
    e.conta = conta;
    const auto texto = [&](std::uint32_t coluna) { return texto_da_celula(ws, {r, coluna}); };
    e.nome_conta = texto(espec.coluna_nome_conta);
    e.descricao = texto(espec.coluna_descricao);
    e.documento = texto(espec.coluna_documento);
    e.movimento = texto(espec.coluna_movimento);
    e.diario = texto(espec.coluna_diario);
    if (espec.coluna_tipo) e.tipo = texto(*espec.coluna_tipo);
    std::string erro;
    const std::optional<double> saldo = montante_da_celula(ws, {r, espec.coluna_saldo}, erro);
    if (!saldo) {
      const ooxml::CellValue valor = ws.value({r, espec.coluna_saldo});
      const std::string mostrado =
          std::holds_alternative<std::string>(valor) ? "'" + std::get<std::string>(valor) + "'" : texto(espec.coluna_saldo);
      throw ErroEsperado("Folha '" + titulo + "', linha " + std::to_string(r) + ": valor de saldo inválido (" + mostrado + ").");
    }
    e.saldo = *saldo;
    // The row's number, or its place in the block when the cell holds none.
    const ooxml::CellValue numero = ws.value({r, espec.coluna_linha});
    std::optional<double> n;
    if (std::holds_alternative<double>(numero) || (std::holds_alternative<std::string>(numero) && !texto(espec.coluna_linha).empty())) {
      std::string ignorado;
      n = montante_da_celula(ws, {r, espec.coluna_linha}, ignorado);
    }
    e.numero_linha = n && std::isfinite(*n) && *n >= 1 ? static_cast<std::uint32_t>(std::trunc(*n)) : r - espec.linha1 + 1;
    if (const auto data = ws.date({r, espec.coluna_data})) {
      e.data = std::chrono::year(data->year) / std::chrono::month(static_cast<unsigned>(data->month)) /
               std::chrono::day(static_cast<unsigned>(data->day));
    }
    if (const auto tinta = tinta_da_celula(ws, {r, espec.coluna_conta})) e.tinta = std::string(*tinta);
    linhas.push_back(std::move(e));
  }
  return linhas;
}

}  // namespace corvalis::diff_extrato
