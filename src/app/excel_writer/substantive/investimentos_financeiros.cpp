#include "app/excel_writer/substantive/investimentos_financeiros.hpp"

#include <algorithm>
#include <iostream>

#include "app/excel_writer/substantive/participacoes_mep.hpp"
#include "app/paths.hpp"
#include "app/plataforma.hpp"

namespace corvalis {

namespace {

bool comeca_por_algum(std::string_view conta, const std::vector<std::string>& prefixos) {
  return std::any_of(prefixos.begin(), prefixos.end(), [&](const std::string& p) { return conta.starts_with(p); });
}

bool alguma_em(const std::vector<std::string_view>& contas, const std::vector<std::string>& prefixos) {
  return std::any_of(contas.begin(), contas.end(), [&](std::string_view c) { return comeca_por_algum(c, prefixos); });
}

bool e_investimento(std::string_view conta) {
  return comeca_por_algum(conta, CONTAS_INVESTIMENTO) && !comeca_por_algum(conta, CONTAS_IMPARIDADE);
}

}  // namespace

ContasPorMovimento::ContasPorMovimento(const Extrato& ledger, const std::vector<std::string>& prefixos) {
  for (const std::string& prefixo : prefixos) {
    for (const LinhaExtrato& l : ledger.get_subcontas(prefixo)) {
      if (!l.movimento.empty()) _contas.try_emplace({l.diario, l.movimento});
    }
  }
  if (_contas.empty()) return;
  for (const LinhaExtrato& l : ledger.linhas()) {
    if (l.movimento.empty()) continue;
    if (const auto it = _contas.find({l.diario, l.movimento}); it != _contas.end()) it->second.push_back(l.conta);
  }
}

std::vector<std::string_view> ContasPorMovimento::contrapartidas(std::string_view conta, std::string_view diario,
                                                                 std::string_view movimento) const {
  const auto it = _contas.find({diario, movimento});
  if (movimento.empty() || it == _contas.end()) return {};
  std::vector<std::string_view> outras = it->second;
  if (const auto propria = std::find(outras.begin(), outras.end(), conta); propria != outras.end()) outras.erase(propria);
  return outras;
}

NomesTipoFinanceiros NomesTipoFinanceiros::de(const ConfiguracaoSubstantiva& c) {
  NomesTipoFinanceiros n;
  n.base = NomesTipo::de(c);
  n.perdas_imparidade = c.texto("NOME_PERDAS_IMPARIDADE");
  n.transferencia = c.texto("NOME_TRANSFERENCIA");
  n.lucros_imputados = c.texto("NOME_LUCROS_IMPUTADOS");
  n.outras_variacoes = c.texto("NOME_OUTRAS_VARIACOES");
  n.distribuicao = c.texto("NOME_DISTRIBUICAO");
  return n;
}

InvestimentosFinanceiros::InvestimentosFinanceiros(std::string caminho)
    : ClasseInvestimentos(CONFIG_NAME, std::move(caminho)),
      caminho_modelo(plataforma::texto_utf8(diretorio_templates() / plataforma::caminho_utf8(NOME_FICHEIRO))),
      _nomes_financeiros(NomesTipoFinanceiros::de(_config)) {}

std::string InvestimentosFinanceiros::tipo_provavel(std::string_view conta, double saldo, std::string_view descricao,
                                                    const std::vector<std::string_view>& contrapartidas,
                                                    const NomesTipoFinanceiros& n) {
  if (descricao == DESCRICAO_ABERTURA) return n.base.abertura;
  if (comeca_por_algum(conta, CONTAS_IMPARIDADE)) {
    if (alguma_em(contrapartidas, CONTRAPARTIDAS_IMPARIDADE)) return n.perdas_imparidade;
    if (alguma_em(contrapartidas, CONTAS_IMPARIDADE)) return n.transferencia;
    return saldo > 0 ? n.base.alienacoes : n.perdas_imparidade;
  }
  if (alguma_em(contrapartidas, CONTRAPARTIDAS_LUCROS_IMPUTADOS)) return n.lucros_imputados;
  if (alguma_em(contrapartidas, CONTRAPARTIDAS_OUTRAS_VARIACOES)) return n.outras_variacoes;
  if (std::any_of(contrapartidas.begin(), contrapartidas.end(),
                  [&](std::string_view c) { return c != conta && e_investimento(c); })) {
    return n.transferencia;
  }
  // A sale at exactly book value against the bank reads the same way: the auditor tells them apart.
  if (saldo < 0 && comeca_por_algum(conta, CONTAS_MEP) && !contrapartidas.empty() &&
      std::all_of(contrapartidas.begin(), contrapartidas.end(),
                  [](std::string_view c) { return comeca_por_algum(c, CLASSES_DISTRIBUICAO); })) {
    return n.distribuicao;
  }
  return saldo < 0 ? n.base.alienacoes : n.base.aquisicoes;
}

std::string InvestimentosFinanceiros::_sugerir_tipo(const LinhaATipificar& l) const {
  return tipo_provavel(l.conta, l.saldo, l.descricao, _indice.contrapartidas(l.conta, l.diario, l.movimento),
                       _nomes_financeiros);
}

void InvestimentosFinanceiros::fill_excel_file() {
  const Extrato* atual = _ledger(_extrato_n_or_interim());
  _indice = atual ? ContasPorMovimento(*atual, _config.textos("CONTAS_EXTRATO")) : ContasPorMovimento();
  ClasseInvestimentos::fill_excel_file();
}

void InvestimentosFinanceiros::_preencher_folhas_adicionais(ooxml::Workbook& wb) {
  const ConfiguracaoSubstantiva mep = _config.bloco("MEP");
  const Extrato* n = _ledger(extrato);
  if (!n) {
    std::cout << mep.texto("FOLHA") << ": sem extrato de N - folha não preenchida." << std::endl;
    return;
  }
  const Avisar avisar = [this](const std::string& aviso) { _avisar(aviso); };
  participacoes_mep::preencher(_escrita(), avisar, _ficheiro(), wb, *n, mep, caminho_modelo);
}

}  // namespace corvalis
