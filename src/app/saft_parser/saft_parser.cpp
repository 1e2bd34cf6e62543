#include "app/saft_parser/saft_parser.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <exception>
#include <set>

#include "app/codigos_conta.hpp"
#include "app/erros.hpp"
#include "app/plataforma.hpp"
#include "app/saft_parser/leitor_xml.hpp"

using leitor_xml::LeitorXml;
using leitor_xml::Nome;
using leitor_xml::Texto;

namespace {

std::string_view aparar(std::string_view texto) noexcept {
  constexpr std::string_view BRANCOS = " \t\n\r\f\v";
  const auto inicio = texto.find_first_not_of(BRANCOS);
  if (inicio == std::string_view::npos) return {};
  return texto.substr(inicio, texto.find_last_not_of(BRANCOS) - inicio + 1);
}

bool digito(char c) noexcept { return c >= '0' && c <= '9'; }

// Decimal floating-point notation: [+-]? (digits [. digits?] | . digits) ([eE] [+-]? digits)?
// Returns the decimal exponent of the leading digit (for telling overflow from underflow), or
// nullopt when the text is not in that notation.
std::optional<long> notacao_decimal(std::string_view texto) noexcept {
  std::size_t i = 0;
  if (i < texto.size() && (texto[i] == '+' || texto[i] == '-')) ++i;
  long inteiros = 0, zeros_fracao = 0;
  bool significativo = false, algum = false;
  for (; i < texto.size() && digito(texto[i]); ++i, algum = true) {
    if (texto[i] != '0') significativo = true;
    if (significativo) ++inteiros;
  }
  if (i < texto.size() && texto[i] == '.') {
    for (++i; i < texto.size() && digito(texto[i]); ++i, algum = true) {
      if (texto[i] != '0') significativo = true;
      if (!significativo) ++zeros_fracao;
    }
  }
  if (!algum) return std::nullopt;
  long expoente = 0;
  if (i < texto.size() && (texto[i] == 'e' || texto[i] == 'E')) {
    ++i;
    bool negativo = false;
    if (i < texto.size() && (texto[i] == '+' || texto[i] == '-')) negativo = texto[i++] == '-';
    if (i == texto.size()) return std::nullopt;
    for (; i < texto.size() && digito(texto[i]); ++i) expoente = std::min(expoente * 10 + (texto[i] - '0'), 100000L);
    if (negativo) expoente = -expoente;
  }
  if (i != texto.size()) return std::nullopt;
  return (inteiros > 0 ? inteiros : -zeros_fracao) + expoente;
}

std::optional<double> converter_numero(std::string_view texto) noexcept {
  const std::optional<long> expoente = notacao_decimal(texto);
  if (!expoente) return std::nullopt;
  const bool negativo = texto.front() == '-';
  if (texto.front() == '+' || texto.front() == '-') texto.remove_prefix(1);
  double valor = 0.0;
  const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
  if (erro == std::errc::result_out_of_range) {
    // Too small rounds to zero, as any reader of decimal text does; too large is infinite.
    if (*expoente >= 0) return std::nullopt;
    valor = 0.0;
  } else if (erro != std::errc() || fim != texto.data() + texto.size() || !std::isfinite(valor)) {
    return std::nullopt;
  }
  return negativo ? -valor : valor;
}

std::string mensagem_nao_numero(std::string_view onde, std::string_view elemento, std::string_view valor) {
  std::string mensagem(onde);
  mensagem += ": o elemento <";
  mensagem += elemento;
  mensagem += "> tem o valor '";
  mensagem += valor;
  mensagem += "', que não é um número (use o ponto como separador decimal, sem separador de milhares).";
  return mensagem;
}

std::string onde_conta(std::string_view ficheiro, std::string_view conta) {
  return "SAF-T '" + std::string(ficheiro) + "', conta '" + std::string(conta) + "'";
}

std::string onde_transacao(std::string_view ficheiro, std::string_view transacao) {
  return "SAF-T '" + std::string(ficheiro) + "', transação '" + std::string(transacao) + "'";
}

std::string onde_totais(std::string_view ficheiro) {
  return "SAF-T '" + std::string(ficheiro) + "', GeneralLedgerEntries";
}

// `quem` is "a" for the transaction itself, "uma linha da" for one of its lines.
std::string mensagem_em_falta(std::string_view ficheiro, std::string_view quem, std::string_view transacao,
                              const std::vector<std::string_view>& elementos) {
  std::string mensagem = "SAF-T '" + std::string(ficheiro) + "': " + std::string(quem) + " ";
  mensagem += transacao.empty() ? "transação sem <TransactionID>" : "transação '" + std::string(transacao) + "'";
  mensagem += " não tem o(s) elemento(s) obrigatório(s) ";
  for (std::size_t i = 0; i < elementos.size(); ++i) {
    if (i > 0) mensagem += ", ";
    mensagem += "<" + std::string(elementos[i]) + ">";
  }
  mensagem += ". Corrija o ficheiro no software de contabilidade e volte a exportá-lo.";
  return mensagem;
}

Nome pai_de(const std::vector<Nome>& caminho) noexcept {
  return caminho.size() >= 2 ? caminho[caminho.size() - 2] : Nome::OUTRO;
}

bool e_linha(Nome nome) noexcept { return nome == Nome::DebitLine || nome == Nome::CreditLine || nome == Nome::Line; }

// One child element's text; the first occurrence wins.
struct Campo {
  std::string valor;
  bool visto = false;

