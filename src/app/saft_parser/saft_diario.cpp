// get_journal_entries: the journal-line reader. Records are handed out as views into one text
// buffer that the records of a chunk share; buffer and queue are reused chunk after chunk, so
// steady reading allocates nothing per record or per field.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/codigos_conta.hpp"
#include "app/erros.hpp"
#include "app/saft_parser/saft_comum.hpp"
#include "app/saft_parser/saft_parser.hpp"

namespace corvalis {

using namespace saft_comum;

LinhaDiario::LinhaDiario(std::string account, std::string source_document_id, std::string description,
                         std::string date, std::string journal_id, std::string transaction_id, double debit,
                         double credit, std::string source_id, std::string transaction_date,
                         std::string transaction_description, std::string system_entry_date)
    : Account(std::move(account)),
      SourceDocumentID(std::move(source_document_id)),
      Description(std::move(description)),
      Date(std::move(date)),
      JournalID(std::move(journal_id)),
      TransactionID(std::move(transaction_id)),
      Debit(debit),
      Credit(credit),
      SourceID(std::move(source_id)),
      TransactionDate(std::move(transaction_date)),
      TransactionDescription(std::move(transaction_description)),
      SystemEntryDate(std::move(system_entry_date)) {}

LinhaDiario::LinhaDiario(const RegistoDiario& registo)
    : Account(registo.Account),
      SourceDocumentID(registo.SourceDocumentID),
      Description(registo.Description),
      Date(registo.Date),
      JournalID(registo.JournalID),
      TransactionID(registo.TransactionID),
      Debit(registo.Debit),
      Credit(registo.Credit),
      SourceID(registo.SourceID),
      TransactionDate(registo.TransactionDate),
      TransactionDescription(registo.TransactionDescription),
      SystemEntryDate(registo.SystemEntryDate) {}

namespace {

// A piece of the queue's text buffer. Offsets, not views: the buffer may grow while a chunk is parsed.
struct Trecho {
  std::size_t inicio = 0;
  std::size_t tamanho = 0;
};

// The values the lines of one transaction share, as the file has them so far.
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

// Where the context's texts were copied in the buffer.
struct TrechosContexto {
  Trecho data_inicio, journal_id, transaction_id, posting_date, source_id, document_date, description;
};

struct Pendente {
  Trecho conta, documento, descricao, data_sistema;
  TrechosContexto contexto;
  double debito = 0.0;
  double credito = 0.0;
  bool abertura = false;
};

// The records of one chunk waiting to be handed out, their texts in one buffer.
struct FilaDiario {
  std::vector<Pendente> pendentes;
  std::size_t proximo = 0;
  std::string textos;

  bool empty() const noexcept { return proximo == pendentes.size(); }

  // Trechos come only from guardar(), so they lie inside the buffer: no bounds check.
  std::string_view texto(Trecho trecho) const noexcept { return {textos.data() + trecho.inicio, trecho.tamanho}; }
};

class ProdutorDiario final : public SequenciaDiario::Produtor, public ProdutorXml<FilaDiario> {
 public:
  ProdutorDiario(const std::string& caminho, std::vector<std::string> prefixos,
                 std::map<std::string, std::string>* nomes, bool fallback, FichaSaft* ficha)
      : ProdutorXml(caminho), _prefixos(std::move(prefixos)), _nomes(nomes), _fallback(fallback), _ficha(ficha) {}

  const RegistoDiario* proxima() override {
    if (!ha_registo()) return nullptr;
    const Pendente& pendente = _fila.pendentes[_fila.proximo++];
    const TrechosContexto& contexto = pendente.contexto;
    RegistoDiario& registo = _registo;
    registo.Account = _fila.texto(pendente.conta);
    registo.SourceDocumentID = _fila.texto(pendente.documento);
    registo.Debit = pendente.debito;
    registo.Credit = pendente.credito;
    registo.SystemEntryDate = _fila.texto(pendente.data_sistema);
    if (pendente.abertura) {
      registo.Description = registo.TransactionDescription = DESCRICAO_SALDO_ABERTURA;
      registo.Date = registo.TransactionDate = _fila.texto(contexto.data_inicio);
      registo.JournalID = registo.TransactionID = registo.SourceID = {};
    } else {
      registo.Description = _fila.texto(pendente.descricao);
      registo.TransactionDescription = _fila.texto(contexto.description);
      registo.Date = _fila.texto(contexto.posting_date);
      registo.TransactionDate = _fila.texto(contexto.document_date);
      registo.JournalID = _fila.texto(contexto.journal_id);
      registo.TransactionID = _fila.texto(contexto.transaction_id);
      registo.SourceID = _fila.texto(contexto.source_id);
    }
    return &registo;
  }

