#pragma once

// Self-update: the manifest check, the download with its digest, the staged copy, the hand-off to
// the staged executable, and the apply run that executable does once this program has ended.
// Nothing here knows the window toolkit.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/update/versao.hpp"

namespace corvalis {

// ---------------------------------------------------------------------------------------------
// Check and manifest

// The built-in manifest address, on the maker's server (set the host before publishing).
inline constexpr const char* URL_MANIFESTO = "https://atualizacoes.corvalis.example/v1/manifesto.json";
// Environment variable that overrides the address.
inline constexpr const char* VARIAVEL_AMBIENTE_MANIFESTO = "CORVALIS_MANIFESTO";
// Optional file in the install folder whose key "manifesto" gives the address.
inline constexpr const char* NOME_FICHEIRO_CONFIGURACAO = "atualizacoes.json";
// Time-outs of every request: to connect (TLS handshake included), and with no byte arriving.
inline constexpr long TEMPO_LIMITE_LIGACAO_SEGUNDOS = 3;
inline constexpr long TEMPO_LIMITE_LEITURA_SEGUNDOS = 10;
// Largest manifest accepted, counted while it is read.
inline constexpr std::uint64_t TAMANHO_MAXIMO_MANIFESTO = 65536;

// One published version, as the manifest gives it.
struct InfoAtualizacao {
  std::string versao;
  std::string url;     // the payload archive
  std::string sha256;  // of the payload archive: 64 lower-case hexadecimal digits
  std::string data;    // shown as given
  std::string notas;   // shown as given
  std::uint64_t tamanho = 0;  // bytes of the payload; 0 when not given
};

// A check's outcome: a newer version (`info`), up to date (neither), or impossible (`aviso`).
struct ResultadoVerificacao {
  std::optional<InfoAtualizacao> info;
  std::optional<std::string> aviso;
};

// How the fetches trust the server: the platform's trust store, or, when `autoridade` names a
// PEM file, only the authorities in it. Never read from the environment.
struct LigacaoSegura {
  std::filesystem::path autoridade;
};

// A request that did not bring the answer: no connection, a time-out, an error status, a
// certificate not trusted, a redirect to anything but HTTPS.
class FalhaHttp : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Fetches an address as text (the check's seam).
using ObterTexto = std::function<std::string(const std::string& url)>;
// Receives one block of a streamed body.
using ReceberBloco = std::function<void(std::string_view bloco)>;
// Fetches an address as a sequence of blocks (the download's seam).
using ObterBlocos = std::function<void(const std::string& url, const ReceberBloco& receber)>;
// Told the bytes read so far and the expected total (0 when unknown).
using Progresso = std::function<void(std::uint64_t lidos, std::uint64_t total)>;

// The manifest address: the environment variable, else the configuration file's "manifesto",
// else URL_MANIFESTO, each trimmed; "" when updates are not configured. A broken configuration
// file counts as giving nothing.
std::string url_manifesto();

// Fetches and reads the manifest at `url` (by default url_manifesto()) and compares its version
// with `versao_atual`. Never throws for what can go wrong outside the program: each such outcome
// is a warning. `obter_texto` defaults to _obter_texto with the platform's trust store.
ResultadoVerificacao verificar_atualizacao(std::string_view versao_atual = VERSAO,
                                           const std::optional<std::string>& url = std::nullopt,
                                           const ObterTexto& obter_texto = {});

// The manifest's version record. Throws ErroDeValor for a text that is not a JSON object, lacks
// "versao", "url" or "sha256", or holds a digest that is not 64 hexadecimal digits or a size that
// is not a whole number.
InfoAtualizacao ler_manifesto(std::string_view texto);

// -1, 0 or 1 as `a` is older than, equal to or newer than `b`, part by part as numbers (1.10.0 is
// newer than 1.9.0; 1.1 equals 1.1.0). Throws ErroDeValor for a version that is not
// dot-separated whole numbers.
int comparar_versoes(std::string_view a, std::string_view b);

// Throws ErroAtualizacao unless `url` is an HTTPS address. Plain HTTP is refused even to this
// machine: any local process may listen there, and the payload is a program that may run with
// administrator rights.
void _validar_url(std::string_view url);

// GET `url` over HTTPS as text: TEMPO_LIMITE_* time-outs, redirects followed only to HTTPS, the
// server's certificate and host verified. Throws FalhaHttp for a request that fails, and
// ErroDeValor for a body past TAMANHO_MAXIMO_MANIFESTO or in a character set it cannot read.
std::string _obter_texto(const std::string& url, const LigacaoSegura& ligacao = {});

// The same GET, its body handed to `receber` in blocks of BLOCO_DESCARGA bytes (the last one may
// be shorter). An exception `receber` throws stops the transfer and is thrown again here.
void _obter_blocos(const std::string& url, const ReceberBloco& receber, const LigacaoSegura& ligacao = {});

// ---------------------------------------------------------------------------------------------
// Download, staging and hand-off

// The executable a payload must hold at its top level and the hand-off starts.
#ifdef _WIN32
inline constexpr const char* NOME_EXECUTAVEL = "Corvalis.exe";
#else
inline constexpr const char* NOME_EXECUTAVEL = "Corvalis";
#endif
// A payload must hold at least one template at its top level.
inline constexpr const char* EXTENSAO_TEMPLATE = ".xlsx";
// Largest download accepted, counted while it is read.
inline constexpr std::uint64_t TAMANHO_MAXIMO_PAYLOAD = std::uint64_t{1} << 30;
// Largest total a payload may unpack to, counted on the bytes inflated.
inline constexpr std::uint64_t TAMANHO_MAXIMO_DESCOMPACTADO = std::uint64_t{1} << 31;
// Blocks read from the network.
inline constexpr std::size_t BLOCO_DESCARGA = 262144;
// The work folder under the system's temporary folder.
inline constexpr const char* PASTA_ATUALIZACAO = "corvalis-atualizacao";
// Least time between two progress lines.
inline constexpr double INTERVALO_PROGRESSO_SEGUNDOS = 0.5;

// The work folder: the system's temporary folder joined with PASTA_ATUALIZACAO.
std::filesystem::path _pasta_atualizacao();

// Downloads the payload of `info` into `pasta_destino` (made private to this user) as
// "Corvalis-{versao}.zip", hashing it on the way, and returns its path once its SHA-256 matches.
// Throws ErroAtualizacao; a failed download leaves no archive. `obter_blocos` defaults to
// _obter_blocos with the platform's trust store; `tamanho_maximo` is lowered only by tests.
std::filesystem::path descarregar(const InfoAtualizacao& info, const std::filesystem::path& pasta_destino,
                                  const Progresso& progresso = {}, const ObterBlocos& obter_blocos = {},
                                  std::uint64_t tamanho_maximo = TAMANHO_MAXIMO_PAYLOAD);

// Empties `staging` and unpacks the archive into it, once every entry has passed: a plain file
// or folder, a relative name without "..", drive or ":" (with "\" a separator too), no two
// names for one path. Then checks the payload holds NOME_EXECUTAVEL and a template at its top.
// Throws ErroAtualizacao, leaving `staging` empty. `tamanho_maximo` is lowered only by tests.
std::filesystem::path preparar_staging(const std::filesystem::path& arquivo, const std::filesystem::path& staging,
                                       std::uint64_t tamanho_maximo = TAMANHO_MAXIMO_DESCOMPACTADO);

// Whether a file can be written in `pasta` (by default the install folder): a marker really
// written and removed, since permission queries miss Windows' access rules and elevation.
bool instalacao_gravavel(const std::optional<std::filesystem::path>& pasta = std::nullopt);

// Starts the staged executable in apply mode (through the consent prompt when `instalacao`
// cannot be written) to replace `instalacao` once this process ends, and returns its command
// line. Throws ErroAtualizacao when it cannot be started.
std::vector<std::string> lancar_aplicacao(const std::filesystem::path& staging, const std::filesystem::path& instalacao,
                                          const std::optional<std::string>& pasta_compromisso);

// ---------------------------------------------------------------------------------------------
// Applying

// Longest wait for the old process to end, and the time between two looks.
inline constexpr double SEGUNDOS_ESPERA_PROCESSO = 60;
inline constexpr double INTERVALO_ESPERA_SEGUNDOS = 0.2;
// Backups kept in the install folder.
inline constexpr std::size_t NUMERO_MAXIMO_BACKUPS = 2;

// What the apply run does to the world outside its two folders' names: the file operations,
// the process checks and start, the clock. The system's by default; tests replace parts of it
// to fail a given step (as root, read-only files do not fail).
struct AmbienteAplicacao {
  // Creates a folder and its parents.
  std::function<void(const std::filesystem::path&)> criar_pastas;
  // Copies a file over another (which need not exist), keeping times and permissions.
  std::function<void(const std::filesystem::path& de, const std::filesystem::path& para)> copiar;
  // Renames a file over another.
  std::function<void(const std::filesystem::path& de, const std::filesystem::path& para)> renomear;
  // Removes a file; one already gone is fine.
  std::function<void(const std::filesystem::path&)> remover;
  // Removes a folder with everything in it.
  std::function<void(const std::filesystem::path&)> remover_pasta;
  std::function<bool(long long pid)> processo_ativo;
  // Starts a program detached, in a folder.
  std::function<void(const std::filesystem::path& programa, const std::vector<std::string>& argumentos,
                     const std::filesystem::path& pasta)>
      iniciar;
  std::function<std::tm()> hora_local;
  double segundos_espera = SEGUNDOS_ESPERA_PROCESSO;

  // The real file system, processes and clock.
  static AmbienteAplicacao do_sistema();
};

// Waits for the old process to end, copies the staged files over `destino` (each backed up first,
// written beside its target and renamed over it), puts everything back when a step fails, keeps
// the last NUMERO_MAXIMO_BACKUPS backups, relaunches the program when `relancar`, and removes
// the staging folder. Returns the messages; throws ErroAtualizacao.
std::vector<std::string> aplicar_atualizacao(const std::filesystem::path& origem, const std::filesystem::path& destino,
                                             std::optional<long long> pid_anterior,
                                             const std::optional<std::string>& pasta_compromisso, bool relancar = true,
                                             bool elevado = false,
                                             const AmbienteAplicacao& ambiente = AmbienteAplicacao::do_sistema());

// Whether a process with that id is still running.
bool processo_ativo(long long pid);

// Waits until `pid` has ended, looking every INTERVALO_ESPERA_SEGUNDOS; false when it still runs
// after `ambiente.segundos_espera`.
bool _esperar_saida(long long pid, const AmbienteAplicacao& ambiente);

// "1 ficheiro", or "{n} ficheiros" for any other count.
std::string _contar_ficheiros(std::size_t n);

}  // namespace corvalis
