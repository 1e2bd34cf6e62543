#include "app/excel_writer/substantive/confirmacoes_externas.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <variant>

#include "app/erros.hpp"
#include "app/excel_writer/blocos_de_folha.hpp"
#include "app/numeros.hpp"
#include "app/plataforma.hpp"
#include "app/texto_celula.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"
#include "parsing/text.hpp"

namespace corvalis {

namespace {

constexpr std::string_view MAX_LINHA = "1048576";

std::string coluna(std::uint32_t c) { return ooxml::column_name(c); }

std::string celula(std::uint32_t c, std::uint32_t r) { return coluna(c) + std::to_string(r); }

// "SUM(X{p}:X1048576)".
std::string soma(std::uint32_t c, std::uint32_t p) {
  std::string f = "SUM(";
  f.append(celula(c, p)).append(":").append(coluna(c)).append(MAX_LINHA).append(")");
  return f;
}

std::string duas_casas(double valor) {
  char texto[64];
  std::snprintf(texto, sizeof texto, "%.2f", arredondar_centimos(valor) + 0.0);
  return texto;
}

bool mesmos_centimos(double a, double b) { return centimos(a) == centimos(b); }

bool vazia(const ooxml::Worksheet& ws, const ooxml::CellRef& c) {
  const ooxml::CellValue v = ws.value(c);
  if (std::holds_alternative<std::monostate>(v)) return !ws.formula(c);
  if (const auto* t = std::get_if<std::string>(&v)) return t->empty();
  return false;
}

}  // namespace

std::string referencia_indireta(const std::string& prefixo, const std::string& expressao, const std::string& alvo) {
  std::string f = "INDIRECT(\"'";
  f.append(prefixo).append("\"&").append(expressao).append("&\"'!").append(alvo).append("\")");
  return f;
}

struct TesteConfirmacoesExternas::Contexto {
  const Extrato* extrato = nullptr;   // ledger mode
  std::optional<Balancete> balancete;  // balance-only mode
  ValorEscrito cliente, data;          // the client's name and the balance date, as the letters show them
};

TesteConfirmacoesExternas::TesteConfirmacoesExternas(std::string_view config_name, std::string file_name)
    : Teste(std::move(file_name)), _config(ConfiguracaoSubstantiva::do_programa(config_name)) {}

void TesteConfirmacoesExternas::fill_excel_file() {
  const ExtratoPartilhado atual = _extrato_disponivel();
  if (!atual) return;
  Contexto c;
  c.extrato = std::get_if<Extrato>(atual.get());
  if (!c.extrato) c.balancete = std::get<Balancete>(*atual);
  if (ficha) {
    c.cliente = ficha->empresa;
    if (const auto d = ler_data(ficha->data_fim)) {
      c.data = *d;
    } else {
      c.data = ficha->data_fim;
    }
  } else if (std::filesystem::exists(plataforma::caminho_utf8(ledger_workbook))) {
    // Without a SAF-T the trial-balance workbook's "SNC" sheet names the client and the date.
    ooxml::Workbook bl(plataforma::caminho_utf8(ledger_workbook));
    if (bl.sheet_index("SNC")) {
      ooxml::Worksheet& snc = bl.sheet("SNC");
      c.cliente = texto_da_celula(snc, ooxml::CellRef::parse("C4"));
      if (const auto d = snc.date(ooxml::CellRef::parse("C3"))) {
        c.data = Data(std::chrono::year(d->year) / std::chrono::month(d->month) / std::chrono::day(d->day));
      } else {
        c.data = texto_da_celula(snc, ooxml::CellRef::parse("C3"));
      }
    }
  }
  auto wb = _load_workbook();
  bool gravar = false;
  for (const ConfiguracaoSubstantiva& r : _config.blocos("RUBRICAS")) gravar = _rubrica(*wb, r, c) || gravar;
  if (gravar) _save(*wb);
}

bool TesteConfirmacoesExternas::_layout_confere(ooxml::Workbook& wb, const ConfiguracaoSubstantiva& r, bool com_modelo) {
  const ConfiguracaoSubstantiva i = r.bloco("INDICE"), m = r.bloco("MODELO"), pa = r.bloco("PROCEDIMENTOS_ALTERNATIVOS");
  const auto cabecalho = [&](const std::string& folha, std::uint32_t linha, std::uint32_t col) {
    return std::string(parsing::trim(texto_da_celula(wb.sheet(folha), {linha, col})));
  };
  bool certo = wb.sheet_index(i.texto("FOLHA")) && wb.sheet_index(pa.texto("FOLHA")) &&
               cabecalho(i.texto("FOLHA"), i.numero("LINHA_CABECALHO"), i.numero("COLUNA_CONTA")) == CABECALHO_CONTA;
  if (certo && com_modelo) {
    certo = cabecalho(m.texto("FOLHA"), m.numero("LINHA_CABECALHO"), m.numero("COLUNA_DATA")) == CABECALHO_DATA;
  }
  if (!certo) {
    _avisar("\t" + r.texto("NOME") + ": " + _ficheiro() +
            " é de um modelo anterior (as folhas desta rubrica não estão onde o programa as espera) - não foi "
            "preenchida. Para a preencher, reponha o ficheiro (Editar ▸ Limpar Folha).");
  }
  return certo;
}

std::optional<std::vector<TesteConfirmacoesExternas::Entidade>> TesteConfirmacoesExternas::_selecionadas(
    const ConfiguracaoSubstantiva& r) {
  const ConfiguracaoSubstantiva p = r.bloco("POPULACAO");
  const std::string nome = r.texto("NOME"), ficheiro = p.texto("FICHEIRO"), folha = p.texto("FOLHA");
  const auto caminho = plataforma::caminho_utf8(file_name).parent_path() / plataforma::caminho_utf8(ficheiro);
  if (!std::filesystem::exists(caminho)) {
    _avisar("\t" + nome + ": " + ficheiro + " não existe - preencha a folha de confirmações externas (botão 6) primeiro.");
    return std::nullopt;
  }
  ooxml::Workbook populacao(caminho);
  if (!populacao.sheet_index(folha)) {
    _avisar("\t" + nome + ": a folha '" + folha + "' não existe em " + ficheiro +
            " - reponha esse ficheiro (Editar ▸ Limpar Folha) e volte a correr o botão 6.");
    return std::nullopt;
  }
  const ooxml::Worksheet& ws = populacao.sheet(folha);
  const std::uint32_t selecao = p.numero("COLUNA_SELECAO"), conta = p.numero("COLUNA_CONTA"),
                      designacao = p.numero("COLUNA_DESIGNACAO"), saldo = p.numero("COLUNA_SALDO");
  std::vector<Entidade> entidades;
  std::uint32_t r0 = p.numero("LINHA1");
  for (;; ++r0) {
    if (std::holds_alternative<std::monostate>(ws.value({r0, selecao}))) break;
    if (texto_da_celula(ws, {r0, selecao}) != "Sim") continue;
    Entidade e;
    e.conta = texto_da_celula(ws, {r0, conta});
    if (e.conta.empty()) {
      _avisar("\t" + nome + ": linha marcada 'Sim' sem número de conta na folha '" + folha + "' - a ignorar.");
      continue;
    }
    e.nome = texto_da_celula(ws, {r0, designacao});
    std::string erro;
    const std::optional<double> valor = montante_da_celula(ws, {r0, saldo}, erro);
    if (!valor) {
      throw ErroDeDados("Folha '" + folha + "' de " + ficheiro + ", linha " + std::to_string(r0) +
                        ": valor de saldo inválido (" + texto_da_celula(ws, {r0, saldo}) + ").");
    }
    e.saldo = *valor;
    entidades.push_back(std::move(e));
  }
  if (const auto abaixo = primeira_linha_com_dados_abaixo(ws, r0, {conta, selecao})) {
    _avisar("\t" + nome + ": " + mensagem_de_dados_abaixo(folha, r0, *abaixo, "a leitura das entidades marcadas"));
  }
  return entidades;
}

bool TesteConfirmacoesExternas::_rubrica(ooxml::Workbook& wb, const ConfiguracaoSubstantiva& r, const Contexto& c) {
  const ConfiguracaoSubstantiva m = r.bloco("MODELO"), i = r.bloco("INDICE");
  const std::string nome = r.texto("NOME"), modelo = m.texto("FOLHA");
  if (!wb.sheet_index(modelo)) {
    if (!atualizar) {
      _avisar("\t" + nome + ": a folha-modelo '" + modelo + "' já não existe (folha já preenchida) - a saltar.");
      return false;
    }
    return _layout_confere(wb, r, false) && _atualizar(wb, r, c);
  }
  if (!_layout_confere(wb, r, true)) return false;
  std::optional<std::vector<Entidade>> entidades = _selecionadas(r);
  if (!entidades) return false;
  if (entidades->empty()) {
    const ConfiguracaoSubstantiva p = r.bloco("POPULACAO");
    _avisar("\t" + nome + ": nenhuma entidade marcada 'Sim' na folha '" + p.texto("FOLHA") + "' de " +
            p.texto("FICHEIRO") + " - marque a amostra a circularizar e volte a correr.");
    return false;
  }
  std::stable_sort(entidades->begin(), entidades->end(),
                   [](const Entidade& a, const Entidade& b) { return std::fabs(a.saldo) > std::fabs(b.saldo); });
  ooxml::Worksheet& indice = wb.sheet(i.texto("FOLHA"));
  const std::uint32_t linha1 = i.numero("LINHA1");
  for (std::size_t k = 1; k <= entidades->size(); ++k) {
    const Entidade& e = (*entidades)[k - 1];
    const std::uint32_t linha = linha1 + static_cast<std::uint32_t>(k - 1);
    _extend_row_style(indice, linha1, linha, [&] {
      std::vector<std::uint32_t> cols = {i.numero("COLUNA_CONTA"), i.numero("COLUNA_ENTIDADE")};
      for (std::uint32_t d = 0; d <= 6; ++d) cols.push_back(i.numero("COLUNA_TOTAL_EXTRATOS") - 1 + d);
      return cols;
    }());
    _write(indice, linha, i.numero("COLUNA_CONTA"), e.conta);
    _write(indice, linha, i.numero("COLUNA_ENTIDADE"), e.nome);
    indice.set_row_height(linha, static_cast<double>(m.numero("ALTURA_LINHA")));
    if (c.extrato) {
      _carta(wb, r, c, e, k);
      _indice(indice, r, linha, k, std::nullopt, m.texto("PREFIXO_FOLHA") + std::to_string(k));
    } else {
      _indice(indice, r, linha, k, e.saldo, {});
    }
  }
  // Never narrower than the template made them: the labels above the table share these columns.
  for (const std::uint32_t col : {i.numero("COLUNA_CONTA"), i.numero("COLUNA_ENTIDADE")}) {
    _autofit_column(indice, col, std::nullopt, indice.column_width(col).value_or(8));
  }
  wb.delete_sheet(modelo);
  if (c.extrato) _procedimentos(wb, r);
  return true;
}

void TesteConfirmacoesExternas::_carta(ooxml::Workbook& wb, const ConfiguracaoSubstantiva& r, const Contexto& c,
                                       const Entidade& e, std::size_t k) {
  const ConfiguracaoSubstantiva m = r.bloco("MODELO"), carta = m.bloco("CARTA");
  const std::string folha = m.texto("PREFIXO_FOLHA") + std::to_string(k);
  const std::size_t posicao = *wb.sheet_index(r.bloco("PROCEDIMENTOS_ALTERNATIVOS").texto("FOLHA"));
  ooxml::Worksheet& ws = _clone_sheet(wb, m.texto("FOLHA"), folha, posicao);
  const auto escrever = [&](std::string_view chave, const ValorEscrito& valor) {
    const ooxml::CellRef alvo = ooxml::CellRef::parse(carta.texto(chave));
    _write(ws, alvo.row, alvo.column, valor);
  };
  const ooxml::CellRef canto = ooxml::CellRef::parse(m.texto("CANTO_CELULA"));
  _write(ws, canto.row, canto.column, m.texto("CANTO_PREFIXO") + std::to_string(k));
  // The addressee as the SAF-T's customer or supplier record of that account has it.
  const TerceiroSaft* terceiro = nullptr;
  if (ficha) {
    if (const auto t = ficha->terceiros.find(e.conta); t != ficha->terceiros.end()) terceiro = &t->second;
  }
  escrever("NOME", e.nome);
  escrever("CONTA", "Conta n.º " + e.conta);
  escrever("NIF", terceiro && !terceiro->nif.empty() ? "NIF " + terceiro->nif : std::string());
  escrever("MORADA", terceiro ? terceiro->morada : std::string());
  escrever("CLIENTE", c.cliente);
  escrever("DATA", c.data);
  _totais(ws, m, r.logico("NEGAR_SALDO"));
  _linhas(ws, m, c.extrato->get_linhas_conta(e.conta), 0);
}

void TesteConfirmacoesExternas::_linhas(ooxml::Worksheet& ws, const ConfiguracaoSubstantiva& m,
                                        const std::vector<LinhaExtrato>& linhas, std::uint32_t ate) {
  const std::uint32_t p = m.numero("LINHA1_EXTRATO"), data = m.numero("COLUNA_DATA"),
                      documento = m.numero("COLUNA_DOCUMENTO"), diario = m.numero("COLUNA_DIARIO"),
                      debito = m.numero("COLUNA_DEBITO"), credito = m.numero("COLUNA_CREDITO");
  const double altura = static_cast<double>(m.numero("ALTURA_LINHA"));
  for (std::uint32_t r = p; r < p + ate; ++r) {
    for (std::uint32_t col = data; col <= credito; ++col) _write(ws, r, col, std::monostate{});
  }
  std::vector<std::uint32_t> estilo;
  for (std::uint32_t col = data; col <= credito + 4; ++col) estilo.push_back(col);
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    const LinhaExtrato& l = linhas[i];
    const std::uint32_t r = p + static_cast<std::uint32_t>(i);
    if (r != p) _extend_row_style(ws, p, r, estilo);
    _write(ws, r, data, l.data ? ValorEscrito(*l.data) : ValorEscrito(std::monostate{}));
    // An opening balance has no document: say what the line is.
    _write(ws, r, documento, std::string(l.descricao == DESCRICAO_SALDO_ABERTURA ? l.descricao : l.documento));
    _write(ws, r, diario, std::string(l.diario));
    const bool a_credito = l.saldo < 0;
    _write(ws, r, debito, a_credito ? ValorEscrito(std::string()) : ValorEscrito(l.saldo));
    _write(ws, r, credito, a_credito ? ValorEscrito(-l.saldo) : ValorEscrito(std::string()));
    ws.set_row_height(r, altura);
  }
}

