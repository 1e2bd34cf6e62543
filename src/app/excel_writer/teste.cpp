#include "app/excel_writer/teste.hpp"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

#include "app/erros.hpp"
#include "app/excel_writer/blocos_de_folha.hpp"
#include "app/numeros.hpp"
#include "app/plataforma.hpp"
#include "ooxml/durable_file.hpp"
#include "ooxml/error.hpp"
#include "ooxml/package.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"

namespace corvalis {

namespace fs = std::filesystem;

namespace {

template <class... F>
struct Sobrecarga : F... {
  using F::operator()...;
};
template <class... F>
Sobrecarga(F...) -> Sobrecarga<F...>;

const ooxml::Font& _fonte_da_casa() {
  static const ooxml::Font fonte = [] {
    ooxml::Font f;
    f.name = std::string(Teste::DEFAULT_FONT_NAME);
    f.size = Teste::DEFAULT_FONT_SIZE;
    return f;
  }();
  return fonte;
}

fs::path _com_sufixo(const fs::path& caminho, std::string_view sufixo) {
  fs::path resultado = caminho;
  resultado += std::string(sufixo);
  return resultado;
}

// Step 9 of a save: runs however the save ends.
class Arrumacao {
 public:
  Arrumacao(std::unique_ptr<FolhasPostasDeParte>& postas, std::vector<fs::path> restos)
      : _postas(postas), _restos(std::move(restos)) {}
  ~Arrumacao() {
    if (_postas) {
      try {
        _postas->fechar();
      } catch (...) {
        // The save's own outcome (or failure) is what the caller must see.
      }
    }
    std::error_code erro;
    for (const fs::path& resto : _restos) fs::remove(resto, erro);
  }
  Arrumacao(const Arrumacao&) = delete;
  Arrumacao& operator=(const Arrumacao&) = delete;

