#include "app/excel_writer/substantive/reconciliacao_saldos.hpp"

#include <algorithm>

#include "app/erros.hpp"
#include "app/excel_writer/blocos_de_folha.hpp"
#include "app/excel_writer/substantive/contas_correntes.hpp"
#include "app/excel_writer/substantive/diff_extrato.hpp"
#include "app/texto_celula.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"

namespace corvalis {

namespace {

bool sem_conteudo(const std::string& texto) { return texto.empty() || texto == "."; }

std::string celula(std::uint32_t coluna, std::uint32_t linha) {
  return ooxml::column_name(coluna) + std::to_string(linha);
}

std::string lista_impressa(const std::vector<std::string>& sinais) {
  std::string s = "[";
  for (std::size_t i = 0; i < sinais.size(); ++i) s.append(i ? ", '" : "'").append(sinais[i]).append("'");
  return s + "]";
}

}  // namespace

TesteReconciliacaoSaldos::TesteReconciliacaoSaldos(std::string_view config_name, std::string file_name)
    : Teste(std::move(file_name)), _config(ConfiguracaoSubstantiva::do_programa(config_name)) {
  for (const ConfiguracaoSubstantiva& f : _config.blocos("FOLHAS")) {
    Layout l;
    l.folha = f.texto("FOLHA");
    l.contas = f.textos("CONTAS");
    l.linha_cabecalho = f.numero("LINHA_CABECALHO");
    l.linha1 = f.numero("LINHA1");
    l.coluna_conta = f.numero("COLUNA_CONTA");
    l.coluna_descricao = f.numero("COLUNA_DESCRICAO");
    l.coluna_movimento_devedor = f.numero_opcional("COLUNA_MOVIMENTO_DEVEDOR");
    if (l.coluna_movimento_devedor) l.coluna_movimento_credor = f.numero("COLUNA_MOVIMENTO_CREDOR");
    l.coluna_saldo = f.numero("COLUNA_SALDO");
    l.coluna_teste = f.numero("COLUNA_TESTE");
    l.coluna_resultado = f.numero("COLUNA_RESULTADO");
    l.negar_saldo = f.logico("NEGAR_SALDO");
    l.sinais_teste = f.textos("SINAIS_TESTE");
    l.teste = f.texto("TESTE");
    l.autofit = f.logico("AUTOFIT");
    _folhas.push_back(std::move(l));
  }
}

std::string TesteReconciliacaoSaldos::expressao_externa(const Layout& layout, std::uint32_t linha) {
  std::string e;
  for (std::size_t n = 0; n < layout.sinais_teste.size(); ++n) {
    if (!(n == 0 && layout.sinais_teste[n] == "+")) e += layout.sinais_teste[n];
    e += celula(layout.coluna_saldo + static_cast<std::uint32_t>(n) + 1, linha);
  }
  return e;
}

std::string TesteReconciliacaoSaldos::formula_teste(const Layout& layout, std::uint32_t linha) {
  const std::string externo = expressao_externa(layout, linha);
  if (layout.teste == TESTE_SALDO_EXTERNO) return "=" + externo;
  const bool parenteses = layout.sinais_teste.size() > 1 || layout.sinais_teste.front() == "-";
  std::string f = "=" + celula(layout.coluna_saldo, linha);
  f.append("-").append(parenteses ? "(" : "").append(externo).append(parenteses ? ")" : "");
  return f;
}

std::string TesteReconciliacaoSaldos::formula_resultado(const Layout& layout, std::uint32_t linha) {
  std::string d = celula(layout.coluna_teste, linha);
  if (layout.teste == TESTE_SALDO_EXTERNO) d = celula(layout.coluna_saldo, linha) + "-" + d;
  std::string f = "=IF(AND(";
  f.append(d).append("<3,").append(d).append(">-3),\"a\",\"r\")");
  return f;
}

void TesteReconciliacaoSaldos::_validar(const Layout& layout) const {
  bool sinais_validos = !layout.sinais_teste.empty();
  for (const std::string& s : layout.sinais_teste) sinais_validos = sinais_validos && (s == "+" || s == "-");
  if (!sinais_validos) {
    throw ErroDeValor("SINAIS_TESTE inválido: " + lista_impressa(layout.sinais_teste) +
                      " - deve ter pelo menos um sinal, cada um '+' ou '-'.");
  }
  if (layout.teste != TESTE_SALDO_EXTERNO && layout.teste != TESTE_DIFERENCA) {
    throw ErroDeValor("TESTE inválido: '" + layout.teste + "' - deve ser 'SALDO_EXTERNO' ou 'DIFERENCA'.");
  }
}

void TesteReconciliacaoSaldos::_escrever_conta(ooxml::Worksheet& ws, std::uint32_t r, const Conta& conta,
                                               const Layout& l, const ParesPorConta& movimentos) {
  _write(ws, r, l.coluna_conta, conta.numero);
  _write(ws, r, l.coluna_descricao, conta.descricao);
  if (l.coluna_movimento_devedor) {
    const auto it = movimentos.find(conta.numero);
    const ParDC par = it == movimentos.end() ? ParDC{} : it->second;
    _write(ws, r, *l.coluna_movimento_devedor, par.devedor);
    _write(ws, r, l.coluna_movimento_credor, par.credor);
  }
  _write(ws, r, l.coluna_saldo, l.negar_saldo ? -conta.saldo() : conta.saldo());
  _write(ws, r, l.coluna_teste, formula_teste(l, r), true);
  // The verdict keeps the template's font: it draws "a" and "r" as a tick and a cross.
  ooxml::Formula veredicto;
  veredicto.text = formula_resultado(l, r).substr(1);
  ws.set_formula({r, l.coluna_resultado}, veredicto);
}

void TesteReconciliacaoSaldos::fill_excel_file() {
  for (const Layout& l : _folhas) _validar(l);
  const ExtratoPartilhado fonte = _extrato_disponivel();
  if (!fonte) return;
  const std::shared_ptr<const Balancete> do_periodo = _balancete_de(fonte);
  const Balancete& balancete = *do_periodo;
  // The year's movements cost a pass over the ledger: only for layouts that show them.
  ParesPorConta movimentos;
  const bool com_movimentos = std::any_of(_folhas.begin(), _folhas.end(), [](const Layout& l) { return l.coluna_movimento_devedor.has_value(); });
  if (const auto* b = std::get_if<Balancete>(fonte.get())) {
    if (b->movimentos_por_conta()) movimentos = *b->movimentos_por_conta();
  } else if (com_movimentos) {
    movimentos = movimentos_e_abertura_por_extrato(std::get<Extrato>(*fonte)).second;
  }

  auto wb = _load_workbook();
  const std::string folha_log = _config.texto("FOLHA_LOG");
  const std::vector<std::string> titulos = wb->sheet_names();
  if (std::find(titulos.begin(), titulos.end(), folha_log) == titulos.end()) {
    _avisar(_ficheiro() + ": não tem a folha de alterações " + folha_log +
            " - é de um modelo anterior; nenhuma folha foi preenchida. Reponha o ficheiro (Editar ▸ Limpar Folha) e volte "
            "a correr.");
    return;
  }

  bool preenchida = false;
  for (const Layout& l : _folhas) {
    if (!cabecalho_confere(*wb, l.folha, l.linha_cabecalho,
                           {{l.coluna_conta, std::string(CABECALHO_CONTA)}, {l.coluna_teste, std::string(CABECALHO_TESTE)}})) {
      _avisar(mensagem_de_modelo_anterior(_ficheiro(), l.folha));
      continue;
    }
    ooxml::Worksheet& ws = wb->sheet(l.folha);
    const std::vector<Conta> contas = contas_da_rubrica(balancete, l.contas);
    std::vector<std::uint32_t> span;
    for (std::uint32_t c = l.coluna_conta; c <= l.coluna_resultado; ++c) span.push_back(c);

    if (sem_conteudo(texto_da_celula(ws, {l.linha1, l.coluna_conta}))) {
      std::uint32_t r = l.linha1;
      for (const Conta& c : contas) {
        _extend_row_style(ws, l.linha1, r, span);
        _escrever_conta(ws, r, c, l, movimentos);
        ++r;
      }
      for (; !sem_conteudo(texto_da_celula(ws, {r, l.coluna_conta})); ++r) {
        for (const std::uint32_t c : span) {
          if (ws.has_cell({r, c})) _write(ws, r, c, std::monostate{});
        }
      }
      _avisar_se_ha_dados_abaixo(ws, r, {l.coluna_conta}, "o preenchimento desta folha");
    } else {
      diff_extrato::EspecAgregado espec;
      espec.folha = l.folha;
      espec.linha1 = l.linha1;
      espec.coluna_conta = l.coluna_conta;
      espec.coluna_descricao = l.coluna_descricao;
      espec.colunas_estilo = {l.coluna_conta, l.coluna_resultado};
      espec.folha_log = folha_log;
      espec.linha1_log = _config.numero("LINHA1_LOG");
      espec.col_log_data = _config.numero("COLUNA_LOG_DATA");
      espec.col_log_conta = _config.numero("COLUNA_LOG_CONTA");
      espec.col_log_descricao = _config.numero("COLUNA_LOG_DESCRICAO");
      espec.col_log_situacao = _config.numero("COLUNA_LOG_SITUACAO");
      const diff_extrato::EscreverConta escrever = [&](ooxml::Worksheet& folha, std::uint32_t r, const Conta& c) {
        _escrever_conta(folha, r, c, l, movimentos);
      };
      diff_extrato::merge_agregado(_escrita(), *wb, espec, contas, escrever, data_importacao);
    }
    if (l.autofit) {
      std::vector<std::uint32_t> colunas = {l.coluna_conta, l.coluna_descricao, l.coluna_saldo};
      if (l.coluna_movimento_devedor) colunas.insert(colunas.end(), {*l.coluna_movimento_devedor, l.coluna_movimento_credor});
      for (const std::uint32_t c : colunas) _autofit_column(ws, c);
    }
    preenchida = true;
  }
  if (preenchida) _save(*wb);
}

}  // namespace corvalis
