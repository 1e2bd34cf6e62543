/*
 * Plans and writes a monetary-unit sample over one worksheet's table: rows are read from the
 * configured columns, split by an optional date window into the scope to draw from and the rest,
 * and drawn into key items (amount at or above the sampling interval) and statistical picks.
 * `planear` does all reading, validation and drawing without touching the sheet; `calcular` runs
 * it as a preview, while `gerar` runs it and then writes the resulting marks and sampling
 * parameters through the given callbacks. When no seed is given, it is derived from a SHA-256 of
 * the parameters and every row as read, so the same sheet and parameters repeat the same draw. In
 * complementary mode with a window, a top-up draw over the rows outside the window can be sized
 * and, on request, applied.
 */
#include "app/excel_writer/substantive/amostragem_folha.hpp"

#include <openssl/sha.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "app/audit_tests/amostragem.hpp"
#include "app/erros.hpp"
#include "app/excel_writer/blocos_de_folha.hpp"
#include "app/excel_writer/substantive/diff_extrato.hpp"
#include "app/numeros.hpp"
#include "app/texto_celula.hpp"
#include "ooxml/worksheet.hpp"

namespace corvalis::amostragem_folha {

namespace {

// Only these two marks count as picks made by this tool; any other non-NAO text in the mark column
// is neither population nor earlier pick.
bool da_ferramenta(std::string_view marca) { return marca == SIM_ESTATISTICA || marca == SIM_ITEM_CHAVE; }

// With `iso` the text is year-month-day, otherwise day-month-year; the ISO form feeds the seed
// text, the other one messages.
std::string data_texto(const Data& d, bool iso) {
  char t[16];
  const int a = static_cast<int>(d.year());
  const unsigned m = static_cast<unsigned>(d.month()), dia = static_cast<unsigned>(d.day());
  if (iso) std::snprintf(t, sizeof t, "%04d-%02u-%02u", a, m, dia);
  else std::snprintf(t, sizeof t, "%02u-%02u-%04d", dia, m, a);
  return t;
}

// An open bound shows as "início" or "fim", so a window with only an end reads "início a "
// followed by the end date.
std::string periodo(const std::optional<Data>& inicio, const std::optional<Data>& fim) {
  std::string t = inicio ? data_texto(*inicio, false) : std::string("início");
  t += " a ";
  t += fim ? data_texto(*fim, false) : std::string("fim");
  return t;
}

// The shortest text that reads back as the same double, with ".".
std::string numero(double v) {
  char t[32];
  const auto [fim, erro] = std::to_chars(t, t + sizeof t, v);
  return erro == std::errc() ? std::string(t, fim) : std::string();
}

std::string duas_casas(double v) {
  char t[64];
  std::snprintf(t, sizeof t, "%.2f", v);
  return t;
}

std::array<unsigned char, SHA256_DIGEST_LENGTH> sha256(const std::string& texto) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> d{};
  SHA256(reinterpret_cast<const unsigned char*>(texto.data()), texto.size(), d.data());
  return d;
}

// Both bounds are inclusive. Precondition: when either bound is set, `l.data` must hold a value,
// since it is dereferenced unchecked.
bool dentro(const LinhaAmostragem& l, const std::optional<Data>& inicio, const std::optional<Data>& fim) {
  return (!inicio || *l.data >= *inicio) && (!fim || *l.data <= *fim);
}

[[noreturn]] void sem_data(const LinhaAmostragem& l, const std::optional<Data>& inicio, const std::optional<Data>& fim) {
  throw ErroDeDados("Linha " + std::to_string(l.linha) +
                    ": sem data preenchida - não é possível restringir a amostragem por período (" + periodo(inicio, fim) +
                    ").");
}

// One scope's draw.
struct Sorteio {
  // Sample size in monetary units, as returned by amostragem::dimensao_amostra.
  std::uint32_t n = 0;
  double intervalo = 0;
  // `chaves` and `selecionadas` are always subsets of `candidatas`, the rows marked NAO when the
  // draw began; only candidates get a mark written back.
  std::vector<std::uint32_t> chaves, selecionadas, candidatas;
  // Intervals already covered by earlier tool picks, each counting max(1, |amount| / intervalo).
  double cobertura = 0;
  std::size_t anteriores = 0;
  bool coberto = false;
};

// Population is the absolute sum of nonzero amounts on NAO rows and earlier picks, rounded to
// cents. If earlier picks already reach n within TOLERANCIA_DA_COBERTURA, nothing is drawn.
// Otherwise NAO rows at or above the interval become key items and the rest go to the seeded
// selection; with earlier picks present, only the shortfall of that selection is kept.
Sorteio sortear(const std::vector<LinhaAmostragem*>& ambito, const ParametrosAmostragem& p, std::uint32_t semente) {
  Sorteio s;
  double populacao = 0;
  for (const LinhaAmostragem* l : ambito) {
    if (l->marca == NAO) s.candidatas.push_back(l->linha);
    if ((l->marca == NAO || da_ferramenta(l->marca)) && l->quantia != 0) populacao += std::fabs(l->quantia);
  }
  populacao = arredondar_centimos(populacao);
  s.n = amostragem::dimensao_amostra(populacao, p.erro_tolerado, p.nivel_confianca, p.falhas_esperadas);
  s.intervalo = amostragem::intervalo_amostragem(populacao, s.n);
  // E.g. with an interval of 1000, an amount of 3500 covers 3.5 intervals and one of 200 still
  // covers 1.
  const auto cobre = [&](double quantia) { return std::max(1.0, std::fabs(quantia) / s.intervalo); };
  for (const LinhaAmostragem* l : ambito) {
    if (!da_ferramenta(l->marca)) continue;
    ++s.anteriores;
    s.cobertura += cobre(l->quantia);
  }
  if (s.anteriores > 0 && s.n - s.cobertura <= TOLERANCIA_DA_COBERTURA) {
    s.coberto = true;
    return s;
  }
  amostragem::Valores restantes;
  double cobertura_chaves = 0;
  for (const LinhaAmostragem* l : ambito) {
    if (l->marca != NAO || l->quantia == 0) continue;
    if (std::fabs(l->quantia) >= s.intervalo) {
      s.chaves.push_back(l->linha);
      cobertura_chaves += cobre(l->quantia);
    } else {
      restantes.emplace_back(l->linha, std::fabs(l->quantia));
    }
  }
  // Only key items (or nothing) remain, so no random selection is run.
  if (restantes.empty()) return s;
  amostragem::Mt19937Aleatorio aleatorio(semente);
  s.selecionadas = amostragem::selecionar(restantes, s.intervalo, aleatorio).chaves;
  if (s.anteriores == 0) return s;
  // With earlier picks only the shortfall stays, chosen at random among the points hit.
  const double falta = std::max(0.0, std::nearbyint(s.n - s.cobertura - cobertura_chaves));
  if (static_cast<double>(s.selecionadas.size()) <= falta) return s;
  // The reduction uses its own generator, seeded from the first eight bytes (big-endian) of a hash
  // of the main seed, so it is reproducible and independent of the selection stream.
  const auto d = sha256(std::to_string(semente) + "/reducao-da-amostra");
  std::uint64_t semente_reducao = 0;
  for (int i = 0; i < 8; ++i) semente_reducao = (semente_reducao << 8) | d[static_cast<std::size_t>(i)];
  amostragem::Mt19937Aleatorio reducao(semente_reducao);
  std::vector<std::uint32_t> todas = s.selecionadas;
  std::vector<std::uint32_t> escolhidas;
  for (std::size_t k = 0; k < static_cast<std::size_t>(falta); ++k) {
    // The index is clamped to the last element in case the product reaches the vector size; each
    // chosen point is removed so none repeats.
    const auto i = static_cast<std::size_t>(reducao.proximo() * static_cast<double>(todas.size()));
    escolhidas.push_back(todas[std::min(i, todas.size() - 1)]);
    todas.erase(todas.begin() + static_cast<std::ptrdiff_t>(std::min(i, todas.size() - 1)));
  }
  // Sorted so the kept picks come out in row order, as the unreduced selection does.
  std::sort(escolhidas.begin(), escolhidas.end());
  s.selecionadas = std::move(escolhidas);
  return s;
}

std::string aviso_coberto(const Sorteio& s) {
  char c[32];
  std::snprintf(c, sizeof c, "%.1f", s.cobertura);
  return "Aviso: o novo dimensionamento (" + std::to_string(s.n) + ") já está coberto pelos " +
         std::to_string(s.anteriores) + " elemento(s) já selecionados nesta amostra (cobertura de " + c +
         " intervalos de amostragem) - não foram acrescentados elementos.";
}

struct Plano {
  RelatorioAmostragem relatorio;
  // Ordered by row, so writes go top to bottom; a later assignment to the same row replaces the
  // earlier one.
  std::map<std::uint32_t, std::string> a_escrever;  // row -> mark
};

Plano planear(const ooxml::Worksheet& ws, const ConfiguracaoSubstantiva& config, const ParametrosAmostragem& p,
              std::string_view modo, const std::optional<Data>& inicio, const std::optional<Data>& fim,
              std::optional<std::uint32_t> semente, bool aplicar_reforco, std::optional<std::uint32_t> semente_reforco) {
  if (modo != MODO_NOVA && modo != MODO_COMPLEMENTAR) throw ErroDeValor("Modo de amostragem desconhecido: " + std::string(modo));
  // `lidas` stays as read and is what the derived seeds hash, so resetting marks below does not
  // change the seed.
  const std::vector<LinhaAmostragem> lidas = ler_linhas(ws, config);
  std::vector<LinhaAmostragem> linhas = lidas;
  const bool janela = inicio || fim;
  Plano plano;
  RelatorioAmostragem& r = plano.relatorio;
  r.modo = std::string(modo);
  r.data_inicio = inicio;
  r.data_fim = fim;

  std::set<std::uint32_t> tintadas_repostas;
  // A new sample first turns earlier tool picks in scope back into NAO. Untinted rows in a window
  // must have a date or the call throws; tinted rows count as in scope only when dated inside the
  // window.
  if (modo == MODO_NOVA) {
    for (LinhaAmostragem& l : linhas) {
      if (!da_ferramenta(l.marca)) continue;
      bool no_ambito = !janela;
      if (janela && !l.tinta) {
        if (!l.data) sem_data(l, inicio, fim);
        no_ambito = dentro(l, inicio, fim);
      } else if (janela) {
        no_ambito = l.data && dentro(l, inicio, fim);
      }
      if (!no_ambito) continue;
      l.marca = std::string(NAO);
      // Tinted rows never enter the scope and so are never candidates; they are remembered here so
      // their reset to NAO is still written at the end.
      if (l.tinta) tintadas_repostas.insert(l.linha);
    }
  }
  // Fails early when the sheet has dates but none falls in the window, quoting the sheet's actual
  // date range to expose a wrong year.
  if (janela) {
    std::optional<Data> primeira, ultima;
    bool alguma = false;
    for (const LinhaAmostragem& l : linhas) {
      if (!l.data) continue;
      primeira = primeira ? std::min(*primeira, *l.data) : *l.data;
      ultima = ultima ? std::max(*ultima, *l.data) : *l.data;
      alguma = alguma || dentro(l, inicio, fim);
    }
    if (primeira && !alguma) {
      throw ErroEsperado("Nenhuma linha da folha tem data no período " + periodo(inicio, fim) +
                         " - as datas desta folha vão de " + data_texto(*primeira, false) + " a " +
                         data_texto(*ultima, false) + ". Confirme o período (em particular o ano).");
    }
  }
  std::vector<LinhaAmostragem*> ambito, fora;
  for (LinhaAmostragem& l : linhas) {
    // Tinted rows are left out of both scope and outside set, so they are neither population nor
    // drawn.
    if (l.tinta) continue;
    if (!janela) {
      ambito.push_back(&l);
      continue;
    }
    if (!l.data) sem_data(l, inicio, fim);
    (dentro(l, inicio, fim) ? ambito : fora).push_back(&l);
  }

  r.semente = semente.value_or(semente_derivada("amostra", modo, p, inicio, fim, lidas));
  const Sorteio s = sortear(ambito, p, r.semente);
  std::map<std::uint32_t, LinhaAmostragem*> por_linha;
  // The pointers stay valid because `linhas` is not resized after this point.
  for (LinhaAmostragem& l : linhas) por_linha[l.linha] = &l;
  // Key and statistical marks are set first, then every candidate records its final mark, so
  // unchosen candidates are written back as NAO.
  const auto aplicar = [&](const Sorteio& sorteio) {
    for (const std::uint32_t c : sorteio.chaves) por_linha[c]->marca = std::string(SIM_ITEM_CHAVE);
    for (const std::uint32_t c : sorteio.selecionadas) por_linha[c]->marca = std::string(SIM_ESTATISTICA);
    for (const std::uint32_t c : sorteio.candidatas) plano.a_escrever[c] = por_linha[c]->marca;
  };
  aplicar(s);
  r.dimensao_amostra = s.n;
  r.intervalo = s.intervalo;
  r.itens_chave = s.chaves.size();
  for (const std::uint32_t c : s.chaves) r.valor_itens_chave += std::fabs(por_linha[c]->quantia);
  r.valor_itens_chave = arredondar_centimos(r.valor_itens_chave);
  r.elementos_amostra = s.selecionadas.size();

  std::size_t amarelas = 0;
  // Counts rows whose fill equals COR_AMARELO (the bool adds 0 or 1); these are already excluded
  // by the tinted-row skip above.
  for (const LinhaAmostragem& l : linhas) amarelas += l.tinta == std::optional<std::string_view>(diff_extrato::COR_AMARELO);
  if (amarelas > 0) {
    r.avisos.push_back("Aviso: " + std::to_string(amarelas) +
                       " linha(s) estão a amarelo (ambiguidade de uma reimportação de SAF-T por resolver) e ficam fora "
                       "desta amostra (não entram na população nem no sorteio). Resolva a ambiguidade (apagar um dos "
                       "lados, limpar o preenchimento no que se mantém) antes de fechar a amostragem.");
  }
  if (s.coberto) r.avisos.push_back(aviso_coberto(s));

  // A top-up is only considered when rows outside the window already carry tool picks, i.e. an
  // earlier sample exists there that the current parameters may no longer cover.
  if (modo == MODO_COMPLEMENTAR && janela &&
      std::any_of(fora.begin(), fora.end(), [](const LinhaAmostragem* l) { return da_ferramenta(l->marca); })) {
    r.reforco_semente = semente_reforco.value_or(semente_derivada("reforço", modo, p, inicio, fim, lidas));
    try {
      // A top-up that is sized but not applied only fills the report; its marks are not written.
      const Sorteio reforco = sortear(fora, p, r.reforco_semente);
      r.reforco_disponivel = true;
      r.reforco_elementos = reforco.chaves.size() + reforco.selecionadas.size();
      if (aplicar_reforco) {
        aplicar(reforco);
        r.reforco_aplicado = true;
      }
    } catch (const ConfiancaExigeTotalidade&) {
      r.avisos.push_back(
          "Aviso: o período fora deste intervalo precisaria de ser testado a 100% para atingir o nível de confiança "
          "pretendido com os parâmetros atuais - não foi possível calcular um reforço estatístico mais pequeno.");
    } catch (const ErroDeValor&) {
      // A reforço that cannot be sized is simply not offered.
    }
  }

  // Residual population over the whole sheet: untinted NAO and statistical rows, excluding key
  // items. E.g. NAO 500, key item 2000, pick 300 gives 800.
  double residual = 0;
  for (const LinhaAmostragem& l : linhas) {
    if (!l.tinta && (l.marca == NAO || l.marca == SIM_ESTATISTICA)) residual += std::fabs(l.quantia);
  }
  r.dimensao_populacao = arredondar_centimos(residual);
  for (const std::uint32_t t : tintadas_repostas) plano.a_escrever[t] = std::string(NAO);
  return plano;
}

}  // namespace

