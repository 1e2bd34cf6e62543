#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/decimal.hpp"

namespace corvalis {

// The program's only reader of SAF-T (PT) files. Five streaming readers, each reading only as
// far into the file as it needs, in memory that does not grow with the file. Failures about the
// file's content are ErroEsperado; a file that cannot be opened throws the platform's file error.

// Description of every synthetic opening-balance line, and the marker of opening balances.
inline constexpr std::string_view DESCRICAO_SALDO_ABERTURA = "Saldo de abertura";

// Grouping categories of the parallel cost-accounting chart.
inline constexpr std::array<std::string_view, 3> CATEGORIAS_ANALITICAS = {"AA", "AM", "AR"};

// True when the (trimmed) grouping category belongs to the cost-accounting chart.
bool e_categoria_analitica(std::string_view categoria) noexcept;

// One journal-line record as the reader hands it out: the texts are views into the reader's
// buffer, valid until the next record is asked for. Text is the file's text as written
// (untrimmed), empty when the element is absent or empty.
struct RegistoDiario {
  std::string_view Account;
  std::string_view SourceDocumentID;
  std::string_view Description;
  std::string_view Date;
  std::string_view JournalID;
  std::string_view TransactionID;
  double Debit = 0.0;
  double Credit = 0.0;
  std::string_view SourceID;
  std::string_view TransactionDate;
  std::string_view TransactionDescription;
  std::string_view SystemEntryDate;
};

// One journal-line record that owns its texts: what a caller keeps past the next record.
struct LinhaDiario {
  std::string Account;
  std::string SourceDocumentID;
  std::string Description;
  std::string Date;
  std::string JournalID;
  std::string TransactionID;
  double Debit = 0.0;
  double Credit = 0.0;
  std::string SourceID;
  std::string TransactionDate;
  std::string TransactionDescription;
  std::string SystemEntryDate;

  LinhaDiario() = default;
  // The twelve values in the order above, as brace initialisation takes them.
  LinhaDiario(std::string account, std::string source_document_id, std::string description, std::string date,
              std::string journal_id, std::string transaction_id, double debit, double credit, std::string source_id,
              std::string transaction_date, std::string transaction_description, std::string system_entry_date);
  // The owning copy of a record; implicit, so that a caller may keep records as LinhaDiario.
  LinhaDiario(const RegistoDiario& registo);  // NOLINT(google-explicit-constructor)

  bool operator==(const LinhaDiario&) const = default;
};

// One declared account of the entity's chart (trimmed texts; absent elements give "" and 0).
struct ContaSaft {
  std::string codigo;
  std::string descricao;
  std::string categoria;
  std::string codigo_agregadora;
  double abertura_devedora = 0.0;
  double abertura_credora = 0.0;

  bool operator==(const ContaSaft&) const = default;
};

// The control totals that precede the journal lines.
struct TotaisSaft {
  std::optional<Decimal> debito_declarado;   // TotalDebit directly under GeneralLedgerEntries
  std::optional<Decimal> credito_declarado;  // TotalCredit directly under GeneralLedgerEntries
  bool tem_contas_analiticas = false;        // some account has a cost-accounting category
  Decimal abertura_devedora;                 // sum of the "GM" accounts' opening debit balances
  Decimal abertura_credora;                  // sum of the "GM" accounts' opening credit balances
};

// A lazy sequence of records read from a file: each call reads only as far as the next record.
// Use `while (auto r = seq.proxima())` or a range-for.
template <typename T>
class SequenciaSaft {
 public:
  // The source of the records; the readers implement it.
  class Produtor {
   public:
    virtual ~Produtor() = default;
    virtual std::optional<T> proxima() = 0;
  };

  explicit SequenciaSaft(std::unique_ptr<Produtor> produtor) : _produtor(std::move(produtor)) {}

  // The next record, or nullopt at the end. A fault in the file throws after every record
  // that preceded it has been handed out.
  std::optional<T> proxima() { return _produtor->proxima(); }

  class iterador {
   public:
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    iterador() = default;
    explicit iterador(SequenciaSaft* sequencia) : _sequencia(sequencia), _atual(sequencia->proxima()) {}
    T& operator*() const { return *_atual; }
    T* operator->() const { return &**this; }
    iterador& operator++() {
      _atual = _sequencia->proxima();
      return *this;
    }
    void operator++(int) { ++*this; }
    bool operator==(std::default_sentinel_t) const { return !_atual.has_value(); }

