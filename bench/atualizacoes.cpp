// The update's download of a payload (default 500 MB) from a local HTTPS server, hashed on the
// way and written to disk, against `curl -o` of the same file from the same server in the same
// run (target <= 1.3x), with the download's peak memory (target <= 40 MB). The server runs in a
// process of its own; each download of ours runs in a child process, so its peak is its own.
//
//   bench_atualizacoes [MB, default 500]

#include <sys/wait.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <vector>

#include "apoio/servidor_https.hpp"
#include "app/update/atualizacoes.hpp"
#include "medicao.hpp"

using namespace corvalis;
namespace fs = std::filesystem;

namespace {

// `mb` MiB of bytes that do not compress, written a MiB at a time; returns their digest.
std::string escrever_payload(const fs::path& caminho, long mb) {
  std::vector<std::uint64_t> bloco(1 << 17);
  std::uint64_t estado = 0x9E3779B97F4A7C15ull;
  std::FILE* ficheiro = std::fopen(caminho.c_str(), "wb");
  EVP_MD_CTX* resumo = EVP_MD_CTX_new();
  EVP_DigestInit_ex(resumo, EVP_sha256(), nullptr);
  for (long i = 0; i < mb; ++i) {
    for (std::uint64_t& palavra : bloco) {
      estado ^= estado << 13;
      estado ^= estado >> 7;
      estado ^= estado << 17;
      palavra = estado;
    }
    std::fwrite(bloco.data(), sizeof(std::uint64_t), bloco.size(), ficheiro);
    EVP_DigestUpdate(resumo, bloco.data(), bloco.size() * sizeof(std::uint64_t));
  }
  std::fclose(ficheiro);
  unsigned char bytes[EVP_MAX_MD_SIZE];
  unsigned int tamanho = 0;
  EVP_DigestFinal_ex(resumo, bytes, &tamanho);
  EVP_MD_CTX_free(resumo);
  std::string texto;
  for (unsigned int i = 0; i < tamanho; ++i) {
    static constexpr char DIGITOS[] = "0123456789abcdef";
    texto += DIGITOS[bytes[i] >> 4];
    texto += DIGITOS[bytes[i] & 0xF];
  }
  return texto;
}

// Serves `payload` at /p.zip from a child process until it is ended; returns its pid and the URL.
std::pair<pid_t, std::string> servir(const apoio::Certificado& certificado, const fs::path& payload) {
  int canal[2];
  if (::pipe(canal) != 0) std::exit(1);
  const pid_t filho = ::fork();
  if (filho == 0) {
    ::close(canal[0]);
    apoio::ServidorHttps servidor(&certificado);
    servidor.responder("/p.zip", apoio::de_ficheiro(payload));
    const std::string url = servidor.url("/p.zip") + "\n";
    if (::write(canal[1], url.data(), url.size()) < 0) ::_exit(1);
    ::close(canal[1]);
    for (;;) ::pause();
  }
  ::close(canal[1]);
  std::string url;
  char c = 0;
  while (::read(canal[0], &c, 1) == 1 && c != '\n') url += c;
  ::close(canal[0]);
  return {filho, url};
}

}  // namespace

int main(int argc, char** argv) {
  const long mb = argc > 1 ? std::atol(argv[1]) : 500;
  const fs::path pasta = fs::temp_directory_path() / ("corvalis-bench-atualizacoes-" + std::to_string(::getpid()));
  fs::create_directories(pasta);
  const apoio::Certificado autoridade = apoio::criar_autoridade(pasta, "autoridade");
  const apoio::Certificado certificado = apoio::emitir_certificado(autoridade, pasta, "servidor");
  InfoAtualizacao info;
  info.versao = "1.0.7";
  info.sha256 = escrever_payload(pasta / "payload.zip", mb);
  info.tamanho = static_cast<std::uint64_t>(mb) << 20;
  const auto [servidor, url] = servir(certificado, pasta / "payload.zip");
  info.url = url;
  std::cout << "payload: " << mb << " MiB em " << url << "\n";

  std::string comando = "curl -sS --fail -o '";
  comando += (pasta / "curl.zip").string();
  comando += "' --cacert '";
  comando += autoridade.certificado.string();
  comando += "' '";
  comando += url;
  comando += "'";
  // Rounds alternate the two, so that the machine's load (it is shared) weighs on both alike;
  // each keeps its best round.
  const LigacaoSegura ligacao{autoridade.certificado};
  bool curl_bem = true;
  double base = 1e300;
  medicao::NoFilho nosso{1e300, 0, true};
  for (int ronda = 0; ronda < 4; ++ronda) {
    base = std::min(base, medicao::segundos([&] {
      curl_bem = curl_bem && std::system(comando.c_str()) == 0;
      fs::remove(pasta / "curl.zip");
    }));
    const medicao::NoFilho vez = medicao::no_filho(1, [&] {
      const fs::path arquivo = descarregar(info, pasta / "trabalho", {}, [&](const std::string& u, const ReceberBloco& receber) {
        _obter_blocos(u, receber, ligacao);
      });
      fs::remove(arquivo);
    });
    nosso.segundos = std::min(nosso.segundos, vez.segundos);
    nosso.mib = std::max(nosso.mib, vez.mib);
    nosso.bem = nosso.bem && vez.bem;
  }

  ::kill(servidor, SIGKILL);
  ::waitpid(servidor, nullptr, 0);
  fs::remove_all(pasta);
  if (!curl_bem || !nosso.bem) {
    std::cerr << (curl_bem ? "a descarga falhou\n" : "curl falhou\n");
    return 1;
  }
  const double razao = nosso.segundos / base;
  std::cout << "curl -o: " << base << " s (" << static_cast<double>(mb) / base << " MiB/s)\n"
            << "descarregar (SHA-256 pelo caminho): " << nosso.segundos << " s, pico " << nosso.mib << " MiB\n"
            << "razão: " << razao << " (alvo <= 1.3), memória: " << nosso.mib << " MiB (alvo <= 40)\n";
  return razao <= 1.3 && nosso.mib <= 40 ? 0 : 1;
}
