/*
 * Lists the substantive test classes under their labels, builds their fillers, routes sampling
 * requests to a group's document-level filler, and runs the battery. The `Orchestrator`
 * constructor loads each period's ledger once. SAF-T files for N-1 and N+1 are read on their own
 * threads while N is read on the calling thread; without a SAF-T file a period is read from the
 * ledger workbook's sheets or trial balances. `_correr` then gives the same shared ledgers and one
 * shared trial-balance cache to each filler in turn. A filler whose working file is missing or
 * whose largest sheet exceeds the row limit is skipped. Warnings and failures are gathered into
 * `avisos`, so a failing workbook does not stop the others.
 */
#include "app/excel_writer/substantive/bateria.hpp"

#include <algorithm>
#include <filesystem>
#include <future>
#include <iostream>

#include "app/erros.hpp"
#include "app/numeros.hpp"
#include "app/excel_writer/substantive/analise_documental.hpp"
#include "app/excel_writer/balancetes_analiticos.hpp"
#include "app/excel_writer/substantive/confirmacoes_externas.hpp"
#include "app/excel_writer/substantive/contas_correntes.hpp"
#include "app/excel_writer/substantive/reconciliacao_saldos.hpp"
#include "app/excel_writer/substantive/gastos.hpp"
#include "app/excel_writer/substantive/inventarios.hpp"
#include "app/excel_writer/substantive/investimentos.hpp"
#include "app/excel_writer/substantive/investimentos_financeiros.hpp"
#include "app/excel_writer/substantive/rendimentos.hpp"
#include "app/plataforma.hpp"

