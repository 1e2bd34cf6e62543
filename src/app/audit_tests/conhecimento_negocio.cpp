#include "app/audit_tests/conhecimento_negocio.hpp"

#include <curl/curl.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "app/codigos_conta.hpp"
#include "app/numeros.hpp"
#include "app/saft_parser/saft_parser.hpp"
#include "parsing/text.hpp"

namespace corvalis {

namespace {

constexpr std::string_view CAMINHO_EMPRESA = "/servlet/app/portal/ENTP/prod/ETIQUETA_EMPRESA_CONTRIBUINTE/nif/";

// A request that brought no page: no connection, a time-out, an error status, too big a reply.
class FalhaPedido : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

bool comeca_por_algum(std::string_view codigo, const auto& prefixos) {
  return std::any_of(prefixos.begin(), prefixos.end(), [&](std::string_view p) { return codigo.starts_with(p); });
}

std::string minusculas_ascii(std::string_view texto) {
  std::string saida(texto);
  for (char& c : saida) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return saida;
}

bool nove_algarismos(std::string_view nif) {
  return nif.size() == 9 && std::all_of(nif.begin(), nif.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// scheme://host[:port] of an address, the host without brackets; nothing when it is not one.
struct Origem {
  std::string esquema, anfitriao, resto;
};
std::optional<Origem> origem_de(std::string_view url) {
  const std::size_t separador = url.find("://");
  if (separador == std::string_view::npos) return std::nullopt;
  Origem o;
  o.esquema = minusculas_ascii(url.substr(0, separador));
  std::string_view autoridade = url.substr(separador + 3);
  const std::size_t barra = autoridade.find('/');
  if (barra != std::string_view::npos) {
    o.resto = std::string(autoridade.substr(barra));
    autoridade = autoridade.substr(0, barra);
  }
  if (autoridade.empty() || autoridade.find('@') != std::string_view::npos) return std::nullopt;
  if (autoridade.front() == '[') {
    const std::size_t fecho = autoridade.find(']');
    if (fecho == std::string_view::npos) return std::nullopt;
    o.anfitriao = std::string(autoridade.substr(1, fecho - 1));
  } else {
    o.anfitriao = std::string(autoridade.substr(0, autoridade.find(':')));
  }
  if (o.anfitriao.empty()) return std::nullopt;
  return o;
}

bool anfitriao_local(std::string_view anfitriao) {
  const std::string h = minusculas_ascii(anfitriao);
  return h == "localhost" || h == "::1" || h.starts_with("127.");
}

struct Corpo {
  std::string texto;
  bool excedido = false;
};

std::size_t ao_receber(char* dados, std::size_t, std::size_t tamanho, void* contexto) {
  auto* corpo = static_cast<Corpo*>(contexto);
  // Counted as it arrives: a server that never stops cannot fill the memory.
  if (corpo->texto.size() + tamanho > TAMANHO_MAXIMO_PAGINA_EMPRESA) {
    corpo->excedido = true;
    return CURL_WRITEFUNC_ERROR;
  }
  corpo->texto.append(dados, tamanho);
  return tamanho;
}

// GET of the page, within `tempo_limite` all told; its body and Content-Type.
std::pair<std::string, std::string> obter_pagina(const std::string& url, bool local, std::chrono::milliseconds tempo_limite) {
  static std::once_flag iniciado;
  std::call_once(iniciado, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) throw FalhaPedido("libcurl: curl_easy_init falhou");
  Corpo corpo;
  const auto opcao = [&](CURLoption o, auto valor) {
    if (curl_easy_setopt(curl.get(), o, valor) != CURLE_OK) throw FalhaPedido("libcurl recusou uma opção");
  };
  opcao(CURLOPT_URL, url.c_str());
  // Only the service itself: no redirect is followed, and plain http only on this machine.
  opcao(CURLOPT_PROTOCOLS_STR, local ? "http,https" : "https");
  opcao(CURLOPT_FOLLOWLOCATION, 0L);
  opcao(CURLOPT_SSL_VERIFYPEER, 1L);
  opcao(CURLOPT_SSL_VERIFYHOST, 2L);
#ifdef _WIN32
  opcao(CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
  opcao(CURLOPT_TIMEOUT_MS, static_cast<long>(tempo_limite.count()));
  opcao(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(tempo_limite.count()));
  opcao(CURLOPT_NOSIGNAL, 1L);
  opcao(CURLOPT_NOPROXY, local ? "*" : "");
  opcao(CURLOPT_USERAGENT, "Corvalis");
  opcao(CURLOPT_WRITEFUNCTION, &ao_receber);
  opcao(CURLOPT_WRITEDATA, static_cast<void*>(&corpo));
  const CURLcode resultado = curl_easy_perform(curl.get());
  if (corpo.excedido) throw FalhaPedido("a resposta excede 1 MiB");
  if (resultado != CURLE_OK) throw FalhaPedido(curl_easy_strerror(resultado));
  long estado = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &estado);
  if (estado < 200 || estado >= 300) throw FalhaPedido("resposta HTTP " + std::to_string(estado));
  const char* tipo = nullptr;
  curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_TYPE, &tipo);
  return {std::move(corpo.texto), tipo ? tipo : ""};
}

bool tem_classe(xmlNode* no, std::string_view classe) {
  xmlChar* valor = xmlGetProp(no, reinterpret_cast<const xmlChar*>("class"));
  if (!valor) return false;
  const std::string texto(reinterpret_cast<const char*>(valor));
  xmlFree(valor);
  std::size_t i = 0;
  while (i < texto.size()) {
    const std::size_t inicio = texto.find_first_not_of(" \t\r\n\f", i);
    if (inicio == std::string::npos) break;
    const std::size_t fim = std::min(texto.find_first_of(" \t\r\n\f", inicio), texto.size());
    if (std::string_view(texto).substr(inicio, fim - inicio) == classe) return true;
    i = fim;
  }
  return false;
}

// The first element below `raiz` (itself excluded), in document order, with the class.
xmlNode* primeiro_com_classe(xmlNode* raiz, std::string_view classe) {
  std::vector<xmlNode*> pilha;
  for (xmlNode* filho = raiz->last; filho; filho = filho->prev) pilha.push_back(filho);
  while (!pilha.empty()) {
    xmlNode* no = pilha.back();
    pilha.pop_back();
    if (no->type != XML_ELEMENT_NODE) continue;
    if (tem_classe(no, classe)) return no;
    for (xmlNode* filho = no->last; filho; filho = filho->prev) pilha.push_back(filho);
  }
  return nullptr;
}

std::string charset_de(const std::string& tipo) {
  const std::string texto = minusculas_ascii(tipo);
  const std::size_t chave = texto.find("charset=");
  if (chave == std::string::npos) return {};
  std::string valor = texto.substr(chave + 8);
  valor = valor.substr(0, valor.find_first_of("; \t"));
  valor.erase(std::remove(valor.begin(), valor.end(), '"'), valor.end());
  return valor;
}

std::string plural(std::string_view entidade) {
  return std::string(ConhecimentoNegocio::ENTITY_TYPE_PLURAL().at(entidade));
}

}  // namespace

std::optional<Data> ler_data_estrita(std::string_view t) {
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
  }
  const auto numero = [&](std::size_t de, std::size_t n) {
    int v = 0;
    for (std::size_t i = de; i < de + n; ++i) v = v * 10 + (t[i] - '0');
    return v;
  };
  const Data data{std::chrono::year(numero(0, 4)), std::chrono::month(static_cast<unsigned>(numero(5, 2))),
                  std::chrono::day(static_cast<unsigned>(numero(8, 2)))};
  if (!data.ok()) return std::nullopt;
  return data;
}

void SomaReceitaMensal::acrescentar(const RegistoDiario& registo) {
  if (!comeca_por_algum(registo.Account, ConhecimentoNegocio::REVENUE_ACCOUNTS)) return;
  const std::optional<Data> data = ler_data_estrita(registo.Date);
  if (!data) {
    std::cout << "Aviso: formato de data inválido ('" << registo.Date
              << "') numa transação: não é uma data AAAA-MM-DD válida. A ignorar a linha." << std::endl;
    return;
  }
  _meses[static_cast<unsigned>(data->month()) - 1] += registo.Credit - registo.Debit;
}

const std::map<std::string_view, std::string_view>& ConhecimentoNegocio::ENTITY_TYPE_PLURAL() {
  static const std::map<std::string_view, std::string_view> plurais = {{"cliente", "clientes"},
                                                                       {"fornecedor", "fornecedores"}};
  return plurais;
}

ConhecimentoNegocio::ConhecimentoNegocio(std::optional<std::string> saft, std::optional<Balancete> balancete,
                                         std::shared_ptr<const Extrato> extrato)
    : _saft(std::move(saft)), _balancete_pronto(std::move(balancete)), _extrato(std::move(extrato)) {
  if (_saft && _saft->empty()) _saft.reset();
}

ConhecimentoDoNegocio ConhecimentoNegocio::perform_business_knowledge() {
  ConhecimentoDoNegocio resultado;
  resultado.caes = get_caes();
  resultado.datas_relevantes = get_relevant_dates();
  resultado.dependencia_clientes_fornecedores = get_customer_supplier_dependency();
  resultado.seasonality = get_seasonality();
  return resultado;
}

const Balancete& ConhecimentoNegocio::_balancete() {
  if (!_balancete_pronto) {
    if (_saft) {
      _balancete_pronto = Balancete::from_saft(*_saft);
    } else if (_extrato) {
      _balancete_pronto = Balancete(*_extrato);
    } else {
      _balancete_pronto = Balancete();
    }
  }
  return *_balancete_pronto;
}

const std::map<std::string, std::optional<std::string>>& ConhecimentoNegocio::_cabecalho() {
  if (!_cabecalho_lido) _cabecalho_lido = read_saft_header(*_saft);
  return *_cabecalho_lido;
}

// ---- Activity code

EnderecoEmpresa endereco_da_empresa(std::string_view nif) {
  const char* variavel = std::getenv(VARIAVEL_INFO_EMPRESAS);
  std::string base = variavel && *variavel ? std::string(parsing::trim(variavel)) : std::string(SERVICO_INFO_EMPRESAS);
  while (!base.empty() && base.back() == '/') base.pop_back();
  EnderecoEmpresa endereco;
  const std::optional<Origem> origem = origem_de(base);
  endereco.servico = origem ? origem->anfitriao : base;
  if (!origem || !origem->resto.empty() ||
      !(origem->esquema == "https" || (origem->esquema == "http" && anfitriao_local(origem->anfitriao)))) {
    // An address the program would not trust: no request is made.
    throw FalhaPedido("endereço recusado em " + std::string(VARIAVEL_INFO_EMPRESAS) + " ('" + base +
                      "'): só https, ou http para este computador");
  }
  endereco.url = base;
  endereco.url += CAMINHO_EMPRESA;
  endereco.url += nif;
  endereco.url += "/contribuinte/";
  endereco.url += nif;
  return endereco;
}

std::pair<std::optional<std::string>, bool> categoria_da_pagina(const std::string& html, const std::string& tipo) {
  const std::string conjunto = charset_de(tipo);
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> documento(
      htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, conjunto.empty() ? nullptr : conjunto.c_str(),
                     HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET),
      &xmlFreeDoc);
  if (!documento) return {std::nullopt, false};
  xmlNode* raiz = reinterpret_cast<xmlNode*>(documento.get());
  xmlNode* dados = primeiro_com_classe(raiz, "mod-datos");
  if (!dados) return {std::nullopt, false};
  xmlNode* categoria = primeiro_com_classe(dados, "category");
  if (!categoria) return {std::nullopt, true};
  xmlChar* conteudo = xmlNodeGetContent(categoria);
  std::string texto = conteudo ? reinterpret_cast<const char*>(conteudo) : "";
  xmlFree(conteudo);
  return {std::string(parsing::trim(texto)), true};
}

