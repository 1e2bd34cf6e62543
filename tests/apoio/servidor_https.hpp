#pragma once

// A small HTTPS (or plain HTTP) server on 127.0.0.1 for the update's tests and benchmark, with
// the authorities and certificates the test makes with the openssl command.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace apoio {

// An authority (or a server's certificate) and its key, as PEM files.
struct Certificado {
  std::filesystem::path certificado;
  std::filesystem::path chave;
};

inline void correr_openssl(const std::string& argumentos, const std::filesystem::path& pasta) {
  const std::string comando = "cd '" + pasta.string() + "' && openssl " + argumentos + " >openssl.txt 2>&1";
  if (std::system(comando.c_str()) != 0) throw std::runtime_error("openssl falhou: " + argumentos);
}

// A new authority named `nome` in `pasta` (EC P-256, valid for two days).
inline Certificado criar_autoridade(const std::filesystem::path& pasta, const std::string& nome) {
  correr_openssl("req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -keyout " + nome +
                     ".key -out " + nome + ".pem -subj '/CN=" + nome +
                     "' -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign",
                 pasta);
  return {pasta / (nome + ".pem"), pasta / (nome + ".key")};
}

// A certificate for 127.0.0.1 and localhost, signed by `autoridade`.
inline Certificado emitir_certificado(const Certificado& autoridade, const std::filesystem::path& pasta,
                                      const std::string& nome) {
  std::ofstream(pasta / (nome + ".ext")) << "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
  correr_openssl("req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + nome + ".key -out " + nome +
                     ".csr -subj /CN=127.0.0.1",
                 pasta);
  correr_openssl("x509 -req -in " + nome + ".csr -CA '" + autoridade.certificado.string() + "' -CAkey '" +
                     autoridade.chave.string() + "' -CAcreateserial -days 2 -out " + nome + ".pem -extfile " + nome +
                     ".ext",
                 pasta);
  return {pasta / (nome + ".pem"), pasta / (nome + ".key")};
}

// What the server answers on a path.
struct Resposta {
  int estado = 200;
  std::string corpo;
  std::filesystem::path ficheiro;  // when set, the body is streamed from this file
  std::string localizacao;         // a redirect's Location
  std::string tipo = "application/json";
};

inline Resposta texto(std::string corpo, int estado = 200, std::string tipo = "application/json") {
  Resposta r;
  r.estado = estado;
  r.corpo = std::move(corpo);
  r.tipo = std::move(tipo);
  return r;
}
inline Resposta redirecao(std::string localizacao, int estado = 302) {
  Resposta r;
  r.estado = estado;
  r.localizacao = std::move(localizacao);
  return r;
}
inline Resposta de_ficheiro(std::filesystem::path ficheiro) {
  Resposta r;
  r.ficheiro = std::move(ficheiro);
  r.tipo = "application/zip";
  return r;
}