void TesteConfirmacoesExternas::_totais(ooxml::Worksheet& ws, const ConfiguracaoSubstantiva& m, bool negar) {
  // Built from the configured columns: the balance to confirm, and the reply's own total beside
  // the extract (reply debit and credit are the second and third columns after the credit).
  const std::uint32_t p = m.numero("LINHA1_EXTRATO"), debito = m.numero("COLUNA_DEBITO"),
                      credito = m.numero("COLUNA_CREDITO");
  const auto saldo = [&](std::uint32_t d, std::uint32_t c) { return negar ? soma(c, p) + "-" + soma(d, p) : soma(d, p) + "-" + soma(c, p); };
  const ooxml::CellRef total = ooxml::CellRef::parse(m.texto("CELULA_TOTAL"));
  _write(ws, total.row, total.column, saldo(debito, credito), true);
  const ooxml::CellRef resposta = ooxml::CellRef::parse(m.texto("CELULA_TOTAL_RESPOSTA"));
  _write(ws, resposta.row, resposta.column, saldo(credito + 2, credito + 3), true);
}

void TesteConfirmacoesExternas::_indice(ooxml::Worksheet& ws, const ConfiguracaoSubstantiva& r, std::uint32_t linha,
                                        std::size_t k, const std::optional<double>& saldo, const std::string& folha) {
  const ConfiguracaoSubstantiva i = r.bloco("INDICE");
  const std::uint32_t c = i.numero("COLUNA_TOTAL_EXTRATOS");
  _write(ws, linha, c - 1, static_cast<std::int64_t>(k));
  std::string diferenca = "=" + celula(c, linha);
  for (std::uint32_t d = 1; d <= 4; ++d) diferenca.append("-").append(celula(c + d, linha));
  if (saldo) {
    _write(ws, linha, c, *saldo);
    for (std::uint32_t d = 1; d <= 3; ++d) _write(ws, linha, c + d, std::monostate{});
    _write(ws, linha, c + 4, *saldo);
  } else {
    // The letter's own balance, and "without reply" until the auditor records one.
    _write(ws, linha, c, "='" + folha + "'!" + r.bloco("MODELO").texto("CELULA_TOTAL"), true);
    _write(ws, linha, c + 4, "=" + celula(c, linha), true);
  }
  _write(ws, linha, c + 5, diferenca, true);
}