std::string ConhecimentoNegocio::get_caes() {
  _causa_caes.clear();
  if (!_saft) {
    _causa_caes = "sem SAF-T";
    return {};
  }
  std::string servico;
  try {
    const auto campo = _cabecalho().find("TaxRegistrationNumber");
    const std::string nif =
        campo != _cabecalho().end() && campo->second ? std::string(parsing::trim(*campo->second)) : std::string();
    if (nif.empty()) {
      std::cout << "Aviso: o cabeçalho do SAF-T não tem NIF (TaxRegistrationNumber)." << std::endl;
      _causa_caes = "o cabeçalho do SAF-T não tem NIF";
      return {};
    }
    // The NIF comes from the file and goes into the address: only nine digits are looked up.
    if (!nove_algarismos(nif)) {
      std::cout << "Aviso: o NIF '" << nif << "' do cabeçalho do SAF-T não tem nove algarismos - o CAE não foi consultado."
                << std::endl;
      _causa_caes = "o NIF '" + nif + "' não tem nove algarismos";
      return {};
    }
    servico = std::string(SERVICO_INFO_EMPRESAS.substr(SERVICO_INFO_EMPRESAS.find("://") + 3));
    std::string html, tipo;
    try {
      const EnderecoEmpresa endereco = endereco_da_empresa(nif);
      servico = endereco.servico;
      const std::optional<Origem> origem = origem_de(endereco.url);
      std::tie(html, tipo) = obter_pagina(endereco.url, origem && anfitriao_local(origem->anfitriao), tempo_limite);
    } catch (const FalhaPedido& erro) {
      std::cout << "Erro ao consultar o " << servico << ": " << erro.what() << std::endl;
      _causa_caes = "sem resposta do " + servico + ": " + erro.what();
      return {};
    }
    const auto [categoria, com_dados] = categoria_da_pagina(html, tipo);
    if (!com_dados) {
      std::cout << "Aviso: não foi encontrada informação da empresa para o NIF " << nif << "." << std::endl;
      _causa_caes = "o " + servico + " não tem informação da empresa com o NIF " + nif;
      return {};
    }
    if (!categoria || categoria->empty()) {
      std::cout << "Aviso: não foi encontrado o CAE para o NIF " << nif << "." << std::endl;
      _causa_caes = "a página do " + servico + " não indica o CAE do NIF " + nif;
      return {};
    }
    return "CAE Principal: " + *categoria;
  } catch (const std::exception& erro) {
    std::cout << "Erro inesperado ao obter o CAE: " << erro.what() << std::endl;
    _causa_caes = std::string("erro inesperado: ") + erro.what();
    return {};
  }
}