  void definir(const Texto& texto) {
    if (visto) return;
    valor.assign(texto.valor);
    visto = true;
  }
  void limpar() noexcept {
    valor.clear();
    visto = false;
  }
};

// The children of the Account in hand.
struct ContaEmCurso {
  Campo codigo, descricao, debito, credito, categoria, agregadora;

  void limpar() noexcept {
    for (Campo* campo : {&codigo, &descricao, &debito, &credito, &categoria, &agregadora}) campo->limpar();
  }
  // Takes the text of a child of Account; false when the name is not one of them.
  bool receber(Nome nome, const Texto& texto) {
    switch (nome) {
      case Nome::AccountID: codigo.definir(texto); return true;
      case Nome::AccountDescription: descricao.definir(texto); return true;
      case Nome::OpeningDebitBalance: debito.definir(texto); return true;
      case Nome::OpeningCreditBalance: credito.definir(texto); return true;
      case Nome::GroupingCategory: categoria.definir(texto); return true;
      case Nome::GroupingCode: agregadora.definir(texto); return true;
      default: return false;
    }
  }
};

bool e_filho_de_conta(Nome nome) noexcept {
  switch (nome) {
    case Nome::AccountID:
    case Nome::AccountDescription:
    case Nome::OpeningDebitBalance:
    case Nome::OpeningCreditBalance:
    case Nome::GroupingCategory:
    case Nome::GroupingCode: return true;
    default: return false;
  }
}

// A reader that hands records out one at a time: the parser runs one chunk at a time and the
// records of that chunk wait here; a fault waits until they have all been handed out.
template <typename P>
class ProdutorXml : public leitor_xml::Ouvinte {
 protected:
  explicit ProdutorXml(const std::string& caminho) : _leitor(plataforma::caminho_utf8(caminho), *this) {}

  // True when a record waits in the queue; false at the end. Throws a waiting fault.
  bool ha_registo() {
    while (_fila.empty()) {
      if (_erro) std::rethrow_exception(std::exchange(_erro, nullptr));
      if (_fim) return false;
      try {
        if (!_leitor.avancar()) _fim = true;
      } catch (...) {
        _erro = std::current_exception();
        _fim = true;
      }
    }
    return true;
  }

  P tirar() {
    P registo = std::move(_fila.front());
    _fila.pop_front();
    return registo;
  }

  std::deque<P> _fila;
  LeitorXml _leitor;

 private:
  std::exception_ptr _erro;
  bool _fim = false;
};

}  // namespace

bool e_categoria_analitica(std::string_view categoria) noexcept {
  return std::find(CATEGORIAS_ANALITICAS.begin(), CATEGORIAS_ANALITICAS.end(), categoria) !=
         CATEGORIAS_ANALITICAS.end();
}

double _numero(std::string_view texto, std::string_view onde, std::string_view elemento) {
  const std::string_view aparado = aparar(texto);
  if (aparado.empty()) return 0.0;
  if (const std::optional<double> valor = converter_numero(aparado)) return *valor;
  throw ErroEsperado(mensagem_nao_numero(onde, elemento, aparado));
}