  bool inicio(Nome nome, const char*, const std::vector<Nome>& caminho) override {
    const Nome pai = pai_de(caminho);
    if (_ficha != nullptr) {
      if (const std::optional<bool> quer = inicio_da_ficha(nome, pai, caminho)) return *quer;
    }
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
    if (_ficha != nullptr && fim_da_ficha(nome, pai, texto)) return;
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
  static bool e_terceiro(Nome nome) noexcept { return nome == Nome::Customer || nome == Nome::Supplier; }

  // The elements of the Header and of a customer or supplier the letters use; nothing for the rest.
  std::optional<bool> inicio_da_ficha(Nome nome, Nome pai, const std::vector<Nome>& caminho) {
    switch (nome) {
      case Nome::Customer:
      case Nome::Supplier:
        for (Campo* campo : {&_t_conta, &_t_nome, &_t_nif, &_t_rua, &_t_postal, &_t_cidade}) campo->limpar();
        return false;
      case Nome::CompanyName: return pai == Nome::Header || e_terceiro(pai);
      case Nome::EndDate: return pai == Nome::Header;
      case Nome::CustomerTaxID:
      case Nome::SupplierTaxID: return e_terceiro(pai);
      case Nome::AccountID:
        if (e_terceiro(pai)) return true;
        return std::nullopt;
      case Nome::AddressDetail:
      case Nome::PostalCode:
      case Nome::City:
        return pai == Nome::BillingAddress && caminho.size() >= 3 && e_terceiro(caminho[caminho.size() - 3]);
      default: return std::nullopt;
    }
  }

  // Takes what inicio_da_ficha asked for; false when the element is not the letters'.
  bool fim_da_ficha(Nome nome, Nome pai, const Texto& texto) {
    switch (nome) {
      case Nome::CompanyName:
        if (pai == Nome::Header) {
          _ficha->empresa = parsing::trim(texto.valor);
        } else {
          _t_nome.definir(texto);
        }
        return true;
      case Nome::EndDate: _ficha->data_fim = parsing::trim(texto.valor); return true;
      case Nome::CustomerTaxID:
      case Nome::SupplierTaxID: _t_nif.definir(texto); return true;
      case Nome::AccountID:
        if (!e_terceiro(pai)) return false;
        _t_conta.definir(texto);
        return true;
      case Nome::AddressDetail: _t_rua.definir(texto); return true;
      case Nome::PostalCode: _t_postal.definir(texto); return true;
      case Nome::City: _t_cidade.definir(texto); return true;
      case Nome::Customer:
      case Nome::Supplier: terminar_terceiro(); return true;
      default: return false;
    }
  }

  void terminar_terceiro() {
    const std::string_view conta = parsing::trim(_t_conta.valor);
    if (conta.empty() || _ficha->terceiros.find(conta) != _ficha->terceiros.end()) return;
    TerceiroSaft t;
    t.nome = parsing::trim(_t_nome.valor);
    t.nif = parsing::trim(_t_nif.valor);
    std::string local = std::string(parsing::trim(_t_postal.valor));
    const std::string_view cidade = parsing::trim(_t_cidade.valor);
    if (!local.empty() && !cidade.empty()) local += ' ';
    local += cidade;
    t.morada = parsing::trim(_t_rua.valor);
    if (!t.morada.empty() && !local.empty()) t.morada += ", ";
    t.morada += local;
    _ficha->terceiros.emplace(std::string(conta), std::move(t));
  }

  // The context, about to change: records queued from now on need a fresh copy of it.
  ContextoDiario& contexto() noexcept {
    _contexto_na_fila = false;
    return _contexto;
  }

  // Each transaction is judged on its own elements only.
  void nova_transacao() noexcept {
    ContextoDiario& atual = contexto();
    for (std::string* valor : {&atual.transaction_id, &atual.posting_date, &atual.transaction_type, &atual.source_id,
                               &atual.document_date, &atual.description}) {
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

  bool passa_filtro(std::string_view conta) const noexcept {
    return _prefixos.empty() || comeca_por_algum(conta, _prefixos);
  }

  void terminar_conta() {
    const std::string& codigo = _conta.codigo.valor;
    if (_nomes != nullptr) (*_nomes)[codigo] = _conta.descricao.valor;
    const std::string_view categoria = parsing::trim(_conta.categoria.valor);
    if (e_categoria_analitica(categoria)) _analiticas.emplace(parsing::trim(codigo));
    if (categoria != "GM") return;
    const std::string onde = onde_conta(_leitor.nome_ficheiro(), codigo);
    const double debito = _numero(_conta.debito.valor, onde, "OpeningDebitBalance");
    const double credito = _numero(_conta.credito.valor, onde, "OpeningCreditBalance");
    if (!(debito > 0 || credito > 0) || !passa_filtro(codigo)) return;
    Pendente& pendente = novo_pendente();
    pendente.conta = guardar(codigo);
    pendente.debito = debito;
    pendente.credito = credito;
    pendente.abertura = true;
  }

  void terminar_linha() {
    const ContextoDiario& atual = _contexto;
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
    if (!_analiticas.empty() && _analiticas.count(parsing::trim(conta)) > 0) return;

    Pendente& pendente = novo_pendente();
    pendente.conta = guardar(conta);
    if (!_documento.valor.empty()) {
      pendente.documento = guardar(_documento.valor);
    } else if (_fallback) {
      pendente.documento = pendente.conta;
    }
    pendente.descricao = guardar(_descricao.valor);
    pendente.data_sistema = guardar(_data_sistema.valor);
    pendente.debito = debito;
    pendente.credito = credito;
  }

  // A new record at the back of the queue, with the context it belongs to. The first record
  // after the queue was emptied starts the buffer afresh.
  Pendente& novo_pendente() {
    if (_fila.empty()) {
      _fila.pendentes.clear();
      _fila.proximo = 0;
      _fila.textos.clear();
      _contexto_na_fila = false;
    }
    if (!_contexto_na_fila) {
      _trechos_contexto = {guardar(_contexto.data_inicio),    guardar(_contexto.journal_id),
                           guardar(_contexto.transaction_id), guardar(_contexto.posting_date),
                           guardar(_contexto.source_id),      guardar(_contexto.document_date),
                           guardar(_contexto.description)};
      _contexto_na_fila = true;
    }
    Pendente& pendente = _fila.pendentes.emplace_back();
    pendente.contexto = _trechos_contexto;
    return pendente;
  }

  Trecho guardar(std::string_view texto) {
    const Trecho trecho{_fila.textos.size(), texto.size()};
    _fila.textos.append(texto);
    return trecho;
  }

  double montante(const Campo& campo, std::string_view elemento) const {
    const std::string_view aparado = parsing::trim(campo.valor);
    if (aparado.empty()) return 0.0;
    if (const std::optional<double> valor = converter_numero(aparado)) return *valor;
    throw ErroEsperado(
        mensagem_nao_numero(onde_transacao(_leitor.nome_ficheiro(), _contexto.transaction_id), elemento, aparado));
  }

  std::vector<std::string> _prefixos;
  std::map<std::string, std::string>* _nomes;
  bool _fallback;
  ContextoDiario _contexto;
  TrechosContexto _trechos_contexto;
  bool _contexto_na_fila = false;  // _trechos_contexto hold the context as it is now
  std::set<std::string, std::less<>> _analiticas;
  ContaEmCurso _conta;
  Campo _conta_linha, _documento, _data_sistema, _descricao, _debito, _credito;
  RegistoDiario _registo;  // the record handed out last
  FichaSaft* _ficha;
  Campo _t_conta, _t_nome, _t_nif, _t_rua, _t_postal, _t_cidade;  // the customer or supplier in hand
};

}  // namespace

SequenciaDiario get_journal_entries(const std::string& file_path, const std::vector<std::string>& accounts,
                                    std::map<std::string, std::string>* account_names,
                                    bool source_document_fallback, FichaSaft* ficha) {
  return SequenciaDiario(
      std::make_unique<ProdutorDiario>(file_path, accounts, account_names, source_document_fallback, ficha));
}

}  // namespace corvalis