namespace corvalis {

namespace {

// The stored factory builds a new default-constructed `Filler` on each call, returned as a
// `Teste`.
template <class Filler>
ClasseSubstantiva classe(std::string_view rotulo) {
  return {rotulo, [] { return std::unique_ptr<Teste>(std::make_unique<Filler>()); }};
}

}  // namespace

const std::vector<ClasseSubstantiva>& TODOS() {
  // Built on the first call and shared afterwards; this order is the order in which `run` fills
  // the workbooks.
  static const std::vector<ClasseSubstantiva> todos = {
      classe<CaixaDO>("Caixa/DO"),
      classe<FinanciamentosObtidos>("Fin. Obtidos"),
      classe<AtivosFixosTangiveis>("AFT"),
      classe<AtivosIntangiveis>("AI"),
      classe<PropriedadesInvestimento>("PI"),
      classe<InvestimentosFinanceiros>("Inv. Fin."),
      classe<Gastos>("Gastos"),
      classe<Rendimentos>("Rendimentos"),
      classe<Inventarios>("Inventários"),
      classe<CreditosAReceber>("Cred. Receber"),
      classe<DividasAPagar>("Dív. Pagar"),
  };
  return todos;
}

const std::vector<ClasseSubstantiva>& CONFIRMACOES_EXTERNAS() {
  static const std::vector<ClasseSubstantiva> cartas = {
      classe<CreditosAReceberConfirmacoesExternas>("Cred. Receber"),
      classe<DividasAPagarConfirmacoesExternas>("Dív. Pagar"),
  };
  return cartas;
}

const ClasseSubstantiva* classe_substantiva(std::string_view rotulo) {
  for (const ClasseSubstantiva& c : TODOS()) {
    if (c.rotulo == rotulo) return &c;
  }
  return nullptr;
}

std::unique_ptr<ClasseComAnaliseDocumental> filler_documental(std::string_view grupo) {
  const ClasseSubstantiva* classe = classe_substantiva(grupo);
  std::unique_ptr<Teste> filler = classe ? classe->criar() : nullptr;
  // An unknown label, or a class not derived from `ClasseComAnaliseDocumental`, gives null; the
  // new filler is then destroyed with `filler`.
  if (!dynamic_cast<ClasseComAnaliseDocumental*>(filler.get())) return nullptr;
  // The check above makes the `static_cast` valid, and `release` passes ownership to the result.
  return std::unique_ptr<ClasseComAnaliseDocumental>(static_cast<ClasseComAnaliseDocumental*>(filler.release()));
}

namespace {

// The group's filler at `file_name`, or nothing when the file is missing.
std::unique_ptr<ClasseComAnaliseDocumental> filler_de_amostragem(const PedidoAmostragem& pedido,
                                                                const std::string& file_name) {
  std::unique_ptr<ClasseComAnaliseDocumental> f = filler_documental(pedido.grupo);
  // An unknown or non-document group throws, whereas a missing file below only returns nothing.
  if (!f) throw ErroDeValor("Grupo de amostragem desconhecido: '" + pedido.grupo + "'");
  // An empty `file_name` keeps the filler's own working-file name.
  if (!file_name.empty()) f->file_name = file_name;
  // A missing file prints a message and returns null, so the callers return nullopt without
  // throwing.
  if (!std::filesystem::exists(plataforma::caminho_utf8(f->file_name))) {
    std::cout << nome_de_ficheiro(f->file_name) << " não existe." << std::endl;
    return nullptr;
  }
  return f;
}

}  // namespace

std::optional<amostragem_folha::RelatorioAmostragem> calcular_dimensao_amostra(const PedidoAmostragem& p,
                                                                              const std::string& file_name) {
  const auto filler = filler_de_amostragem(p, file_name);
  if (!filler) return std::nullopt;
  auto relatorio = filler->calcular_dimensao_amostra(p.folha, p.nivel_confianca, p.erro_tolerado, p.falhas_esperadas,
                                                     p.modo, p.data_inicio, p.data_fim);
  // The summary is printed before the report is returned.
  std::cout << relatorio.resumo() << std::endl;
  return relatorio;
}

std::optional<amostragem_folha::RelatorioAmostragem> gerar_amostra(const PedidoAmostragem& p, const std::string& file_name) {
  const auto filler = filler_de_amostragem(p, file_name);
  if (!filler) return std::nullopt;
  auto relatorio = filler->gerar_amostra(p.folha, p.nivel_confianca, p.erro_tolerado, p.falhas_esperadas, p.modo,
                                         p.data_inicio, p.data_fim, p.semente, p.aplicar_reforco, p.semente_reforco);
  std::cout << relatorio.resumo() << std::endl;
  return relatorio;
}

Orchestrator::Orchestrator(std::string saft_n, std::string saft_n_minus_1, std::string saft_n_plus_1,
                           std::string saft_interim, std::string ledger_workbook, std::string fonte,
                           std::set<std::string, std::less<>> slots_ignorados, bool so_periodo_corrente)
    : _ledger_workbook(std::move(ledger_workbook)), _fonte(std::move(fonte)), _slots_ignorados(std::move(slots_ignorados)) {
  exigir_fonte_valida(_fonte);
  // With trial balances as the source, every SAF-T path is dropped, so each period is read by
  // `_ler` from the ledger workbook.
  if (_fonte == "Balancetes") saft_n = saft_n_minus_1 = saft_n_plus_1 = saft_interim = "";
  // Clearing these paths means no thread is started for the prior or next period.
  if (so_periodo_corrente) saft_n_minus_1 = saft_n_plus_1 = "";
  // The other periods' SAF-T files are read beside N's, each on its own thread: a reading keeps
  // one core busy. The messages go out first, in the periods' order.
  for (const auto& [periodo, saft] : {std::pair{"N", &saft_n}, {"N-1", &saft_n_minus_1}, {"N+1", &saft_n_plus_1}}) {
    // These messages are printed here in period order because the side threads start before N is
    // read; that is why N's `_ler` call passes `anunciar` as false.
    if (!saft->empty()) std::cout << "A ler o SAF-T de '" << periodo << "'..." << std::endl;
  }
  // An empty path returns an invalid future. A side reading passes no `FichaSaft`, so only N and
  // Interinos keep one.
  const auto ler_ao_lado = [](const std::string& saft) {
    std::future<ExtratoPartilhado> lido;
    if (!saft.empty()) {
      // The path is copied into the task, and `std::launch::async` makes it run on a new thread.
      lido = std::async(std::launch::async, [saft] {
        return ExtratoPartilhado(std::make_shared<const ExtratoOuBalancete>(Extrato::from_saft(saft, nullptr)));
      });
    }
    return lido;
  };
  std::future<ExtratoPartilhado> n_minus_1 = ler_ao_lado(saft_n_minus_1), n_plus_1 = ler_ao_lado(saft_n_plus_1);
  bool vazio = false;
  // N is read on this thread while the other two run. If this read throws, the destructors of the
  // `std::async` futures still wait for both side readings before the exception leaves.
  _n = _ler("N", "extrato", saft_n, _n_vazio, &_ficha_n, false);
  if (!so_periodo_corrente) {
    // `get` waits for the side reading and rethrows its exception. Without a future, the empty
    // path sends `_ler` to the ledger workbook; `vazio` is a scratch flag that is not used
    // further.
    _n_minus_1 = n_minus_1.valid() ? n_minus_1.get() : _ler("N-1", "extrato_n_minus_1", "", vazio, nullptr);
    _n_plus_1 = n_plus_1.valid() ? n_plus_1.get() : _ler("N+1", "extrato_n_plus_1", "", vazio, nullptr);
  }
  // Interinos only stands in for N: with N at hand it would be read for nothing.
  if (!_n) _interim = _ler("Interinos", "extrato_interim", saft_interim, _interim_vazio, &_ficha_interim);
}

// Sources in priority order: the SAF-T file, then trial balances, then the ledger workbook's
// "Extrato <period>" sheet. `vazio` is set only when the source exists but yields nothing or is
// ignored.
ExtratoPartilhado Orchestrator::_ler(std::string_view periodo, std::string_view slot, const std::string& saft,
                                     bool& vazio, std::shared_ptr<const FichaSaft>* ficha, bool anunciar) {
  if (!saft.empty()) {
    if (anunciar) std::cout << "A ler o SAF-T de '" << periodo << "'..." << std::endl;
    auto lida = std::make_shared<FichaSaft>();
    // The `FichaSaft` is filled and handed out only when the caller asks for it.
    auto extrato = std::make_shared<const ExtratoOuBalancete>(Extrato::from_saft(saft, ficha ? lida.get() : nullptr));
    if (ficha) *ficha = std::move(lida);
    return extrato;
  }
  if (_fonte == "Balancetes") {
    if (_slots_ignorados.contains(slot)) {
      vazio = true;
      return nullptr;
    }
    // A missing workbook returns null without setting `vazio`, so `_aviso_do_periodo_corrente`
    // stays silent; `run` warns about the missing file instead.
    if (!std::filesystem::exists(plataforma::caminho_utf8(_ledger_workbook))) return nullptr;
    const auto linhas = ler_balancete_analitico(_ledger_workbook, std::string(periodo),
                                                [this](const std::string& aviso) { avisos.push_back(aviso); });
    // A missing sheet and an empty sheet are both treated as empty.
    if (!linhas || linhas->empty()) {
      vazio = true;
      return nullptr;
    }
    return std::make_shared<const ExtratoOuBalancete>(Balancete::from_balancete_analitico(*linhas));
  }
  if (!std::filesystem::exists(plataforma::caminho_utf8(_ledger_workbook))) return nullptr;
  Extrato lido = Extrato::from_ledger_sheet(_ledger_workbook, std::string("Extrato ").append(periodo));
  if (lido.linhas().empty()) {
    vazio = true;
    return nullptr;
  }
  return std::make_shared<const ExtratoOuBalancete>(std::move(lido));
}

void Orchestrator::_aviso_do_periodo_corrente() {
  // Warns only when N and Interinos were both found empty; a period that is null for another
  // reason raises no warning here.
  if (!_n_vazio || !_interim_vazio) return;
  const std::string livro = nome_de_ficheiro(_ledger_workbook);
  if (_fonte == "Balancetes") {
    avisos.push_back("Período corrente: as folhas do balancete analítico 'N' e 'Interinos' de " + livro +
                     " não têm dados (ou foram marcadas para ignorar) - os testes do período corrente serão saltados.");
    return;
  }
  avisos.push_back("Período corrente: não foi carregado SAF-T de N nem de Interinos e as folhas 'Extrato N' e "
                   "'Extrato Interinos' de " + livro + " estão vazias - os testes do período corrente serão saltados.");
}

namespace {

// The fillers of a list of classes, each at its working file's bare name (the current folder).
std::vector<std::unique_ptr<Teste>> criar(const std::vector<ClasseSubstantiva>& classes) {
  std::vector<std::unique_ptr<Teste>> fillers;
  // Each run builds new fillers, so no state is carried over from an earlier run.
  for (const ClasseSubstantiva& c : classes) fillers.push_back(c.criar());
  return fillers;
}

}  // namespace

void Orchestrator::run() { run(criar(TODOS())); }

void Orchestrator::run(const std::vector<std::unique_ptr<Teste>>& fillers) {
  // A missing ledger workbook only adds a warning; the fill goes on.
  if (!std::filesystem::exists(plataforma::caminho_utf8(_ledger_workbook))) {
    avisos.push_back(nome_de_ficheiro(_ledger_workbook) +
                     " não existe - as referências externas '=[..]SNC!' ('Total em Balanço') nas folhas de teste "
                     "ficarão a zero até preencher a folha 01.");
  }
  _aviso_do_periodo_corrente();
  _correr(fillers);
  std::cout << "Bateria de testes substantivos terminada." << std::endl;
}

void Orchestrator::run_confirmacoes_externas(bool atualizar) { run_confirmacoes_externas(criar(CONFIRMACOES_EXTERNAS()), atualizar); }

void Orchestrator::run_confirmacoes_externas(const std::vector<std::unique_ptr<Teste>>& fillers, bool atualizar) {
  _aviso_do_periodo_corrente();
  // N's `FichaSaft` when N is loaded, else Interinos'; both come only from SAF-T files, so the
  // pointer is null when the ledgers were read from sheets.
  const std::shared_ptr<const FichaSaft> ficha = _n ? _ficha_n : _ficha_interim;
  for (const std::unique_ptr<Teste>& filler : fillers) {
    // Only confirmation-letter fillers receive these settings; any other filler runs unchanged.
    if (auto* cartas = dynamic_cast<TesteConfirmacoesExternas*>(filler.get())) {
      cartas->atualizar = atualizar;
      cartas->ficha = ficha;
      cartas->ledger_workbook = _ledger_workbook;
    }
  }
  _correr(fillers);
  std::cout << "Folhas de confirmações externas terminadas." << std::endl;
}

void Orchestrator::_correr(const std::vector<std::unique_ptr<Teste>>& fillers) {
  // Each period's trial balance is totalled once for the whole run.
  const auto balancetes = std::make_shared<BalancetesPartilhados>();
  for (const std::unique_ptr<Teste>& filler : fillers) {
    const std::string ficheiro = nome_de_ficheiro(filler->file_name);
    if (!std::filesystem::exists(plataforma::caminho_utf8(filler->file_name))) {
      avisos.push_back(ficheiro + " não existe - a avançar.");
      continue;
    }
    // All fillers receive the same shared ledgers, so no ledger is copied or read again.
    filler->extrato = _n;
    filler->extrato_n_minus_1 = _n_minus_1;
    filler->extrato_n_plus_1 = _n_plus_1;
    filler->extrato_interim = _interim;
    filler->balancetes = balancetes;
    try {
      // The limit is a worksheet's: what counts is the largest sheet, not the sum over sheets.
      const std::optional<std::size_t> previstas = filler->linhas_da_maior_folha_prevista();
      // Sheets of 700000 and 600000 lines sum to 1.3 million, but only the 700000 is compared with
      // the limit.
      if (previstas && *previstas > LIMITE_LINHAS_FOLHA) {
        avisos.push_back(ficheiro + ": teria mais de " + format_number(LIMITE_LINHAS_FOLHA, 0) +
                         " linhas de extrato, o que excede o limite de linhas do Excel - não foi preenchido.");
        continue;
      }
      std::cout << "A preencher " << ficheiro << "..." << std::endl;
      filler->fill_excel_file();
      avisos.insert(avisos.end(), filler->avisos.begin(), filler->avisos.end());
    } catch (const std::exception& erro) {
      // Warnings the filler gathered before it threw are kept, and they come before its failure
      // message. Only `std::exception` is caught here.
      avisos.insert(avisos.end(), filler->avisos.begin(), filler->avisos.end());
      avisos.push_back(ficheiro + ": falhou a preencher - " + erro.what());
    }
  }
}

}  // namespace corvalis
