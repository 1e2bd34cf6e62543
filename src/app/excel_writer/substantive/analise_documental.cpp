/*
 * Fills each configured test sheet of a document-level workbook with the ledger lines of its
 * accounts and a first-digit table beside them, and opens a sheet for the sampling code to size or
 * draw a sample. The constructor reads the column numbers and the TESTES blocks once. The
 * row-limit checks build each test's lines through `_linhas_do_teste` into the mutable cache
 * `_linhas_dos_testes`, which `fill_excel_file` reuses and clears when it ends. A sheet that
 * already holds lines and takes marks is merged through `diff_extrato`; any other sheet is
 * overwritten in place. `calcular_dimensao_amostra` only reads the sheet, while `gerar_amostra`
 * writes it and saves.
 */
#include "app/excel_writer/substantive/analise_documental.hpp"

#include <algorithm>
#include <charconv>
#include <map>
#include <numeric>
#include <set>

#include "app/audit_tests/benford.hpp"
#include "app/erros.hpp"
#include "app/excel_writer/blocos_de_folha.hpp"
#include "app/plataforma.hpp"
#include "app/texto_celula.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"

namespace corvalis {

namespace {

// An account cell that is empty or "." ends a block; both the merge test and the scan for the old
// block's end use this rule.
bool chave_vazia(const std::string& texto) { return texto.empty() || texto == "."; }

}  // namespace

// Each TESTES block becomes one `EntradaTeste` in configuration order, so test `i` always matches
// entry `i` of `_linhas_dos_testes`.
ClasseComAnaliseDocumental::ClasseComAnaliseDocumental(std::string_view config_name, std::string file_name)
    : Teste(std::move(file_name)), _config(ConfiguracaoSubstantiva::do_programa(config_name)) {
  _linha1 = _config.numero("LINHA1");
  _col_linha = _config.numero("LINHA");
  _col_conta = _config.numero("CONTA");
  _col_nome_conta = _config.numero("NOME_CONTA");
  _col_diario = _config.numero("DIARIO");
  _col_data = _config.numero("DATA");
  _col_movimento = _config.numero("MOVIMENTO");
  _col_documento = _config.numero("DOCUMENTO");
  _col_descricao = _config.numero("DESCRICAO");
  _col_quantia = _config.numero("QUANTIA");
  _col_selecionado = _config.numero("SELECIONADO");
  for (const ConfiguracaoSubstantiva& t : _config.blocos("TESTES")) {
    _testes.push_back({t.texto("FOLHA"), t.textos("CONTAS"), t.texto("ANO"), t.texto("LANCAMENTOS"), t.texto("SALDO_RUBRICA")});
  }
}

const ExtratoPartilhado& ClasseComAnaliseDocumental::_periodo_do_ano(const std::string& ano) const {
  // "N" takes the main ledger when it is loaded, else the Interinos slot, even when that slot is
  // empty as well; `_ledger` then gives null and callers skip the test.
  if (ano == "N") return _ledger(extrato) ? extrato : extrato_interim;
  if (ano == "N+1") return extrato_n_plus_1;
  if (ano == "N-1") return extrato_n_minus_1;
  // Any other value, such as "N-2", throws `ErroDeValor` out of the row-limit checks and out of
  // the fill.
  throw ErroDeValor("ANO desconhecido na configuração: " + ano);
}

// The filter runs before the negation. A zero amount passes neither "DEBITO" nor "CREDITO" and is
// kept only when both are wanted. With "CREDITO" and `negar`, an amount of -250 is kept and shown
// as 250.
std::vector<LinhaExtrato> ClasseComAnaliseDocumental::_linhas(const Extrato& ledger, const std::vector<std::string>& prefixos,
                                                              std::string_view lancamentos, bool negar) {
  std::vector<LinhaExtrato> todas;
  for (const std::string& prefixo : prefixos) {
    for (LinhaExtrato& l : ledger.get_subcontas(prefixo)) {
      if (lancamentos == "DEBITO" && !(l.saldo > 0)) continue;
      if (lancamentos == "CREDITO" && !(l.saldo < 0)) continue;
      if (negar) l.saldo = -l.saldo;
      todas.push_back(l);
    }
  }
  return todas;
}

const std::vector<LinhaExtrato>& ClasseComAnaliseDocumental::_linhas_do_teste(std::size_t i) const {
  // `resize` keeps existing entries and regrows the cache after a `clear`, so `i` is always a
  // valid index.
  _linhas_dos_testes.resize(_testes.size());
  LinhasDoTeste& guardadas = _linhas_dos_testes[i];
  const EntradaTeste& t = _testes[i];
  const ExtratoPartilhado& periodo = _periodo_do_ano(t.ano);
  // The entry is rebuilt only when the period it holds differs from the test's current one. Lines
  // built from another ledger are therefore never returned, and a second call within one fill
  // reuses the first result.
  if (guardadas.periodo != periodo) {
    guardadas = {periodo, _linhas(*_ledger(periodo), t.contas, t.lancamentos, t.saldo_rubrica == "CREDOR")};
  }
  return guardadas.linhas;
}

std::vector<std::size_t> ClasseComAnaliseDocumental::_linhas_por_folha() const {
  std::vector<std::size_t> por_folha;
  for (std::size_t i = 0; i < _testes.size(); ++i) {
    // Only tests whose period has a ledger are counted, and only their entries are built.
    if (_ledger_do_ano(_testes[i].ano)) por_folha.push_back(_linhas_do_teste(i).size());
  }
  // A sheet over the limit is not filled: nothing is kept for a fill that will not come.
  if (std::any_of(por_folha.begin(), por_folha.end(), [](std::size_t n) { return n > LIMITE_LINHAS_FOLHA; })) {
    // After this clear, `_correr` skips the fill, so the dropped lines would have had no use.
    _linhas_dos_testes.clear();
  }
  return por_folha;
}

std::optional<std::size_t> ClasseComAnaliseDocumental::linhas_extrato_previstas() const {
  const std::vector<std::size_t> por_folha = _linhas_por_folha();
  // Returns the sum over the sheets; sheets of 1200 and 800 lines give 2000. The result always
  // holds a value, never nullopt.
  return std::accumulate(por_folha.begin(), por_folha.end(), std::size_t{0});
}

std::optional<std::size_t> ClasseComAnaliseDocumental::linhas_da_maior_folha_prevista() const {
  const std::vector<std::size_t> por_folha = _linhas_por_folha();
  // With no test ledger at all this gives 0 rather than nullopt, so `_correr`'s limit check passes
  // and `fill_excel_file` reports the missing ledgers itself.
  return por_folha.empty() ? 0 : *std::max_element(por_folha.begin(), por_folha.end());
}

bool ClasseComAnaliseDocumental::_cabecalho_do_bloco_confere(ooxml::Workbook& wb, std::string_view folha,
                                                             std::uint32_t primeira) {
  // The header is read on the row above `primeira`; a LINHA1 of 1 has no such row and fails the
  // check instead of reading row 0.
  return primeira > 1 && cabecalho_confere(wb, folha, primeira - 1,
                                           {{_col_linha, std::string(ROTULO_LINHA)}, {_col_quantia, std::string(ROTULO_QUANTIA)}});
}

void ClasseComAnaliseDocumental::fill_excel_file() {
  // The lines kept since the row-limit check go with this fill, however it ends.
  struct Esquecer {
    std::vector<LinhasDoTeste>& linhas;
    ~Esquecer() { linhas.clear(); }
  } esquecer{_linhas_dos_testes};
  // When all four slots lack a ledger, the function returns before the workbook is loaded, so the
  // file is neither read nor saved.
  if (!_ledger(extrato) && !_ledger(extrato_n_minus_1) && !_ledger(extrato_n_plus_1) && !_ledger(extrato_interim)) {
    _avisar(_ficheiro() + ": nenhum extrato disponível - a sair.");
    return;
  }
  auto wb = _load_workbook();
  const std::string folha_log = _config.texto("FOLHA_AMBIGUIDADES_ALTERACOES");
  const std::uint32_t linha1_log = _config.numero("LINHA1_AMBIGUIDADES_ALTERACOES");
  // The log sheet's header is checked before any sheet is written. An older template returns here
  // with nothing changed or saved.
  if (linha1_log < 2 || !cabecalho_confere(*wb, folha_log, linha1_log - 1,
                                           {{_config.numero("COLUNA_AMB_DATA_IMPORTACAO"), std::string(ROTULO_DATA_IMPORTACAO)}})) {
    _avisar(mensagem_de_modelo_anterior(_ficheiro(), folha_log));
    return;
  }

  // Collects every merged sheet's plan so that a single re-import warning is issued after the
  // loop.
  diff_extrato::ResumoReimportacao resumo;
  for (std::size_t i = 0; i < _testes.size(); ++i) {
    const EntradaTeste& t = _testes[i];
    const Extrato* ledger = _ledger_do_ano(t.ano);
    if (!ledger) continue;
    // A test sheet that is missing or of an older layout gets a warning and is skipped, while the
    // other sheets are still filled and the file is saved.
    if (!_cabecalho_do_bloco_confere(*wb, t.folha, _linha1)) {
      _avisar(mensagem_de_modelo_anterior(_ficheiro(), t.folha));
      continue;
    }
    ooxml::Worksheet& ws = wb->sheet(t.folha);
    const std::vector<LinhaExtrato>& linhas = _linhas_do_teste(i);
    // Only a merge returns a plan. A number in the population cell shows that a sample was already
    // drawn, and only then are the sampled rows the merge touched collected.
    if (const auto plano = _preencher_folha(*wb, ws, linhas, _linha1, true)) {
      const ooxml::CellValue populacao =
          ws.value({_config.numero("LINHA_DIMENSAO_POPULACAO"), _config.numero("AMOSTRAGEM")});
      const bool tem_amostra = std::holds_alternative<double>(populacao);
      resumo.registar(t.folha, *plano, tem_amostra,
                      tem_amostra ? _linhas_da_amostra_afetadas(ws, *plano) : std::vector<std::uint32_t>{});
    }
    // The first-digit table is built from the new ledger lines, not from the rows left on the
    // sheet, and is written for merged and rewritten sheets alike.
    _escrever_benford(ws, linhas);
  }
  if (const auto aviso = resumo.aviso(_ficheiro(), folha_log)) _avisar(*aviso);
  // The extra sheets come after the test sheets, and `_save` runs last, so an exception anywhere
  // earlier skips the save.
  _testes_extra(*wb);
  _save(*wb);
}

void ClasseComAnaliseDocumental::_escrever_linha(ooxml::Worksheet& ws, std::uint32_t r, const LinhaExtrato& l,
                                                 std::uint32_t numero, bool nova, bool com_marcas) {
  // The number goes in as text, e.g. "12", which `_linhas_da_amostra_afetadas` parses back.
  _write(ws, r, _col_linha, std::to_string(numero));
  _write(ws, r, _col_conta, std::string(l.conta));
  _write(ws, r, _col_nome_conta, std::string(l.descricao_conta));
  _write(ws, r, _col_diario, std::string(l.diario));
  // A line without a date writes an empty value, which overwrites any date left in that row.
  _write(ws, r, _col_data, l.data ? ValorEscrito(*l.data) : ValorEscrito());
  _write(ws, r, _col_movimento, std::string(l.movimento));
  _write(ws, r, _col_documento, std::string(l.documento));
  _write(ws, r, _col_descricao, std::string(l.descricao));
  _write(ws, r, _col_quantia, l.saldo);
  // Only new lines get the "Não" mark; a line that already exists on a merged sheet keeps whatever
  // mark the auditor or the sampling set.
  if (com_marcas && nova) _write(ws, r, _col_selecionado, std::string(MARCA_NOVA));
}

std::optional<diff_extrato::PlanoMerge> ClasseComAnaliseDocumental::_preencher_folha(
    ooxml::Workbook& wb, ooxml::Worksheet& ws, const std::vector<LinhaExtrato>& linhas, std::uint32_t primeira,
    bool com_marcas) {
  // The merge runs only when the sheet takes marks and its first data row already holds an
  // account. An empty or unmarked sheet is written afresh below.
  if (com_marcas && !chave_vazia(texto_da_celula(ws, {primeira, _col_conta}))) {
    diff_extrato::EspecFolha espec =
        diff_extrato::EspecFolha::a_partir_de(_config, ws.name(), _col_quantia, {_col_linha, _col_selecionado});
    espec.linha1 = primeira;
    // A merge warning that is already among `avisos` is not repeated.
    const Avisar avisar = [this](const std::string& aviso) {
      if (std::find(avisos.begin(), avisos.end(), aviso) == avisos.end()) _avisar(aviso);
    };
    const diff_extrato::EscreverLinha escrever_linha = [this](ooxml::Worksheet& folha, std::uint32_t r, const LinhaExtrato& l,
                                                              std::uint32_t numero, const diff_extrato::LinhaExistente* antiga) {
      // A null `antiga` means the ledger line had no row on the sheet, so it is written as new and
      // marked.
      _escrever_linha(folha, r, l, numero, antiga == nullptr, true);
    };
    return diff_extrato::merge(_escrita(), avisar, wb, espec, linhas, escrever_linha);
  }

  // A sheet without marks keeps no column of them: what lies right of its block is the auditor's.
  std::vector<std::uint32_t> colunas = {_col_linha,     _col_conta,       _col_nome_conta, _col_diario,   _col_data,
                                        _col_movimento, _col_documento,   _col_descricao,  _col_quantia};
  if (com_marcas) colunas.push_back(_col_selecionado);
  // Written over the old block row by row, emptying only the rows it no longer reaches: the same
  // lines again leave the sheet unchanged, and it is saved as it was.
  std::uint32_t fim = primeira;
  while (!chave_vazia(texto_da_celula(ws, {fim, _col_conta}))) ++fim;
  // Data below `fim` is outside the block and is never rewritten or cleared, so it is reported.
  _avisar_se_ha_dados_abaixo(ws, fim, {_col_conta, _col_quantia}, "o preenchimento desta folha");
  std::vector<std::uint32_t> estilos;  // the first data row's, copied by index within the sheet
  // The first data row's styles are copied to every later row, so a longer list matches the first
  // row; that first row keeps its own style.
  for (const std::uint32_t c : colunas) estilos.push_back(ws.style({primeira, c}));
  for (std::uint32_t i = 0; i < linhas.size(); ++i) {
    const std::uint32_t linha = primeira + i;
    if (linha != primeira) {
      for (std::size_t k = 0; k < colunas.size(); ++k) ws.set_style({linha, colunas[k]}, estilos[k]);
    }
    // Lines are numbered from 1, so `linhas[0]` is "Linha" 1.
    _escrever_linha(ws, linha, linhas[i], i + 1, true, com_marcas);
  }
  // Rows of the old block beyond the new list are cleared in the listed columns only. For example,
  // an old block at rows 8 to 17 (`fim` 18) with 6 new lines clears rows 14 to 17.
  for (std::uint32_t r = primeira + static_cast<std::uint32_t>(linhas.size()); r < fim; ++r) {
    for (const std::uint32_t c : colunas) ws.clear({r, c});
  }
  return std::nullopt;
}

void ClasseComAnaliseDocumental::_escrever_benford(ooxml::Worksheet& ws, const std::vector<LinhaExtrato>& linhas) {
  benford::Contagem contagem;
  for (const LinhaExtrato& l : linhas) contagem.acrescentar(l.saldo);
  const benford::ResultadoBenford r = contagem.resultado();
  const std::uint32_t valores = _config.numero("VALORQUI");
  const std::uint32_t resultado = _config.numero("RESULTADO");
  const std::uint32_t linha_mad = _config.numero("LINHAQUI");
  // The nine first-digit entries go on the nine rows from `_linha1`: counts in VALORQUI and
  // unrounded observed proportions in RESULTADO. The total goes on the row below them.
  for (std::uint32_t d = 0; d < 9; ++d) {
    _write(ws, _linha1 + d, valores, static_cast<std::int64_t>(r.ocorrencias[d]));
    _write_unrounded(ws, _linha1 + d, resultado, r.proporcoes_observadas[d]);
  }
  _write(ws, _linha1 + 9, valores, static_cast<std::int64_t>(r.total));
  // Without a MAD the cell is emptied: an old figure beside "Sem dados" would contradict it.
  if (r.mad) {
    _write_unrounded(ws, linha_mad, valores, *r.mad);
  } else {
    _write(ws, linha_mad, valores, std::monostate{});
  }
  // The classification is written in every case, including when there is no MAD.
  _write(ws, linha_mad, resultado, r.classificacao());
}

std::vector<std::uint32_t> ClasseComAnaliseDocumental::_linhas_da_amostra_afetadas(const ooxml::Worksheet& ws,
                                                                                  const diff_extrato::PlanoMerge& plano) const {
  // The set merges tinted and rewritten rows, drops duplicates and orders them by sheet row.
  std::set<std::uint32_t> fisicas(plano.marcar_laranja.begin(), plano.marcar_laranja.end());
  for (const diff_extrato::Reescrita& r : plano.reescritas) fisicas.insert(r.physical_row);
  std::vector<std::uint32_t> numeros;
  for (const std::uint32_t f : fisicas) {
    const std::string marca = texto_da_celula(ws, {f, _col_selecionado});
    // Only rows whose "Selecionado" holds one of the three sample marks are reported.
    if (std::find(_MARCAS_AMOSTRA.begin(), _MARCAS_AMOSTRA.end(), marca) == _MARCAS_AMOSTRA.end()) continue;
    const std::string texto = texto_da_celula(ws, {f, _col_linha});
    std::uint32_t numero = 0;
    const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), numero);
    // A "Linha" value that is not wholly a positive integer ("", "12a", "0") falls back to the
    // row's position. For example, row 20 with `_linha1` 8 gives 13.
    numeros.push_back(erro == std::errc() && fim == texto.data() + texto.size() && numero > 0 ? numero
                                                                                              : f - _linha1 + 1);
  }
  return numeros;
}