// ---- Filing deadline

bool ConhecimentoNegocio::_check_mep_accounts() {
  try {
    const auto& contas = _balancete().contas();
    return std::any_of(contas.begin(), contas.end(),
                       [](const Conta& c) { return comeca_por_algum(c.numero, MEP_ACCOUNT_PREFIXES); });
  } catch (const std::exception& erro) {
    std::cout << "Erro ao verificar as contas do MEP: " << erro.what() << std::endl;
    return false;
  }
}

std::string ConhecimentoNegocio::get_relevant_dates() {
  constexpr std::string_view SEM_MEP =
      "Dado que a empresa não aplica o MEP, a data limite de prestação de contas é 31 de Março.";
  try {
    if (_check_mep_accounts()) return "A empresa aplica o MEP, pelo que a data limite de prestação de contas é 31 de Maio.";
    return std::string(SEM_MEP);
  } catch (const std::exception& erro) {
    std::cout << "Erro ao determinar a data limite de prestação de contas: " << erro.what() << std::endl;
    return std::string(SEM_MEP);
  }
}

// ---- Customers and suppliers

std::string ConhecimentoNegocio::_analyze_entity_dependency(std::string_view prefixo, std::string_view entidade) {
  struct Entidade {
    std::string nome;
    double saldo;
  };
  const bool fornecedor = entidade == "fornecedor";
  std::vector<Entidade> entidades;
  double total = 0;
  for (const Conta& conta : _balancete().get_contas(prefixo)) {
    const double saldo = fornecedor ? -conta.saldo() : conta.saldo();
    entidades.push_back({conta.descricao, saldo});
    total += saldo;
  }
  const std::string plurais = plural(entidade);
  if (entidades.empty()) return "A entidade não tem " + plurais + ".";
  std::stable_sort(entidades.begin(), entidades.end(), [](const Entidade& a, const Entidade& b) { return a.saldo > b.saldo; });
  const std::size_t quantos = std::min(TOP_ENTITIES_COUNT, entidades.size());
  double soma = 0;
  for (std::size_t i = 0; i < quantos; ++i) soma += entidades[i].saldo;
  const double peso_maior = total > 0 ? entidades.front().saldo / total : 0.0;
  const double peso_quatro = total > 0 ? soma / total : 0.0;
  std::string texto;
  const auto pelo_maior = [&](std::string_view grau, double peso) {
    texto = "A entidade apresenta ";
    texto += grau;
    texto += " dependência do ";
    texto += entidade;
    texto += " ";
    texto += entidades.front().nome;
    texto += ", representando este ";
    texto += format_number(peso * 100);
    texto += "% da rúbrica de ";
    texto += plurais;
    texto += ".";
  };
  if (peso_maior > HIGH_DEPENDENCY_THRESHOLD) {
    pelo_maior("muita", peso_maior);
  } else if (peso_maior > MODERATE_DEPENDENCY_THRESHOLD) {
    pelo_maior("alguma", peso_maior);
  } else if (peso_quatro > MODERATE_DEPENDENCY_THRESHOLD) {
    texto = "A entidade apresenta dependência dos seus maiores ";
    texto += plurais;
    texto += ": os quatro maiores ";
    texto += plurais;
    texto += " representam ";
    texto += format_number(peso_quatro * 100);
    texto += "% da rúbrica de ";
    texto += plurais;
    texto += ".";
  } else {
    texto = "A entidade não apresenta dependência de nenhum ";
    texto += entidade;
    texto += " em particular.";
  }
  return texto;
}

