#include "app/actions.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cwctype>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>

#include "app/erros.hpp"
#include "app/excel_writer/analise_risco.hpp"
#include "app/excel_writer/balancetes_analiticos.hpp"
#include "app/excel_writer/planeamento.hpp"
#include "app/excel_writer/rdm_rubrica.hpp"
#include "app/excel_writer/substantive/analise_documental.hpp"
#include "app/excel_writer/substantive/bateria.hpp"
#include "app/excel_writer/substantive/confirmacoes_externas.hpp"
#include "app/excel_writer/zeroum.hpp"
#include "app/paths.hpp"
#include "app/plataforma.hpp"
#include "app/saft_parser/saft_parser.hpp"
#include "app/saft_parser/verificacao_totais.hpp"
#include "ooxml/workbook.hpp"
#include "parsing/text.hpp"

namespace corvalis {

namespace fs = std::filesystem;

namespace {

// Fiscal-year offset of each slot from N: Interinos is an extract of N's own year.
const PorPeriodo<int> DESLOCAMENTO_DO_EXERCICIO{0, -1, 1, 0};

// The order in which slots serve as the reference of the coherence checks.
constexpr std::array<Periodo, 4> ORDEM_DE_REFERENCIA = {Periodo::N, Periodo::INTERINOS, Periodo::N_MINUS_1,
                                                         Periodo::N_PLUS_1};

// The slot's label as the auditor sees it.
std::string nome(Periodo periodo) { return std::string(rotulo(periodo)); }

bool carregado(const FicheirosSaft& ficheiros, Periodo periodo) { return !ficheiros[periodo].empty(); }

// Paths compared the way the platform does: on Windows without regard to case or slash kind.
std::wstring forma_comparavel(const fs::path& caminho) {
  std::wstring texto = caminho.wstring();
#ifdef _WIN32
  for (wchar_t& c : texto) c = static_cast<wchar_t>(std::towlower(c == L'/' ? L'\\' : c));
#endif
  return texto;
}

std::wstring chave_de_ficheiro(const std::string& caminho) {
  std::error_code erro;
  fs::path absoluto = fs::absolute(plataforma::caminho_utf8(caminho), erro);
  if (erro) absoluto = plataforma::caminho_utf8(caminho);
  return forma_comparavel(absoluto.lexically_normal());
}

using Cabecalho = std::map<std::string, std::optional<std::string>>;

std::string campo(const Cabecalho& cabecalho, const std::string& nome) {
  const auto encontrado = cabecalho.find(nome);
  return encontrado != cabecalho.end() && encontrado->second ? *encontrado->second : std::string();
}

// TaxRegistrationNumber, else CompanyID; trimmed; "" when the header has none.
std::string nif(const Cabecalho& cabecalho) {
  std::string valor = campo(cabecalho, "TaxRegistrationNumber");
  if (valor.empty()) valor = campo(cabecalho, "CompanyID");
  return std::string(parsing::trim(valor));
}

// FiscalYear trimmed and read as a whole number; nullopt for anything else ("2025/26").
std::optional<long> exercicio(const Cabecalho& cabecalho) {
  return parsing::parse_whole<long>(parsing::trim(campo(cabecalho, "FiscalYear")), parsing::PlusSign::accepted);
}

void mesmo_ficheiro_em_dois_campos(const FicheirosSaft& ficheiros, std::vector<std::string>& mensagens) {
  std::vector<std::pair<std::wstring, std::vector<Periodo>>> grupos;
  for (Periodo periodo : PERIODOS) {
    if (!carregado(ficheiros, periodo)) continue;
    const std::wstring chave = chave_de_ficheiro(ficheiros[periodo]);
    auto grupo = std::find_if(grupos.begin(), grupos.end(), [&](const auto& g) { return g.first == chave; });
    if (grupo == grupos.end()) {
      grupos.push_back({chave, {periodo}});
    } else {
      grupo->second.push_back(periodo);
    }
  }
  for (const auto& [chave, periodos] : grupos) {
    if (periodos.size() < 2) continue;
    std::string nomes;
    for (Periodo periodo : periodos) nomes += (nomes.empty() ? "" : " e ") + nome(periodo);
    mensagens.push_back("O mesmo ficheiro está carregado nos campos " + nomes + ".");
  }
}

void empresas_diferentes(const PorPeriodo<std::optional<Cabecalho>>& cabecalhos, std::vector<std::string>& mensagens) {
  const auto referencia = std::find_if(ORDEM_DE_REFERENCIA.begin(), ORDEM_DE_REFERENCIA.end(),
                                       [&](Periodo p) { return cabecalhos[p] && !nif(*cabecalhos[p]).empty(); });
  if (referencia == ORDEM_DE_REFERENCIA.end()) return;
  const std::string nif_referencia = nif(*cabecalhos[*referencia]);
  for (Periodo periodo : PERIODOS) {
    if (periodo == *referencia || !cabecalhos[periodo]) continue;
    const std::string proprio = nif(*cabecalhos[periodo]);
    if (proprio.empty() || proprio == nif_referencia) continue;
    mensagens.push_back("O NIF do SAF-T de " + nome(periodo) + " (" + proprio + ") é diferente do do SAF-T de " +
                        nome(*referencia) + " (" + nif_referencia + "): não parecem ser da mesma empresa.");
  }
}

void exercicios_desencontrados(const PorPeriodo<std::optional<Cabecalho>>& cabecalhos,
                               std::vector<std::string>& mensagens) {
  const auto referencia = std::find_if(ORDEM_DE_REFERENCIA.begin(), ORDEM_DE_REFERENCIA.end(),
                                       [&](Periodo p) { return cabecalhos[p] && exercicio(*cabecalhos[p]); });
  if (referencia == ORDEM_DE_REFERENCIA.end()) return;
  const long atual = *exercicio(*cabecalhos[*referencia]) - DESLOCAMENTO_DO_EXERCICIO[*referencia];
  for (Periodo periodo : PERIODOS) {
    if (periodo == *referencia || !cabecalhos[periodo]) continue;
    const std::optional<long> ano = exercicio(*cabecalhos[periodo]);
    const long esperado = atual + DESLOCAMENTO_DO_EXERCICIO[periodo];
    if (!ano || *ano == esperado) continue;
    mensagens.push_back("O SAF-T de " + nome(periodo) + " é do exercício " + std::to_string(*ano) +
                        ", mas com o SAF-T de " + nome(*referencia) + " seria de esperar o exercício " +
                        std::to_string(esperado) + ".");
  }
}

}  // namespace

std::string _caminho(std::string_view pasta_trabalho, std::string_view nome_ficheiro) {
  return plataforma::texto_utf8(plataforma::caminho_utf8(pasta_trabalho) / plataforma::caminho_utf8(nome_ficheiro));
}

FicheirosSaft _aplicar_ignorados(const FicheirosSaft& ficheiros, const ExtratosIgnorados& ignorados) {
  FicheirosSaft resultado = ficheiros;
  for (Periodo periodo : PERIODOS) {
    if (ignorados[periodo]) resultado[periodo].clear();
  }
  return resultado;
}

bool pasta_e_de_instalacao(std::string_view pasta_trabalho) noexcept {
  try {
    std::error_code erro;
    const fs::path pasta = fs::canonical(plataforma::caminho_utf8(pasta_trabalho), erro);
    if (erro) return false;
    const fs::path instalacao = fs::canonical(diretorio_instalacao(), erro);
    if (erro) return false;
    return forma_comparavel(pasta) == forma_comparavel(instalacao);
  } catch (...) {
    return false;
  }
}

std::string fonte_da_informacao(const FicheirosSaft& ficheiros) {
  return carregado(ficheiros, Periodo::N) || carregado(ficheiros, Periodo::INTERINOS) ? "SAF-T" : "Extratos";
}

bool extratos_habilitado(const FicheirosSaft& ficheiros) {
  return std::any_of(PERIODOS.begin(), PERIODOS.end(), [&](Periodo p) { return carregado(ficheiros, p); });
}

std::optional<std::string> analise_risco_periodo_atual(const FicheirosSaft& ficheiros) {
  if (carregado(ficheiros, Periodo::N)) return ficheiros.n;
  if (carregado(ficheiros, Periodo::INTERINOS)) return ficheiros.interinos;
  return std::nullopt;
}

bool analise_risco_habilitado(const FicheirosSaft& ficheiros) {
  // Never N+1 off an interim period: the months between its cut and the year end are missing.
  const bool anterior_e_atual = carregado(ficheiros, Periodo::N_MINUS_1) && analise_risco_periodo_atual(ficheiros);
  const bool atual_e_seguinte = carregado(ficheiros, Periodo::N) && carregado(ficheiros, Periodo::N_PLUS_1);
  return anterior_e_atual || atual_e_seguinte;
}

bool balancetes_habilitado(const FicheirosSaft&) { return true; }

bool planeamento_habilitado(const FicheirosSaft&) { return true; }

std::vector<std::string> incoerencias_entre_saft(const FicheirosSaft& ficheiros) {
  std::vector<std::string> mensagens;
  PorPeriodo<std::optional<Cabecalho>> cabecalhos;
  for (Periodo periodo : PERIODOS) {
    if (!carregado(ficheiros, periodo)) continue;
    try {
      cabecalhos[periodo] = read_saft_header(ficheiros[periodo]);
    } catch (const ErroEsperado& erro) {
      mensagens.push_back("Não foi possível ler o cabeçalho do SAF-T de " + nome(periodo) + ": " +
                          erro.mensagem());
    }
  }
  mesmo_ficheiro_em_dois_campos(ficheiros, mensagens);
  if (carregado(ficheiros, Periodo::N) && carregado(ficheiros, Periodo::INTERINOS)) {
    mensagens.push_back(
        "Estão carregados o SAF-T de N e o de Interinos. Não se combinam com sentido: para o período atual todos "
        "os botões usam o N e ignoram o Interinos.");
  }
  empresas_diferentes(cabecalhos, mensagens);
  exercicios_desencontrados(cabecalhos, mensagens);
  return mensagens;
}

ResultadoAcao verificar_totais_do_saft(const std::string& caminho, std::string_view periodo) {
  std::cout << "A verificar os totais do SAF-T de " << periodo << "..." << std::endl;
  const TotaisSaft totais = ler_totais(caminho);
  ResultadoAcao resultado;
  resultado.avisos = avisos_dos_totais(totais, periodo);
  return resultado;
}

namespace {

template <class Filler>
void com_saft(Filler& filler, const FicheirosSaft& ficheiros) {
  filler.saft_n = ficheiros.n;
  filler.saft_n_minus_1 = ficheiros.n_minus_1;
  filler.saft_n_plus_1 = ficheiros.n_plus_1;
  filler.saft_interim = ficheiros.interinos;
}

}  // namespace

ResultadoAcao preencher_balancetes(std::string_view pasta_trabalho, const FicheirosSaft& ficheiros,
                                   const ExtratosIgnorados& ignorados, std::string_view fonte) {
  const FicheirosSaft usados = _aplicar_ignorados(ficheiros, ignorados);
  const std::string livro = _caminho(pasta_trabalho, ZeroUm::NOME_FICHEIRO);
  ResultadoAcao resultado;
  ZeroUm snc(livro, false, std::string(fonte));
  com_saft(snc, usados);
  snc.fill_excel_file();
  resultado.avisos = snc.avisos;
  if (fonte != ZeroUm::FONTE_BALANCETES) {
    BalancetesAnaliticos analiticos(livro);
    com_saft(analiticos, usados);
    analiticos.fill_excel_file();
    resultado.avisos.insert(resultado.avisos.end(), analiticos.avisos.begin(), analiticos.avisos.end());
  }
  return resultado;
}

ResultadoAcao preencher_extratos(std::string_view pasta_trabalho, const FicheirosSaft& ficheiros) {
  ZeroUm extratos(_caminho(pasta_trabalho, ZeroUm::NOME_FICHEIRO), true);
  com_saft(extratos, ficheiros);
  extratos.fill_excel_file();
  ResultadoAcao resultado;
  resultado.avisos = extratos.avisos;
  return resultado;
}

std::vector<std::unique_ptr<Teste>> _bateria_com_caminho(std::string_view pasta_trabalho,
                                                         const std::vector<std::string>& classes) {
  std::vector<std::unique_ptr<Teste>> fillers;
  for (const std::string& rotulo : classes) {
    const ClasseSubstantiva* classe = classe_substantiva(rotulo);
    if (!classe) throw ErroDeValor("classe de teste substantivo desconhecida: '" + rotulo + "'");
    std::unique_ptr<Teste> filler = classe->criar();
    filler->file_name = _caminho(pasta_trabalho, filler->file_name);
    fillers.push_back(std::move(filler));
  }
  return fillers;
}

ResultadoAcao preencher_testes_substantivos(std::string_view pasta_trabalho, const FicheirosSaft& ficheiros,
                                            const ExtratosIgnorados& ignorados,
                                            const std::optional<std::vector<std::string>>& classes,
                                            std::string_view fonte) {
  const FicheirosSaft usados = _aplicar_ignorados(ficheiros, ignorados);
  // Under "Balancetes" an ignored period means: leave its analytic sheet out.
  std::set<std::string, std::less<>> slots_ignorados;
  if (fonte == "Balancetes") {
    for (const Periodo periodo : PERIODOS) {
      if (ignorados[periodo]) slots_ignorados.emplace(_SLOT_POR_IGNORAR[periodo]);
    }
  }
  Orchestrator bateria(usados[Periodo::N], usados[Periodo::N_MINUS_1], usados[Periodo::N_PLUS_1],
                       usados[Periodo::INTERINOS], _caminho(pasta_trabalho, Orchestrator::_LEDGER_WORKBOOK),
                       std::string(fonte), std::move(slots_ignorados));
  std::vector<std::string> rotulos;
  if (classes) {
    rotulos = *classes;
  } else {
    for (const ClasseSubstantiva& c : TODOS()) rotulos.emplace_back(c.rotulo);
  }
  bateria.run(_bateria_com_caminho(pasta_trabalho, rotulos));
  ResultadoAcao resultado;
  resultado.avisos = bateria.avisos;
  return resultado;
}

std::vector<std::string> confirmacoes_externas_ja_preenchidas(std::string_view pasta_trabalho) {
  std::vector<std::string> preenchidas;
  for (const ClasseSubstantiva& classe : CONFIRMACOES_EXTERNAS()) {
    const std::unique_ptr<Teste> filler = classe.criar();
    const auto* cartas = dynamic_cast<const TesteConfirmacoesExternas*>(filler.get());
    const std::string ficheiro = filler->file_name;
    const std::string caminho = _caminho(pasta_trabalho, ficheiro);
    if (!cartas || !std::filesystem::exists(plataforma::caminho_utf8(caminho))) continue;
    std::vector<std::string> folhas;
    try {
      folhas = ooxml::Workbook(plataforma::caminho_utf8(caminho)).sheet_names();  // the sheets are read on demand
    } catch (const std::exception&) {
      continue;  // a file that does not open is the fill's to report
    }
    for (const ConfiguracaoSubstantiva& rubrica : cartas->configuracao().blocos("RUBRICAS")) {
      const std::string modelo = rubrica.bloco("MODELO").texto("FOLHA");
      if (std::find(folhas.begin(), folhas.end(), modelo) == folhas.end()) {
        preenchidas.push_back(rubrica.texto("NOME") + " (" + ficheiro + ")");
      }
    }
  }
  return preenchidas;
}

ResultadoAcao preencher_confirmacoes_externas(std::string_view pasta_trabalho, const FicheirosSaft& ficheiros,
                                              std::string_view fonte, bool atualizar) {
  // Only the current period feeds the letters: N-1 and N+1 are not read.
  Orchestrator bateria(ficheiros[Periodo::N], ficheiros[Periodo::N_MINUS_1], ficheiros[Periodo::N_PLUS_1],
                       ficheiros[Periodo::INTERINOS], _caminho(pasta_trabalho, Orchestrator::_LEDGER_WORKBOOK),
                       std::string(fonte), {}, true);
  std::vector<std::unique_ptr<Teste>> cartas;
  for (const ClasseSubstantiva& classe : CONFIRMACOES_EXTERNAS()) {
    cartas.push_back(classe.criar());
    cartas.back()->file_name = _caminho(pasta_trabalho, cartas.back()->file_name);
  }
  bateria.run_confirmacoes_externas(cartas, atualizar);
  ResultadoAcao resultado;
  resultado.avisos = bateria.avisos;
  return resultado;
}

const PorPeriodo<std::string_view> _SLOT_POR_IGNORAR = [] {
  PorPeriodo<std::string_view> slots;
  slots[Periodo::N] = "extrato";
  slots[Periodo::N_MINUS_1] = "extrato_n_minus_1";
  slots[Periodo::N_PLUS_1] = "extrato_n_plus_1";
  slots[Periodo::INTERINOS] = "extrato_interim";
  return slots;
}();

const std::vector<std::string_view> GRUPOS_AMOSTRAGEM = {"Gastos", "Rendimentos", "Inventários"};
const std::vector<std::pair<std::string_view, double>> NIVEIS_CONFIANCA = {
    {"Risco baixo - 90%", 0.9}, {"Risco moderado - 95%", 0.95}, {"Risco alto - 99%", 0.99}};

std::pair<std::string, std::string> resolver_folha_procedimento(std::string_view rotulo) {
  std::vector<std::string> partes;
  std::string_view resto = rotulo;
  while (partes.size() < 2) {
    const std::size_t separador = resto.find(" - ");
    if (separador == std::string_view::npos) break;
    partes.emplace_back(resto.substr(0, separador));
    resto.remove_prefix(separador + 3);
  }
  partes.emplace_back(resto);  // the description may hold " - " itself
  if (partes.size() < 2) throw ErroDeValor("Entrada de amostragem inválida: '" + std::string(rotulo) + "'");
  const std::string& grupo = partes[0];
  const std::string& folha = partes[1];
  if (std::find(GRUPOS_AMOSTRAGEM.begin(), GRUPOS_AMOSTRAGEM.end(), grupo) == GRUPOS_AMOSTRAGEM.end()) {
    throw ErroDeValor("Grupo de amostragem desconhecido: '" + grupo + "'");
  }
  const std::vector<std::string> folhas = filler_documental(grupo)->folhas_amostraveis();
  if (std::find(folhas.begin(), folhas.end(), folha) == folhas.end()) {
    throw ErroDeValor("A folha '" + folha + "' não existe no grupo '" + grupo + "'.");
  }
  return {grupo, folha};
}

double resolver_nivel_confianca(std::string_view rotulo) {
  for (const auto& [texto, nivel] : NIVEIS_CONFIANCA) {
    if (texto == rotulo) return nivel;
  }
  throw ErroDeValor("Nível de confiança desconhecido: '" + std::string(rotulo) + "'");
}

namespace {

std::string ficheiro_do_grupo(std::string_view pasta_trabalho, const std::string& grupo) {
  const auto filler = filler_documental(grupo);
  if (!filler) throw ErroDeValor("Grupo de amostragem desconhecido: '" + grupo + "'");
  return _caminho(pasta_trabalho, filler->file_name);
}

ResultadoAcao resultado_da_amostragem(
    std::string_view pasta_trabalho, const PedidoAmostragem& pedido,
    const std::function<std::optional<amostragem_folha::RelatorioAmostragem>(const PedidoAmostragem&, const std::string&)>& correr) {
  const std::string ficheiro = ficheiro_do_grupo(pasta_trabalho, pedido.grupo);
  ResultadoAcao resultado;
  try {
    const auto relatorio = correr(pedido, ficheiro);
    if (!relatorio) {
      resultado.avisos.push_back(plataforma::texto_utf8(plataforma::caminho_utf8(ficheiro).filename()) + " não existe.");
      return resultado;
    }
    resultado.avisos = relatorio->avisos;
    resultado.valor = *relatorio;
  } catch (const ConfiancaExigeTotalidade& erro) {
    resultado.avisos = {erro.what()};
  }
  return resultado;
}

}  // namespace

ResultadoAcao calcular_dimensao_amostra(std::string_view pasta_trabalho, const PedidoAmostragem& pedido) {
  return resultado_da_amostragem(pasta_trabalho, pedido, [](const PedidoAmostragem& p, const std::string& f) {
    return calcular_dimensao_amostra(p, f);
  });
}

ResultadoAcao gerar_amostra(std::string_view pasta_trabalho, const PedidoAmostragem& pedido) {
  return resultado_da_amostragem(pasta_trabalho, pedido,
                                 [](const PedidoAmostragem& p, const std::string& f) { return gerar_amostra(p, f); });
}

std::size_t reforco_amostragem_disponivel(std::string_view pasta_trabalho, const PedidoAmostragem& pedido) {
  try {
    const auto relatorio = calcular_dimensao_amostra(pedido, ficheiro_do_grupo(pasta_trabalho, pedido.grupo));
    return relatorio && relatorio->reforco_disponivel ? relatorio->reforco_elementos : 0;
  } catch (...) {
    // The run that follows reports the failure.
    return 0;
  }
}

ResultadoAcao preencher_analise_risco(std::string_view pasta_trabalho, const FicheirosSaft& ficheiros) {
  AnaliseRisco analise(_caminho(pasta_trabalho, AnaliseRisco::NOME_FICHEIRO));
  analise.saft_n = analise_risco_periodo_atual(ficheiros).value_or("");
  analise.saft_n_minus_1 = ficheiros.n_minus_1;
  // Never a cut-off of N+1 against an interim period.
  if (carregado(ficheiros, Periodo::N)) analise.saft_n_plus_1 = ficheiros.n_plus_1;
  analise.caminho_planeamento = _caminho(pasta_trabalho, "Planeamento.xlsx");
  analise.fill_excel_file();
  ResultadoAcao resultado;
  resultado.avisos = analise.avisos;
  return resultado;
}

ResultadoAcao preencher_planeamento(std::string_view pasta_trabalho, const FicheirosSaft& ficheiros, std::string_view fonte) {
  Planeamento planeamento(analise_risco_periodo_atual(ficheiros).value_or(""), ficheiros.n_minus_1,
                          _caminho(pasta_trabalho, ZeroUm::NOME_FICHEIRO), std::string(fonte));
  planeamento.file_name = _caminho(pasta_trabalho, Planeamento::NOME_FICHEIRO);
  std::error_code erro;
  if (!fs::exists(plataforma::caminho_utf8(planeamento.file_name), erro)) {
    throw ErroEsperado(std::string(Planeamento::NOME_FICHEIRO) + " não existe.");
  }
  planeamento.fill_excel_file();
  ResultadoAcao resultado;
  resultado.avisos = planeamento.avisos;
  return resultado;
}

ResultadoAcao computar_riscos_rubricas(std::string_view pasta_trabalho) {
  RDMRubrica matriz;
  matriz.file_name = _caminho(pasta_trabalho, RDMRubrica::NOME_FICHEIRO);
  std::error_code erro;
  if (!fs::exists(plataforma::caminho_utf8(matriz.file_name), erro)) {
    throw ErroEsperado(std::string(RDMRubrica::NOME_FICHEIRO) + " não existe.");
  }
  matriz.fill_excel_file();
  ResultadoAcao resultado;
  resultado.avisos = matriz.avisos;
  return resultado;
}

// ---------------------------------------------------------------------------------------------
// Updates

ResultadoAcao verificar_atualizacoes(const OrigemAtualizacoes& origem) {
  const LigacaoSegura ligacao = origem.ligacao;
  const ResultadoVerificacao verificacao = verificar_atualizacao(
      VERSAO, origem.url_manifesto, [ligacao](const std::string& url) { return _obter_texto(url, ligacao); });
  ResultadoAcao resultado;
  if (verificacao.aviso) resultado.avisos.push_back(*verificacao.aviso);
  if (verificacao.info) resultado.valor = *verificacao.info;
  return resultado;
}

ResultadoAcao instalar_atualizacao(const InfoAtualizacao& info, const std::optional<std::string>& pasta_trabalho,
                                   const Progresso& progresso, const LigacaoSegura& ligacao) {
  // What is installed is never older than what runs, whatever record the caller holds.
  int ordem = 0;
  try {
    ordem = comparar_versoes(info.versao, VERSAO);
  } catch (const ErroDeValor& erro) {
    throw ErroAtualizacao(erro.mensagem());
  }
  if (ordem <= 0) {
    std::string mensagem = "A versão ";
    mensagem += info.versao;
    mensagem += " não é mais recente do que a instalada (";
    mensagem += VERSAO;
    mensagem += "), por isso a atualização não foi aplicada.";
    throw ErroAtualizacao(mensagem);
  }
  const fs::path instalacao = diretorio_instalacao();
  if (necessita_elevacao()) std::cout << "Esta atualização vai pedir autorização de administrador." << std::endl;
  std::cout << "A descarregar a versão " << info.versao << "..." << std::endl;
  const fs::path pasta = _pasta_atualizacao();
  const fs::path arquivo =
      descarregar(info, pasta, progresso ? progresso : _progresso_download(),
                  [ligacao](const std::string& url, const ReceberBloco& receber) { _obter_blocos(url, receber, ligacao); });
  std::cout << "Descarregado com sucesso." << std::endl;
  std::cout << "A preparar a atualização..." << std::endl;
  const fs::path staging = preparar_staging(arquivo, pasta / "staging");
  std::cout << "A aplicar a atualização..." << std::endl;
  lancar_aplicacao(staging, instalacao, pasta_trabalho);
  std::cout << "A fechar o programa para concluir a atualização..." << std::endl;
  ResultadoAcao resultado;
  resultado.valor = info;
  return resultado;
}

bool necessita_elevacao() { return !instalacao_gravavel(); }

Progresso _progresso_download(std::ostream& saida, std::function<std::chrono::steady_clock::time_point()> relogio) {
  using Relogio = std::chrono::steady_clock;
  if (!relogio) relogio = &Relogio::now;
  auto ultima = std::make_shared<std::optional<Relogio::time_point>>();
  return [&saida, relogio, ultima](std::uint64_t lidos, std::uint64_t total) {
    // A count with no denominator would read as a fault, not as progress.
    if (total == 0) return;
    const bool final = lidos >= total;
    const Relogio::time_point agora = relogio();
    if (!final && *ultima && agora - **ultima < std::chrono::duration<double>(INTERVALO_PROGRESSO_SEGUNDOS)) return;
    *ultima = agora;
    // nearbyint rounds a half to the even neighbour, as the line promises.
    const double percentagem = std::min(100.0, std::nearbyint(100.0 * static_cast<double>(lidos) / static_cast<double>(total)));
    // Tenths by hand: the C library's "%.1f" would follow a locale Qt may have set.
    const auto mb = [](std::uint64_t bytes) {
      const auto decimas = static_cast<std::uint64_t>(std::nearbyint(static_cast<double>(bytes) * 10.0 / 1048576.0));
      return std::to_string(decimas / 10) + "." + std::to_string(decimas % 10);
    };
    saida << "A descarregar... " << static_cast<int>(percentagem) << "% (" << mb(lidos) << " / " << mb(total) << " MB)\r"
          << std::flush;
  };
}

}  // namespace corvalis
