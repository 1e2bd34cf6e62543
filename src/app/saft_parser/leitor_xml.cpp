#include "app/saft_parser/leitor_xml.hpp"

#include <libxml/SAX2.h>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <utility>

#include "app/erros.hpp"
#include "app/plataforma.hpp"

namespace leitor_xml {

namespace {

struct NomeConhecido {
  std::string_view texto;
  Nome nome;
};

constexpr std::array<NomeConhecido, 32> NOMES = {{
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
}};

// One line of text: libxml2 ends its messages with a line feed and may break them in two.
std::string numa_linha(std::string texto) {
  for (char& c : texto) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  while (!texto.empty() && texto.back() == ' ') texto.pop_back();
  return texto;
}

void iniciar_libxml2() {
  static std::once_flag feito;
  std::call_once(feito, [] { xmlInitParser(); });
}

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

struct LeitorXml::Estado {
  // One element of the path; the text flags serve the innermost element that asked for text.
  struct Entrada {
    const xmlChar* nome = nullptr;
    int linha = 0;
    bool quer_texto = false;
    bool com_filhos = false;
  };
  // Element names come from the parser's dictionary, so one name is one pointer: a small
  // direct-mapped cache spares the string comparison on almost every element.
  struct Cache {
    const xmlChar* chave = nullptr;
    Nome nome = Nome::OUTRO;
  };

  Estado(std::filesystem::path caminho_, Ouvinte& ouvinte_) : caminho_ficheiro(std::move(caminho_)), ouvinte(ouvinte_) {}
  ~Estado() {
    if (contexto != nullptr) {
      // libxml2 keeps declared entities in a document of its own, even in SAX mode.
      if (contexto->myDoc != nullptr) xmlFreeDoc(contexto->myDoc);
      xmlFreeParserCtxt(contexto);
    }
    if (ficheiro != nullptr) std::fclose(ficheiro);
  }

  Nome nome_de(const xmlChar* local) {
    const auto indice = (reinterpret_cast<std::uintptr_t>(local) >> 3) & (cache.size() - 1);
    Cache& entrada = cache[indice];
    if (entrada.chave != local) {
      entrada.chave = local;
      entrada.nome = classificar(reinterpret_cast<const char*>(local));
    }
    return entrada.nome;
  }

  void falhar_xml(std::string erro) {
    falhar(std::make_exception_ptr(
        ErroEsperado(mensagem_xml_invalido(plataforma::texto_utf8(caminho_ficheiro.filename()), erro))));
  }

  void falhar(std::exception_ptr erro) noexcept {
    if (!pendente) pendente = std::move(erro);
    parar();
  }

  // Character data reaches us only inside an element whose text was asked for: elsewhere (the
  // blanks between elements, most of a file) the parser skips it without a call.
  void querer_texto(bool quer) noexcept {
    charactersSAXFunc funcao = quer ? receber_texto : nullptr;
    contexto->sax->characters = funcao;
    contexto->sax->ignorableWhitespace = funcao;  // the same function: no test for blanks either
  }

  void parar() noexcept {
    if (parado) return;
    parado = true;
    if (contexto != nullptr) xmlStopParser(contexto);
  }