// One entry per "TESTES" block of the configuration, taken from its FOLHA text.
std::vector<std::string> folhas_amostraveis(const ConfiguracaoSubstantiva& config) {
  std::vector<std::string> folhas;
  for (const ConfiguracaoSubstantiva& t : config.blocos("TESTES")) folhas.push_back(t.texto("FOLHA"));
  return folhas;
}

// Reads from row LINHA1 down until the account cell is empty or "."; an amount that does not parse
// throws, quoting the cell's raw string or its displayed text.
std::vector<LinhaAmostragem> ler_linhas(const ooxml::Worksheet& ws, const ConfiguracaoSubstantiva& config) {
  const std::uint32_t linha1 = config.numero("LINHA1"), conta = config.numero("CONTA"), quantia = config.numero("QUANTIA");
  const std::uint32_t data = config.numero("DATA"), selecionado = config.numero("SELECIONADO");
  std::vector<LinhaAmostragem> linhas;
  std::uint32_t r = linha1;
  for (;; ++r) {
    const std::string codigo = texto_da_celula(ws, {r, conta});
    if (codigo.empty() || codigo == ".") break;
    LinhaAmostragem l;
    l.linha = r;
    l.marca = texto_da_celula(ws, {r, selecionado});
    std::string erro;
    const std::optional<double> valor = montante_da_celula(ws, {r, quantia}, erro);
    if (!valor) {
      const ooxml::CellValue v = ws.value({r, quantia});
      const std::string mostrado = std::holds_alternative<std::string>(v) ? "'" + std::get<std::string>(v) + "'"
                                                                          : texto_da_celula(ws, {r, quantia});
      throw ErroDeDados("Folha '" + ws.name() + "', linha " + std::to_string(r) + ": valor de quantia inválido (" +
                        mostrado + ").");
    }
    l.quantia = *valor;
    if (const auto d = ws.date({r, data})) {
      l.data = std::chrono::year(d->year) / std::chrono::month(static_cast<unsigned>(d->month)) /
               std::chrono::day(static_cast<unsigned>(d->day));
    }
    // The fill of the account cell marks the row as tinted; `planear` excludes such rows from the
    // draw.
    l.tinta = diff_extrato::tinta_da_celula(ws, {r, conta});
    linhas.push_back(std::move(l));
  }
  // A sample over a table cut short by an emptied row is never drawn.
  if (texto_da_celula(ws, {r, conta}) != ".") {
    if (const auto aviso = aviso_de_dados_abaixo(ws, r, {conta, quantia}, "a amostragem")) throw ErroEsperado(*aviso);
  }
  return linhas;
}

