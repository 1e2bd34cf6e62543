#include "app/excel_writer/rdm_rubrica.hpp"

#include <algorithm>
#include <iostream>
#include <variant>

#include "app/erros.hpp"
#include "app/plataforma.hpp"
#include "app/texto_unicode.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"

namespace corvalis {

namespace {

constexpr std::uint32_t coluna(char letra) { return static_cast<std::uint32_t>(letra - 'A' + 1); }

// The plain text of a cell (runs joined); nothing when it holds no text.
std::optional<std::string> texto_simples(const ooxml::Worksheet& ws, const ooxml::CellRef& celula) {
  ooxml::CellValue valor = ws.value(celula);
  if (auto* texto = std::get_if<std::string>(&valor)) return std::move(*texto);
  return std::nullopt;
}

// Whether a hyperlink's cells meet the rows and columns a run rebuilds.
bool na_matriz(const ooxml::Hyperlink& ligacao) {
  const std::size_t dois_pontos = ligacao.ref.find(':');
  const auto primeira = ooxml::parse_cell_ref(std::string_view(ligacao.ref).substr(0, dois_pontos));
  const auto ultima =
      dois_pontos == std::string::npos ? primeira : ooxml::parse_cell_ref(std::string_view(ligacao.ref).substr(dois_pontos + 1));
  if (!primeira || !ultima) return false;
  return primeira->row <= LAST_SITUACAO_ROW && ultima->row >= HEADER_ROW && ultima->column >= FIRST_SITUACAO_COLUMN;
}

// The width of F to I in the template: the longest link ("'Políticas Contabilísticas'!E42") fits.
constexpr double LARGURA_MINIMA_SITUACAO = 30;

bool numero_do_modelo(const ooxml::CellRef& celula) {
  return celula.row == HEADER_ROW && celula.column >= FIRST_SITUACAO_COLUMN &&
         celula.column < FIRST_SITUACAO_COLUMN + PREMADE_SITUACAO_COLUMNS;
}

}  // namespace

const std::map<std::string, std::size_t, std::less<>>& SLOT_BY_RUBRICA() {
  static const std::map<std::string, std::size_t, std::less<>> slots = [] {
    std::map<std::string, std::size_t, std::less<>> m;
    for (std::size_t s = 0; s < RUBRICAS.size(); ++s) m.emplace(dobrar_caixa(RUBRICAS[s]), s);
    const std::size_t intangivel = m.at(dobrar_caixa("Ativo Intangível e Goodwill"));
    m.emplace(dobrar_caixa("ativo intangível"), intangivel);
    m.emplace(dobrar_caixa("goodwill"), intangivel);
    return m;
  }();
  return slots;
}

const ooxml::Font& HYPERLINK_FONT() {
  static const ooxml::Font fonte = [] {
    ooxml::Font f;
    f.name = std::string(Teste::DEFAULT_FONT_NAME);
    f.size = Teste::DEFAULT_FONT_SIZE;
    f.underline = "single";
    f.color = ooxml::Color::argb("FF0563C1");
    return f;
  }();
  return fonte;
}

const AliasesRubrica REVISAO_ANALITICA_ALIASES = {
    {"Ativos fixos tangíveis", "Ativo Fixo Tangível"},
    {"Ativos intangíveis e goodwill", "Ativo Intangível e Goodwill"},
    {"Inventários e Ativos biológicos", "Inventários"},
    {"Gastos operacionais", "Gastos"},
};

const AliasesRubrica POLITICAS_CONTABILISTICAS_ALIASES = {
    {"Ativos Fixos Tangíveis (AFT)", "Ativo Fixo Tangível"},
    {"Propriedades de Investimento (PI)", "Propriedades de Investimento"},
    {"Ativos Intangíveis e Goodwill", "Ativo Intangível e Goodwill"},
    {"Provisões, Passivos e Ativos Contingentes", "Provisões"},
    {"Impostos Correntes e Diferidos", "Impostos Diferidos"},
    {"Pressuposto do Acréscimo", "DF como um todo"},
};

const std::array<SourceSheet, 6> SOURCE_SHEETS = {{
    {"Checklist Renovação", coluna('K'), coluna('L'), coluna('B'), 12, 43, nullptr},
    {"Partes Relacionadas", coluna('J'), coluna('K'), coluna('B'), 12, 52, nullptr},
    {"TI", coluna('J'), coluna('K'), coluna('B'), 11, 32, nullptr},
    {"Conhecimento do Negócio", coluna('J'), coluna('K'), coluna('B'), 12, 69, nullptr},
    {"Revisão Analítica", coluna('B'), coluna('I'), coluna('J'), 10, 50, &REVISAO_ANALITICA_ALIASES},
    {"Políticas Contabilísticas", coluna('C'), coluna('D'), coluna('E'), 12, 42, &POLITICAS_CONTABILISTICAS_ALIASES},
}};

RDMRubrica::RDMRubrica() : Teste(std::string(NOME_FICHEIRO)) {}

std::string RDMRubrica::_ficheiro() const { return plataforma::texto_utf8(plataforma::caminho_utf8(file_name).filename()); }

std::optional<std::size_t> RDMRubrica::_slot_for(std::string_view rubrica, const AliasesRubrica* aliases) {
  std::string_view nome = aparar_unicode(rubrica);
  if (aliases) {
    const auto alias = std::find_if(aliases->begin(), aliases->end(), [&](const auto& par) { return par.first == nome; });
    if (alias != aliases->end()) nome = alias->second;
  }
  const auto& slots = SLOT_BY_RUBRICA();
  const auto encontrado = slots.find(dobrar_caixa(nome));
  if (encontrado == slots.end()) return std::nullopt;
  return encontrado->second;
}

bool RDMRubrica::_is_filled(const ooxml::CellValue& valor) {
  const auto* texto = std::get_if<std::string>(&valor);
  return texto && !so_espacos_unicode(*texto);
}

std::vector<Situacao> RDMRubrica::_collect_situacoes(ooxml::Workbook& wb) {
  std::vector<Situacao> situacoes;
  for (const SourceSheet& fonte : SOURCE_SHEETS) {
    const ooxml::Worksheet& ws = wb.sheet(fonte.name);
    for (std::uint32_t linha = fonte.first_row; linha <= fonte.last_row; ++linha) {
      const ooxml::CellRef celula_rubrica{linha, fonte.rubrica_column};
      const std::optional<std::string> rubrica = texto_simples(ws, celula_rubrica);
      if (!rubrica) continue;
      const std::optional<std::size_t> slot = _slot_for(*rubrica, fonte.rubrica_aliases);
      const ooxml::CellValue impacto = ws.value({linha, fonte.impacto_column});
      if (!slot) {
        // Template rows name their areas without any flag: only a flagged row is worth a word.
        if (!so_espacos_unicode(*rubrica) && _is_filled(impacto)) {
          std::string aviso(fonte.name);
          aviso += "!";
          aviso += celula_rubrica.to_string();
          aviso += ": a rúbrica '";
          aviso += aparar_unicode(*rubrica);
          aviso += "' não é reconhecida - a situação de risco (";
          aviso += aparar_unicode(std::get<std::string>(impacto));
          aviso += ") não foi incluída na matriz '";
          aviso += RDM_SHEET;
          aviso += "'. Escolha uma rúbrica da lista ou corrija o nome.";
          _avisar(std::move(aviso));
        }
        continue;
      }
      if (!_is_filled(impacto)) continue;
      situacoes.push_back({*slot, std::string(fonte.name), ooxml::CellRef{linha, fonte.link_column}.to_string(),
                           std::string(aparar_unicode(std::get<std::string>(impacto)))});
    }
  }
  return situacoes;
}

void RDMRubrica::_clear_previous_run(ooxml::Worksheet& ws) {
  for (const ooxml::Hyperlink& ligacao : ws.hyperlinks()) {
    if (na_matriz(ligacao)) ws.remove_hyperlink(ligacao.ref);
  }
  for (std::uint32_t linha = HEADER_ROW; linha <= LAST_SITUACAO_ROW; ++linha) {
    for (const ooxml::CellRef& celula : ws.cells_in_row(linha)) {
      if (celula.column < FIRST_SITUACAO_COLUMN || numero_do_modelo(celula)) continue;
      ws.clear(celula);
    }
  }
}

void RDMRubrica::_write_situacao(ooxml::Worksheet& ws, std::uint32_t coluna_situacao, const Situacao& situacao) {
  const auto linha = static_cast<std::uint32_t>(FIRST_SITUACAO_ROW + 2 * situacao.slot);
  std::string referencia = "'";
  referencia += situacao.sheet_name;
  referencia += "'!";
  referencia += situacao.target_cell;
  const ooxml::CellRef celula{linha, coluna_situacao};
  ws.set_text(celula, referencia);
  ooxml::Hyperlink ligacao;
  ligacao.ref = celula.to_string();
  ligacao.location = referencia;
  ligacao.display = referencia;
  ws.add_hyperlink(ligacao);
  ws.set_style(celula, ws.workbook().styles().with_font(ws.style(celula), HYPERLINK_FONT()));
  _write(ws, linha + 1, coluna_situacao, situacao.impacto);
}

void RDMRubrica::_add_situacao_column(ooxml::Worksheet& ws, std::uint32_t k) {
  const std::uint32_t nova = FIRST_SITUACAO_COLUMN + k - 1;
  for (std::uint32_t linha = HEADER_ROW; linha <= LAST_SITUACAO_ROW; ++linha) {
    _copy_cell_style(ws, {linha, nova - 1}, ws, {linha, nova});
  }
  // Plain assignment: the header keeps the look just copied.
  ws.set_number({HEADER_ROW, nova}, static_cast<double>(k));
}

void RDMRubrica::fill_excel_file() {
  std::cout << "A computar os Riscos das Rúbricas..." << std::endl;
  auto wb = _load_workbook();
  // An older template: stop before anything changes.
  std::vector<std::string_view> folhas = {RDM_SHEET};
  for (const SourceSheet& fonte : SOURCE_SHEETS) folhas.push_back(fonte.name);
  for (std::string_view nome : folhas) {
    if (!wb->sheet_index(nome)) {
      throw ErroEsperado(_ficheiro() + ": falta a folha '" + std::string(nome) + "' - atualize o modelo ou reponha a folha.");
    }
  }
  ooxml::Worksheet& ws = wb->sheet(RDM_SHEET);
  _clear_previous_run(ws);

  std::array<std::uint32_t, RUBRICAS.size()> por_slot{};
  std::uint32_t colunas = PREMADE_SITUACAO_COLUMNS;
  for (const Situacao& situacao : _collect_situacoes(*wb)) {
    std::uint32_t& escritas = por_slot[situacao.slot];
    if (escritas == colunas) _add_situacao_column(ws, ++colunas);
    _write_situacao(ws, FIRST_SITUACAO_COLUMN + escritas, situacao);
    ++escritas;
  }

  std::vector<std::uint32_t> linhas;
  for (std::uint32_t linha = HEADER_ROW; linha <= LAST_SITUACAO_ROW; ++linha) linhas.push_back(linha);
  // Never narrower than the template's situation columns: the fit's measure runs short for
  // Verdana, and a link cut off by its neighbour cannot be read.
  for (std::uint32_t c = FIRST_SITUACAO_COLUMN; c < FIRST_SITUACAO_COLUMN + colunas; ++c) {
    _autofit_column(ws, c, linhas, LARGURA_MINIMA_SITUACAO);
  }
  _save(*wb);
}

}  // namespace corvalis