void TesteConfirmacoesExternas::_procedimentos(ooxml::Workbook& wb, const ConfiguracaoSubstantiva& r) {
  const ConfiguracaoSubstantiva pa = r.bloco("PROCEDIMENTOS_ALTERNATIVOS"), m = r.bloco("MODELO");
  ooxml::Worksheet& ws = wb.sheet(pa.texto("FOLHA"));
  const std::uint32_t ref = pa.numero("COLUNA_REFERENCIA"), col = pa.numero("COLUNA_FORMULA");
  const std::string total = ooxml::CellRef::parse(m.texto("CELULA_TOTAL")).to_string();
  for (std::uint32_t linha = pa.numero("LINHA1"); linha <= pa.numero("LINHA_ULTIMA"); ++linha) {
    const std::string x = celula(ref, linha);
    _write(ws, linha, col,
           "=IF(ISNUMBER(" + x + ")," + referencia_indireta(m.texto("PREFIXO_FOLHA"), x, total) + ",0)", true);
  }
}

bool TesteConfirmacoesExternas::_atualizar(ooxml::Workbook& wb, const ConfiguracaoSubstantiva& r, const Contexto& c) {
  const ConfiguracaoSubstantiva i = r.bloco("INDICE"), m = r.bloco("MODELO");
  const std::string nome = r.texto("NOME");
  const bool negar = r.logico("NEGAR_SALDO");
  const double sinal = negar ? -1.0 : 1.0;
  ooxml::Worksheet& indice = wb.sheet(i.texto("FOLHA"));
  const std::uint32_t linha1 = i.numero("LINHA1"), col_total = i.numero("COLUNA_TOTAL_EXTRATOS");
  std::size_t entidades = 0, sem_comparacao = 0, mudaram = 0;
  for (std::uint32_t linha = linha1; linha < linha1 + LIMITE_LINHAS_FOLHA; ++linha) {
    const std::string conta = texto_da_celula(indice, {linha, i.numero("COLUNA_CONTA")});
    if (conta.empty()) break;
    const std::string quem = nome + " - " + texto_da_celula(indice, {linha, i.numero("COLUNA_ENTIDADE")}) + " (" +
                             conta + "): ";
    const std::size_t k = ++entidades;
    if (!c.extrato) {
      const std::optional<Conta> atual = c.balancete->get_conta(conta);
      if (!atual) {
        _avisar("\t" + quem + "já não foi encontrado no balancete atual - reveja manualmente.");
        ++sem_comparacao;
        continue;
      }
      const ooxml::CellRef total{linha, col_total}, sem_resposta{linha, col_total + 4};
      const ooxml::CellValue antigo_valor = indice.value(total);
      const bool simples = !indice.formula(total) && (std::holds_alternative<std::monostate>(antigo_valor) ||
                                                      std::holds_alternative<double>(antigo_valor));
      if (!simples) {
        _avisar("\t" + quem +
                "a célula 'Total Extratos' não é um valor simples (rubrica preenchida com outra fonte de informação) - "
                "não é possível comparar, reveja manualmente.");
        ++sem_comparacao;
        continue;
      }
      const double antigo = std::holds_alternative<double>(antigo_valor) ? std::get<double>(antigo_valor) : 0.0;
      const double novo = sinal * atual->saldo();
      if (mesmos_centimos(antigo, novo)) continue;
      const ooxml::CellValue resposta = indice.value(sem_resposta);
      const bool sem_resposta_intacta = !indice.formula(sem_resposta) && resposta == antigo_valor;
      _write(indice, linha, col_total, novo);
      if (sem_resposta_intacta) _write(indice, linha, col_total + 4, novo);
      _avisar("\t" + quem + "saldo atualizado de " + duas_casas(antigo) + " para " + duas_casas(novo) + ".");
      ++mudaram;
      continue;
    }
    const std::string folha = m.texto("PREFIXO_FOLHA") + std::to_string(k);
    if (!wb.sheet_index(folha)) {
      _avisar("\t" + quem + "a folha '" + folha + "' não existe - a saltar.");
      ++sem_comparacao;
      continue;
    }
    const std::vector<LinhaExtrato> novas = c.extrato->get_linhas_conta(conta);
    if (novas.empty()) {
      _avisar("\t" + quem + "já não foi encontrado no extrato atual - reveja manualmente.");
      ++sem_comparacao;
      continue;
    }
    ooxml::Worksheet& ws = wb.sheet(folha);
    const std::uint32_t p = m.numero("LINHA1_EXTRATO"), debito = m.numero("COLUNA_DEBITO"),
                        credito = m.numero("COLUNA_CREDITO");
    struct Antiga {
      double saldo;
      std::string data, documento;
      bool com_resposta;
    };
    std::vector<Antiga> antigas;
    for (std::uint32_t r0 = p; r0 < p + LIMITE_LINHAS_FOLHA; ++r0) {
      if (vazia(ws, {r0, debito}) && vazia(ws, {r0, credito})) break;
      std::string erro;
      const double d = montante_da_celula(ws, {r0, debito}, erro).value_or(0.0);
      const double cr = montante_da_celula(ws, {r0, credito}, erro).value_or(0.0);
      bool resposta = false;
      for (std::uint32_t col = credito + 1; col <= credito + 4; ++col) resposta = resposta || !vazia(ws, {r0, col});
      antigas.push_back({d - cr, texto_da_celula(ws, {r0, m.numero("COLUNA_DATA")}),
                         texto_da_celula(ws, {r0, m.numero("COLUNA_DOCUMENTO")}), resposta});
    }
    double total_antigo = 0.0, total_novo = 0.0;
    for (const Antiga& a : antigas) total_antigo += a.saldo;
    for (const LinhaExtrato& l : novas) total_novo += l.saldo;
    if (mesmos_centimos(total_antigo, total_novo)) continue;
    // A reply typed against a row is about the line that row showed: any row with a reply that
    // now shows another line (or none) must be looked at again, not only when the list shrank.
    std::vector<std::uint32_t> deslocadas;
    for (std::size_t n = 0; n < antigas.size(); ++n) {
      if (!antigas[n].com_resposta) continue;
      bool mesma = n < novas.size() && mesmos_centimos(antigas[n].saldo, novas[n].saldo) &&
                   antigas[n].documento == novas[n].documento;
      if (mesma && novas[n].data) {
        char iso[16];
        std::snprintf(iso, sizeof iso, "%04d-%02u-%02u", static_cast<int>(novas[n].data->year()),
                      static_cast<unsigned>(novas[n].data->month()), static_cast<unsigned>(novas[n].data->day()));
        mesma = antigas[n].data == iso;
      }
      if (!mesma) deslocadas.push_back(p + static_cast<std::uint32_t>(n));
    }
    _linhas(ws, m, novas, static_cast<std::uint32_t>(std::max(antigas.size(), novas.size())));
    _totais(ws, m, negar);
    std::string aviso = "\t" + quem + "saldo atualizado de " + duas_casas(sinal * total_antigo) + " para " +
                        duas_casas(sinal * total_novo) + ".";
    if (!deslocadas.empty()) {
      aviso += " As linhas do extrato com resposta mudaram (linhas";
      for (std::size_t n = 0; n < deslocadas.size(); ++n) aviso += (n ? ", " : " ") + std::to_string(deslocadas[n]);
      aviso += " da folha '" + folha + "') - reveja as colunas de resposta (Extrato do Cliente) dessas linhas.";
    }
    _avisar(std::move(aviso));
    ++mudaram;
  }
  if (mudaram > 0) return true;
  if (entidades > 0 && sem_comparacao == entidades) {
    _avisar("\t" + nome +
            ": nenhuma das entidades desta rubrica pôde ser comparada - confirme se a fonte de informação selecionada "
            "agora é a mesma que foi usada no preenchimento original desta rubrica.");
  } else {
    _avisar("\t" + nome + ": nenhuma diferença encontrada - nada foi alterado.");
  }
  return false;
}

}  // namespace corvalis