  std::filesystem::path caminho_ficheiro;
  Ouvinte& ouvinte;
  charactersSAXFunc receber_texto = nullptr;
  std::FILE* ficheiro = nullptr;
  xmlParserCtxtPtr contexto = nullptr;
  std::unique_ptr<char[]> bloco;  // not zero-filled: every chunk is read over it
  std::size_t tamanho_bloco = TAMANHO_BLOCO;
  std::vector<Nome> caminho;
  std::vector<Entrada> entradas;
  std::string texto;
  bool texto_presente = false;
  std::array<Cache, 256> cache{};
  std::string primeiro_erro;
  int codigo_primeiro_erro = 0;
  bool houve_elementos = false;
  std::exception_ptr pendente;
  bool parado = false;
  bool terminado = false;
};

namespace {

using Estado = LeitorXml::Estado;

void ao_iniciar(void* dados, const xmlChar* local, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
                const xmlChar**) {
  auto& estado = *static_cast<Estado*>(dados);
  if (estado.parado) return;
  try {
    if (estado.caminho.size() >= PROFUNDIDADE_MAXIMA) {
      // libxml2's push parser does not bound the depth by itself; its pull parser stops here.
      estado.falhar_xml("Excessive depth in document: 256 use XML_PARSE_HUGE option");
      return;
    }
    if (!estado.entradas.empty()) estado.entradas.back().com_filhos = true;
    estado.houve_elementos = true;
    estado.caminho.push_back(estado.nome_de(local));
    estado.entradas.push_back({local, estado.contexto->input->line});
    const bool quer = estado.ouvinte.inicio(estado.caminho.back(), reinterpret_cast<const char*>(local), estado.caminho);
    estado.querer_texto(quer);
    if (quer) {
      estado.entradas.back().quer_texto = true;
      estado.texto.clear();
      estado.texto_presente = false;
    }
  } catch (...) {
    estado.falhar(std::current_exception());
  }
}

void ao_terminar(void* dados, const xmlChar* local, const xmlChar*, const xmlChar*) {
  auto& estado = *static_cast<Estado*>(dados);
  if (estado.parado || estado.caminho.empty()) return;
  estado.querer_texto(false);  // the parent, if it asked, now has a child: its text is not kept
  try {
    const Estado::Entrada entrada = estado.entradas.back();
    Texto texto;
    if (entrada.quer_texto) {
      texto.presente = entrada.com_filhos || estado.texto_presente;
      if (!entrada.com_filhos) texto.valor = estado.texto;
    }
    estado.ouvinte.fim(estado.caminho.back(), reinterpret_cast<const char*>(local), estado.caminho, texto);
  } catch (...) {
    estado.falhar(std::current_exception());
  }
  estado.caminho.pop_back();
  estado.entradas.pop_back();
}

void ao_receber_texto(void* dados, const xmlChar* caracteres, int tamanho) {
  auto& estado = *static_cast<Estado*>(dados);
  if (estado.parado || estado.entradas.empty()) return;
  const Estado::Entrada& entrada = estado.entradas.back();
  if (!entrada.quer_texto || entrada.com_filhos) return;
  if (estado.texto.size() + static_cast<std::size_t>(tamanho) > LIMITE_TEXTO) {
    // Same limit and wording as libxml2's tree builder: the text would grow without bound.
    estado.falhar_xml("xmlSAX2Characters: huge text node");
    return;
  }
  estado.texto.append(reinterpret_cast<const char*>(caracteres), static_cast<std::size_t>(tamanho));
  estado.texto_presente = true;
}

void ao_errar(void* dados, xmlErrorPtr erro) {
  auto& estado = *static_cast<Estado*>(dados);
  if (erro == nullptr || erro->level < XML_ERR_ERROR || !estado.primeiro_erro.empty()) return;
  // Namespace errors (an unbound prefix) leave the document well-formed: keep looking.
  if (erro->domain == XML_FROM_NAMESPACE) return;
  estado.primeiro_erro = numa_linha(erro->message != nullptr ? erro->message : "");
  estado.codigo_primeiro_erro = erro->code;
}

// Errors raised outside the parser (the encoding converter) reach only the thread's global
// handler: catch them too while a chunk is parsed, instead of letting libxml2 print them.
class CapturaErros {
 public:
  explicit CapturaErros(Estado& estado) : _anterior(xmlStructuredError), _contexto_anterior(xmlStructuredErrorContext) {
    xmlSetStructuredErrorFunc(&estado, ao_errar);
  }
  ~CapturaErros() { xmlSetStructuredErrorFunc(_contexto_anterior, _anterior); }
  CapturaErros(const CapturaErros&) = delete;
  CapturaErros& operator=(const CapturaErros&) = delete;

