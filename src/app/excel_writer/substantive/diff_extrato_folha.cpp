#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "app/erros.hpp"
#include "app/excel_writer/blocos_de_folha.hpp"
#include "app/numeros.hpp"
#include "app/plataforma.hpp"
#include "app/excel_writer/substantive/configuracao.hpp"
#include "app/excel_writer/substantive/diff_extrato.hpp"
#include "app/excel_writer/substantive/diff_extrato_linhas.hpp"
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

namespace {

// The tint of a cell format: COR_LARANJA or COR_AMARELO for that solid fill, else nothing.
std::optional<std::string_view> tinta_do_estilo(const ooxml::Styles& estilos, std::uint32_t estilo) {
  const ooxml::Fill& fundo = estilos.resolve(estilo).fill;
  const std::string& rgb = fundo.foreground.rgb;
  if (fundo.pattern != "solid" || rgb.size() < 6) return std::nullopt;
  std::string ultimos = rgb.substr(rgb.size() - 6);
  for (char& c : ultimos) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string_view cor : {COR_LARANJA, COR_AMARELO}) {
    if (cor.substr(cor.size() - 6) == ultimos) return cor;
  }
  return std::nullopt;
}

// The tints of the formats met so far ("" for none): a ledger has many rows and few formats.
class Tintas {
 public:
  explicit Tintas(const ooxml::Styles& estilos) : _estilos(estilos) {}

  std::string_view do_estilo(std::uint32_t estilo) {
    // A format the table lacks fails here as it fails in tinta_da_celula.
    if (estilo >= _estilos.size()) (void)_estilos.resolve(estilo);
    if (estilo >= _conhecido.size()) {
      _conhecido.resize(estilo + 1, false);
      _tinta.resize(estilo + 1);
    }
    if (!_conhecido[estilo]) {
      _tinta[estilo] = tinta_do_estilo(_estilos, estilo).value_or(std::string_view());
      _conhecido[estilo] = true;
    }
    return _tinta[estilo];
  }

 private:
  const ooxml::Styles& _estilos;
  std::vector<bool> _conhecido;
  std::vector<std::string_view> _tinta;
};

}  // namespace

std::optional<std::string_view> tinta_da_celula(const ooxml::Worksheet& ws, const ooxml::CellRef& celula) {
  return tinta_do_estilo(ws.workbook().styles(), ws.style(celula));
}

namespace detail {

LinhasExistentes ler_linhas(const ooxml::Worksheet& ws, const EspecFolha& espec) {
  LinhasExistentes linhas;
  // Room for every row down to the first with no account cell, taken once.
  std::uint32_t com_conta = 0;
  while (ws.has_cell({espec.linha1 + com_conta, espec.coluna_conta})) ++com_conta;
  linhas.reservar(com_conta);
  Tintas tintas(ws.workbook().styles());
  const std::string titulo = ws.name();
  std::array<std::string, LinhasExistentes::TINTA> textos;  // one row's but its tint, reused
  for (std::uint32_t r = espec.linha1;; ++r) {
    const auto texto = [&](std::uint32_t coluna) { return texto_da_celula(ws, {r, coluna}); };
    const std::string& conta = textos[LinhasExistentes::CONTA] = texto(espec.coluna_conta);
    if (conta.empty() || conta == ".") break;
    LinhasExistentes::Valores v;
    v.physical_row = r;
    textos[LinhasExistentes::NOME_CONTA] = texto(espec.coluna_nome_conta);
    textos[LinhasExistentes::DESCRICAO] = texto(espec.coluna_descricao);
    textos[LinhasExistentes::DOCUMENTO] = texto(espec.coluna_documento);
    textos[LinhasExistentes::MOVIMENTO] = texto(espec.coluna_movimento);
    textos[LinhasExistentes::DIARIO] = texto(espec.coluna_diario);
    textos[LinhasExistentes::TIPO].clear();
    if (espec.coluna_tipo) textos[LinhasExistentes::TIPO] = texto(*espec.coluna_tipo);
    v.tem_tipo = espec.coluna_tipo.has_value();
    std::string erro;
    const std::optional<double> saldo = montante_da_celula(ws, {r, espec.coluna_saldo}, erro);
    if (!saldo) {
      const ooxml::CellValue valor = ws.value({r, espec.coluna_saldo});
      const std::string mostrado =
          std::holds_alternative<std::string>(valor) ? "'" + std::get<std::string>(valor) + "'" : texto(espec.coluna_saldo);
      throw ErroEsperado("Folha '" + titulo + "', linha " + std::to_string(r) + ": valor de saldo inválido (" + mostrado + ").");
    }
    v.saldo = *saldo;
    // The row's number, or its place in the block when the cell holds none.
    const ooxml::CellValue numero = ws.value({r, espec.coluna_linha});
    std::optional<double> n;
    if (std::holds_alternative<double>(numero) || (std::holds_alternative<std::string>(numero) && !texto(espec.coluna_linha).empty())) {
      std::string ignorado;
      n = montante_da_celula(ws, {r, espec.coluna_linha}, ignorado);
    }
    v.numero_linha = n && std::isfinite(*n) && *n >= 1 ? static_cast<std::uint32_t>(std::trunc(*n)) : r - espec.linha1 + 1;
    if (const auto data = ws.date({r, espec.coluna_data})) {
      v.data = std::chrono::year(data->year) / std::chrono::month(static_cast<unsigned>(data->month)) /
               std::chrono::day(static_cast<unsigned>(data->day));
    }
    const std::string_view tinta = tintas.do_estilo(ws.style({r, espec.coluna_conta}));
    v.sinalizada = !tinta.empty();
    linhas.acrescentar(v, {textos[0], textos[1], textos[2], textos[3], textos[4], textos[5], textos[6], tinta});
  }
  return linhas;
}

}  // namespace detail

