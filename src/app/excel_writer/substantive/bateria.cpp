#include "app/excel_writer/substantive/bateria.hpp"

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "app/erros.hpp"
#include "app/numeros.hpp"
#include "app/excel_writer/substantive/analise_documental.hpp"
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

template <class Filler>
ClasseSubstantiva classe(std::string_view rotulo) {
  return {rotulo, [] { return std::unique_ptr<Teste>(std::make_unique<Filler>()); }};
}

std::string nome_base(const std::string& caminho) {
  return plataforma::texto_utf8(plataforma::caminho_utf8(caminho).filename());
}

}  // namespace

const std::vector<ClasseSubstantiva>& TODOS() {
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

const ClasseSubstantiva* classe_substantiva(std::string_view rotulo) {
  for (const ClasseSubstantiva& c : TODOS()) {
    if (c.rotulo == rotulo) return &c;
  }
  return nullptr;
}

std::unique_ptr<ClasseComAnaliseDocumental> filler_documental(std::string_view grupo) {
  const ClasseSubstantiva* classe = classe_substantiva(grupo);
  std::unique_ptr<Teste> filler = classe ? classe->criar() : nullptr;
  if (!dynamic_cast<ClasseComAnaliseDocumental*>(filler.get())) return nullptr;
  return std::unique_ptr<ClasseComAnaliseDocumental>(static_cast<ClasseComAnaliseDocumental*>(filler.release()));
}

namespace {

// The group's filler at `file_name`, or nothing when the file is missing.
std::unique_ptr<ClasseComAnaliseDocumental> filler_de_amostragem(const PedidoAmostragem& pedido,
                                                                const std::string& file_name) {
  std::unique_ptr<ClasseComAnaliseDocumental> f = filler_documental(pedido.grupo);
  if (!f) throw ErroDeValor("Grupo de amostragem desconhecido: '" + pedido.grupo + "'");
  if (!file_name.empty()) f->file_name = file_name;
  if (!std::filesystem::exists(plataforma::caminho_utf8(f->file_name))) {
    std::cout << nome_base(f->file_name) << " não existe." << std::endl;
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
                           std::string saft_interim, std::string ledger_workbook, std::string fonte)
    : _ledger_workbook(std::move(ledger_workbook)) {
  if (std::find(FONTES_VALIDAS.begin(), FONTES_VALIDAS.end(), fonte) == FONTES_VALIDAS.end()) {
    throw ErroDeValor("fonte inválida: '" + fonte + "' - deve ser uma de ['Balancetes', 'Extratos', 'SAF-T'].");
  }
  if (fonte == "Balancetes") {
    throw ErroEsperado(
        "Os testes substantivos ainda não trabalham a partir dos balancetes analíticos: escolha a fonte SAF-T ou "
        "Extratos.");
  }
  const bool ha_livro = std::filesystem::exists(plataforma::caminho_utf8(_ledger_workbook));
  struct Slot {
    std::string_view periodo;
    const std::string& saft;
    ExtratoPartilhado& destino;
    bool* vazio;
  };
  const Slot slots[] = {{"N", saft_n, _n, &_n_vazio},
                        {"N-1", saft_n_minus_1, _n_minus_1, nullptr},
                        {"N+1", saft_n_plus_1, _n_plus_1, nullptr},
                        {"Interinos", saft_interim, _interim, &_interim_vazio}};
  for (const Slot& s : slots) {
    if (!s.saft.empty()) {
      std::cout << "A ler o SAF-T de '" << s.periodo << "'..." << std::endl;
      s.destino = std::make_shared<const ExtratoOuBalancete>(Extrato::from_saft(s.saft));
      continue;
    }
    if (!ha_livro) continue;
    Extrato lido = Extrato::from_ledger_sheet(_ledger_workbook, std::string("Extrato ").append(s.periodo));
    if (lido.linhas().empty()) {
      if (s.vazio) *s.vazio = true;
      continue;
    }
    s.destino = std::make_shared<const ExtratoOuBalancete>(std::move(lido));
  }
}

void Orchestrator::_aviso_do_periodo_corrente() {
  if (!_n_vazio || !_interim_vazio) return;
  avisos.push_back("Período corrente: não foi carregado SAF-T de N nem de Interinos e as folhas 'Extrato N' e "
                   "'Extrato Interinos' de " + nome_base(_ledger_workbook) +
                   " estão vazias - os testes do período corrente serão saltados.");
}

void Orchestrator::run(const std::vector<std::unique_ptr<Teste>>& fillers) {
  if (!std::filesystem::exists(plataforma::caminho_utf8(_ledger_workbook))) {
    avisos.push_back(nome_base(_ledger_workbook) +
                     " não existe - as referências externas '=[..]SNC!' ('Total em Balanço') nas folhas de teste "
                     "ficarão a zero até preencher a folha 01.");
  }
  _aviso_do_periodo_corrente();
  for (const std::unique_ptr<Teste>& filler : fillers) {
    const std::string ficheiro = nome_base(filler->file_name);
    if (!std::filesystem::exists(plataforma::caminho_utf8(filler->file_name))) {
      avisos.push_back(ficheiro + " não existe - a avançar.");
      continue;
    }
    filler->extrato = _n;
    filler->extrato_n_minus_1 = _n_minus_1;
    filler->extrato_n_plus_1 = _n_plus_1;
    filler->extrato_interim = _interim;
    try {
      // The limit is a worksheet's: what counts is the largest sheet, not the sum over sheets.
      const std::optional<std::size_t> previstas = filler->linhas_da_maior_folha_prevista();
      if (previstas && *previstas > LIMITE_LINHAS_FOLHA) {
        avisos.push_back(ficheiro + ": teria mais de " + format_number(LIMITE_LINHAS_FOLHA, 0) +
                         " linhas de extrato, o que excede o limite de linhas do Excel - não foi preenchido.");
        continue;
      }
      std::cout << "A preencher " << ficheiro << "..." << std::endl;
      filler->fill_excel_file();
      avisos.insert(avisos.end(), filler->avisos.begin(), filler->avisos.end());
    } catch (const std::exception& erro) {
      avisos.insert(avisos.end(), filler->avisos.begin(), filler->avisos.end());
      avisos.push_back(ficheiro + ": falhou a preencher - " + erro.what());
    }
  }
  std::cout << "Bateria de testes substantivos terminada." << std::endl;
}

}  // namespace corvalis