Decimal _decimal(std::string_view texto, std::string_view onde, std::string_view elemento) {
  const std::string_view aparado = aparar(texto);
  if (aparado.empty()) return Decimal();
  if (std::optional<Decimal> valor = Decimal::ler(aparado)) return *valor;
  throw ErroEsperado(mensagem_nao_numero(onde, elemento, aparado));
}

// ---------------------------------------------------------------------------------------------
// get_journal_entries

namespace {

// The values the records of one transaction share. Records waiting in the queue keep a
// reference instead of copies, so the queue never holds more text than the file had; a value
// that changes while records still refer to it is copied first.
struct ContextoDiario {
  std::string data_inicio;
  std::string journal_id;
  std::string transaction_id;
  std::string posting_date;
  std::string transaction_type;
  std::string source_id;
  std::string document_date;
  std::string description;
};

struct LinhaPendente {
  LinhaDiario linha;
  std::shared_ptr<const ContextoDiario> contexto;
  bool abertura = false;
};

class ProdutorDiario final : public SequenciaSaft<LinhaDiario>::Produtor, public ProdutorXml<LinhaPendente> {
 public:
  ProdutorDiario(const std::string& caminho, std::vector<std::string> prefixos,
                 std::map<std::string, std::string>* nomes, bool fallback)
      : ProdutorXml(caminho), _prefixos(std::move(prefixos)), _nomes(nomes), _fallback(fallback) {}

  std::optional<LinhaDiario> proxima() override {
    if (!ha_registo()) return std::nullopt;
    LinhaPendente pendente = tirar();
    const ContextoDiario& contexto = *pendente.contexto;
    LinhaDiario& linha = pendente.linha;
    if (pendente.abertura) {
      linha.Date = contexto.data_inicio;
      linha.TransactionDate = contexto.data_inicio;
    } else {
      linha.Date = contexto.posting_date;
      linha.JournalID = contexto.journal_id;
      linha.TransactionID = contexto.transaction_id;
      linha.SourceID = contexto.source_id;
      linha.TransactionDate = contexto.document_date;
      linha.TransactionDescription = contexto.description;
    }
    return std::move(linha);
  }

  bool inicio(Nome nome, const char*, const std::vector<Nome>& caminho) override {
    const Nome pai = pai_de(caminho);
    switch (nome) {
      case Nome::Journal: contexto().journal_id.clear(); return false;
      case Nome::Transaction: nova_transacao(); return false;
      case Nome::Account: _conta.limpar(); return false;
      case Nome::DebitLine:
      case Nome::CreditLine:
      case Nome::Line: limpar_linha(); return false;
      case Nome::SourceDocuments: _leitor.parar(); return false;
      case Nome::StartDate:
      case Nome::JournalID:
      case Nome::TransactionID:
      case Nome::SourceID:
      case Nome::TransactionDate:
      case Nome::GLPostingDate:
      case Nome::TransactionType: return true;
      case Nome::Description: return pai == Nome::Transaction || e_linha(pai);
      case Nome::AccountID: return pai == Nome::Account || e_linha(pai);
      case Nome::SourceDocumentID:
      case Nome::SystemEntryDate:
      case Nome::DebitAmount:
      case Nome::CreditAmount: return e_linha(pai);
      default: return pai == Nome::Account && e_filho_de_conta(nome);
    }
  }

  void fim(Nome nome, const char*, const std::vector<Nome>& caminho, const Texto& texto) override {
    const Nome pai = pai_de(caminho);
    switch (nome) {
      case Nome::StartDate: contexto().data_inicio.assign(texto.valor); return;
      case Nome::JournalID: contexto().journal_id.assign(texto.valor); return;
      case Nome::TransactionID: contexto().transaction_id.assign(texto.valor); return;
      case Nome::SourceID: contexto().source_id.assign(texto.valor); return;
      case Nome::TransactionDate: contexto().document_date.assign(texto.valor); return;
      case Nome::GLPostingDate: contexto().posting_date.assign(texto.valor); return;
      case Nome::TransactionType: contexto().transaction_type.assign(texto.valor); return;
      case Nome::Account: terminar_conta(); return;
      case Nome::DebitLine:
      case Nome::CreditLine:
      case Nome::Line: terminar_linha(); return;
      case Nome::GeneralLedgerEntries: _leitor.parar(); return;
      default: break;
    }
    if (pai == Nome::Account) {
      _conta.receber(nome, texto);
    } else if (pai == Nome::Transaction && nome == Nome::Description) {
      contexto().description.assign(texto.valor);
    } else if (e_linha(pai)) {
      receber_da_linha(nome, texto);
    }
  }