std::vector<LinhaExistente> ler_existentes(const ooxml::Worksheet& ws, const EspecFolha& espec) {
  const detail::LinhasExistentes lidas = detail::ler_linhas(ws, espec);
  std::vector<LinhaExistente> linhas;
  linhas.reserve(lidas.size());
  for (std::size_t i = 0; i < lidas.size(); ++i) linhas.push_back(lidas.linha(i));
  return linhas;
}


Data hoje_local() {
  const std::tm local = plataforma::hora_local();
  return std::chrono::year(local.tm_year + 1900) / std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)) /
         std::chrono::day(static_cast<unsigned>(local.tm_mday));
}

namespace {

// Tints a row over the span, or clears its fill.
void pintar_linha(ooxml::Worksheet& ws, std::uint32_t linha, std::pair<std::uint32_t, std::uint32_t> colunas,
            std::optional<std::string_view> cor) {
  ooxml::Styles& estilos = ws.workbook().styles();
  for (std::uint32_t c = colunas.first; c <= colunas.second; ++c) {
    ooxml::CellFormat f = estilos.resolve(ws.style({linha, c}));
    f.fill = cor ? ooxml::Fill::solid(*cor) : ooxml::Fill{};
    ws.set_style({linha, c}, estilos.find_or_add(f));
  }
}

std::string iso(const std::optional<Data>& data) {
  if (!data) return {};
  char texto[16];
  std::snprintf(texto, sizeof texto, "%04d-%02u-%02u", static_cast<int>(data->year()), static_cast<unsigned>(data->month()),
                static_cast<unsigned>(data->day()));
  return texto;
}

std::string valor(const std::optional<double>& v) { return v ? texto_de_numero(arredondar_centimos(*v)) : std::string(); }

// A log row's key as it reads back from the sheet: the import date is never part of it.
using Chave = std::vector<std::string>;

Chave chave_de(const EntradaAlteracao& a) {
  return {a.folha, std::to_string(a.numero_linha), a.conta_antiga, a.conta_nova, iso(a.data_antiga), iso(a.data_nova),
          valor(a.valor_antigo), valor(a.valor_novo)};
}
Chave chave_de(const EntradaAmbiguidade& a) { return {a.folha, a.numeros_existentes, a.numeros_novos}; }

void copiar_estilo(ooxml::Worksheet& ws, std::uint32_t de, std::uint32_t para, std::pair<std::uint32_t, std::uint32_t> colunas) {
  if (de == para) return;
  for (std::uint32_t c = colunas.first; c <= colunas.second; ++c) ws.set_style({para, c}, ws.style({de, c}));
}

// The rows new entries would take must hold nothing in the span ("." aside), or nothing is written:
// an auditor who emptied a row and wrote below it would lose that work.
void exigir_livres(const ooxml::Worksheet& ws, std::uint32_t primeira, std::size_t quantas,
                   std::pair<std::uint32_t, std::uint32_t> colunas) {
  for (std::uint32_t r = primeira; r < primeira + quantas; ++r) {
    for (std::uint32_t c = colunas.first; c <= colunas.second; ++c) {
      const std::string t = texto_da_celula(ws, {r, c});
      if (t.empty() || t == ".") continue;
      throw ErroEsperado("Folha '" + ws.name() + "': a reimportação teria de escrever na linha " + std::to_string(r) +
                         ", que já tem dados - a folha não foi alterada. Elimine as linhas em branco da tabela e volte a "
                         "tentar.");
    }
  }
}

// A log's date cell: the date through the filler, shown day first.
void escrever_data(const Escrita& escrever, ooxml::Worksheet& ws, std::uint32_t linha, std::uint32_t coluna,
                   const std::optional<Data>& data) {
  if (!data) {
    escrever(ws, linha, coluna, std::monostate{});
    return;
  }
  const ooxml::CellRef c = escrever(ws, linha, coluna, *data);
  ws.set_style(c, ws.workbook().styles().with_number_format(ws.style(c), "DD-MM-YYYY"));
}

// Appends a log table's new entries below the last row holding anything in its columns, each
// entry at most once over the life of the table.
template <class Entrada>
void escrever_tabela(const Escrita& escrever, ooxml::Worksheet& log, std::uint32_t linha1,
                     const std::vector<std::uint32_t>& colunas, const std::vector<Entrada>& entradas, const Data& hoje,
                     const std::function<void(std::uint32_t, const Entrada&)>& escrever_entrada) {
  if (entradas.empty()) return;
  std::uint32_t livre = linha_depois_dos_dados(log, linha1, colunas);
  std::set<Chave> vistas;
  for (std::uint32_t r = linha1; r < livre; ++r) {
    Chave k;
    for (std::size_t i = 1; i < colunas.size(); ++i) k.push_back(texto_da_celula(log, {r, colunas[i]}));
    vistas.insert(std::move(k));
  }
  for (const Entrada& e : entradas) {
    if (vistas.contains(chave_de(e))) continue;
    escrever_data(escrever, log, livre, colunas[0], hoje);
    escrever_entrada(livre, e);
    ++livre;
  }
}

}  // namespace

