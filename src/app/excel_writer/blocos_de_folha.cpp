#include "app/excel_writer/blocos_de_folha.hpp"

#include <algorithm>

#include "app/csv.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"

bool _e_sem_conteudo(const ooxml::CellValue& valor) noexcept {
  if (std::holds_alternative<std::monostate>(valor)) return true;
  const std::string* texto = std::get_if<std::string>(&valor);
  return texto && std::find(_SEM_CONTEUDO.begin(), _SEM_CONTEUDO.end(), *texto) != _SEM_CONTEUDO.end();
}

std::optional<std::uint32_t> primeira_linha_com_dados_abaixo(const ooxml::Worksheet& worksheet,
                                                            std::uint32_t linha_em_branco,
                                                            const std::vector<std::uint32_t>& colunas) {
  if (colunas.empty()) return std::nullopt;
  const auto [menor, maior] = std::minmax_element(colunas.begin(), colunas.end());
  for (std::uint32_t linha : worksheet.row_numbers()) {
    if (linha <= linha_em_branco) continue;
    for (const ooxml::CellRef& celula : worksheet.cells_in_row(linha)) {
      if (celula.column < *menor || celula.column > *maior) continue;
      if (std::find(colunas.begin(), colunas.end(), celula.column) == colunas.end()) continue;
      if (!_e_sem_conteudo(worksheet.value(celula))) return linha;
    }
  }
  return std::nullopt;
}

std::string mensagem_de_dados_abaixo(std::string_view titulo_da_folha, std::uint32_t linha_em_branco,
                                     std::uint32_t linha_com_dados, std::string_view o_que_faz) {
  return "Folha '" + std::string(titulo_da_folha) + "': a linha " + std::to_string(linha_em_branco) +
         " está em branco na coluna da conta, mas há dados a partir da linha " + std::to_string(linha_com_dados) +
         " - " + std::string(o_que_faz) +
         " pára na primeira linha em branco e não vê o que está abaixo. Elimine a linha em branco (botão direito > "
         "Eliminar) ou preencha-a, e volte a tentar.";
}

void limpar_linhas_de_dados(ooxml::Worksheet& worksheet, std::uint32_t primeira_linha,
                            std::uint32_t ultima_coluna_da_ferramenta) {
  // The auditor's cells to the right are simply never touched: they keep value, style and note
  // exactly, which is what taking them out and putting them back would achieve.
  for (const ooxml::Note& nota : worksheet.notes()) {
    if (nota.cell.row >= primeira_linha && nota.cell.column <= ultima_coluna_da_ferramenta) {
      worksheet.remove_note(nota.cell);
    }
  }
  for (std::uint32_t linha : worksheet.row_numbers()) {
    if (linha < primeira_linha) continue;
    for (const ooxml::CellRef& celula : worksheet.cells_in_row(linha)) {
      if (celula.column <= ultima_coluna_da_ferramenta) worksheet.erase(celula);
    }
    worksheet.remove_row_record(linha);
  }
}

bool cabecalho_confere(ooxml::Workbook& workbook, std::string_view folha, std::uint32_t linha,
                       const std::map<std::uint32_t, ooxml::CellValue>& rotulos) {
  if (!workbook.sheet_index(folha)) return false;
  const ooxml::Worksheet& sheet = workbook.sheet(folha);
  for (const auto& [coluna, esperado] : rotulos) {
    ooxml::CellValue valor = sheet.value({linha, coluna});
    if (const std::string* texto = std::get_if<std::string>(&valor)) valor = std::string(aparar(*texto));
    if (valor != esperado) return false;
  }
  return true;
}

std::string mensagem_de_modelo_anterior(std::string_view ficheiro, std::string_view folha) {
  return std::string(ficheiro) + ": a folha " + std::string(folha) +
         " não existe ou é de um modelo anterior - não foi preenchida; para a preencher, reponha o ficheiro "
         "(Editar ▸ Limpar Folha).";
}