// Hashes a newline-separated text of label, mode, the three parameters, the ISO window bounds
// (empty when open) and one "row|mark|amount|date|fill" line per row. Any change in those, or a
// different label such as "amostra" versus "reforço", gives a different seed; the first four hash
// bytes form it big-endian.
std::uint32_t semente_derivada(std::string_view rotulo, std::string_view modo, const ParametrosAmostragem& p,
                               const std::optional<Data>& inicio, const std::optional<Data>& fim,
                               const std::vector<LinhaAmostragem>& linhas) {
  std::string texto(rotulo);
  texto += '\n';
  texto += modo;
  texto += '\n' + numero(p.nivel_confianca) + '\n' + numero(p.erro_tolerado) + '\n' + numero(p.falhas_esperadas) + '\n';
  texto += inicio ? data_texto(*inicio, true) : std::string();
  texto += '\n';
  texto += fim ? data_texto(*fim, true) : std::string();
  for (const LinhaAmostragem& l : linhas) {
    texto += '\n' + std::to_string(l.linha) + '|' + l.marca + '|' + numero(l.quantia) + '|';
    if (l.data) texto += data_texto(*l.data, true);
    texto += '|';
    if (l.tinta) texto += *l.tinta;
  }
  const auto d = sha256(texto);
  return (std::uint32_t{d[0]} << 24) | (std::uint32_t{d[1]} << 16) | (std::uint32_t{d[2]} << 8) | std::uint32_t{d[3]};
}