PlanoMerge merge(const Escrita& escrever, const Avisar& avisar, ooxml::Workbook& wb, const EspecFolha& espec,
                 const std::vector<LinhaExtrato>& linhas_novas, const EscreverLinha& escrever_linha,
                 std::optional<Data> data_importacao) {
  ooxml::Worksheet& ws = wb.sheet(espec.folha_extrato);
  const detail::LinhasExistentes existentes = detail::ler_linhas(ws, espec);
  const std::uint32_t fim = espec.linha1 + static_cast<std::uint32_t>(existentes.size());
  if (const auto aviso = aviso_de_dados_abaixo(ws, fim, {espec.coluna_conta}, "a reimportação"); aviso && avisar) avisar(*aviso);
  PlanoMerge plano = detail::planear_merge(existentes, linhas_novas, ws.name(), DESCRICAO_ABERTURA);
  // Appends go below the last row read: rows the auditor emptied below it are never written over.
  exigir_livres(ws, fim, plano.acrescentos.size(), espec.colunas_marcar);

  for (const Reescrita& r : plano.reescritas) escrever_linha(ws, r.physical_row, r.linha_nova, r.numero_linha, &r.linha_antiga);
  const std::set<std::uint32_t> laranja(plano.marcar_laranja.begin(), plano.marcar_laranja.end());
  std::optional<std::uint32_t> limpa;
  for (std::size_t i = 0; i < existentes.size(); ++i) {
    const detail::LinhasExistentes::Valores& e = existentes.valores(i);
    if (!e.sinalizada && !laranja.contains(e.physical_row)) {
      limpa = e.physical_row;
      break;
    }
  }
  std::optional<std::uint32_t> modelo = limpa;  // the style of appended rows
  if (!modelo && existentes.size() == 0) modelo = espec.linha1;
  for (std::uint32_t i = 0; i < plano.acrescentos.size(); ++i) {
    const Acrescento& a = plano.acrescentos[i];
    if (modelo) copiar_estilo(ws, *modelo, fim + i, espec.colunas_marcar);
    escrever_linha(ws, fim + i, a.linha, a.numero_linha, nullptr);
    if (a.cor) pintar_linha(ws, fim + i, espec.colunas_marcar, *a.cor);
  }
  for (const std::uint32_t f : plano.marcar_laranja) pintar_linha(ws, f, espec.colunas_marcar, COR_LARANJA);
  for (const std::uint32_t f : plano.reconfirmadas) {
    if (limpa && *limpa != f) copiar_estilo(ws, *limpa, f, espec.colunas_marcar);
    else pintar_linha(ws, f, espec.colunas_marcar, std::nullopt);
  }

  // The two logs.
  const Data hoje = data_importacao.value_or(hoje_local());
  ooxml::Worksheet& log = wb.sheet(espec.folha_log);
  const auto montante = [](const std::optional<double>& v) -> ValorEscrito {
    if (v) return *v;
    return std::monostate{};
  };
  escrever_tabela<EntradaAlteracao>(
      escrever, log, espec.linha1_log,
      {espec.col_alt_data, espec.col_alt_folha, espec.col_alt_linha, espec.col_alt_conta_antiga, espec.col_alt_conta_nova,
       espec.col_alt_data_antiga, espec.col_alt_data_nova, espec.col_alt_valor_antigo, espec.col_alt_valor_novo},
      plano.alteracoes, hoje, [&](std::uint32_t r, const EntradaAlteracao& a) {
        escrever(log, r, espec.col_alt_folha, a.folha);
        escrever(log, r, espec.col_alt_linha, std::int64_t{a.numero_linha});
        escrever(log, r, espec.col_alt_conta_antiga, a.conta_antiga);
        escrever(log, r, espec.col_alt_conta_nova, a.conta_nova);
        escrever_data(escrever, log, r, espec.col_alt_data_antiga, a.data_antiga);
        escrever_data(escrever, log, r, espec.col_alt_data_nova, a.data_nova);
        escrever(log, r, espec.col_alt_valor_antigo, montante(a.valor_antigo));
        escrever(log, r, espec.col_alt_valor_novo, montante(a.valor_novo));
      });
  escrever_tabela<EntradaAmbiguidade>(
      escrever, log, espec.linha1_log,
      {espec.col_amb_data, espec.col_amb_folha, espec.col_amb_existentes, espec.col_amb_novas}, plano.ambiguidades, hoje,
      [&](std::uint32_t r, const EntradaAmbiguidade& a) {
        escrever(log, r, espec.col_amb_folha, a.folha);
        escrever(log, r, espec.col_amb_existentes, a.numeros_existentes);
        escrever(log, r, espec.col_amb_novas, a.numeros_novos);
      });
  return plano;
}

