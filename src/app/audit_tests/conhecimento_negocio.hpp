#pragma once

// The business-knowledge texts of the planning workbook (main activity code looked up by NIF,
// seasonality of the monthly revenue, filing deadline, dependency on customers and suppliers)
// and the two facts of its global audit strategy (company type, reporting framework). Each text
// that cannot be worked out degrades to an empty text or a fixed sentence: the planning goes on,
// and the cause is printed on the progress stream.

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/demonstracoes_financeiras/balancete.hpp"
#include "app/demonstracoes_financeiras/extrato.hpp"

namespace corvalis {

struct RegistoDiario;

// The company-information service: its address, unless CORVALIS_INFO_EMPRESAS names another.
inline constexpr std::string_view SERVICO_INFO_EMPRESAS = "https://www.einforma.pt";
inline constexpr const char* VARIAVEL_INFO_EMPRESAS = "CORVALIS_INFO_EMPRESAS";
// A reply larger than this is no company page: the request fails.
inline constexpr std::size_t TAMANHO_MAXIMO_PAGINA_EMPRESA = 1024 * 1024;

// The twelve monthly sums of revenue, January first.
using ReceitaMensal = std::array<double, 12>;

// Revenue per month from journal-line records as they stream by (71 and 72, credit minus debit,
// by the posting date read strictly as "YYYY-MM-DD"); a line with another date is skipped with a
// progress line. A caller that already streams the file lends each record here.
class SomaReceitaMensal {
 public:
  void acrescentar(const RegistoDiario& registo);
  const ReceitaMensal& meses() const noexcept { return _meses; }

 private:
  ReceitaMensal _meses{};
};

// A "YYYY-MM-DD" text, every digit in place, as a valid calendar date; nothing otherwise.
std::optional<Data> ler_data_estrita(std::string_view texto);

// The four texts of "Conhecimento do Negócio"; no seasonality means the cell stays as it is.
struct ConhecimentoDoNegocio {
  std::string caes;
  std::string datas_relevantes;
  std::string dependencia_clientes_fornecedores;
  std::optional<std::string> seasonality;
};

class ConhecimentoNegocio {
 public:
  static constexpr double HIGH_DEPENDENCY_THRESHOLD = 0.5;
  static constexpr double MODERATE_DEPENDENCY_THRESHOLD = 0.15;
  static constexpr std::size_t TOP_ENTITIES_COUNT = 4;
  static constexpr std::array<std::string_view, 2> REVENUE_ACCOUNTS = {"71", "72"};
  static constexpr std::array<std::string_view, 3> MEP_ACCOUNT_PREFIXES = {"4111", "4121", "4131"};
  static constexpr std::string_view CUSTOMER_ACCOUNT_PREFIX = "21";
  static constexpr std::string_view SUPPLIER_ACCOUNT_PREFIX = "22";
  static const std::map<std::string_view, std::string_view>& ENTITY_TYPE_PLURAL();
  static constexpr std::chrono::seconds TEMPO_LIMITE{10};
  static constexpr std::array<std::string_view, 12> MESES = {"Janeiro", "Fevereiro", "Março",    "Abril",
                                                             "Maio",    "Junho",     "Julho",    "Agosto",
                                                             "Setembro", "Outubro",  "Novembro", "Dezembro"};

  // `extrato` is only read when there is no SAF-T; a null `balancete` is built on first need.
  ConhecimentoNegocio(std::optional<std::string> saft, std::optional<Balancete> balancete,
                      std::shared_ptr<const Extrato> extrato = nullptr);

  ConhecimentoDoNegocio perform_business_knowledge();

  std::string get_caes();
  std::string get_relevant_dates();
  std::string get_customer_supplier_dependency();
  std::optional<std::string> get_seasonality();

  // Why get_caes gave an empty text, for the auditor's warning; empty when it gave a code.
  const std::string& causa_caes() const noexcept { return _causa_caes; }

  // Revenue the caller already summed while streaming the same SAF-T: spares a second read.
  std::optional<ReceitaMensal> receita_mensal;
  // How long the page may take, all told.
  std::chrono::milliseconds tempo_limite = TEMPO_LIMITE;

 private:
  const Balancete& _balancete();
  const std::map<std::string, std::optional<std::string>>& _cabecalho();
  ReceitaMensal _calculate_monthly_revenue();
  bool _check_mep_accounts();
  std::string _analyze_entity_dependency(std::string_view prefixo, std::string_view entidade);

  std::optional<std::string> _saft;
  std::optional<Balancete> _balancete_pronto;
  std::shared_ptr<const Extrato> _extrato;
  std::optional<std::map<std::string, std::optional<std::string>>> _cabecalho_lido;
  std::string _causa_caes;
};

// Mean and population standard deviation (divided by the count) of the twelve months.
std::pair<double, double> _calculate_statistics(const ReceitaMensal& meses);
// The seasonality text of twelve monthly sums.
std::string _format_seasonality_report(const ReceitaMensal& meses);

// The page of the company with this NIF: the service's address (the variable's, else the
// constant), the fixed path with the NIF twice. Plain http only to a loopback host.
struct EnderecoEmpresa {
  std::string url;
  std::string servico;  // the host, as the messages name it
};
EnderecoEmpresa endereco_da_empresa(std::string_view nif);

// The text of the first "category" inside the first "mod-datos" of an HTML page, trimmed:
// nothing for the element that is missing (first: no "mod-datos"; second: no "category").
std::pair<std::optional<std::string>, bool> categoria_da_pagina(const std::string& html, const std::string& tipo = {});

// The two facts of "Estratégia Global de Auditoria".
struct FactosEga {
  std::string company_type;
  std::string reporting_framework;
};

// The company type of a company name ("Sociedade anónima", "Sociedade por quotas" or "").
std::string tipo_de_sociedade(std::string_view nome);
// The framework of a taxonomy reference ("SNC", "IFRS", "SNC-ME" or "").
std::string referencial_da_taxonomia(std::string_view taxonomia);

class EGA {
 public:
  explicit EGA(std::string saft) : _saft(std::move(saft)) {}
  FactosEga perform_ega();

 private:
  std::string _saft;
};

}  // namespace corvalis