RelatorioAmostragem calcular(const ooxml::Worksheet& ws, const ConfiguracaoSubstantiva& config,
                             const ParametrosAmostragem& p, std::string_view modo, std::optional<Data> data_inicio,
                             std::optional<Data> data_fim) {
  // No seed override and no top-up applied, so nothing on the sheet is changed and the reported
  // seed is the one `gerar` derives from the same sheet when given no seed.
  RelatorioAmostragem r = planear(ws, config, p, modo, data_inicio, data_fim, std::nullopt, false, std::nullopt).relatorio;
  r.e_previsao = true;
  return r;
}

RelatorioAmostragem gerar(const Escrita& escrever, const EscritaExata& escrever_exato, ooxml::Worksheet& ws,
                          const ConfiguracaoSubstantiva& config, const ParametrosAmostragem& p, std::string_view modo,
                          std::optional<std::uint32_t> semente, std::optional<Data> data_inicio,
                          std::optional<Data> data_fim, bool aplicar_reforco, std::optional<std::uint32_t> semente_reforco) {
  // Every validation and throw happens inside `planear`, before any write, so a failing call
  // leaves the sheet as it was.
  const Plano plano = planear(ws, config, p, modo, data_inicio, data_fim, semente, aplicar_reforco, semente_reforco);
  const std::uint32_t selecionado = config.numero("SELECIONADO");
  for (const auto& [linha, marca] : plano.a_escrever) escrever(ws, linha, selecionado, marca);
  const std::uint32_t coluna = config.numero("AMOSTRAGEM");
  const std::uint32_t linha_risco = config.numero("LINHA_RISCO_ACEITACAO_INCORRETA");
  // The risk of incorrect acceptance goes through the exact writer, the other parameter cells
  // through the plain one.
  escrever_exato(ws, linha_risco, coluna, 1.0 - p.nivel_confianca);
  escrever(ws, config.numero("LINHA_ERRO_TOLERADO"), coluna, p.erro_tolerado);
  escrever(ws, config.numero("LINHA_DIMENSAO_POPULACAO"), coluna, plano.relatorio.dimensao_populacao);
  const std::string c = ooxml::column_name(coluna);
  const std::string r_ = c + std::to_string(linha_risco);
  const std::string f_ = c + std::to_string(config.numero("LINHA_NUMERO_FALHAS_AMOSTRA"));
  const std::string d_ = c + std::to_string(config.numero("LINHA_DIMENSAO_AMOSTRA"));
  const ooxml::CellRef excecao{config.numero("LINHA_EXCECAO_SUPERIOR"), coluna};
  escrever(ws, excecao.row, excecao.column, std::monostate{});
  ooxml::Formula formula;
  // The "_xlfn." prefix is how the file format stores BETA.INV. E.g. with column letter E, risk
  // row 10, failures row 12 and sample-size row 11 the text is
  // "_xlfn.BETA.INV(1-E10,1+E12,E11-E12)".
  formula.text = "_xlfn.BETA.INV(1-" + r_ + ",1+" + f_ + "," + d_ + "-" + f_ + ")";
  ws.set_formula(excecao, formula);
  return plano.relatorio;
}