ResultadoAgregado merge_agregado(const Escrita& escrever, ooxml::Workbook& wb, const EspecAgregado& espec,
                                 const std::vector<Conta>& contas, const EscreverConta& escrever_conta,
                                 std::optional<Data> data_importacao) {
  ooxml::Worksheet& ws = wb.sheet(espec.folha);
  std::map<std::string, std::uint32_t, std::less<>> linhas;
  std::optional<std::uint32_t> limpa;
  std::uint32_t livre = espec.linha1;
  for (std::uint32_t r = espec.linha1;; ++r) {
    const std::string codigo = texto_da_celula(ws, {r, espec.coluna_conta});
    if (codigo.empty() || codigo == ".") break;
    if (const auto [it, nova] = linhas.emplace(codigo, r); !nova) {
      throw ErroEsperado("Folha '" + espec.folha + "': a conta '" + codigo + "' aparece duplicada (linhas " +
                         std::to_string(it->second) + " e " + std::to_string(r) + ").");
    }
    if (!limpa && !tinta_da_celula(ws, {r, espec.coluna_conta})) limpa = r;
    livre = r + 1;
  }
  std::optional<std::uint32_t> modelo = limpa;
  if (!modelo && linhas.empty()) modelo = espec.linha1;

  std::size_t a_acrescentar = 0;
  for (const Conta& c : contas) a_acrescentar += !linhas.contains(c.numero);
  exigir_livres(ws, livre, a_acrescentar, espec.colunas_estilo);

  ResultadoAgregado resultado;
  std::vector<EntradaLogAgregado> novas, reconfirmadas;
  std::set<std::string, std::less<>> dadas;
  for (const Conta& conta : contas) {
    dadas.insert(conta.numero);
    if (const auto it = linhas.find(conta.numero); it != linhas.end()) {
      if (tinta_da_celula(ws, {it->second, espec.coluna_conta})) {
        if (limpa && *limpa != it->second) copiar_estilo(ws, *limpa, it->second, espec.colunas_estilo);
        else pintar_linha(ws, it->second, espec.colunas_estilo, std::nullopt);
        resultado.reconfirmadas.push_back(conta.numero);
        reconfirmadas.push_back({conta.numero, conta.descricao, std::string(SITUACAO_CONTA_RECONFIRMADA)});
      }
      escrever_conta(ws, it->second, conta);
      continue;
    }
    if (modelo) copiar_estilo(ws, *modelo, livre, espec.colunas_estilo);
    escrever_conta(ws, livre, conta);
    resultado.novas.push_back(conta.numero);
    novas.push_back({conta.numero, conta.descricao, std::string(SITUACAO_CONTA_NOVA)});
    ++livre;
  }
  std::vector<EntradaLogAgregado> removidas;
  for (const auto& [codigo, linha] : linhas) {
    if (dadas.contains(codigo)) continue;
    pintar_linha(ws, linha, espec.colunas_estilo, COR_LARANJA);
    resultado.removidas.push_back(codigo);
    removidas.push_back({codigo, texto_da_celula(ws, {linha, espec.coluna_descricao}), std::string(SITUACAO_CONTA_REMOVIDA)});
  }
  if (espec.folha_log) {
    std::vector<EntradaLogAgregado> entradas = std::move(novas);
    entradas.insert(entradas.end(), removidas.begin(), removidas.end());
    entradas.insert(entradas.end(), reconfirmadas.begin(), reconfirmadas.end());
    acrescentar_log_agregado(escrever, wb.sheet(*espec.folha_log), data_importacao.value_or(hoje_local()), espec.linha1_log,
                             espec.col_log_data, espec.col_log_conta, espec.col_log_descricao, espec.col_log_situacao,
                             entradas);
  }
  return resultado;
}

void acrescentar_log_agregado(const Escrita& escrever, ooxml::Worksheet& log, const Data& data_importacao,
                              std::uint32_t linha1, std::uint32_t col_data, std::uint32_t col_conta,
                              std::uint32_t col_descricao, std::uint32_t col_situacao,
                              const std::vector<EntradaLogAgregado>& entradas) {
  if (entradas.empty()) return;
  std::uint32_t livre = linha_depois_dos_dados(log, linha1, {col_data, col_conta, col_descricao, col_situacao});
  std::set<std::pair<std::string, std::string>> vistas;
  for (std::uint32_t r = linha1; r < livre; ++r) {
    vistas.emplace(texto_da_celula(log, {r, col_conta}), texto_da_celula(log, {r, col_situacao}));
  }
  for (const EntradaLogAgregado& e : entradas) {
    if (vistas.contains({e.conta, e.situacao})) continue;
    escrever_data(escrever, log, livre, col_data, data_importacao);
    escrever(log, livre, col_conta, e.conta);
    escrever(log, livre, col_descricao, e.descricao);
    escrever(log, livre, col_situacao, e.situacao);
    ++livre;
  }
}

}  // namespace corvalis::diff_extrato