 private:
  std::unique_ptr<FolhasPostasDeParte>& _postas;
  std::vector<fs::path> _restos;
};

// The library writes no cell that has neither value nor style; a hyperlink on such a cell keeps
// it, with the alignment the application shows anyway.
void _alinhar_celulas_com_hiperligacao(ooxml::Workbook& wb) {
  std::optional<std::uint32_t> em_baixo;
  for (const ooxml::SheetInfo& info : wb.sheets()) {
    if (info.kind != "worksheet") continue;
    ooxml::Worksheet& ws = wb.sheet(info.name);
    for (const ooxml::Hyperlink& ligacao : ws.hyperlinks()) {
      ooxml::RangeRef area;
      try {
        area = ooxml::RangeRef::parse(ligacao.ref);
      } catch (const ooxml::Error&) {
        continue;
      }
      for (std::uint32_t linha = area.first.row; linha <= area.last.row; ++linha) {
        for (std::uint32_t coluna = area.first.column; coluna <= area.last.column; ++coluna) {
          const ooxml::CellRef celula{linha, coluna};
          if (ws.style(celula) != 0 || !std::holds_alternative<std::monostate>(ws.value(celula)) ||
              ws.formula(celula) || ws.note(celula)) {
            continue;
          }
          if (!em_baixo) {
            ooxml::Alignment alinhamento;
            alinhamento.vertical = "bottom";
            em_baixo = wb.styles().with_alignment(0, alinhamento);
          }
          ws.set_style(celula, *em_baixo);
        }
      }
    }
  }
}

// Characters of a UTF-8 text (code points, as the auditor counts them).
std::size_t _caracteres(std::string_view texto) {
  return static_cast<std::size_t>(
      std::count_if(texto.begin(), texto.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Length of a cell's content as it reads: a formula as typed, a date as its date, a number in
// its shortest form.
std::size_t _comprimento(const ooxml::Worksheet& ws, const ooxml::CellRef& celula) {
  if (const auto f = ws.formula(celula)) return 1 + _caracteres(f->text);
  const ooxml::CellValue valor = ws.value(celula);
  if (const auto* texto = std::get_if<std::string>(&valor)) return _caracteres(*texto);
  if (const auto* numero = std::get_if<double>(&valor)) {
    if (const auto data = ws.date(celula)) {
      const bool so_data = data->hour == 0 && data->minute == 0 && data->second == 0;
      return so_data ? 10 : 19;  // "2024-12-31", "2024-12-31 10:30:00"
    }
    char bytes[32];
    const auto fim = std::to_chars(bytes, bytes + sizeof bytes, *numero).ptr;
    return static_cast<std::size_t>(fim - bytes);
  }
  if (const auto* logico = std::get_if<bool>(&valor)) return *logico ? 4 : 5;
  if (const auto* erro = std::get_if<ooxml::CellError>(&valor)) return _caracteres(erro->code);
  return 0;
}

}  // namespace

void fixar_como_texto(ooxml::Worksheet& ws, const ooxml::CellRef& cell) {
  const auto formula = ws.formula(cell);
  if (!formula) return;
  const std::uint32_t estilo = ws.style(cell);
  ws.clear(cell);
  ws.set_text(cell, "=" + formula->text);
  ws.set_style(cell, estilo);
}

void exigir_fonte_valida(std::string_view fonte) {
  if (std::find(FONTES_VALIDAS.begin(), FONTES_VALIDAS.end(), fonte) == FONTES_VALIDAS.end()) {
    std::string mensagem = "fonte inválida: '";
    mensagem += fonte;
    mensagem += "' - deve ser uma de ['Balancetes', 'Extratos', 'SAF-T'].";
    throw ErroDeValor(mensagem);
  }
}

const std::array<PeriodoDoPapel, 4> PERIODOS_DO_PAPEL = {{
    {"N-1", "Extrato N-1", &Teste::saft_n_minus_1},
    {"N", "Extrato N", &Teste::saft_n},
    {"N+1", "Extrato N+1", &Teste::saft_n_plus_1},
    {"Interinos", "Extrato Interinos", &Teste::saft_interim},
}};

Teste::~Teste() = default;

std::unique_ptr<ooxml::Workbook> Teste::_load_workbook() {
  const fs::path caminho = plataforma::caminho_utf8(file_name);
  _folhas_postas_de_parte.reset();
  const std::vector<FolhaGrande> folhas = _folhas_grandes();
  // The library keeps every run of a text and never turns a hyperlink's target into a value,
  // so the full load needs no special rule.
  if (folhas.empty()) return std::make_unique<ooxml::Workbook>(caminho);
  auto [wb, postas] = FolhasPostasDeParte::abrir(caminho, folhas);
  _folhas_postas_de_parte = std::move(postas);
  return std::move(wb);
}

namespace {

// A working file deleted or moved while the fill ran is not brought back by the save.
void _exige_o_ficheiro(const fs::path& alvo, const std::string& nome) {
  std::error_code erro;
  if (!fs::exists(alvo, erro)) {
    throw ErroEsperado(nome + " já não está na pasta (foi apagado ou movido enquanto a ação corria) - nada foi gravado.");
  }
}

// What went wrong, for the auditor: the temporaries' names and offsets say nothing to them.
std::string _motivo(const ooxml::Error& erro, const std::vector<fs::path>& temporarios) {
  for (const fs::path& t : temporarios) {
    if (erro.part() == t.string()) return erro.message();
  }
  return erro.what();
}

}  // namespace

void Teste::_save(ooxml::Workbook& wb) {
  const fs::path alvo = plataforma::caminho_utf8(file_name);
  const std::string nome = plataforma::texto_utf8(alvo.filename());
  const fs::path novo = _com_sufixo(alvo, ".novo");
  const fs::path leve = _com_sufixo(novo, ".leve");
  const std::vector<fs::path> temporarios{novo, _com_sufixo(novo, ".tmp"), leve};
  std::unique_ptr<FolhasPostasDeParte> postas;
  const Arrumacao arrumacao(postas, temporarios);
  const auto nao_gravado = [&](const std::string& motivo) {
    return ErroEsperado(nome + " não foi gravado (" + motivo + ") - o ficheiro ficou como estava.");
  };

  try {
    _exige_o_ficheiro(alvo, nome);
    wb.set_calc_id(0);
    _passo(1);
    _alinhar_celulas_com_hiperligacao(wb);
    _passo(2);
    postas = std::move(_folhas_postas_de_parte);
    if (postas) postas->preparar(wb);
    _passo(3);
    wb.save(novo);
    _passo(4);
    std::string origem = plataforma::texto_utf8(alvo);
    if (postas) {
      postas->escrever_copia_leve(leve);
      origem = plataforma::texto_utf8(leve);
    }
    _passo(5);
    const std::string guardado = plataforma::texto_utf8(novo);
    // The set-aside sheets' parts hold the opened file's rows, or new ones: nothing to restore there.
    const std::set<std::string> intactas = postas ? postas->nomes() : std::set<std::string>();
    _restore_external_links(guardado, origem);
    _restore_worksheet_extensions_except(guardado, origem, intactas);
    _restore_drawings(guardado, origem);
    _restore_rich_text_runs_except(guardado, origem, intactas);
    _passo(6);
    if (postas) postas->repor(novo);
    _passo(7);
    _exige_o_ficheiro(alvo, nome);
  } catch (const ooxml::Error& erro) {
    throw nao_gravado(_motivo(erro, temporarios));
  } catch (const fs::filesystem_error& erro) {
    throw nao_gravado(ooxml::system_reason(erro.code().value()));
  }
  try {
    ooxml::replace_file(novo, alvo);
  } catch (const ooxml::Error& erro) {
    throw ErroEsperado(nome + ": " + erro.message() + ".");
  }
}

ooxml::CellRef Teste::_write(ooxml::Worksheet& ws, std::uint32_t row, std::uint32_t column, const ValorEscrito& value,
                             bool formula) {
  const ooxml::CellRef celula{row, column};
  std::visit(Sobrecarga{
                 [&](std::monostate) {
                   if (ws.has_cell(celula)) ws.clear(celula);
                 },
                 [&](double numero) { ws.set_number(celula, arredondar_centimos(numero)); },
                 [&](std::int64_t inteiro) { ws.set_number(celula, static_cast<double>(inteiro)); },
                 [&](const std::string& texto) {
                   if (!formula) return ws.set_text(celula, texto);
                   ooxml::Formula f;
                   f.text = texto.starts_with('=') ? texto.substr(1) : texto;
                   ws.set_formula(celula, f);
                 },
                 [&](bool logico) { ws.set_bool(celula, logico); },
                 [&](const ooxml::DateTime& data) { ws.set_date(celula, data); },
                 [&](const Data& data) {
                   ooxml::DateTime quando;
                   quando.year = static_cast<int>(data.year());
                   quando.month = static_cast<int>(static_cast<unsigned>(data.month()));
                   quando.day = static_cast<int>(static_cast<unsigned>(data.day()));
                   ws.set_date(celula, quando);
                 },
             },
             value);
  ws.set_style(celula, ws.workbook().styles().with_font(ws.style(celula), _fonte_da_casa()));
  return celula;
}

ooxml::CellRef Teste::_write_unrounded(ooxml::Worksheet& ws, std::uint32_t row, std::uint32_t column, double value) {
  const ooxml::CellRef celula{row, column};
  ws.set_number(celula, value);
  ws.set_style(celula, ws.workbook().styles().with_font(ws.style(celula), _fonte_da_casa()));
  return celula;
}

void Teste::_avisar(std::string mensagem) { avisos.push_back(std::move(mensagem)); }

std::string nome_de_ficheiro(const std::string& caminho) {
  return plataforma::texto_utf8(plataforma::caminho_utf8(caminho).filename());
}

std::string Teste::_ficheiro() const { return nome_de_ficheiro(file_name); }

std::shared_ptr<const Balancete> BalancetesPartilhados::de(const ExtratoPartilhado& periodo) {
  for (const auto& [extrato, balancete] : _feitos) {
    if (extrato == periodo) return balancete;
  }
  auto balancete = std::make_shared<const Balancete>(std::get<Extrato>(*periodo));
  _feitos.emplace_back(periodo, balancete);
  return balancete;
}

std::shared_ptr<const Balancete> Teste::_balancete_de(const ExtratoPartilhado& periodo) const {
  if (const auto* balancete = std::get_if<Balancete>(periodo.get())) return {periodo, balancete};
  if (balancetes) return balancetes->de(periodo);
  return std::make_shared<const Balancete>(std::get<Extrato>(*periodo));
}

bool Teste::_algum_saft_carregado() const noexcept {
  return !saft_n.empty() || !saft_n_minus_1.empty() || !saft_n_plus_1.empty() || !saft_interim.empty();
}

ExtratoPartilhado Teste::_extrato_n_or_interim() const { return extrato ? extrato : extrato_interim; }

ExtratoPartilhado Teste::_extrato_disponivel() {
  ExtratoPartilhado disponivel = _extrato_n_or_interim();
  if (!disponivel) {
    _avisar(_ficheiro() + ": sem extrato de N nem de Interinos - a sair.");
  }
  return disponivel;
}

void Teste::_avisar_se_ha_dados_abaixo(const ooxml::Worksheet& worksheet, std::uint32_t linha_em_que_parou,
                                       const std::vector<std::uint32_t>& colunas, std::string_view o_que_faz) {
  std::optional<std::string> mensagem = aviso_de_dados_abaixo(worksheet, linha_em_que_parou, colunas, o_que_faz);
  if (mensagem && std::find(avisos.begin(), avisos.end(), *mensagem) == avisos.end()) _avisar(std::move(*mensagem));
}

void Teste::_copy_cell_style(const ooxml::Worksheet& ws_source, const ooxml::CellRef& source,
                             ooxml::Worksheet& ws_destination, const ooxml::CellRef& destination) {
  // Resolved, not copied by index: the two cells may live in different workbooks, and the
  // destination keeps its own protection.
  const ooxml::CellFormat origem = ws_source.workbook().styles().resolve(ws_source.style(source));
  ooxml::Styles& estilos = ws_destination.workbook().styles();
  ooxml::CellFormat formato = estilos.resolve(ws_destination.style(destination));
  formato.font = origem.font;
  formato.fill = origem.fill;
  formato.border = origem.border;
  formato.alignment = origem.alignment;
  formato.number_format = origem.number_format;
  formato.number_format_id = origem.number_format_id;
  ws_destination.set_style(destination, estilos.find_or_add(formato));
}

void Teste::_extend_row_style(ooxml::Worksheet& worksheet, std::uint32_t source_row, std::uint32_t target_row,
                              const std::vector<std::uint32_t>& columns) {
  if (source_row == target_row) return;
  for (std::uint32_t coluna : columns) _copy_cell_style(worksheet, {source_row, coluna}, worksheet, {target_row, coluna});
}

ooxml::Worksheet& Teste::_clone_sheet(ooxml::Workbook& wb, std::string_view source_name, std::string_view new_name,
                                      std::size_t insert_at) {
  // The library's copy already carries the sheet view and makes new drawings for the pictures.
  return wb.copy_sheet(source_name, new_name, insert_at);
}

void Teste::_autofit_column(ooxml::Worksheet& ws, std::uint32_t column,
                            const std::optional<std::vector<std::uint32_t>>& rows, double min_width,
                            double max_width) {
  std::size_t maior = 0;
  const auto medir = [&](const ooxml::CellRef& celula) {
    if (celula.column == column) maior = std::max(maior, _comprimento(ws, celula));
  };
  if (rows) {
    for (std::uint32_t linha : *rows) medir({linha, column});
  } else {
    ws.for_each_cell(medir);
  }
  const double largura = static_cast<double>(maior) * CHARACTER_WIDTH_FACTOR + 2;
  ws.set_column_width(column, std::clamp(largura, min_width, max_width));
}

}  // namespace corvalis