   private:
    SequenciaSaft* _sequencia = nullptr;
    mutable std::optional<T> _atual;
  };

  iterador begin() { return iterador(this); }
  std::default_sentinel_t end() { return {}; }

 private:
  std::unique_ptr<Produtor> _produtor;
};

// The journal-line records of a file, read lazily: each call reads only as far as the next
// record, and the record handed out stays valid until the next one is asked for.
// Use `while (const RegistoDiario* r = seq.proxima())` or a range-for.
class SequenciaDiario {
 public:
  // The source of the records; the journal reader implements it.
  class Produtor {
   public:
    virtual ~Produtor() = default;
    virtual const RegistoDiario* proxima() = 0;
  };

  explicit SequenciaDiario(std::unique_ptr<Produtor> produtor) : _produtor(std::move(produtor)) {}

  // The next record, or nullptr at the end. A fault in the file throws after every record
  // that preceded it has been handed out.
  const RegistoDiario* proxima() { return _produtor->proxima(); }

  class iterador {
   public:
    using value_type = RegistoDiario;
    using difference_type = std::ptrdiff_t;
    iterador() = default;
    explicit iterador(SequenciaDiario* sequencia) : _sequencia(sequencia), _atual(sequencia->proxima()) {}
    const RegistoDiario& operator*() const { return *_atual; }
    const RegistoDiario* operator->() const { return _atual; }
    iterador& operator++() {
      _atual = _sequencia->proxima();
      return *this;
    }
    void operator++(int) { ++*this; }
    bool operator==(std::default_sentinel_t) const { return _atual == nullptr; }

   private:
    SequenciaDiario* _sequencia = nullptr;
    const RegistoDiario* _atual = nullptr;
  };

  iterador begin() { return iterador(this); }
  std::default_sentinel_t end() { return {}; }

 private:
  std::unique_ptr<Produtor> _produtor;
};

// A customer or supplier of the MasterFiles, as a confirmation letter addresses it.
struct TerceiroSaft {
  std::string nome;    // CompanyName
  std::string nif;     // CustomerTaxID or SupplierTaxID
  std::string morada;  // BillingAddress: "AddressDetail, PostalCode City"
  bool operator==(const TerceiroSaft&) const = default;
};

// What the letters take from a file besides its lines: the Header's company and end date, and
// the customers and suppliers by their ledger account (the first record of an AccountID wins).
struct FichaSaft {
  std::string empresa;   // Header CompanyName
  std::string data_fim;  // Header EndDate, as written
  std::map<std::string, TerceiroSaft, std::less<>> terceiros;
};

// The general ledger as journal-line records: opening balances of the "GM" accounts first, then
// every posting line in file order, leaving out year-end closing ("A") transactions and lines of
// cost-accounting accounts. `accounts`: when not empty, only codes starting with one of these
// prefixes. `account_names`: filled with AccountID -> AccountDescription of every declared
// account before the first posting line is produced. `source_document_fallback`: a line without
// SourceDocumentID gets its account code there. `ficha`: filled, in the same pass, with the
// Header's company and end date and the MasterFiles' customers and suppliers.
SequenciaDiario get_journal_entries(const std::string& file_path, const std::vector<std::string>& accounts = {},
                                    std::map<std::string, std::string>* account_names = nullptr,
                                    bool source_document_fallback = true, FichaSaft* ficha = nullptr);

// The entity's chart of accounts, one ContaSaft per declared account, in file order.
SequenciaSaft<ContaSaft> get_general_ledger_accounts(const std::string& file_path);

// The control totals; reads no further than the first journal.
TotaisSaft ler_totais(const std::string& file_path);

// The direct children of the first Header, by local name: their text, nullopt for an element
// with no text, "" for a nested element; the last of a repeated name wins. No Header: empty.
std::map<std::string, std::optional<std::string>> read_saft_header(const std::string& file_path);

// The text of the first TaxonomyReference, or nullopt when there is none (or it has no text).
std::optional<std::string> read_taxonomy_reference(const std::string& file_path);

// Amounts: blank is 0, otherwise a finite decimal floating-point number or the not-a-number
// error naming `onde` and `elemento`.
double _numero(std::string_view texto, std::string_view onde, std::string_view elemento);

// Control totals: blank is 0, otherwise plain decimal notation only, or the not-a-number error.
Decimal _decimal(std::string_view texto, std::string_view onde, std::string_view elemento);

}  // namespace corvalis
