// The update's HTTPS client, over libcurl: the manifest as text, the payload as blocks.

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <mutex>

#include "app/erros.hpp"
#include "app/tipo_de_conteudo.hpp"
#include "app/update/atualizacoes.hpp"
#include "app/update/versao.hpp"

namespace corvalis {

namespace {

using Relogio = std::chrono::steady_clock;

// One transfer: where its bytes go, an exception a callback could not throw through libcurl,
// and the last time a byte arrived (libcurl's low-speed limit averages, so it is no read time-out).
struct Transferencia {
  std::function<void(const char* dados, std::size_t tamanho)> receber;
  std::exception_ptr erro;
  Relogio::time_point ultimo_byte = Relogio::now();
  curl_off_t recebidos = 0;
  bool sem_resposta = false;
};

std::size_t ao_escrever(char* dados, std::size_t, std::size_t tamanho, void* contexto) {
  auto* transferencia = static_cast<Transferencia*>(contexto);
  try {
    transferencia->receber(dados, tamanho);
    return tamanho;
  } catch (...) {
    transferencia->erro = std::current_exception();
    return CURL_WRITEFUNC_ERROR;
  }
}

int ao_progredir(void* contexto, curl_off_t, curl_off_t recebidos, curl_off_t, curl_off_t) {
  auto* transferencia = static_cast<Transferencia*>(contexto);
  const Relogio::time_point agora = Relogio::now();
  if (recebidos != transferencia->recebidos) {
    transferencia->recebidos = recebidos;
    transferencia->ultimo_byte = agora;
    return 0;
  }
  if (agora - transferencia->ultimo_byte > std::chrono::seconds(TEMPO_LIMITE_LEITURA_SEGUNDOS)) {
    transferencia->sem_resposta = true;
    return 1;
  }
  return 0;
}

class Pedido {
 public:
  Pedido() {
    static std::once_flag iniciado;
    std::call_once(iniciado, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    _curl = curl_easy_init();
    if (!_curl) throw FalhaHttp("libcurl: curl_easy_init falhou");
  }
  ~Pedido() {
    curl_easy_cleanup(_curl);
  }
  Pedido(const Pedido&) = delete;
  Pedido& operator=(const Pedido&) = delete;

  // GET `url`, its body to `transferencia.receber`; throws FalhaHttp, or what a callback threw.
  void executar(const std::string& url, const LigacaoSegura& ligacao, Transferencia& transferencia) {
    const std::string agente = std::string("Corvalis/") + VERSAO;
    const std::string autoridade = ligacao.autoridade.string();
    _opcao(CURLOPT_URL, url.c_str());
    // HTTPS only, also after a redirect; the certificate and the host name always checked.
    _opcao(CURLOPT_PROTOCOLS_STR, "https");
    _opcao(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    _opcao(CURLOPT_FOLLOWLOCATION, 1L);
    _opcao(CURLOPT_MAXREDIRS, 5L);
    _opcao(CURLOPT_SSL_VERIFYPEER, 1L);
    _opcao(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!autoridade.empty()) {
      _opcao(CURLOPT_CAINFO, autoridade.c_str());
      // Only that file: no folder of authorities built into libcurl besides it.
      _opcao(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    } else {
#ifdef _WIN32
      _opcao(CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
    }
    _opcao(CURLOPT_CONNECTTIMEOUT, TEMPO_LIMITE_LIGACAO_SEGUNDOS);
    _opcao(CURLOPT_NOSIGNAL, 1L);
    _opcao(CURLOPT_FAILONERROR, 1L);
    _opcao(CURLOPT_USERAGENT, agente.c_str());
    _opcao(CURLOPT_BUFFERSIZE, static_cast<long>(BLOCO_DESCARGA));
    _opcao(CURLOPT_WRITEFUNCTION, &ao_escrever);
    _opcao(CURLOPT_WRITEDATA, static_cast<void*>(&transferencia));
    _opcao(CURLOPT_XFERINFOFUNCTION, &ao_progredir);
    _opcao(CURLOPT_XFERINFODATA, static_cast<void*>(&transferencia));
    _opcao(CURLOPT_NOPROGRESS, 0L);
    const CURLcode resultado = curl_easy_perform(_curl);
    if (transferencia.erro) std::rethrow_exception(transferencia.erro);
    if (transferencia.sem_resposta) {
      throw FalhaHttp("sem resposta durante " + std::to_string(TEMPO_LIMITE_LEITURA_SEGUNDOS) + " s: " + url);
    }
    if (resultado != CURLE_OK) throw FalhaHttp(std::string(curl_easy_strerror(resultado)) + ": " + url);
  }

  // The response's Content-Type, or "".
  std::string tipo_de_conteudo() {
    const char* tipo = nullptr;
    curl_easy_getinfo(_curl, CURLINFO_CONTENT_TYPE, &tipo);
    return tipo ? tipo : "";
  }

 private:
  template <typename T>
  void _opcao(CURLoption opcao, T valor) {
    if (curl_easy_setopt(_curl, opcao, valor) != CURLE_OK) {
      throw FalhaHttp("libcurl recusou a opção " + std::to_string(static_cast<int>(opcao)));
    }
  }

  CURL* _curl = nullptr;
};

// The body as UTF-8 text. JSON is UTF-8 by its own standard, so that is what an undeclared
// character set means; Latin-1 is converted; anything else cannot be read.
std::string como_utf8(std::string corpo, const std::string& tipo) {
  const std::string conjunto = conjunto_de_caracteres(tipo);
  if (conjunto.empty() || conjunto == "utf-8" || conjunto == "utf8" || conjunto == "us-ascii") {
    if (corpo.rfind("\xEF\xBB\xBF", 0) == 0) corpo.erase(0, 3);
    return corpo;
  }
  if (conjunto == "iso-8859-1" || conjunto == "latin1" || conjunto == "latin-1") {
    std::string texto;
    texto.reserve(corpo.size() * 2);
    for (const char c : corpo) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x80) {
        texto += c;
      } else {
        texto += static_cast<char>(0xC0 | (byte >> 6));
        texto += static_cast<char>(0x80 | (byte & 0x3F));
      }
    }
    return texto;
  }
  throw ErroDeValor("o manifesto vem num conjunto de caracteres que não se sabe ler: " + conjunto);
}

}  // namespace

std::string _obter_texto(const std::string& url, const LigacaoSegura& ligacao) {
  std::string corpo;
  Transferencia transferencia;
  transferencia.receber = [&corpo](const char* dados, std::size_t tamanho) {
    // Counted as it arrives, so a server that never stops cannot fill the memory.
    if (corpo.size() + tamanho > TAMANHO_MAXIMO_MANIFESTO) {
      throw ErroDeValor("o manifesto é demasiado grande para ser um manifesto");
    }
    corpo.append(dados, tamanho);
  };
  Pedido pedido;
  pedido.executar(url, ligacao, transferencia);
  return como_utf8(std::move(corpo), pedido.tipo_de_conteudo());
}

void _obter_blocos(const std::string& url, const ReceberBloco& receber, const LigacaoSegura& ligacao) {
  std::string bloco;
  bloco.reserve(BLOCO_DESCARGA);
  Transferencia transferencia;
  transferencia.receber = [&](const char* dados, std::size_t tamanho) {
    while (tamanho > 0) {
      const std::size_t parte = std::min(tamanho, BLOCO_DESCARGA - bloco.size());
      bloco.append(dados, parte);
      dados += parte;
      tamanho -= parte;
      if (bloco.size() == BLOCO_DESCARGA) {
        receber(bloco);
        bloco.clear();
      }
    }
  };
  Pedido pedido;
  pedido.executar(url, ligacao, transferencia);
  if (!bloco.empty()) receber(bloco);
}

}  // namespace corvalis