std::string ConhecimentoNegocio::get_customer_supplier_dependency() {
  try {
    std::string texto = _analyze_entity_dependency(CUSTOMER_ACCOUNT_PREFIX, "cliente");
    texto += "\n\n";
    texto += _analyze_entity_dependency(SUPPLIER_ACCOUNT_PREFIX, "fornecedor");
    return texto;
  } catch (const std::exception& erro) {
    std::cout << "Erro na análise de dependência de clientes e fornecedores: " << erro.what() << std::endl;
    return "Erro na análise de dependência de clientes e fornecedores.";
  }
}

// ---- Seasonality

ReceitaMensal ConhecimentoNegocio::_calculate_monthly_revenue() {
  if (receita_mensal) return *receita_mensal;
  if (_saft) {
    SomaReceitaMensal soma;
    const std::vector<std::string> contas(REVENUE_ACCOUNTS.begin(), REVENUE_ACCOUNTS.end());
    for (const RegistoDiario& registo : get_journal_entries(*_saft, contas)) soma.acrescentar(registo);
    return soma.meses();
  }
  ReceitaMensal meses{};
  for (const LinhaExtrato& linha : _extrato->linhas()) {
    if (!comeca_por_algum(linha.conta, REVENUE_ACCOUNTS)) continue;
    if (!linha.data) {
      std::cout << "Aviso: uma transação da conta '" << linha.conta << "' não tem data. A ignorar a linha." << std::endl;
      continue;
    }
    meses[static_cast<unsigned>(linha.data->month()) - 1] -= linha.saldo;
  }
  return meses;
}