// Serves the answers it is given, one request per connection, on a thread of its own.
class ServidorHttps {
 public:
  // Plain HTTP when `certificado` is null.
  explicit ServidorHttps(const Certificado* certificado) {
    if (certificado) {
      _contexto = SSL_CTX_new(TLS_server_method());
      if (!_contexto || SSL_CTX_use_certificate_chain_file(_contexto, certificado->certificado.c_str()) != 1 ||
          SSL_CTX_use_PrivateKey_file(_contexto, certificado->chave.c_str(), SSL_FILETYPE_PEM) != 1) {
        throw std::runtime_error("servidor de teste: certificado recusado");
      }
    }
    // A client that hangs up mid-answer must not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    _escuta = ::socket(AF_INET, SOCK_STREAM, 0);
    const int sim = 1;
    ::setsockopt(_escuta, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tamanho = sizeof endereco;
    if (::bind(_escuta, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0 || ::listen(_escuta, 16) != 0 ||
        ::getsockname(_escuta, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0) {
      throw std::runtime_error("servidor de teste: porta indisponível");
    }
    _porta = ntohs(endereco.sin_port);
    _linha = std::thread([this] { _servir(); });
  }
  ~ServidorHttps() {
    _parar = true;
    _linha.join();
    ::close(_escuta);
    if (_contexto) SSL_CTX_free(_contexto);
  }
  ServidorHttps(const ServidorHttps&) = delete;
  ServidorHttps& operator=(const ServidorHttps&) = delete;

  // "https://127.0.0.1:{porta}{caminho}" (or "http://" for a plain server).
  std::string url(const std::string& caminho) const {
    return std::string(_contexto ? "https" : "http") + "://127.0.0.1:" + std::to_string(_porta) + caminho;
  }
  void responder(const std::string& caminho, Resposta resposta) {
    std::lock_guard<std::mutex> guarda(_mutex);
    _respostas[caminho] = std::move(resposta);
  }
  // Requests read so far (a client that refused the certificate sends none).
  int pedidos() const { return _pedidos; }

 private:
  struct Ligacao {
    int socket = -1;
    SSL* ssl = nullptr;
    bool enviar(const char* dados, std::size_t tamanho) {
      while (tamanho > 0) {
        const int n = ssl ? SSL_write(ssl, dados, static_cast<int>(tamanho)) : static_cast<int>(::send(socket, dados, tamanho, MSG_NOSIGNAL));
        if (n <= 0) return false;
        dados += n;
        tamanho -= static_cast<std::size_t>(n);
      }
      return true;
    }
    int receber(char* dados, int tamanho) {
      return ssl ? SSL_read(ssl, dados, tamanho) : static_cast<int>(::recv(socket, dados, static_cast<std::size_t>(tamanho), 0));
    }
  };

  void _servir() {
    while (!_parar) {
      pollfd espera{_escuta, POLLIN, 0};
      if (::poll(&espera, 1, 50) <= 0) continue;
      Ligacao ligacao;
      ligacao.socket = ::accept(_escuta, nullptr, nullptr);
      if (ligacao.socket < 0) continue;
      if (_contexto) {
        ligacao.ssl = SSL_new(_contexto);
        SSL_set_fd(ligacao.ssl, ligacao.socket);
        if (SSL_accept(ligacao.ssl) == 1) _atender(ligacao);
        SSL_shutdown(ligacao.ssl);
        SSL_free(ligacao.ssl);
        ERR_clear_error();
      } else {
        _atender(ligacao);
      }
      ::close(ligacao.socket);
    }
  }

  void _atender(Ligacao& ligacao) {
    std::string pedido;
    char bloco[4096];
    while (pedido.find("\r\n\r\n") == std::string::npos && pedido.size() < 65536) {
      const int n = ligacao.receber(bloco, sizeof bloco);
      if (n <= 0) return;
      pedido.append(bloco, static_cast<std::size_t>(n));
    }
    ++_pedidos;
    const std::size_t inicio = pedido.find(' ') + 1;
    const std::string caminho = pedido.substr(inicio, pedido.find(' ', inicio) - inicio);
    Resposta resposta;
    {
      std::lock_guard<std::mutex> guarda(_mutex);
      const auto encontrada = _respostas.find(caminho);
      resposta = encontrada != _respostas.end() ? encontrada->second : texto("não existe", 404, "text/plain");
    }
    std::uintmax_t tamanho = resposta.corpo.size();
    if (!resposta.ficheiro.empty()) tamanho = std::filesystem::file_size(resposta.ficheiro);
    std::string cabecalho = "HTTP/1.1 " + std::to_string(resposta.estado) + " X\r\nContent-Length: " +
                            std::to_string(tamanho) + "\r\nContent-Type: " + resposta.tipo + "\r\nConnection: close\r\n";
    if (!resposta.localizacao.empty()) cabecalho += "Location: " + resposta.localizacao + "\r\n";
    cabecalho += "\r\n";
    if (!ligacao.enviar(cabecalho.data(), cabecalho.size())) return;
    if (resposta.ficheiro.empty()) {
      ligacao.enviar(resposta.corpo.data(), resposta.corpo.size());
      return;
    }
    std::FILE* ficheiro = std::fopen(resposta.ficheiro.c_str(), "rb");
    std::vector<char> dados(262144);
    for (std::size_t n; (n = std::fread(dados.data(), 1, dados.size(), ficheiro)) > 0;) {
      if (!ligacao.enviar(dados.data(), n)) break;
    }
    std::fclose(ficheiro);
  }

  SSL_CTX* _contexto = nullptr;
  int _escuta = -1;
  int _porta = 0;
  std::atomic<bool> _parar{false};
  std::atomic<int> _pedidos{0};
  std::mutex _mutex;
  std::map<std::string, Resposta> _respostas;
  std::thread _linha;
};

}  // namespace apoio
