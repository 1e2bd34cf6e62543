#include "app/excel_writer/zeroum.hpp"

#include <iostream>
#include <set>

#include "app/demonstracoes_financeiras/balancete.hpp"
#include "app/demonstracoes_financeiras/extrato.hpp"
#include "app/demonstracoes_financeiras/mapeamento_contas.hpp"
#include "app/excel_writer/balancetes_analiticos.hpp"
#include "app/excel_writer/mapear_contas.hpp"
#include "app/plataforma.hpp"
#include "app/saft_parser/saft_parser.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"
#include "parsing/text.hpp"

namespace corvalis {

namespace {

// The "SNC" columns of each period, in the order the SNC fill computes them.
struct ColunasSnc {
  std::string_view periodo;
  std::uint32_t debito;
  std::uint32_t credito;
};
constexpr ColunasSnc COLUNAS_SNC[] = {{"N-1", 13, 14}, {"N", 5, 6}, {"Interinos", 7, 8}, {"N+1", 19, 20}};

// Which period's first listing of an account still to map wins.
constexpr std::string_view ORDEM_POR_MAPEAR[] = {"N", "Interinos", "N-1", "N+1"};

std::optional<ooxml::DateTime> data_iso(std::string_view texto) {
  const std::optional<Data> data = ler_data(parsing::trim(texto));
  if (!data) return std::nullopt;
  ooxml::DateTime d;
  d.year = static_cast<int>(data->year());
  d.month = static_cast<int>(static_cast<unsigned>(data->month()));
  d.day = static_cast<int>(static_cast<unsigned>(data->day()));
  return d;
}

void escrever_data(ooxml::Worksheet& ws, const ooxml::CellRef& celula, const ooxml::DateTime& data) {
  ws.set_date(celula, data);
  ws.set_style(celula, ws.workbook().styles().with_number_format(ws.style(celula), ZeroUm::_LEDGER_DATE_FORMAT));
}

}  // namespace

std::vector<FolhaGrande> ZeroUm::_folhas_grandes() const {
  std::vector<FolhaGrande> folhas;
  for (const PeriodoDoPapel& p : PERIODOS_DO_PAPEL) {
    const bool reescrita = fill_ledger && !(this->*p.saft).empty();
    folhas.push_back({std::string(p.folha_extrato), _LEDGER_HEADER_ROW_COUNT + 1,
                      reescrita ? std::optional<std::uint32_t>(_LEDGER_COLUMN_COUNT) : std::nullopt});
  }
  return folhas;
}

void ZeroUm::fill_excel_file() {
  if (fonte == FONTE_BALANCETES) saft_n = saft_n_minus_1 = saft_n_plus_1 = saft_interim = "";
  auto wb = _load_workbook();
  if (fill_ledger) {
    _despejar_extratos(*wb);
  } else {
    _preencher_snc(*wb);
  }
  _save(*wb);
}

void ZeroUm::_preencher_snc(ooxml::Workbook& wb) {
  const std::string ficheiro = _ficheiro();
  const Avisar avisar = [this](const std::string& aviso) { _avisar(aviso); };
  ooxml::Worksheet& snc = wb.sheet(FOLHA_SNC);

  // Header cells, from the SAF-T of N, else of Interinos.
  const std::string& saft_cabecalho = !saft_n.empty() ? saft_n : saft_interim;
  if (!saft_cabecalho.empty()) {
    const auto cabecalho = read_saft_header(saft_cabecalho);
    const auto texto = [&](const char* campo) {
      const auto it = cabecalho.find(campo);
      return it != cabecalho.end() && it->second ? std::string(parsing::trim(*it->second)) : std::string();
    };
    const std::string ano = texto("FiscalYear");
    if (!ano.empty()) {
      const ooxml::CellRef c3 = ooxml::CellRef::parse(_CELULA_DATA_FIM);
      // A date cell shows the same text and lets the template's date formulas work everywhere.
      if (ano.size() == 4 && parsing::parse_whole<int>(ano)) {
        escrever_data(snc, c3, {std::stoi(ano), 12, 31, 0, 0, 0});
      } else {
        snc.set_text(c3, "31-12-" + ano);
        snc.set_style(c3, wb.styles().with_number_format(snc.style(c3), _LEDGER_DATE_FORMAT));
      }
    }
    std::string entidade = texto("CompanyName");
    if (entidade.empty()) entidade = texto("BusinessName");
    if (!entidade.empty()) snc.set_text(ooxml::CellRef::parse(_CELULA_ENTIDADE), entidade);
  }

  // The auditor's designations of the accounts the chart misses.
  Designacoes designacoes;
  ooxml::Worksheet* mapear = wb.sheet_index(mapear_contas::FOLHA_MAPEAR_CONTAS)
                                 ? &wb.sheet(mapear_contas::FOLHA_MAPEAR_CONTAS)
                                 : nullptr;
  if (mapear != nullptr) {
    mapear_contas::LeituraDesignacoes lidas = mapear_contas::ler_designacoes(*mapear, codigos_terminais());
    designacoes = std::move(lidas.designacoes);
    for (std::string& aviso : lidas.avisos) _avisar(std::move(aviso));
  } else {
    _avisar(ficheiro + " não tem a folha 'Mapear Contas' - contas sem conta SNC específica não foram registadas para "
                       "designação.");
  }

  const bool algum_saft = _algum_saft_carregado();
  std::map<std::string, std::vector<ContaPorMapear>, std::less<>> por_mapear;
  const PlanoSnc& plano = load_accounts_chart();
  const ConjuntoCodigos& agregadores = codigos_agregadores();
  for (const ColunasSnc& colunas : COLUNAS_SNC) {
    const std::string periodo(colunas.periodo);
    const PeriodoDoPapel& p = *std::find_if(PERIODOS_DO_PAPEL.begin(), PERIODOS_DO_PAPEL.end(),
                                            [&](const PeriodoDoPapel& x) { return x.nome == colunas.periodo; });
    std::optional<Balancete> balancete;
    const std::string& saft = this->*p.saft;
    if (fonte == FONTE_BALANCETES) {
      if (auto linhas = ler_balancete_analitico(file_name, periodo, avisar)) {
        // The inferred types go back onto the sheet, where the auditor can check them.
        if (wb.sheet_index(periodo)) {
          ooxml::Worksheet& analitica = wb.sheet(periodo);
          for (const LinhaBalanceteAnalitico& l : *linhas) {
            if (l.tipo_inferido) {
              _write(analitica, static_cast<std::uint32_t>(l.linha_na_folha), BalancetesAnaliticos::COLUNA_TIPO, l.tipo);
            }
          }
        }
        balancete = Balancete::from_balancete_analitico(*linhas);
      }
    } else if (!saft.empty()) {
      balancete = Balancete::from_saft(saft);
    } else if (!algum_saft) {
      const std::string folha_extrato(p.folha_extrato);
      if (!wb.sheet_index(folha_extrato)) {
        _avisar("Período '" + periodo + "': sem SAF-T e a folha '" + folha_extrato + "' não existe em " + ficheiro +
                " - o balancete SNC deste período não foi preenchido.");
      } else {
        const Extrato extrato = Extrato::from_ledger_sheet(file_name, folha_extrato);
        if (extrato.linhas().size() == 0) {
          _avisar("Período '" + periodo + "': sem SAF-T e a folha '" + folha_extrato + "' de " + ficheiro +
                  " está vazia - o balancete SNC deste período não foi preenchido.");
        } else {
          for (const LinhaExtrato& linha : extrato.linhas()) {
            if (!linha.data) continue;
            const auto it = _ultima_data_extrato.find(periodo);
            if (it == _ultima_data_extrato.end()) _ultima_data_extrato.emplace(periodo, *linha.data);
            else if (*linha.data > it->second) it->second = *linha.data;
          }
          balancete = Balancete(extrato);
        }
      }
    }
    if (!balancete) continue;

    Redirecionamento redirecionado = redirecionar_contas_nao_atribuidas(*balancete, designacoes);
    por_mapear[periodo] = std::move(redirecionado.por_mapear);
    std::cout << "A calcular o balancete SNC de '" << periodo << "'..." << std::endl;
    const BalanceteSnc rolado = get_balancete_01(redirecionado.balancete);
    const std::size_t debito = rolado.coluna("Debit");
    const std::size_t credito = rolado.coluna("Credit");
    for (std::size_t k = 0; k < plano.linhas.size() && k < rolado.rows.size(); ++k) {
      const LinhaPlano& linha = plano.linhas[k];
      if (agregadores.contains(PlanoSnc::codigo(linha))) continue;
      const auto dc = linha.find("DC");
      const auto [com_debito, com_credito] = columns_for_dc(dc != linha.end() ? dc->second : std::string());
      const std::uint32_t r = _SNC_PRIMEIRA_LINHA_DADOS + static_cast<std::uint32_t>(k);
      // Into cells that keep the template's style, as computed.
      if (com_debito) snc.set_number({r, colunas.debito}, std::get<double>(rolado.rows[k][debito]));
      if (com_credito) snc.set_number({r, colunas.credito}, std::get<double>(rolado.rows[k][credito]));
    }
  }

  // The interim date.
  const ooxml::CellRef g7 = ooxml::CellRef::parse(_CELULA_DATA_INTERINOS);
  if (!saft_interim.empty()) {
    const auto cabecalho = read_saft_header(saft_interim);
    const auto fim = cabecalho.find("EndDate");
    const std::optional<std::string> texto = fim != cabecalho.end() ? fim->second : std::nullopt;
    const std::optional<ooxml::DateTime> data = texto ? data_iso(*texto) : std::nullopt;
    if (data) {
      escrever_data(snc, g7, *data);
    } else {
      _avisar("O SAF-T de Interinos não declara uma data de fim válida no cabeçalho (EndDate=" +
              (fim != cabecalho.end() ? "'" + texto.value_or("") + "'" : std::string("None")) +
              ") - a data de Interinos (SNC!G7 de " + ficheiro + ") não foi preenchida.");
    }
  } else if (const auto it = _ultima_data_extrato.find("Interinos"); it != _ultima_data_extrato.end()) {
    escrever_data(snc, g7,
                  {static_cast<int>(it->second.year()), static_cast<int>(static_cast<unsigned>(it->second.month())),
                   static_cast<int>(static_cast<unsigned>(it->second.day())), 0, 0, 0});
  }

  // The accounts still to map, each once, the first period's listing winning.
  if (mapear == nullptr) return;
  std::vector<ContaPorMapear> novas;
  std::set<std::string, std::less<>> vistas = mapear_contas::contas_ja_listadas(*mapear);
  for (const std::string_view periodo : ORDEM_POR_MAPEAR) {
    const auto it = por_mapear.find(periodo);
    if (it == por_mapear.end()) continue;
    for (const ContaPorMapear& conta : it->second) {
      if (vistas.insert(conta.codigo).second) novas.push_back(conta);
    }
  }
  mapear_contas::escrever_novas_contas(_escrita(), *mapear, novas);
  if (const std::size_t por_designar = mapear_contas::contar_por_designar(*mapear); por_designar > 0) {
    _avisar("Há " + std::to_string(por_designar) + " conta(s) por designar na folha 'Mapear Contas' de " + ficheiro +
            " - o respetivo saldo ficou em Diferença não atribuída.");
  }
}

}  // namespace corvalis