std::pair<double, double> _calculate_statistics(const ReceitaMensal& meses) {
  double soma = 0;
  for (double v : meses) soma += v;
  const double media = soma / static_cast<double>(meses.size());
  double quadrados = 0;
  for (double v : meses) quadrados += (v - media) * (v - media);
  return {media, std::sqrt(quadrados / static_cast<double>(meses.size()))};
}

std::string _format_seasonality_report(const ReceitaMensal& meses) {
  std::string texto;
  for (std::size_t i = 0; i < meses.size(); ++i) {
    texto += ConhecimentoNegocio::MESES[i];
    texto += ": ";
    texto += format_number(meses[i]);
    texto += "\n";
  }
  const auto [media, desvio] = _calculate_statistics(meses);
  const double cv = media != 0 ? desvio * 100 / media : 0.0;
  texto += "\nMédia: ";
  texto += format_number(media);
  texto += " Desvio-padrão: ";
  texto += format_number(desvio);
  texto += "\n\nDesvio da população em relação à média: ";
  texto += format_number(cv);
  texto += "%.";
  return texto;
}

std::optional<std::string> ConhecimentoNegocio::get_seasonality() {
  if (!_saft && !_extrato && !receita_mensal) return std::nullopt;
  try {
    return _format_seasonality_report(_calculate_monthly_revenue());
  } catch (const std::exception& erro) {
    std::cout << "Erro na análise de sazonalidade: " << erro.what() << std::endl;
    return "Erro na análise de sazonalidade.";
  }
}

