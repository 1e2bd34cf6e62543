#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvalis {

// The event machinery under the SAF-T readers: the shared XML push parser (parsing/xml_push) fed in
// 1 MiB chunks, element names matched by local name (any namespace), and nothing kept but the path
// from the root to the current element and the text of the element a reader asked for.
namespace leitor_xml {

// The element names the readers care about; every other name is OUTRO.
enum class Nome : std::uint8_t {
  OUTRO,
  Header,
  StartDate,
  MasterFiles,
  GeneralLedgerAccounts,
  Account,
  AccountID,
  AccountDescription,
  OpeningDebitBalance,
  OpeningCreditBalance,
  GroupingCategory,
  GroupingCode,
  TaxonomyReference,
  GeneralLedgerEntries,
  TotalDebit,
  TotalCredit,
  Journal,
  JournalID,
  Transaction,
  TransactionID,
  TransactionDate,
  SourceID,
  Description,
  TransactionType,
  GLPostingDate,
  DebitLine,
  CreditLine,
  Line,
  SourceDocumentID,
  SystemEntryDate,
  DebitAmount,
  CreditAmount,
  SourceDocuments,
  CompanyName,
  EndDate,
  Customer,
  Supplier,
  CustomerTaxID,
  SupplierTaxID,
  BillingAddress,
  AddressDetail,
  PostalCode,
  City,
};

// The Nome of a local name.
Nome classificar(std::string_view nome_local) noexcept;

// An element's text at its end. An element with child elements has empty text.
struct Texto {
  std::string_view valor;
  bool presente = false;  // false: no character data at all (<X/> or <X></X>)
};

// What a reader does with the element events.
class Ouvinte {
 public:
  virtual ~Ouvinte() = default;
  // An element starts; `caminho` ends with it. Returns whether its text is wanted at its end.
  virtual bool inicio(Nome nome, const char* nome_local, const std::vector<Nome>& caminho) = 0;
  // An element ends; `caminho` still ends with it. `texto` is empty unless inicio asked for it.
  virtual void fim(Nome nome, const char* nome_local, const std::vector<Nome>& caminho, const Texto& texto) = 0;
};

// Longest text kept for one element: libxml2's own limit for a text node without XML_PARSE_HUGE.
inline constexpr std::size_t LIMITE_TEXTO = 10'000'000;

// Deepest element path accepted: libxml2's own limit without XML_PARSE_HUGE.
inline constexpr std::size_t PROFUNDIDADE_MAXIMA = 256;

// Size of each read from the file.
inline constexpr std::size_t TAMANHO_BLOCO = 1 << 20;

// Caps every later read at `maximo` bytes (0: back to TAMANHO_BLOCO), for every reader in the
// process. Only the fuzzing harnesses call it: small reads put chunk boundaries inside names,
// texts and records, where the readers keep state from one chunk to the next.
void limitar_bloco(std::size_t maximo) noexcept;

// Streams one file into an Ouvinte. A DOCTYPE is refused, entities other than the predefined ones
// are an error and nothing is fetched from the network.
class LeitorXml {
 public:
  // Opens the file; a file that cannot be opened throws std::filesystem::filesystem_error.
  LeitorXml(const std::filesystem::path& caminho, Ouvinte& ouvinte);
  ~LeitorXml();
  LeitorXml(const LeitorXml&) = delete;
  LeitorXml& operator=(const LeitorXml&) = delete;

  // Reads and parses the next chunk; false once the document has ended or was stopped.
  // Malformed XML or a DOCTYPE throws ErroEsperado; whatever the Ouvinte threw is rethrown here.
  bool avancar();

  // Reads until the end of the document or a stop.
  void ler_tudo() {
    while (avancar()) {
    }
  }

  // Called from the Ouvinte: nothing more is parsed nor read.
  void parar() noexcept;

  // The file's base name, as UTF-8 text, for messages.
  const std::string& nome_ficheiro() const noexcept { return _nome_ficheiro; }

  struct Estado;  // the callbacks' view; defined in the .cpp

 private:
  std::unique_ptr<Estado> _estado;
  std::string _nome_ficheiro;
};

// The message for a file that is not well-formed XML; `erro` is the parser's own description.
std::string mensagem_xml_invalido(std::string_view ficheiro, std::string_view erro);

// The message for a file that declares a DOCTYPE (an export never does; a hostile file might).
std::string mensagem_doctype(std::string_view ficheiro);

// The message for a zip archive chosen as a SAF-T (some programs hand the export zipped).
std::string mensagem_zip(std::string_view ficheiro);

}  // namespace leitor_xml

}  // namespace corvalis