 private:
  ContextoDiario& contexto() {
    if (_contexto.use_count() > 1) _contexto = std::make_shared<ContextoDiario>(*_contexto);
    return *_contexto;
  }

  // Each transaction is judged on its own elements only.
  void nova_transacao() {
    if (_contexto.use_count() > 1) {
      auto novo = std::make_shared<ContextoDiario>();
      novo->data_inicio = _contexto->data_inicio;
      novo->journal_id = _contexto->journal_id;
      _contexto = std::move(novo);
      return;
    }
    for (std::string* valor : {&_contexto->transaction_id, &_contexto->posting_date, &_contexto->transaction_type,
                               &_contexto->source_id, &_contexto->document_date, &_contexto->description}) {
      valor->clear();
    }
  }

  void limpar_linha() noexcept {
    for (Campo* campo : {&_conta_linha, &_documento, &_data_sistema, &_descricao, &_debito, &_credito}) campo->limpar();
  }

  void receber_da_linha(Nome nome, const Texto& texto) {
    switch (nome) {
      case Nome::AccountID: _conta_linha.definir(texto); break;
      case Nome::SourceDocumentID: _documento.definir(texto); break;
      case Nome::SystemEntryDate: _data_sistema.definir(texto); break;
      case Nome::Description: _descricao.definir(texto); break;
      case Nome::DebitAmount: _debito.definir(texto); break;
      case Nome::CreditAmount: _credito.definir(texto); break;
      default: break;
    }
  }

  bool passa_filtro(const std::string& conta) const noexcept {
    return _prefixos.empty() || comeca_por_algum(conta, _prefixos);
  }

  void terminar_conta() {
    const std::string& codigo = _conta.codigo.valor;
    if (_nomes != nullptr) (*_nomes)[codigo] = _conta.descricao.valor;
    const std::string_view categoria = aparar(_conta.categoria.valor);
    if (e_categoria_analitica(categoria)) _analiticas.emplace(aparar(codigo));
    if (categoria != "GM") return;
    const std::string onde = onde_conta(_leitor.nome_ficheiro(), codigo);
    const double debito = _numero(_conta.debito.valor, onde, "OpeningDebitBalance");
    const double credito = _numero(_conta.credito.valor, onde, "OpeningCreditBalance");
    if (!(debito > 0 || credito > 0) || !passa_filtro(codigo)) return;
    LinhaPendente pendente{{}, _contexto, true};
    pendente.linha.Account = codigo;
    pendente.linha.Description = DESCRICAO_SALDO_ABERTURA;
    pendente.linha.TransactionDescription = DESCRICAO_SALDO_ABERTURA;
    pendente.linha.Debit = debito;
    pendente.linha.Credit = credito;
    _fila.push_back(std::move(pendente));
  }

  void terminar_linha() {
    const ContextoDiario& atual = *_contexto;
    if (atual.transaction_type == "A") return;  // year-end closing of results
    std::vector<std::string_view> em_falta;
    if (atual.transaction_type.empty()) em_falta.push_back("TransactionType");
    if (atual.journal_id.empty()) em_falta.push_back("JournalID");
    if (atual.transaction_id.empty()) em_falta.push_back("TransactionID");
    if (atual.posting_date.empty()) em_falta.push_back("GLPostingDate");
    if (!em_falta.empty()) {
      throw ErroEsperado(mensagem_em_falta(_leitor.nome_ficheiro(), "a", atual.transaction_id, em_falta));
    }
    const std::string& conta = _conta_linha.valor;
    if (!passa_filtro(conta)) return;
    const double debito = montante(_debito, "DebitAmount");
    const double credito = montante(_credito, "CreditAmount");
    if (conta.empty()) {
      throw ErroEsperado(mensagem_em_falta(_leitor.nome_ficheiro(), "uma linha da", atual.transaction_id,
                                           {"AccountID"}));
    }
    if (!_analiticas.empty() && _analiticas.count(aparar(conta)) > 0) return;

    LinhaPendente pendente{{}, _contexto, false};
    LinhaDiario& linha = pendente.linha;
    linha.Account = conta;
    linha.SourceDocumentID = !_documento.valor.empty() ? _documento.valor : (_fallback ? conta : std::string());
    linha.Description = _descricao.valor;
    linha.Debit = debito;
    linha.Credit = credito;
    linha.SystemEntryDate = _data_sistema.valor;
    _fila.push_back(std::move(pendente));
  }

