#include "app/excel_writer/substantive/investimentos.hpp"

#include <algorithm>

#include "app/excel_writer/blocos_de_folha.hpp"
#include "app/plataforma.hpp"
#include "app/texto_celula.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"

namespace corvalis {

namespace {

bool chave_vazia(const std::string& texto) { return texto.empty() || texto == "."; }

bool comeca_por_algum(std::string_view conta, const std::vector<std::string>& prefixos) {
  return std::any_of(prefixos.begin(), prefixos.end(), [&](const std::string& p) { return conta.starts_with(p); });
}

std::string absoluta(std::uint32_t coluna, std::uint32_t linha) {
  std::string ref = "$";
  ref += ooxml::column_name(coluna);
  ref += '$';
  ref += std::to_string(linha);
  return ref;
}

}  // namespace

NomesTipo NomesTipo::de(const ConfiguracaoSubstantiva& c) {
  NomesTipo n;
  n.abertura = c.texto("NOME_ABERTURA");
  n.aquisicoes = c.texto("NOME_AQUISICOES");
  n.alienacoes = c.texto("NOME_ALIENACOES");
  if (c.tem("NOME_DEPRECIACOES")) n.depreciacoes = c.texto("NOME_DEPRECIACOES");
  if (c.tem("CONTA_DEPRECIACOES")) n.conta_depreciacoes = c.texto("CONTA_DEPRECIACOES");
  if (c.tem("CONTAS_PERDAS_IMPARIDADE")) n.contas_imparidade = c.textos("CONTAS_PERDAS_IMPARIDADE");
  return n;
}

ClasseInvestimentos::ClasseInvestimentos(std::string_view config_name, std::string file_name)
    : Teste(std::move(file_name)), _config(ConfiguracaoSubstantiva::do_programa(config_name)), _nomes(NomesTipo::de(_config)) {
  _folha_extrato = _config.texto("FOLHA_EXTRATO");
  _linha1 = _config.numero("LINHA1");
  _col_linha = _config.numero("LINHA");
  _col_conta = _config.numero("CONTA");
  _col_nome_conta = _config.numero("NOME_CONTA");
  _col_diario = _config.numero("DIARIO");
  _col_data = _config.numero("DATA");
  _col_movimento = _config.numero("MOVIMENTO");
  _col_documento = _config.numero("DOCUMENTO");
  _col_descricao = _config.numero("DESCRICAO");
  _col_saldo = _config.numero("SALDO");
  _col_tipo = _config.numero("TIPO");
  _col_left3 = _config.numero("LEFT3");
  _col_left4 = _config.numero("LEFT4");
  _col_month = _config.numero("MONTH");
}

std::string ClasseInvestimentos::_ficheiro() const {
  return plataforma::texto_utf8(plataforma::caminho_utf8(file_name).filename());
}

const Extrato* ClasseInvestimentos::_ledger(const ExtratoPartilhado& slot) {
  return slot ? std::get_if<Extrato>(slot.get()) : nullptr;
}

std::vector<LinhaExtrato> ClasseInvestimentos::_linhas(const Extrato& ledger) const {
  std::vector<LinhaExtrato> todas;
  for (const std::string& prefixo : _config.textos("CONTAS_EXTRATO")) {
    std::vector<LinhaExtrato> destas = ledger.get_subcontas(prefixo);
    todas.insert(todas.end(), destas.begin(), destas.end());
  }
  return todas;
}

std::optional<std::size_t> ClasseInvestimentos::linhas_extrato_previstas() const {
  const Extrato* atual = _ledger(_extrato_n_or_interim());
  return atual ? _linhas(*atual).size() : 0;
}

std::string ClasseInvestimentos::tipo_provavel(std::string_view conta, double saldo, std::string_view descricao,
                                               const ConfiguracaoSubstantiva& config) {
  return tipo_provavel(conta, saldo, descricao, NomesTipo::de(config));
}

std::string ClasseInvestimentos::tipo_provavel(std::string_view conta, double saldo, std::string_view descricao,
                                               const NomesTipo& n) {
  if (descricao == DESCRICAO_ABERTURA) return n.abertura;
  const bool redutora = (!n.conta_depreciacoes.empty() && conta.starts_with(n.conta_depreciacoes)) ||
                        comeca_por_algum(conta, n.contas_imparidade);
  // A credit on an accumulated depreciation or impairment is the year's charge; a debit leaves
  // with a disposed asset.
  if (redutora) return saldo < 0 ? n.depreciacoes : n.alienacoes;
  return saldo < 0 ? n.alienacoes : n.aquisicoes;
}

std::string ClasseInvestimentos::_sugerir_tipo(const LinhaATipificar& l) const {
  return tipo_provavel(l.conta, l.saldo, l.descricao, _nomes);
}

void ClasseInvestimentos::fill_excel_file() {
  const ExtratoPartilhado atual = _extrato_disponivel();
  if (!atual) return;
  const Extrato* ledger = std::get_if<Extrato>(atual.get());
  if (!ledger) {
    _avisar(_ficheiro() +
            ": sem dados linha-a-linha (Fonte da informação: Balancetes, sem SAF-T/extrato de N nem de Interinos) - a "
            "folha de rollforward não foi preenchida; complete-a manualmente.");
    return;
  }
  const std::vector<LinhaExtrato> linhas = _linhas(*ledger);

  auto wb = _load_workbook();
  const std::string folha_aquisicoes = _config.texto("FOLHA_AQUISICOES");
  const std::string folha_alienacoes = _config.texto("FOLHA_ALIENACOES");
  std::string em_falta;
  for (const std::string& folha :
       {_folha_extrato, folha_aquisicoes, folha_alienacoes, _config.texto("FOLHA_AMBIGUIDADES_ALTERACOES")}) {
    if (wb->sheet_index(folha)) continue;
    if (!em_falta.empty()) em_falta += ", ";
    em_falta += folha;
  }
  if (!em_falta.empty()) {
    _avisar(_ficheiro() + ": não tem a(s) folha(s) " + em_falta +
            " - é de um modelo anterior; reponha-o (Editar ▸ Limpar Folha) e volte a correr.");
    return;
  }

  const std::uint32_t n = _escrever_extrato(*wb, linhas);
  _lista_de_detalhe(*wb, folha_aquisicoes, _config.numero("LINHA1_TABELA_AQUISICOES"),
                    _config.numero("COLUNA_CONTA_TABELA_AQUISICOES"), _nomes.aquisicoes, n);
  _lista_de_detalhe(*wb, folha_alienacoes, _config.numero("LINHA1_TABELA_ALIENACOES"),
                    _config.numero("COLUNA_CONTA_TABELA_ALIENACOES"), _nomes.alienacoes, n);
  _preencher_folhas_adicionais(*wb);
  _save(*wb);
}

std::uint32_t ClasseInvestimentos::_escrever_extrato(ooxml::Workbook& wb, const std::vector<LinhaExtrato>& linhas) {
  ooxml::Worksheet& ws = wb.sheet(_folha_extrato);
  const std::pair<std::uint32_t, std::uint32_t> bloco = {_col_linha, _col_month};
  if (chave_vazia(texto_da_celula(ws, {_linha1, _col_conta}))) {
    std::uint32_t r = _linha1;
    for (; !chave_vazia(texto_da_celula(ws, {r, _col_conta})); ++r) {
      for (std::uint32_t c = bloco.first; c <= bloco.second; ++c) {
        if (ws.has_cell({r, c})) ws.clear({r, c});
      }
    }
    _avisar_se_ha_dados_abaixo(ws, r, {_col_conta, _col_saldo}, "o preenchimento desta folha");
    std::vector<std::uint32_t> estilos;  // row LINHA1's, copied by index within the sheet
    for (std::uint32_t c = bloco.first; c <= bloco.second; ++c) estilos.push_back(ws.style({_linha1, c}));
    for (std::uint32_t i = 0; i < linhas.size(); ++i) {
      const std::uint32_t linha = _linha1 + i;
      if (linha != _linha1) {
        for (std::uint32_t c = bloco.first; c <= bloco.second; ++c) ws.set_style({linha, c}, estilos[c - bloco.first]);
      }
      _escrever_linha(ws, linha, linhas[i], i + 1, nullptr);
    }
  } else {
    const diff_extrato::EspecFolha espec = diff_extrato::EspecFolha::a_partir_de(_config, _folha_extrato, _col_saldo, bloco, _col_tipo);
    const Avisar avisar = [this](const std::string& aviso) {
      if (std::find(avisos.begin(), avisos.end(), aviso) == avisos.end()) _avisar(aviso);
    };
    const diff_extrato::EscreverLinha escrever = [this](ooxml::Worksheet& folha, std::uint32_t r, const LinhaExtrato& l,
                                                        std::uint32_t numero, const diff_extrato::LinhaExistente* antiga) {
      _escrever_linha(folha, r, l, numero, antiga);
    };
    const diff_extrato::PlanoMerge plano = diff_extrato::merge(_escrita(), avisar, wb, espec, linhas, escrever);
    diff_extrato::ResumoReimportacao resumo;
    resumo.registar(_folha_extrato, plano);
    if (const auto aviso = resumo.aviso(_ficheiro(), espec.folha_log)) _avisar(*aviso);
  }
  // Never narrower than the template made them: its headings are sized to those widths.
  for (const std::uint32_t c : {_col_documento, _col_saldo, _col_tipo, _col_descricao}) {
    _autofit_column(ws, c, std::nullopt, ws.column_width(c).value_or(8));
  }
  const std::uint32_t fim = fim_do_bloco(ws, _linha1, _col_conta);
  _avisar_se_ha_dados_abaixo(ws, fim, {_col_conta, _col_saldo}, "o preenchimento desta folha");
  return fim - _linha1;
}

void ClasseInvestimentos::_escrever_linha(ooxml::Worksheet& ws, std::uint32_t r, const LinhaExtrato& l, std::uint32_t numero,
                                          const diff_extrato::LinhaExistente* antiga) {
  _write(ws, r, _col_linha, std::int64_t{numero});
  _write(ws, r, _col_conta, std::string(l.conta));
  _write(ws, r, _col_nome_conta, std::string(l.descricao_conta));
  _write(ws, r, _col_diario, std::string(l.diario));
  _write(ws, r, _col_data, l.data ? ValorEscrito(*l.data) : ValorEscrito());
  _write(ws, r, _col_movimento, std::string(l.movimento));
  _write(ws, r, _col_documento, std::string(l.documento));
  _write(ws, r, _col_descricao, std::string(l.descricao));
  _write(ws, r, _col_saldo, l.saldo);
  _write(ws, r, _col_left3, std::string(l.conta.substr(0, 3)));
  _write(ws, r, _col_left4, std::string(l.conta.substr(0, 4)));
  _write(ws, r, _col_month,
         l.data ? ValorEscrito(std::int64_t{static_cast<unsigned>(l.data->month())}) : ValorEscrito());
  const std::string sugestao = _sugerir_tipo({l.conta, l.saldo, l.descricao, l.diario, l.movimento});
  if (antiga) {
    // A type that differs from what the old row would have been given is the auditor's: it stays.
    const std::string sugestao_antiga =
        _sugerir_tipo({antiga->conta, antiga->saldo, antiga->descricao, antiga->diario, antiga->movimento});
    if (texto_da_celula(ws, {r, _col_tipo}) != sugestao_antiga) return;
  }
  _write(ws, r, _col_tipo, sugestao);
}

void ClasseInvestimentos::_lista_de_detalhe(ooxml::Workbook& wb, std::string_view folha, std::uint32_t linha1,
                                            std::uint32_t coluna, const std::string& tipo, std::uint32_t n) {
  ooxml::Worksheet& ws = wb.sheet(folha);
  const ooxml::Worksheet& extrato = wb.sheet(_folha_extrato);
  std::uint32_t do_tipo = 0;
  for (std::uint32_t r = _linha1; r < _linha1 + n; ++r) do_tipo += texto_da_celula(extrato, {r, _col_tipo}) == tipo;
  if (do_tipo > _MAX_LINHAS_DETALHE) {
    _avisar(_ficheiro() + ": a folha " + std::string(folha) + " mostra só os primeiros " +
            std::to_string(_MAX_LINHAS_DETALHE) + " de " + std::to_string(do_tipo) + " movimentos do tipo " + tipo +
            " - o resumo inclui todos.");
  }
  const std::uint32_t ultima = _linha1 + std::max<std::uint32_t>(n, 1) - 1;
  std::string nome = "'";
  for (const char c : _folha_extrato) nome += c == '\'' ? std::string("''") : std::string(1, c);
  nome += "'!";
  std::string condicao = nome;
  condicao += absoluta(_col_tipo, _linha1);
  condicao += ':';
  condicao += absoluta(_col_tipo, ultima);
  std::string valores = nome;
  valores += absoluta(_col_linha, _linha1);
  valores += ':';
  valores += absoluta(_col_linha, ultima);
  std::string tipo_citado;
  for (const char c : tipo) tipo_citado += c == '"' ? std::string("\"\"") : std::string(1, c);
  const std::uint32_t com_formula = std::min(n, _MAX_LINHAS_DETALHE);
  for (std::uint32_t k = 0; k < _MAX_LINHAS_DETALHE; ++k) {
    const ooxml::CellRef celula{linha1 + k, coluna};
    if (k >= com_formula) {
      _write(ws, celula.row, celula.column, std::monostate{});
      continue;
    }
    ooxml::Formula f;
    f.text = "IFERROR(SMALL(IF(";
    f.text += condicao;
    f.text += "=\"";
    f.text += tipo_citado;
    f.text += "\",";
    f.text += valores;
    f.text += "),";
    f.text += std::to_string(k + 1);
    f.text += "),\"\")";
    f.kind = ooxml::FormulaKind::array;
    f.ref = ooxml::column_name(celula.column) + std::to_string(celula.row);
    _write(ws, celula.row, celula.column, std::monostate{});  // emptied, in the house font
    ws.set_formula(celula, f);
  }
}

}  // namespace corvalis
