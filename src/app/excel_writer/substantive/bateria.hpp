#pragma once

// The substantive battery: each period read once (its SAF-T, else its ledger sheet of 01_BL.xlsx,
// or under "Balancetes" its analytic trial-balance sheet), lent to every filler of the run, one
// after another; a missing workbook, a sheet that would overflow the worksheet or a failing fill
// is a warning, and the next filler still runs. The confirmation letters run the same way, apart.

#include <array>
#include <functional>
#include <set>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/excel_writer/substantive/amostragem_folha.hpp"
#include "app/excel_writer/teste.hpp"
#include "app/saft_parser/saft_parser.hpp"

namespace corvalis {

class ClasseComAnaliseDocumental;

// A substantive-test filler as the window's check boxes name it.
struct ClasseSubstantiva {
  std::string_view rotulo;
  std::function<std::unique_ptr<Teste>()> criar;  // with its working file's bare name
};

// The fillers the battery runs, in its order.
const std::vector<ClasseSubstantiva>& TODOS();
// The confirmation-letter fillers, in their order (receivables, then payables).
const std::vector<ClasseSubstantiva>& CONFIRMACOES_EXTERNAS();
// The class of a check box's label; null when none.
const ClasseSubstantiva* classe_substantiva(std::string_view rotulo);

// A new document-level filler of a sampling group ("Gastos", "Rendimentos", "Inventários"), with its
// working file's bare name; null for any other label.
std::unique_ptr<ClasseComAnaliseDocumental> filler_documental(std::string_view grupo);

// The sampling of one sheet of a document-level workbook (`grupo`: "Gastos", "Rendimentos" or
// "Inventários") at `file_name`: nothing, after printing "{ficheiro} não existe.", when the file is
// missing; otherwise the report, whose summary is printed.
struct PedidoAmostragem {
  std::string grupo, folha;
  double nivel_confianca = 0.95, erro_tolerado = 0, falhas_esperadas = 0;
  std::string modo = std::string(amostragem_folha::MODO_NOVA);
  std::optional<Data> data_inicio, data_fim;
  std::optional<std::uint32_t> semente;  // gerar only
  bool aplicar_reforco = false;
  std::optional<std::uint32_t> semente_reforco;
};
std::optional<amostragem_folha::RelatorioAmostragem> calcular_dimensao_amostra(const PedidoAmostragem& pedido,
                                                                              const std::string& file_name);
std::optional<amostragem_folha::RelatorioAmostragem> gerar_amostra(const PedidoAmostragem& pedido,
                                                                  const std::string& file_name);

class Orchestrator {
 public:
  static constexpr std::string_view _LEDGER_WORKBOOK = "01_BL.xlsx";

  // Reads the periods now, each once. Interinos is read only when N gives nothing (it stands in for
  // N and for nothing else); with `so_periodo_corrente` (the letters) N-1 and N+1 are not read
  // either. `slots_ignorados` ("extrato", "extrato_n_minus_1", ...) count only under "Balancetes".
  Orchestrator(std::string saft_n, std::string saft_n_minus_1, std::string saft_n_plus_1, std::string saft_interim,
               std::string ledger_workbook = std::string(_LEDGER_WORKBOOK), std::string fonte = "SAF-T",
               std::set<std::string, std::less<>> slots_ignorados = {}, bool so_periodo_corrente = false);

  // Runs the fillers in the given order; without a list, the whole battery on the working files
  // of the current folder.
  void run(const std::vector<std::unique_ptr<Teste>>& fillers);
  void run();

  // The letter fillers, each told whether to update rubrics already filled.
  void run_confirmacoes_externas(const std::vector<std::unique_ptr<Teste>>& fillers, bool atualizar = false);
  void run_confirmacoes_externas(bool atualizar = false);

  std::vector<std::string> avisos;

 private:
  void _aviso_do_periodo_corrente();
  void _correr(const std::vector<std::unique_ptr<Teste>>& fillers);
  ExtratoPartilhado _ler(std::string_view periodo, std::string_view slot, const std::string& saft, bool& vazio,
                         std::shared_ptr<const FichaSaft>* ficha, bool anunciar = true);

  std::string _ledger_workbook;
  std::string _fonte;
  std::set<std::string, std::less<>> _slots_ignorados;
  ExtratoPartilhado _n, _n_minus_1, _n_plus_1, _interim;
  std::shared_ptr<const FichaSaft> _ficha_n, _ficha_interim;  // what the letters name, per SAF-T read
  bool _n_vazio = false, _interim_vazio = false;
};

}  // namespace corvalis