  double montante(const Campo& campo, std::string_view elemento) const {
    const std::string_view aparado = aparar(campo.valor);
    if (aparado.empty()) return 0.0;
    if (const std::optional<double> valor = converter_numero(aparado)) return *valor;
    throw ErroEsperado(
        mensagem_nao_numero(onde_transacao(_leitor.nome_ficheiro(), _contexto->transaction_id), elemento, aparado));
  }

  std::vector<std::string> _prefixos;
  std::map<std::string, std::string>* _nomes;
  bool _fallback;
  std::shared_ptr<ContextoDiario> _contexto = std::make_shared<ContextoDiario>();
  std::set<std::string, std::less<>> _analiticas;
  ContaEmCurso _conta;
  Campo _conta_linha, _documento, _data_sistema, _descricao, _debito, _credito;
};

}  // namespace

SequenciaSaft<LinhaDiario> get_journal_entries(const std::string& file_path, const std::vector<std::string>& accounts,
                                               std::map<std::string, std::string>* account_names,
                                               bool source_document_fallback) {
  return SequenciaSaft<LinhaDiario>(
      std::make_unique<ProdutorDiario>(file_path, accounts, account_names, source_document_fallback));
}

// ---------------------------------------------------------------------------------------------
// get_general_ledger_accounts

namespace {

class ProdutorContas final : public SequenciaSaft<ContaSaft>::Produtor, public ProdutorXml<ContaSaft> {
 public:
  explicit ProdutorContas(const std::string& caminho) : ProdutorXml(caminho) {}

  std::optional<ContaSaft> proxima() override {
    if (!ha_registo()) return std::nullopt;
    return tirar();
  }

  bool inicio(Nome nome, const char*, const std::vector<Nome>& caminho) override {
    // The chart precedes the ledger entries and the documents: nothing of it can follow them.
    if (nome == Nome::GeneralLedgerEntries || nome == Nome::SourceDocuments) _leitor.parar();
    if (nome == Nome::Account) _conta.limpar();
    return pai_de(caminho) == Nome::Account && e_filho_de_conta(nome);
  }

  void fim(Nome nome, const char*, const std::vector<Nome>& caminho, const Texto& texto) override {
    if (pai_de(caminho) == Nome::Account) {
      _conta.receber(nome, texto);
    } else if (nome == Nome::Account) {
      const std::string onde = onde_conta(_leitor.nome_ficheiro(), _conta.codigo.valor);
      ContaSaft conta;
      conta.codigo = aparar(_conta.codigo.valor);
      conta.descricao = aparar(_conta.descricao.valor);
      conta.categoria = aparar(_conta.categoria.valor);
      conta.codigo_agregadora = aparar(_conta.agregadora.valor);
      conta.abertura_devedora = _numero(_conta.debito.valor, onde, "OpeningDebitBalance");
      conta.abertura_credora = _numero(_conta.credito.valor, onde, "OpeningCreditBalance");
      _fila.push_back(std::move(conta));
    } else if (nome == Nome::GeneralLedgerAccounts) {
      _leitor.parar();
    }
  }

 private:
  ContaEmCurso _conta;
};

}  // namespace

SequenciaSaft<ContaSaft> get_general_ledger_accounts(const std::string& file_path) {
  return SequenciaSaft<ContaSaft>(std::make_unique<ProdutorContas>(file_path));
}

// ---------------------------------------------------------------------------------------------
// ler_totais, read_saft_header, read_taxonomy_reference: small readers that run to their stop.

namespace {

class OuvinteTotais final : public leitor_xml::Ouvinte {
 public:
  bool inicio(Nome nome, const char*, const std::vector<Nome>& caminho) override {
    const Nome pai = pai_de(caminho);
    switch (nome) {
      case Nome::Journal:
      case Nome::SourceDocuments: leitor->parar(); return false;
      case Nome::Account: _conta.limpar(); return false;
      case Nome::TotalDebit:
      case Nome::TotalCredit: return pai == Nome::GeneralLedgerEntries;
      default: return pai == Nome::Account && e_filho_de_conta(nome);
    }
  }