// Lines are joined with '\n' and no trailing newline; a preview words the pick count and seed as
// what a generation will do.
std::string RelatorioAmostragem::resumo() const {
  std::vector<std::string> l;
  l.push_back(std::string("Amostragem estatística (") + (modo == MODO_NOVA ? "nova amostra" : "amostra complementar") + "):");
  if (data_inicio || data_fim) l.push_back("  Período considerado: " + periodo(data_inicio, data_fim));
  l.push_back("  Dimensão da amostra (unidades monetárias): " + std::to_string(dimensao_amostra));
  l.push_back("  Intervalo de amostragem: " + duas_casas(intervalo));
  l.push_back("  Itens chave (>= intervalo), testados a 100%: " + std::to_string(itens_chave) + " (" +
              duas_casas(valor_itens_chave) + ")");
  l.push_back("  População estatística residual: " + duas_casas(dimensao_populacao));
  l.push_back((e_previsao ? "  Elementos a selecionar: " : "  Elementos selecionados na amostra: ") +
              std::to_string(elementos_amostra));
  l.push_back((e_previsao ? "  Semente que 'Gerar amostra' vai usar: " : "  Semente (para reproduzir): ") +
              std::to_string(semente));
  if (itens_chave > 0) {
    l.push_back("  Nota: os " + std::to_string(itens_chave) +
                " item(ns) chave são testados a 100% e cada um cobre vários intervalos de amostragem; somados aos "
                "elementos selecionados, a cobertura em unidades monetárias aproxima-se da dimensão da amostra sem lhe "
                "ser igual.");
  }
  // Three top-up cases: none needed when it sized to zero elements, applied with its seed, or
  // sized but not drawn in this run.
  if (reforco_disponivel) {
    if (reforco_elementos == 0) {
      l.push_back("  Reforço fora do período: nenhum necessário - a amostra já existente fora deste período já cobre o "
                  "alvo atual.");
    } else if (reforco_aplicado) {
      l.push_back("  Reforço fora do período: " + std::to_string(reforco_elementos) +
                  " elemento(s) acrescentado(s) à amostra já existente (semente: " + std::to_string(reforco_semente) + ").");
    } else {
      l.push_back("  Reforço fora do período: são necessários mais " + std::to_string(reforco_elementos) +
                  " elemento(s) na amostra já existente fora deste período com os parâmetros atuais - não foram "
                  "desenhados nesta corrida.");
    }
  }
  for (const std::string& a : avisos) l.push_back("  " + a);
  std::string texto;
  for (const std::string& linha : l) {
    if (!texto.empty()) texto += '\n';
    texto += linha;
  }
  return texto;
}

}  // namespace corvalis::amostragem_folha
