#pragma once

#include <any>
#include <memory>
#include <chrono>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/excel_writer/substantive/bateria.hpp"
#include "app/periodos.hpp"
#include "app/update/atualizacoes.hpp"

namespace corvalis {

class Teste;

// The action layer's shared records and the rules over the loaded SAF-T set. The window calls
// these and shows what comes back; nothing here knows the window toolkit.

// The SAF-T file loaded in each period slot, as a full UTF-8 path; "" means nothing loaded.
using FicheirosSaft = PorPeriodo<std::string>;

// The window's four ignore check boxes, all off by default.
using ExtratosIgnorados = PorPeriodo<bool>;

// What every action returns: the warnings it collected and, for a few actions, a value.
struct ResultadoAcao {
  std::vector<std::string> avisos;
  std::any valor;
};

// The working file's absolute path inside the engagement folder (both as UTF-8 text).
std::string _caminho(std::string_view pasta_trabalho, std::string_view nome_ficheiro);

// A copy of `ficheiros` without the slots whose ignore flag is set.
FicheirosSaft _aplicar_ignorados(const FicheirosSaft& ficheiros, const ExtratosIgnorados& ignorados);

// True when the engagement folder is the install folder (links resolved, compared as the
// platform compares paths); false when either cannot be resolved.
bool pasta_e_de_instalacao(std::string_view pasta_trabalho) noexcept;

// "SAF-T" when N or Interinos is loaded, otherwise "Extratos".
std::string fonte_da_informacao(const FicheirosSaft& ficheiros);

// Command 2 (ledgers): some slot loaded.
bool extratos_habilitado(const FicheirosSaft& ficheiros);

// The current period of the risk analysis: N when loaded, else Interinos, else none.
std::optional<std::string> analise_risco_periodo_atual(const FicheirosSaft& ficheiros);

// Command 3 (risk analysis): a cut-off pair exists, N-1 with N or Interinos, or N with N+1.
bool analise_risco_habilitado(const FicheirosSaft& ficheiros);

// Commands 1 and 4: always available; without a SAF-T they read the ledger sheets.
bool balancetes_habilitado(const FicheirosSaft& ficheiros);
bool planeamento_habilitado(const FicheirosSaft& ficheiros);

// Messages about loaded files that do not fit together (unreadable header, one file in two
// slots, N with Interinos, different NIFs, fiscal years out of step); empty when they fit.
// Reads only each file's Header. A file that can no longer be opened throws the file error.
std::vector<std::string> incoerencias_entre_saft(const FicheirosSaft& ficheiros);

// Command 1: the "SNC" sheet of 01_BL.xlsx from the loaded set less the ignored periods, then,
// unless the source is "Balancetes" (whose sheets are then the input), the analytic sheets. The
// warnings are the SNC fill's followed by the analytic fill's.
ResultadoAcao preencher_balancetes(std::string_view pasta_trabalho, const FicheirosSaft& ficheiros,
                                   const ExtratosIgnorados& ignorados, std::string_view fonte = "SAF-T");

// Command 2: every loaded period's ledger onto its "Extrato" sheet of 01_BL.xlsx (the ignore
// flags do not apply).
ResultadoAcao preencher_extratos(std::string_view pasta_trabalho, const FicheirosSaft& ficheiros);

// One substantive-test filler per label (the window's step-6 check boxes), in the given order, each
// pointed at its working file in the engagement folder. An unknown label is a value error.
std::vector<std::unique_ptr<Teste>> _bateria_com_caminho(std::string_view pasta_trabalho,
                                                         const std::vector<std::string>& classes);

// Command 6: the substantive battery over the loaded set less the ignored periods, on the fillers
// of `classes` in that order (all of them when absent). Its warnings are the battery's.
ResultadoAcao preencher_testes_substantivos(std::string_view pasta_trabalho, const FicheirosSaft& ficheiros,
                                            const ExtratosIgnorados& ignorados,
                                            const std::optional<std::vector<std::string>>& classes = std::nullopt,
                                            std::string_view fonte = "SAF-T");

// The ledger slot of the battery that each ignored period stands for under "Balancetes".
extern const PorPeriodo<std::string_view> _SLOT_POR_IGNORAR;

// Command 7's question first: "{NOME} ({ficheiro})" for each letter rubric already filled (its
// modelo sheet is gone) in the engagement's letter workbooks; empty when none was filled yet.
std::vector<std::string> confirmacoes_externas_ja_preenchidas(std::string_view pasta_trabalho);

// Command 7: the confirmation letters from the current period (N, else Interinos; the ignore
// flags do not apply), updating rubrics already filled only with `atualizar`.
ResultadoAcao preencher_confirmacoes_externas(std::string_view pasta_trabalho, const FicheirosSaft& ficheiros,
                                              std::string_view fonte = "SAF-T", bool atualizar = false);

// The sampling panel's groups (each a document-level workbook) and confidence entries.
extern const std::vector<std::string_view> GRUPOS_AMOSTRAGEM;
extern const std::vector<std::pair<std::string_view, double>> NIVEIS_CONFIANCA;

// "Gastos - 1600.102.3 - FSE" -> ("Gastos", "1600.102.3"), the sheet checked by name against the
// group's sampleable sheets. A bad entry is a value error.
std::pair<std::string, std::string> resolver_folha_procedimento(std::string_view rotulo);
// "Risco moderado - 95%" -> 0.95; any other text is a value error.
double resolver_nivel_confianca(std::string_view rotulo);

// The two sampling commands on the group's working file in the engagement folder: the report's
// warnings (or, when only the whole rubric would do, that message alone; when the workbook is
// missing, "{ficheiro} não existe."), and the report as the value.
ResultadoAcao calcular_dimensao_amostra(std::string_view pasta_trabalho, const PedidoAmostragem& pedido);
ResultadoAcao gerar_amostra(std::string_view pasta_trabalho, const PedidoAmostragem& pedido);
// How many rows the reforço outside the window would add (0 when none, or on any failure).
std::size_t reforco_amostragem_disponivel(std::string_view pasta_trabalho, const PedidoAmostragem& pedido);

// Command 3: AnaliseRisco.xlsx from the current period (N, else Interinos), N-1, and N+1 only
// beside a real N, with the engagement's Planeamento.xlsx for the trivial threshold (the ignore
// flags and the source do not apply).
ResultadoAcao preencher_analise_risco(std::string_view pasta_trabalho, const FicheirosSaft& ficheiros);

// Command 4: Planeamento.xlsx from the current period (N, else Interinos) and N-1, or the ledger
// or analytic sheets of the engagement's 01_BL.xlsx as `fonte` says (the ignore flags do not
// apply). A missing Planeamento.xlsx is an ErroEsperado "Planeamento.xlsx não existe.".
ResultadoAcao preencher_planeamento(std::string_view pasta_trabalho, const FicheirosSaft& ficheiros,
                                    std::string_view fonte = "SAF-T");

// Command 5: the matrix "Risco das rúbricas" of the engagement's Planeamento.xlsx, rebuilt from
// the situations the auditor flagged in it; no SAF-T. A missing Planeamento.xlsx is an
// ErroEsperado "Planeamento.xlsx não existe.".
ResultadoAcao computar_riscos_rubricas(std::string_view pasta_trabalho);

// The control-total check run after a load: prints a progress line, reads the totals and
// returns their warnings. A malformed file throws ErroEsperado.
ResultadoAcao verificar_totais_do_saft(const std::string& caminho, std::string_view periodo);

// Where the update actions look: the manifest address (absent: url_manifesto()) and the trust
// of the connection. The window uses the defaults; corvalis-lote may name both.
struct OrigemAtualizacoes {
  std::optional<std::string> url_manifesto;
  LigacaoSegura ligacao;
};

// The update check as an action: `avisos` holds the check's warning, if any; `valor` the
// InfoAtualizacao of a newer version, or nothing. Never throws for what fails outside the program.
ResultadoAcao verificar_atualizacoes(const OrigemAtualizacoes& origem = {});

// Installs `info`: downloads and verifies it, unpacks it into the work folder's "staging" and
// hands over to the staged executable, which replaces the install folder once this process ends
// and reopens the window on `pasta_trabalho`. Prints the progress lines; the caller must quit
// right after it returns. Refuses a version not newer than VERSAO. Throws ErroAtualizacao.
ResultadoAcao instalar_atualizacao(const InfoAtualizacao& info, const std::optional<std::string>& pasta_trabalho = {},
                                   const Progresso& progresso = {}, const LigacaoSegura& ligacao = {});

// Whether the install folder fails the write test: only for the notice before a download.
bool necessita_elevacao();

// A new download reporter: "A descarregar... {p}% ({lidos} / {total} MB)" ended by a carriage
// return, at most one line each INTERVALO_PROGRESSO_SEGUNDOS by `relogio` but always the last,
// nothing when the total is unknown. `saida` must outlive the reporter.
Progresso _progresso_download(std::ostream& saida = std::cout,
                              std::function<std::chrono::steady_clock::time_point()> relogio = {});

}  // namespace corvalis
