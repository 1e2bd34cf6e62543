#include "app/excel_writer/substantive/contas_correntes.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "app/excel_writer/blocos_de_folha.hpp"
#include "app/excel_writer/substantive/diff_extrato.hpp"
#include "app/numeros.hpp"
#include "app/texto_celula.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"

namespace corvalis {

namespace {

constexpr double TOLERANCIA = TesteContasCorrentes::_TOLERANCIA;

bool sem_conteudo(const std::string& texto) { return texto.empty() || texto == "."; }

bool comeca_por_algum(std::string_view codigo, const std::vector<std::string>& prefixos) {
  return std::any_of(prefixos.begin(), prefixos.end(), [&](const std::string& p) { return codigo.starts_with(p); });
}

std::map<std::string, Conta, std::less<>> por_codigo(const std::vector<Conta>& contas) {
  std::map<std::string, Conta, std::less<>> mapa;
  for (const Conta& c : contas) mapa.emplace(c.numero, c);
  return mapa;
}

std::set<std::string, std::less<>> codigos(const std::vector<Conta>& contas) {
  std::set<std::string, std::less<>> s;
  for (const Conta& c : contas) s.insert(c.numero);
  return s;
}

}  // namespace

std::vector<Conta> contas_da_rubrica(const Balancete& balancete, const std::vector<std::string>& prefixos,
                                     const std::vector<std::string>& excluir) {
  std::vector<Conta> contas;
  std::set<std::string, std::less<>> vistas;
  // An account under two listed prefixes ("251" then "25") is taken once, under the first.
  for (const std::string& prefixo : prefixos) {
    for (const Conta& c : balancete.get_contas(prefixo)) {
      if (comeca_por_algum(c.numero, excluir) || !vistas.insert(c.numero).second) continue;
      contas.push_back(c);
    }
  }
  return contas;
}

std::vector<Conta> contas_contra_natura(const std::vector<Conta>& contas, std::string_view orientacao) {
  const bool devedora = orientacao == "DEVEDORA";
  std::vector<Conta> contrarias;
  for (const Conta& c : contas) {
    if (devedora ? c.saldo() < -TOLERANCIA : c.saldo() > TOLERANCIA) contrarias.push_back(c);
  }
  return contrarias;
}

std::vector<Conta> contas_sem_movimento(const std::vector<Conta>& contas_n_menos_1, const Balancete& n,
                                        const ExtratoOuBalancete& fonte_corrente) {
  const auto* ledger = std::get_if<Extrato>(&fonte_corrente);
  const auto* balancete = std::get_if<Balancete>(&fonte_corrente);
  const std::optional<ParesPorConta>* movimentos = balancete ? &balancete->movimentos_por_conta() : nullptr;
  std::vector<Conta> paradas;
  for (const Conta& anterior : contas_n_menos_1) {
    const double saldo = anterior.saldo();
    const std::optional<Conta> atual = n.get_conta(anterior.numero);
    if (!atual || std::fabs(atual->saldo() - saldo) > TOLERANCIA || std::fabs(saldo) <= TOLERANCIA) continue;
    bool oposto = false;
    if (ledger) {
      for (const LinhaExtrato& l : ledger->get_linhas_conta(anterior.numero)) {
        if (saldo > 0 ? l.saldo < 0 : l.saldo > 0) {
          oposto = true;
          break;
        }
      }
    } else if (movimentos && *movimentos) {
      if (const auto it = (*movimentos)->find(anterior.numero); it != (*movimentos)->end()) {
        oposto = (saldo > 0 ? it->second.credor : it->second.devedor) > TOLERANCIA;
      }
    }
    if (!oposto) paradas.push_back(anterior);
  }
  return paradas;
}

SaldosRepresentativos saldos_representativos(const std::vector<Conta>& n,
                                             const std::optional<std::vector<Conta>>& n_menos_1,
                                             std::string_view modo) {
  const double sinal = (modo == "DEVEDORES" || modo == "AMBOS_DEVEDORES_PRIMEIRO") ? 1.0 : -1.0;
  const bool um_sinal = modo == "DEVEDORES" || modo == "CREDORES";
  const auto mantidas = [&](const std::vector<Conta>& contas) {
    std::vector<Conta> kept;
    for (const Conta& c : contas) {
      if (!um_sinal || sinal * c.saldo() > 0) kept.push_back(c);
    }
    return kept;
  };
  std::vector<Conta> atuais = mantidas(n);
  std::stable_sort(atuais.begin(), atuais.end(),
                   [&](const Conta& a, const Conta& b) { return sinal * a.saldo() > sinal * b.saldo(); });
  SaldosRepresentativos r;
  std::map<std::string, Conta, std::less<>> anteriores;
  for (const Conta& c : atuais) r.outros_n += sinal * c.saldo();
  if (n_menos_1) {
    anteriores = por_codigo(mantidas(*n_menos_1));
    for (const auto& [codigo, c] : anteriores) r.outros_n_menos_1 += sinal * c.saldo();
  }
  for (std::size_t i = 0; i < atuais.size() && i < TesteContasCorrentes::_MAX_REPRESENTATIVOS; ++i) {
    const auto it = anteriores.find(atuais[i].numero);
    const double n1 = it == anteriores.end() ? 0.0 : sinal * it->second.saldo();
    r.linhas.push_back({atuais[i].descricao, sinal * atuais[i].saldo(), n1});
    r.outros_n -= sinal * atuais[i].saldo();
    r.outros_n_menos_1 -= n1;
  }
  return r;
}

// ---------------------------------------------------------------------------------------------

struct TesteContasCorrentes::Periodos {
  const ExtratoOuBalancete& fonte;
  const Balancete& n;
  const Balancete* n_menos_1;  // null without N-1
};

TesteContasCorrentes::TesteContasCorrentes(std::string_view config_name, std::string file_name)
    : Teste(std::move(file_name)), _config(ConfiguracaoSubstantiva::do_programa(config_name)) {}

void TesteContasCorrentes::fill_excel_file() {
  const ExtratoPartilhado fonte = _extrato_disponivel();
  if (!fonte) return;
  auto wb = _load_workbook();
  const std::shared_ptr<const Balancete> n = _balancete_de(fonte);
  const std::shared_ptr<const Balancete> n_menos_1 = extrato_n_minus_1 ? _balancete_de(extrato_n_minus_1) : nullptr;
  const Periodos p{*fonte, *n, n_menos_1.get()};
  bool preenchida = false;
  for (const ConfiguracaoSubstantiva& rubrica : _config.blocos("RUBRICAS")) {
    if (const auto folha = _folha_que_falha(*wb, rubrica)) {
      _avisar(_ficheiro() + ": " + rubrica.texto("NOME") + " não foi preenchida - a folha " + *folha +
              " não existe ou é de um modelo anterior; para a preencher, reponha o ficheiro (Editar ▸ Limpar Folha).");
      continue;
    }
    _preencher_rubrica(*wb, rubrica, p);
    preenchida = true;
  }
  if (preenchida) _save(*wb);
}

std::optional<std::string> TesteContasCorrentes::_folha_que_falha(ooxml::Workbook& wb,
                                                                  const ConfiguracaoSubstantiva& rubrica) {
  struct Rotulo {
    std::string folha;
    std::uint32_t linha, coluna;
    std::string_view texto;
  };
  std::vector<Rotulo> rotulos;
  const auto acrescentar = [&](const ConfiguracaoSubstantiva& bloco, std::uint32_t linha1, std::string_view chave,
                               std::string_view texto) {
    rotulos.push_back({bloco.texto("FOLHA"), linha1 - 1, bloco.numero(chave), texto});
  };
  for (const char* chave : {"CONTRARIOS", "SEM_MOVIMENTO"}) {
    if (!rubrica.tem(chave)) continue;
    const ConfiguracaoSubstantiva b = rubrica.bloco(chave);
    acrescentar(b, b.numero("LINHA1"), "COLUNA_ENTIDADE", ROTULO_ENTIDADE);
  }
  for (const char* chave : {"COMPARACAO", "CONFIRMACOES_EXTERNAS"}) {
    const ConfiguracaoSubstantiva b = rubrica.bloco(chave);
    acrescentar(b, b.numero("LINHA1"), "COLUNA_DESIGNACAO", ROTULO_DESIGNACAO);
  }
  if (rubrica.tem("LOG_REIMPORTACAO")) {
    const ConfiguracaoSubstantiva b = rubrica.bloco("LOG_REIMPORTACAO");
    acrescentar(b, b.numero("LINHA1"), "COLUNA_CONTA", ROTULO_CONTA);
  }
  const ConfiguracaoSubstantiva representativos = rubrica.bloco("REPRESENTATIVOS");
  for (const ConfiguracaoSubstantiva& t : representativos.blocos("TABELAS")) {
    acrescentar(representativos, t.numero("LINHA1"), "COLUNA_ENTIDADE", ROTULO_ENTIDADE);
  }
  for (const Rotulo& r : rotulos) {
    if (r.linha < 1 || !cabecalho_confere(wb, r.folha, r.linha, {{r.coluna, std::string(r.texto)}})) return r.folha;
  }
  return std::nullopt;
}

void TesteContasCorrentes::_preencher_rubrica(ooxml::Workbook& wb, const ConfiguracaoSubstantiva& rubrica,
                                              const Periodos& p) {
  const std::vector<std::string> excluir = rubrica.textos("CONTAS_EXCLUIR");
  const ConfiguracaoSubstantiva comparacao = rubrica.bloco("COMPARACAO");
  ooxml::Worksheet& folha_comparacao = wb.sheet(comparacao.texto("FOLHA"));

  // The accounts the previous fill left on the comparison, for the log; a sheet at its
  // placeholder was never filled.
  const std::uint32_t linha1 = comparacao.numero("LINHA1");
  const std::uint32_t col_conta = comparacao.numero("COLUNA_CONTA");
  const std::uint32_t col_conta_n1 = comparacao.numero("COLUNA_CONTA_N_MENOS_1");
  const std::uint32_t col_nome = comparacao.numero("COLUNA_DESIGNACAO");
  const bool ja_preenchida = !sem_conteudo(texto_da_celula(folha_comparacao, {linha1, col_conta})) ||
                             !sem_conteudo(texto_da_celula(folha_comparacao, {linha1, col_conta_n1}));
  std::vector<std::pair<std::string, std::string>> anteriores;
  for (std::uint32_t r = linha1; ja_preenchida; ++r) {
    const std::string conta = texto_da_celula(folha_comparacao, {r, col_conta});
    if (sem_conteudo(conta) && sem_conteudo(texto_da_celula(folha_comparacao, {r, col_conta_n1}))) break;
    if (!conta.empty() && conta[0] >= '0' && conta[0] <= '9') {
      anteriores.emplace_back(conta, texto_da_celula(folha_comparacao, {r, col_nome}));
    }
  }

  if (rubrica.tem("CONTRARIOS")) {
    const ConfiguracaoSubstantiva b = rubrica.bloco("CONTRARIOS");
    const std::vector<std::string> prefixos = b.tem("CONTAS") ? b.textos("CONTAS") : rubrica.textos("CONTAS");
    _lista(wb.sheet(b.texto("FOLHA")), b,
           contas_contra_natura(contas_da_rubrica(p.n, prefixos, excluir), rubrica.texto("ORIENTACAO")), p, false);
  }
  {
    const ConfiguracaoSubstantiva b = rubrica.bloco("SEM_MOVIMENTO");
    std::vector<Conta> paradas;
    if (p.n_menos_1) paradas = contas_sem_movimento(contas_da_rubrica(*p.n_menos_1, b.textos("CONTAS"), excluir), p.n, p.fonte);
    _lista(wb.sheet(b.texto("FOLHA")), b, paradas, p, true);
  }
  const std::vector<Conta> contas_n = _comparacao(folha_comparacao, rubrica, p);
  _representativos(wb, rubrica, p);

  if (rubrica.tem("LOG_REIMPORTACAO") && ja_preenchida) {
    const ConfiguracaoSubstantiva log = rubrica.bloco("LOG_REIMPORTACAO");
    std::vector<diff_extrato::EntradaLogAgregado> entradas;
    std::set<std::string, std::less<>> antes;
    for (const auto& [conta, nome] : anteriores) antes.insert(conta);
    for (const Conta& c : contas_n) {
      if (!antes.contains(c.numero)) entradas.push_back({c.numero, c.descricao, std::string(diff_extrato::SITUACAO_CONTA_NOVA)});
    }
    const std::set<std::string, std::less<>> agora = codigos(contas_n);
    for (const auto& [conta, nome] : anteriores) {
      if (!agora.contains(conta)) entradas.push_back({conta, nome, std::string(diff_extrato::SITUACAO_CONTA_REMOVIDA)});
    }
    diff_extrato::acrescentar_log_agregado(_escrita(), wb.sheet(log.texto("FOLHA")),
                                           data_importacao.value_or(diff_extrato::hoje_local()), log.numero("LINHA1"),
                                           log.numero("COLUNA_DATA"), log.numero("COLUNA_CONTA"),
                                           log.numero("COLUNA_DESCRICAO"), log.numero("COLUNA_SITUACAO"), entradas);
  }
  _confirmacoes(wb, rubrica, p);
}

void TesteContasCorrentes::_esvaziar(ooxml::Worksheet& ws, std::uint32_t linha, std::uint32_t primeira,
                                     std::uint32_t ultima) {
  for (const ooxml::RangeRef& m : ws.merged_ranges()) {
    if (m.first.row == linha && m.last.row == linha && m.first.column <= ultima && m.last.column >= primeira) ws.unmerge(m);
  }
  for (std::uint32_t c = primeira; c <= ultima; ++c) {
    if (ws.has_cell({linha, c})) _write(ws, linha, c, std::monostate{});
  }
}

void TesteContasCorrentes::_percentagem(ooxml::Worksheet& ws, std::uint32_t linha, std::uint32_t coluna,
                                        std::uint32_t coluna_saldo, std::uint32_t linha_totais, const ooxml::Font& fonte) {
  const std::string x = ooxml::column_name(coluna_saldo);
  std::string f = "IF($";
  f.append(x).append("$").append(std::to_string(linha_totais)).append("<>0,");
  f.append(x).append(std::to_string(linha)).append("/$").append(x).append("$").append(std::to_string(linha_totais));
  f.append(",\"-\")");
  _write(ws, linha, coluna, f, true);
  ws.set_style({linha, coluna}, ws.workbook().styles().with_font(ws.style({linha, coluna}), fonte));
}

void TesteContasCorrentes::_lista(ooxml::Worksheet& ws, const ConfiguracaoSubstantiva& b,
                                  const std::vector<Conta>& contas, const Periodos& p, bool sem_movimento) {
  const std::uint32_t linha1 = b.numero("LINHA1");
  const std::uint32_t entidade = b.numero("COLUNA_ENTIDADE"), saldo = b.numero("COLUNA_SALDO"),
                      percentagem = b.numero("COLUNA_PERCENTAGEM"), saldo_n1 = b.numero("COLUNA_SALDO_N_MENOS_1"),
                      percentagem_n1 = b.numero("COLUNA_PERCENTAGEM_N_MENOS_1"), totais = b.numero("LINHA_TOTAIS");
  const std::vector<std::uint32_t> colunas = {entidade, saldo, percentagem, saldo_n1, percentagem_n1};
  const std::uint32_t primeira = *std::min_element(colunas.begin(), colunas.end());
  const std::uint32_t ultima = *std::max_element(colunas.begin(), colunas.end());
  std::vector<std::uint32_t> span;
  for (std::uint32_t c = primeira; c <= ultima; ++c) span.push_back(c);

  ooxml::Font fonte;
  fonte.name = std::string(DEFAULT_FONT_NAME);
  fonte.size = DEFAULT_FONT_SIZE;
  fonte.color = ws.workbook().styles().resolve(ws.style({linha1, percentagem})).font.color;

  const std::vector<Conta> escritas = (sem_movimento && !p.n_menos_1) ? std::vector<Conta>{} : contas;
  std::vector<std::uint32_t> linhas;
  for (std::size_t i = 0; i < escritas.size(); ++i) {
    const Conta& c = escritas[i];
    const std::uint32_t r = linha1 + static_cast<std::uint32_t>(i);
    _extend_row_style(ws, linha1, r, span);
    _write(ws, r, entidade, c.descricao);
    _percentagem(ws, r, percentagem, saldo, totais, fonte);
    if (sem_movimento) {
      // Each year its own figure: they differ by a cent at most.
      _write(ws, r, saldo, p.n.get_conta(c.numero).value_or(c).saldo());
      _write(ws, r, saldo_n1, c.saldo());
      _percentagem(ws, r, percentagem_n1, saldo_n1, totais, fonte);
    } else {
      _write(ws, r, saldo, c.saldo());
      if (p.n_menos_1) {
        const std::optional<Conta> anterior = p.n_menos_1->get_conta(c.numero);
        _write(ws, r, saldo_n1, anterior ? anterior->saldo() : 0.0);
        _percentagem(ws, r, percentagem_n1, saldo_n1, totais, fonte);
      } else {
        _write(ws, r, saldo_n1, std::monostate{});
        _write(ws, r, percentagem_n1, std::monostate{});
      }
    }
    linhas.push_back(r);
  }
  for (std::uint32_t r = linha1 + static_cast<std::uint32_t>(escritas.size());; ++r) {
    const bool vazia = std::all_of(colunas.begin(), colunas.end(),
                                   [&](std::uint32_t c) { return sem_conteudo(texto_da_celula(ws, {r, c})) && !ws.formula({r, c}); });
    if (vazia) break;
    for (const std::uint32_t c : colunas) _write(ws, r, c, std::monostate{});
  }
  if (!linhas.empty()) _autofit_column(ws, entidade, linhas);
}

std::vector<Conta> TesteContasCorrentes::_comparacao(ooxml::Worksheet& ws, const ConfiguracaoSubstantiva& rubrica,
                                                     const Periodos& p) {
  const ConfiguracaoSubstantiva b = rubrica.bloco("COMPARACAO");
  const std::vector<std::string> excluir = rubrica.textos("CONTAS_EXCLUIR");
  const std::vector<std::string> prefixos = b.textos("CONTAS");
  const std::vector<Conta> contas_n = contas_da_rubrica(p.n, prefixos, excluir);
  const auto mapa_n = por_codigo(contas_n);
  std::map<std::string, Conta, std::less<>> mapa_n1;
  if (p.n_menos_1) mapa_n1 = por_codigo(contas_da_rubrica(*p.n_menos_1, prefixos, excluir));

  // The flags, exactly as their own blocks find them.
  std::set<std::string, std::less<>> contrarias, paradas;
  if (rubrica.tem("CONTRARIOS")) {
    const ConfiguracaoSubstantiva c = rubrica.bloco("CONTRARIOS");
    const std::vector<std::string> pc = c.tem("CONTAS") ? c.textos("CONTAS") : rubrica.textos("CONTAS");
    contrarias = codigos(contas_contra_natura(contas_da_rubrica(p.n, pc, excluir), rubrica.texto("ORIENTACAO")));
  }
  if (p.n_menos_1) {
    paradas = codigos(contas_sem_movimento(
        contas_da_rubrica(*p.n_menos_1, rubrica.bloco("SEM_MOVIMENTO").textos("CONTAS"), excluir), p.n, p.fonte));
  }

  struct Bloco {
    std::array<std::uint32_t, 6> colunas;  // account, name, debit, credit, debit balance, credit balance
    std::string_view ano;
  };
  const auto colunas_de = [&](std::string_view sufixo) {
    std::array<std::uint32_t, 6> c{};
    const char* chaves[] = {"COLUNA_CONTA", "COLUNA_DESIGNACAO", "COLUNA_DEBITO", "COLUNA_CREDITO", "COLUNA_SALDO_DEVEDOR",
                            "COLUNA_SALDO_CREDOR"};
    for (std::size_t i = 0; i < 6; ++i) c[i] = b.numero(std::string(chaves[i]).append(sufixo));
    return c;
  };
  const Bloco bloco_n{colunas_de(""), "N"}, bloco_n1{colunas_de("_N_MENOS_1"), "N-1"};
  const std::uint32_t comentario = b.numero("COLUNA_COMENTARIO");
  const std::string entidade = b.texto("ENTIDADE_SINGULAR");
  const std::uint32_t linha1 = b.numero("LINHA1");

  const auto extremos = [](const std::array<std::uint32_t, 6>& c) {
    return std::pair{*std::min_element(c.begin(), c.end()), *std::max_element(c.begin(), c.end())};
  };
  const auto escrever_bloco = [&](std::uint32_t r, const Bloco& bl, const Conta* conta) {
    const auto [primeira, ultima] = extremos(bl.colunas);
    _esvaziar(ws, r, primeira, ultima);
    if (!conta) {
      ws.merge({{r, primeira}, {r, ultima}});
      _write(ws, r, primeira, entidade + " não existe em " + std::string(bl.ano) + ".");
      ooxml::Styles& estilos = ws.workbook().styles();
      ooxml::CellFormat f = estilos.resolve(ws.style({r, primeira}));
      f.alignment.horizontal = "center";
      f.alignment.vertical = "center";
      ws.set_style({r, primeira}, estilos.find_or_add(f));
      return;
    }
    const double saldo = conta->saldo();
    _write(ws, r, bl.colunas[0], conta->numero);
    _write(ws, r, bl.colunas[1], conta->descricao);
    _write(ws, r, bl.colunas[2], conta->debito);
    _write(ws, r, bl.colunas[3], conta->credito);
    _write(ws, r, bl.colunas[4], saldo > 0 ? saldo : 0.0);
    _write(ws, r, bl.colunas[5], saldo < 0 ? -saldo : 0.0);
  };

  std::set<std::string, std::less<>> todos;
  for (const auto& [codigo, c] : mapa_n) todos.insert(codigo);
  for (const auto& [codigo, c] : mapa_n1) todos.insert(codigo);
  std::vector<std::uint32_t> span_estilo;
  for (const auto& bl : {bloco_n, bloco_n1}) span_estilo.insert(span_estilo.end(), bl.colunas.begin(), bl.colunas.end());
  span_estilo.push_back(comentario);
  std::vector<std::uint32_t> linhas;
  std::uint32_t r = linha1;
  for (const std::string& codigo : todos) {
    _extend_row_style(ws, linha1, r, span_estilo);
    const auto n = mapa_n.find(codigo);
    escrever_bloco(r, bloco_n, n == mapa_n.end() ? nullptr : &n->second);
    if (p.n_menos_1) {
      const auto n1 = mapa_n1.find(codigo);
      escrever_bloco(r, bloco_n1, n1 == mapa_n1.end() ? nullptr : &n1->second);
    } else {
      const auto [primeira, ultima] = extremos(bloco_n1.colunas);
      _esvaziar(ws, r, primeira, ultima);
    }
    const bool contraria = contrarias.contains(codigo), parada = paradas.contains(codigo);
    const char* nota = contraria && parada ? "Saldo contra-natura e sem movimento"
                       : contraria        ? "Saldo contra-natura"
                       : parada           ? "Saldo sem movimento"
                                          : "";
    _write(ws, r, comentario, *nota ? ValorEscrito(std::string(nota)) : ValorEscrito());
    linhas.push_back(r++);
  }
  // Stale rows of a longer fill, down to the end of the table however long it ran.
  const auto [n_primeira, n_ultima] = extremos(bloco_n.colunas);
  const auto [n1_primeira, n1_ultima] = extremos(bloco_n1.colunas);
  const std::uint32_t primeira = std::min({n_primeira, n1_primeira, comentario});
  const std::uint32_t ultima = std::max({n_ultima, n1_ultima, comentario});
  for (;; ++r) {
    bool vazia = true;
    for (std::uint32_t c = primeira; c <= ultima && vazia; ++c) vazia = sem_conteudo(texto_da_celula(ws, {r, c}));
    if (vazia) break;
    _esvaziar(ws, r, primeira, ultima);
  }
  if (!linhas.empty()) {
    _autofit_column(ws, bloco_n.colunas[1], linhas);
    _autofit_column(ws, bloco_n1.colunas[1], linhas);
  }
  return contas_n;
}

void TesteContasCorrentes::_representativos(ooxml::Workbook& wb, const ConfiguracaoSubstantiva& rubrica,
                                            const Periodos& p) {
  const ConfiguracaoSubstantiva b = rubrica.bloco("REPRESENTATIVOS");
  ooxml::Worksheet& ws = wb.sheet(b.texto("FOLHA"));
  const std::uint32_t entidade = b.numero("COLUNA_ENTIDADE"), saldo = b.numero("COLUNA_SALDO"),
                      saldo_n1 = b.numero("COLUNA_SALDO_N_MENOS_1");
  for (const ConfiguracaoSubstantiva& t : b.blocos("TABELAS")) {
    const std::uint32_t linha1 = t.numero("LINHA1");
    const std::vector<std::string> prefixos = t.textos("CONTAS");
    std::optional<std::vector<Conta>> n1;
    if (p.n_menos_1) n1 = contas_da_rubrica(*p.n_menos_1, prefixos);
    const SaldosRepresentativos s = saldos_representativos(contas_da_rubrica(p.n, prefixos), n1, t.texto("MODO"));
    const std::uint32_t outros = linha1 + static_cast<std::uint32_t>(_MAX_REPRESENTATIVOS);
    for (std::uint32_t r = linha1; r < outros; ++r) {
      for (const std::uint32_t c : {entidade, saldo, saldo_n1}) _write(ws, r, c, std::monostate{});
    }
    _write(ws, outros, saldo_n1, std::monostate{});
    for (std::size_t i = 0; i < s.linhas.size(); ++i) {
      const std::uint32_t r = linha1 + static_cast<std::uint32_t>(i);
      _write(ws, r, entidade, s.linhas[i].entidade);
      _write(ws, r, saldo, s.linhas[i].saldo_n);
      if (p.n_menos_1) _write(ws, r, saldo_n1, s.linhas[i].saldo_n_menos_1);
    }
    _write(ws, outros, entidade, std::string("Outros"));
    _write(ws, outros, saldo, s.outros_n);
    if (p.n_menos_1) _write(ws, outros, saldo_n1, s.outros_n_menos_1);
  }
}

void TesteContasCorrentes::_confirmacoes(ooxml::Workbook& wb, const ConfiguracaoSubstantiva& rubrica,
                                         const Periodos& p) {
  const ConfiguracaoSubstantiva b = rubrica.bloco("CONFIRMACOES_EXTERNAS");
  ooxml::Worksheet& ws = wb.sheet(b.texto("FOLHA"));
  const std::uint32_t linha1 = b.numero("LINHA1"), conta = b.numero("COLUNA_CONTA"),
                      designacao = b.numero("COLUNA_DESIGNACAO"), debito = b.numero("COLUNA_DEBITO"),
                      credito = b.numero("COLUNA_CREDITO"), saldo = b.numero("COLUNA_SALDO"),
                      selecao = b.numero("COLUNA_SELECAO");
  const bool negar = b.logico("NEGAR_SALDO");
  const std::vector<Conta> contas = contas_da_rubrica(p.n, b.textos("CONTAS"), rubrica.textos("CONTAS_EXCLUIR"));
  const double sinal = negar ? -1.0 : 1.0;

  // The whole population is looked over: a blank selection cell above a "Sim" hides nothing.
  const auto mapa = por_codigo(contas);
  std::vector<std::string> mudaram, sairam;
  bool marcada = false;
  for (std::uint32_t r = linha1;; ++r) {
    const std::string codigo = texto_da_celula(ws, {r, conta});
    const std::string marca = texto_da_celula(ws, {r, selecao});
    if (sem_conteudo(codigo) && marca.empty()) break;
    if (marca != MARCA_SELECAO) continue;
    marcada = true;
    const std::string quem = codigo + " " + texto_da_celula(ws, {r, designacao});
    const auto it = mapa.find(codigo);
    if (it == mapa.end()) {
      sairam.push_back(quem);
      continue;
    }
    std::string erro;
    const std::optional<double> antes = montante_da_celula(ws, {r, saldo}, erro);
    const double agora = sinal * it->second.saldo();
    if (!antes || centimos(*antes) != centimos(agora)) {
      std::string linha = quem + " (";
      linha.append(antes ? format_number(*antes) : texto_da_celula(ws, {r, saldo})).append(" -> ");
      linha.append(format_number(agora)).append(")");
      mudaram.push_back(linha);
    }
  }
  if (marcada) {
    if (mudaram.empty() && sairam.empty()) return;
    const auto juntar = [](const std::vector<std::string>& v) {
      std::string s;
      for (const std::string& x : v) s.append(s.empty() ? "" : "; ").append(x);
      return s;
    };
    std::string aviso = _ficheiro() + ": a população de confirmações externas da folha " + ws.name() + " (" +
                        rubrica.texto("NOME") + ") já tem entidades marcadas \"Sim\" e foi mantida, mas";
    if (!mudaram.empty()) aviso.append(" o saldo de entidades marcadas mudou: ").append(juntar(mudaram)).append(".");
    if (!sairam.empty()) {
      aviso.append(mudaram.empty() ? "" : " E").append(" entidades marcadas deixaram de existir: ").append(juntar(sairam)).append(".");
    }
    aviso.append(" As cartas de confirmação leem estes saldos: reveja a seleção.");
    _avisar(aviso);
    return;
  }

  const std::vector<std::uint32_t> colunas = {conta, designacao, debito, credito, saldo, selecao};
  const std::uint32_t primeira = *std::min_element(colunas.begin(), colunas.end());
  const std::uint32_t ultima = *std::max_element(colunas.begin(), colunas.end());
  std::vector<std::uint32_t> span;
  for (std::uint32_t c = primeira; c <= ultima; ++c) span.push_back(c);
  std::uint32_t r = linha1;
  for (const Conta& c : contas) {
    _extend_row_style(ws, linha1, r, span);
    _write(ws, r, conta, c.numero);
    _write(ws, r, designacao, c.descricao);
    _write(ws, r, debito, c.debito);
    _write(ws, r, credito, c.credito);
    _write(ws, r, saldo, sinal * c.saldo());
    _write(ws, r, selecao, std::string(MARCA_NOVA));
    ++r;
  }
  for (;; ++r) {
    const bool vazia = std::all_of(colunas.begin(), colunas.end(),
                                   [&](std::uint32_t c) { return sem_conteudo(texto_da_celula(ws, {r, c})); });
    if (vazia) break;
    for (const std::uint32_t c : colunas) _write(ws, r, c, std::monostate{});
  }
}

}  // namespace corvalis