 private:
  xmlStructuredErrorFunc _anterior;
  void* _contexto_anterior;
};

xmlSAXHandler manipulador() {
  xmlSAXHandler sax{};
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = ao_iniciar;
  sax.endElementNs = ao_terminar;
  sax.characters = nullptr;  // switched on only where text is wanted (Estado::querer_texto)
  sax.cdataBlock = ao_receber_texto;
  sax.serror = ao_errar;
  // No getEntity nor entityDecl: declared entities are never stored, so their use is an error
  // and an entity bomb never expands.
  return sax;
}

// The parser's description of why the document is not well-formed. At the end of the input the
// push parser says only "Extra content at the end of the document": say what its pull parser
// says of a file that stops short.
std::string descricao_do_erro(const Estado& estado, bool ultimo) {
  const bool fim_do_documento = estado.primeiro_erro.empty() || estado.codigo_primeiro_erro == XML_ERR_DOCUMENT_END;
  if (ultimo && fim_do_documento) {
    if (!estado.houve_elementos) return "Document is empty";
    if (!estado.entradas.empty()) {
      const Estado::Entrada& aberta = estado.entradas.back();
      return "Premature end of data in tag " + std::string(reinterpret_cast<const char*>(aberta.nome)) + " line " +
             std::to_string(aberta.linha);
    }
  }
  if (!estado.primeiro_erro.empty()) return estado.primeiro_erro;
  const xmlError* ultimo_erro = xmlCtxtGetLastError(estado.contexto);
  if (ultimo_erro != nullptr && ultimo_erro->message != nullptr) return numa_linha(ultimo_erro->message);
  return "documento incompleto";
}

}  // namespace

LeitorXml::LeitorXml(const std::filesystem::path& caminho, Ouvinte& ouvinte)
    : _estado(std::make_unique<Estado>(caminho, ouvinte)),
      _nome_ficheiro(plataforma::texto_utf8(caminho.filename())) {
  iniciar_libxml2();
  _estado->ficheiro = abrir(caminho);
  // A small file needs no more than its size (plus the byte that shows its end).
  std::error_code erro;
  const std::uintmax_t tamanho = std::filesystem::file_size(caminho, erro);
  _estado->tamanho_bloco = erro ? TAMANHO_BLOCO : static_cast<std::size_t>(std::min<std::uintmax_t>(tamanho + 1, TAMANHO_BLOCO));
  _estado->bloco.reset(new char[_estado->tamanho_bloco]);
}

LeitorXml::~LeitorXml() = default;

void LeitorXml::parar() noexcept { _estado->parar(); }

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
  const char* dados = estado.bloco.get();
  std::size_t quantos = lidos;

  CapturaErros captura(estado);
  if (estado.contexto == nullptr) {
    // The first bytes let libxml2 detect the encoding before anything is parsed.
    static xmlSAXHandler sax = manipulador();
    const int inicio = static_cast<int>(quantos < 4 ? quantos : 4);
    estado.contexto = xmlCreatePushParserCtxt(&sax, &estado, dados, inicio, nullptr);
    if (estado.contexto == nullptr) throw std::bad_alloc();
    estado.receber_texto = ao_receber_texto;
    xmlCtxtUseOptions(estado.contexto, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    dados += inicio;
    quantos -= static_cast<std::size_t>(inicio);
  }

  xmlParseChunk(estado.contexto, dados, static_cast<int>(quantos), ultimo ? 1 : 0);

  if (estado.pendente) {
    estado.terminado = true;
    std::rethrow_exception(estado.pendente);
  }
  if (estado.parado) {
    estado.terminado = true;
    return false;
  }
  if (!estado.contexto->wellFormed || (ultimo && !estado.caminho.empty())) {
    estado.terminado = true;
    throw ErroEsperado(mensagem_xml_invalido(_nome_ficheiro, descricao_do_erro(estado, ultimo)));
  }
  if (ultimo) estado.terminado = true;
  return !ultimo;
}

}  // namespace leitor_xml
