#include "app/saft_parser/leitor_xml.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>

#include "app/erros.hpp"
#include "app/plataforma.hpp"
#include "parsing/xml_push.hpp"

namespace corvalis {

namespace leitor_xml {

namespace {

struct NomeConhecido {
  std::string_view texto;
  Nome nome;
};

constexpr std::array<NomeConhecido, 42> NOMES = {{
    {"Header", Nome::Header},
    {"StartDate", Nome::StartDate},
    {"MasterFiles", Nome::MasterFiles},
    {"GeneralLedgerAccounts", Nome::GeneralLedgerAccounts},
    {"Account", Nome::Account},
    {"AccountID", Nome::AccountID},
    {"AccountDescription", Nome::AccountDescription},
    {"OpeningDebitBalance", Nome::OpeningDebitBalance},
    {"OpeningCreditBalance", Nome::OpeningCreditBalance},
    {"GroupingCategory", Nome::GroupingCategory},
    {"GroupingCode", Nome::GroupingCode},
    {"TaxonomyReference", Nome::TaxonomyReference},
    {"GeneralLedgerEntries", Nome::GeneralLedgerEntries},
    {"TotalDebit", Nome::TotalDebit},
    {"TotalCredit", Nome::TotalCredit},
    {"Journal", Nome::Journal},
    {"JournalID", Nome::JournalID},
    {"Transaction", Nome::Transaction},
    {"TransactionID", Nome::TransactionID},
    {"TransactionDate", Nome::TransactionDate},
    {"SourceID", Nome::SourceID},
    {"Description", Nome::Description},
    {"TransactionType", Nome::TransactionType},
    {"GLPostingDate", Nome::GLPostingDate},
    {"DebitLine", Nome::DebitLine},
    {"CreditLine", Nome::CreditLine},
    {"Line", Nome::Line},
    {"SourceDocumentID", Nome::SourceDocumentID},
    {"SystemEntryDate", Nome::SystemEntryDate},
    {"DebitAmount", Nome::DebitAmount},
    {"CreditAmount", Nome::CreditAmount},
    {"SourceDocuments", Nome::SourceDocuments},
    {"CompanyName", Nome::CompanyName},
    {"EndDate", Nome::EndDate},
    {"Customer", Nome::Customer},
    {"Supplier", Nome::Supplier},
    {"CustomerTaxID", Nome::CustomerTaxID},
    {"SupplierTaxID", Nome::SupplierTaxID},
    {"BillingAddress", Nome::BillingAddress},
    {"AddressDetail", Nome::AddressDetail},
    {"PostalCode", Nome::PostalCode},
    {"City", Nome::City},
}};

std::FILE* abrir(const std::filesystem::path& caminho) {
#ifdef _WIN32
  std::FILE* ficheiro = _wfopen(caminho.c_str(), L"rb");
#else
  std::FILE* ficheiro = std::fopen(caminho.c_str(), "rb");
#endif
  if (ficheiro == nullptr) {
    throw std::filesystem::filesystem_error("Não foi possível abrir o ficheiro", caminho,
                                            std::error_code(errno, std::generic_category()));
  }
  return ficheiro;
}

}  // namespace

Nome classificar(std::string_view nome_local) noexcept {
  for (const NomeConhecido& conhecido : NOMES) {
    if (conhecido.texto == nome_local) return conhecido.nome;
  }
  return Nome::OUTRO;
}

std::string mensagem_xml_invalido(std::string_view ficheiro, std::string_view erro) {
  std::string mensagem = "SAF-T '";
  mensagem += ficheiro;
  mensagem += "': o ficheiro não é um XML válido (";
  mensagem += erro;
  mensagem += "). Pode estar truncado ou corrompido - volte a exportá-lo do software de contabilidade.";
  return mensagem;
}

std::string mensagem_doctype(std::string_view ficheiro) {
  std::string mensagem = "SAF-T '";
  mensagem += ficheiro;
  mensagem += "': o ficheiro tem uma declaração DOCTYPE, que um SAF-T não tem e que por segurança não se lê. "
              "Volte a exportá-lo do software de contabilidade.";
  return mensagem;
}

std::string mensagem_zip(std::string_view ficheiro) {
  std::string mensagem = "SAF-T '";
  mensagem += ficheiro;
  mensagem += "': o ficheiro é um arquivo zip, não um XML. Extraia dele o ficheiro .xml do SAF-T e escolha esse.";
  return mensagem;
}

struct LeitorXml::Estado final : parsing::XmlHandler {
  // One element of the path; the text flags serve the innermost element that asked for text.
  struct Entrada {
    const char* nome = nullptr;
    bool quer_texto = false;
    bool com_filhos = false;
  };
  // Element names come from the parser's dictionary, so one name is one pointer: a small
  // direct-mapped cache spares the string comparison on almost every element.
  struct Cache {
    const char* chave = nullptr;
    Nome nome = Nome::OUTRO;
  };

  static parsing::XmlLimits limites() {
    parsing::XmlLimits limites;
    limites.max_depth = PROFUNDIDADE_MAXIMA;
    limites.max_text = LIMITE_TEXTO;
    // Names are matched by local name alone: an unbound prefix changes nothing here.
    limites.strict_namespaces = false;
    return limites;
  }