// ---- Global audit strategy

std::string tipo_de_sociedade(std::string_view nome) {
  std::string texto = minusculas_ascii(nome);
  texto.erase(std::remove(texto.begin(), texto.end(), '.'), texto.end());
  std::replace(texto.begin(), texto.end(), ',', ' ');
  std::vector<std::string> palavras;
  for (std::size_t i = 0; i < texto.size();) {
    const std::size_t inicio = texto.find_first_not_of(" \t\r\n\f\v", i);
    if (inicio == std::string::npos) break;
    const std::size_t fim = std::min(texto.find_first_of(" \t\r\n\f\v", inicio), texto.size());
    palavras.push_back(texto.substr(inicio, fim - inicio));
    i = fim;
  }
  if (palavras.empty()) return {};
  const std::size_t n = palavras.size();
  if (palavras[n - 1] == "sa" || (n >= 2 && palavras[n - 2] == "s" && palavras[n - 1] == "a")) return "Sociedade anónima";
  if (palavras[n - 1] == "lda") return "Sociedade por quotas";
  return {};
}

std::string referencial_da_taxonomia(std::string_view taxonomia) {
  if (taxonomia == "S") return "SNC";
  if (taxonomia == "N") return "IFRS";
  if (taxonomia == "M") return "SNC-ME";
  return {};
}

FactosEga EGA::perform_ega() {
  try {
    const auto cabecalho = read_saft_header(_saft);
    const auto nome = cabecalho.find("CompanyName");
    FactosEga factos;
    factos.company_type = tipo_de_sociedade(nome != cabecalho.end() && nome->second ? *nome->second : std::string());
    factos.reporting_framework = referencial_da_taxonomia(parsing::trim(read_taxonomy_reference(_saft).value_or("")));
    return factos;
  } catch (const std::exception& erro) {
    std::cout << "Erro na análise EGA: " << erro.what() << std::endl;
    return {};
  }
}

}  // namespace corvalis