std::unique_ptr<ooxml::Workbook> ClasseComAnaliseDocumental::_abrir_para_amostragem(const std::string& folha) {
  auto wb = _load_workbook();
  // The check comes before any write, so a refused sheet leaves the file as it was.
  if (!_cabecalho_do_bloco_confere(*wb, folha, _linha1)) {
    throw ErroEsperado(_ficheiro() + ": a folha " + folha +
                       " não existe ou é de um modelo anterior - não pode ser amostrada; reponha o ficheiro (Editar ▸ "
                       "Limpar Folha), volte a correr o botão 6 e só depois gere a amostra.");
  }
  return wb;
}

amostragem_folha::RelatorioAmostragem ClasseComAnaliseDocumental::calcular_dimensao_amostra(
    const std::string& folha, double nivel_confianca, double erro_tolerado, double falhas_esperadas, std::string_view modo,
    std::optional<Data> data_inicio, std::optional<Data> data_fim) {
  auto wb = _abrir_para_amostragem(folha);
  // Nothing is saved here; the loaded workbook is only read.
  return amostragem_folha::calcular(wb->sheet(folha), _config, {nivel_confianca, erro_tolerado, falhas_esperadas}, modo,
                                    data_inicio, data_fim);
}

amostragem_folha::RelatorioAmostragem ClasseComAnaliseDocumental::gerar_amostra(
    const std::string& folha, double nivel_confianca, double erro_tolerado, double falhas_esperadas, std::string_view modo,
    std::optional<Data> data_inicio, std::optional<Data> data_fim, std::optional<std::uint32_t> semente,
    bool aplicar_reforco, std::optional<std::uint32_t> semente_reforco) {
  auto wb = _abrir_para_amostragem(folha);
  // Routes the sampling's exact numbers to `_write_unrounded`, so rates keep all their digits.
  const amostragem_folha::EscritaExata exata = [this](ooxml::Worksheet& ws, std::uint32_t r, std::uint32_t c, double v) {
    _write_unrounded(ws, r, c, v);
  };
  amostragem_folha::RelatorioAmostragem relatorio =
      amostragem_folha::gerar(_escrita(), exata, wb->sheet(folha), _config, {nivel_confianca, erro_tolerado, falhas_esperadas},
                              modo, semente, data_inicio, data_fim, aplicar_reforco, semente_reforco);
  // The save comes only after `gerar` returns, so an exception from the draw leaves the file
  // unsaved.
  _save(*wb);
  return relatorio;
}

}  // namespace corvalis