  Estado(std::filesystem::path caminho_, Ouvinte& ouvinte_)
      : caminho_ficheiro(std::move(caminho_)), ouvinte(ouvinte_), analisador(*this, limites()) {
    // Character data reaches us only inside an element whose text was asked for: elsewhere (the
    // blanks between elements, most of a file) the parser skips it without a call.
    analisador.want_text(false);
  }
  ~Estado() override {
    if (ficheiro != nullptr) std::fclose(ficheiro);
  }

  Nome nome_de(const char* local) {
    const auto indice = (reinterpret_cast<std::uintptr_t>(local) >> 3) & (cache.size() - 1);
    Cache& entrada = cache[indice];
    if (entrada.chave != local) {
      entrada.chave = local;
      entrada.nome = classificar(local);
    }
    return entrada.nome;
  }

  void start_element(const parsing::StartTag& tag) override {
    if (!entradas.empty()) entradas.back().com_filhos = true;
    const char* local = tag.local.data();  // the dictionary's copy, ended by a NUL
    caminho.push_back(nome_de(local));
    entradas.push_back({local});
    const bool quer = ouvinte.inicio(caminho.back(), local, caminho);
    analisador.want_text(quer);
    if (quer) {
      entradas.back().quer_texto = true;
      texto.clear();
      texto_presente = false;
    }
  }

  void end_element() override {
    analisador.want_text(false);  // the parent, if it asked, now has a child: its text is not kept
    const Entrada entrada = entradas.back();
    Texto resultado;
    if (entrada.quer_texto) {
      resultado.presente = entrada.com_filhos || texto_presente;
      if (!entrada.com_filhos) resultado.valor = texto;
    }
    ouvinte.fim(caminho.back(), entrada.nome, caminho, resultado);
    caminho.pop_back();
    entradas.pop_back();
  }

  void characters(std::string_view pedaco) override {
    const Entrada& entrada = entradas.back();
    if (!entrada.quer_texto || entrada.com_filhos) return;
    texto.append(pedaco);
    texto_presente = true;
  }

  std::filesystem::path caminho_ficheiro;
  Ouvinte& ouvinte;
  parsing::XmlPushParser analisador;
  std::FILE* ficheiro = nullptr;
  std::unique_ptr<char[]> bloco;  // not zero-filled: every chunk is read over it
  std::size_t tamanho_bloco = TAMANHO_BLOCO;
  bool no_inicio = true;  // no chunk read yet
  std::vector<Nome> caminho;
  std::vector<Entrada> entradas;
  std::string texto;
  bool texto_presente = false;
  std::array<Cache, 256> cache{};
  bool terminado = false;
};

namespace {
std::atomic<std::size_t> limite_bloco{0};
}  // namespace

void limitar_bloco(std::size_t maximo) noexcept { limite_bloco.store(maximo, std::memory_order_relaxed); }

LeitorXml::LeitorXml(const std::filesystem::path& caminho, Ouvinte& ouvinte)
    : _estado(std::make_unique<Estado>(caminho, ouvinte)),
      _nome_ficheiro(plataforma::texto_utf8(caminho.filename())) {
  _estado->ficheiro = abrir(caminho);
  // A small file needs no more than its size (plus the byte that shows its end).
  std::error_code erro;
  const std::uintmax_t tamanho = std::filesystem::file_size(caminho, erro);
  _estado->tamanho_bloco = erro ? TAMANHO_BLOCO : static_cast<std::size_t>(std::min<std::uintmax_t>(tamanho + 1, TAMANHO_BLOCO));
  if (const std::size_t limite = limite_bloco.load(std::memory_order_relaxed); limite != 0) {
    _estado->tamanho_bloco = std::min(_estado->tamanho_bloco, limite);
  }
  _estado->bloco.reset(new char[_estado->tamanho_bloco]);
}

LeitorXml::~LeitorXml() = default;

void LeitorXml::parar() noexcept { _estado->analisador.stop(); }

bool LeitorXml::avancar() {
  Estado& estado = *_estado;
  if (estado.terminado) return false;

  const std::size_t lidos = std::fread(estado.bloco.get(), 1, estado.tamanho_bloco, estado.ficheiro);
  if (lidos < estado.tamanho_bloco && std::ferror(estado.ficheiro)) {
    const int codigo = errno;
    estado.terminado = true;
    throw std::filesystem::filesystem_error("Não foi possível ler o ficheiro", estado.caminho_ficheiro,
                                            std::error_code(codigo, std::generic_category()));
  }
  const bool ultimo = lidos < estado.tamanho_bloco;
  estado.terminado = true;  // until this chunk has gone through cleanly
  if (estado.no_inicio) {
    estado.no_inicio = false;
    if (std::string_view(estado.bloco.get(), lidos).starts_with("PK\x03\x04")) throw ErroEsperado(mensagem_zip(_nome_ficheiro));
  }
  const bool bem = estado.analisador.feed(std::string_view(estado.bloco.get(), lidos)) &&
                   (!ultimo || estado.analisador.finish());
  if (!bem) {
    const parsing::XmlError* erro = estado.analisador.error();
    if (erro == nullptr) return false;  // stopped by the Ouvinte
    if (erro->kind == parsing::XmlErrorKind::doctype) throw ErroEsperado(mensagem_doctype(_nome_ficheiro));
    throw ErroEsperado(mensagem_xml_invalido(_nome_ficheiro, erro->detail));
  }
  estado.terminado = ultimo;
  return !ultimo;
}

}  // namespace leitor_xml

}  // namespace corvalis