  void fim(Nome nome, const char*, const std::vector<Nome>& caminho, const Texto& texto) override {
    const Nome pai = pai_de(caminho);
    if (pai == Nome::Account) {
      _conta.receber(nome, texto);
    } else if (nome == Nome::Account) {
      const std::string_view categoria = aparar(_conta.categoria.valor);
      if (e_categoria_analitica(categoria)) totais.tem_contas_analiticas = true;
      if (categoria == "GM") {
        const std::string onde = onde_conta(leitor->nome_ficheiro(), _conta.codigo.valor);
        totais.abertura_devedora += _decimal(_conta.debito.valor, onde, "OpeningDebitBalance");
        totais.abertura_credora += _decimal(_conta.credito.valor, onde, "OpeningCreditBalance");
      }
    } else if (pai == Nome::GeneralLedgerEntries && (nome == Nome::TotalDebit || nome == Nome::TotalCredit)) {
      const bool debito = nome == Nome::TotalDebit;
      (debito ? totais.debito_declarado : totais.credito_declarado) =
          _decimal(texto.valor, onde_totais(leitor->nome_ficheiro()), debito ? "TotalDebit" : "TotalCredit");
    } else if (nome == Nome::GeneralLedgerEntries) {
      leitor->parar();
    }
  }

  LeitorXml* leitor = nullptr;
  TotaisSaft totais;

 private:
  ContaEmCurso _conta;
};

class OuvinteCabecalho final : public leitor_xml::Ouvinte {
 public:
  bool inicio(Nome nome, const char*, const std::vector<Nome>& caminho) override {
    if (_profundidade == 0) {
      if (nome == Nome::Header) {
        _profundidade = caminho.size();
      } else if (nome == Nome::MasterFiles || nome == Nome::GeneralLedgerEntries || nome == Nome::SourceDocuments) {
        leitor->parar();  // the Header comes first: past it, the file has none
      }
      return false;
    }
    return caminho.size() == _profundidade + 1;
  }

  void fim(Nome nome, const char* nome_local, const std::vector<Nome>& caminho, const Texto& texto) override {
    if (_profundidade == 0) return;
    if (caminho.size() == _profundidade + 1) {
      cabecalho[nome_local] = texto.presente ? std::optional<std::string>(texto.valor) : std::nullopt;
    } else if (caminho.size() == _profundidade && nome == Nome::Header) {
      leitor->parar();
    }
  }

  LeitorXml* leitor = nullptr;
  std::map<std::string, std::optional<std::string>> cabecalho;

 private:
  std::size_t _profundidade = 0;  // depth of the first Header, 0 before it
};

class OuvinteTaxonomia final : public leitor_xml::Ouvinte {
 public:
  bool inicio(Nome nome, const char*, const std::vector<Nome>&) override {
    // The reference lives among the master files: it cannot follow the ledger entries.
    if (nome == Nome::GeneralLedgerEntries || nome == Nome::SourceDocuments) leitor->parar();
    return nome == Nome::TaxonomyReference;
  }

  void fim(Nome nome, const char*, const std::vector<Nome>&, const Texto& texto) override {
    if (nome != Nome::TaxonomyReference) return;
    if (texto.presente) referencia = std::string(texto.valor);
    leitor->parar();
  }

  LeitorXml* leitor = nullptr;
  std::optional<std::string> referencia;
};

template <typename O>
O& ler_ate_parar(const std::string& caminho, O& ouvinte) {
  LeitorXml leitor(plataforma::caminho_utf8(caminho), ouvinte);
  ouvinte.leitor = &leitor;
  leitor.ler_tudo();
  ouvinte.leitor = nullptr;
  return ouvinte;
}

}  // namespace

TotaisSaft ler_totais(const std::string& file_path) {
  OuvinteTotais ouvinte;
  return ler_ate_parar(file_path, ouvinte).totais;
}

std::map<std::string, std::optional<std::string>> read_saft_header(const std::string& file_path) {
  OuvinteCabecalho ouvinte;
  return std::move(ler_ate_parar(file_path, ouvinte).cabecalho);
}

std::optional<std::string> read_taxonomy_reference(const std::string& file_path) {
  OuvinteTaxonomia ouvinte;
  return std::move(ler_ate_parar(file_path, ouvinte).referencia);
}
