// The apply run, in the staged executable: wait for the old program, back up and replace the
// install folder, put it back on failure, keep two backups, relaunch.

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/erros.hpp"
#include "app/plataforma.hpp"
#include "app/update/atualizacoes.hpp"
#include "ooxml/error.hpp"

namespace corvalis {

namespace fs = std::filesystem;

namespace {

// Beside each target while it is written, so the target changes only by a rename.
constexpr const char* SUFIXO_NOVO = ".corvalis-novo";
constexpr const char* SUFIXO_REPOSTO = ".corvalis-reposto";
constexpr const char* PREFIXO_BACKUP = ".backup-";

fs::path ao_lado(const fs::path& alvo, const char* sufixo) {
  fs::path caminho = alvo;
  caminho += sufixo;
  return caminho;
}

std::string motivo(const std::exception& erro) {
  if (const auto* sistema = dynamic_cast<const fs::filesystem_error*>(&erro)) {
    std::string texto = ooxml::system_reason(sistema->code().default_error_condition().value());
    if (!sistema->path1().empty()) {
      texto += ": ";
      texto += plataforma::texto_utf8(sistema->path1().filename());
    }
    return texto;
  }
  return erro.what();
}

// ".backup-" and the local time as YYYYMMDD-HHMMSS, which sorts in time order; a second run in
// the same second gets "-2", "-3"..., which still sorts after it.
std::string nome_do_backup(const fs::path& destino, const std::tm& agora) {
  char carimbo[32];
  std::strftime(carimbo, sizeof carimbo, "%Y%m%d-%H%M%S", &agora);
  std::string nome = std::string(PREFIXO_BACKUP) + carimbo;
  std::error_code erro;
  for (int n = 2; fs::exists(destino / nome, erro); ++n) {
    nome = std::string(PREFIXO_BACKUP) + carimbo + "-" + std::to_string(n);
  }
  return nome;
}

// The staged files, relative, sorted; links are neither followed nor copied.
std::vector<fs::path> ficheiros_de(const fs::path& origem) {
  std::vector<fs::path> ficheiros;
  for (auto it = fs::recursive_directory_iterator(origem); it != fs::recursive_directory_iterator(); ++it) {
    if (it->symlink_status().type() == fs::file_type::regular) ficheiros.push_back(it->path().lexically_relative(origem));
  }
  std::sort(ficheiros.begin(), ficheiros.end(),
            [](const fs::path& a, const fs::path& b) { return a.generic_u8string() < b.generic_u8string(); });
  return ficheiros;
}

// One file of the run and how far it got.
struct Passo {
  fs::path relativo;
  bool existia = false;       // the install folder had it before the run
  bool com_backup = false;    // its backup was written whole
};

class Aplicacao {
 public:
  Aplicacao(const fs::path& origem, const fs::path& destino, const fs::path& backup, const AmbienteAplicacao& ambiente)
      : _origem(origem), _destino(destino), _backup(backup), _ambiente(ambiente) {}

  // Copies every staged file; on a failure puts everything back and throws ErroAtualizacao.
  std::size_t copiar_tudo() {
    std::optional<Passo> em_curso;
    try {
      for (const fs::path& relativo : ficheiros_de(_origem)) {
        em_curso = Passo{relativo};
        _copiar(*em_curso);
        _copiados.push_back(*em_curso);
        em_curso.reset();
      }
    } catch (const std::exception& erro) {
      std::size_t repostos = 0;
      for (const Passo& passo : _copiados) {
        if (_repor(passo)) ++repostos;
      }
      // The file that failed is put back too (not counted: it was never in place), so a
      // half-done step cannot leave a new file beside old ones.
      if (em_curso) _repor(*em_curso);
      // Folders made for new files go too, deepest first, when nothing else is in them.
      for (auto pasta = _pastas_criadas.rbegin(); pasta != _pastas_criadas.rend(); ++pasta) {
        try {
          _ambiente.remover(*pasta);
        } catch (...) {
        }
      }
      throw ErroAtualizacao("A atualização falhou a meio (" + motivo(erro) + "). A versão anterior foi reposta (" +
                            _contar_ficheiros(repostos) +
                            "). Verifique se o programa está aberto noutro computador.");
    }
    return _copiados.size();
  }

 private:
  void _copiar(Passo& passo) {
    const fs::path alvo = _destino / passo.relativo;
    passo.existia = fs::symlink_status(alvo).type() == fs::file_type::regular;
    if (passo.existia) {
      const fs::path copia = _backup / passo.relativo;
      _ambiente.criar_pastas(copia.parent_path());
      _ambiente.copiar(alvo, copia);
      passo.com_backup = true;
    }
    _criar_pastas_de(alvo.parent_path());
    _substituir(_origem / passo.relativo, alvo, SUFIXO_NOVO);
  }

  // Creates the folders a new file needs, remembering which were not there before.
  void _criar_pastas_de(const fs::path& pasta) {
    std::vector<fs::path> em_falta;
    for (fs::path p = pasta; p != _destino && p.has_relative_path() && !fs::exists(p); p = p.parent_path()) {
      em_falta.push_back(p);
    }
    _pastas_criadas.insert(_pastas_criadas.end(), em_falta.rbegin(), em_falta.rend());
    _ambiente.criar_pastas(pasta);
  }

  // Writes `de` beside `alvo` and renames it over: `alvo` is old or new, never half-written.
  void _substituir(const fs::path& de, const fs::path& alvo, const char* sufixo) {
    const fs::path temporario = ao_lado(alvo, sufixo);
    try {
      // A leftover of an interrupted run may be a link to another file: it is replaced, not written through.
      _ambiente.remover(temporario);
      _ambiente.copiar(de, temporario);
      _ambiente.renomear(temporario, alvo);
    } catch (...) {
      try {
        _ambiente.remover(temporario);
      } catch (...) {
      }
      throw;
    }
  }

  // The file as it was before the run; false when that could not be done (a failing restore
  // never hides the failure that caused it).
  bool _repor(const Passo& passo) {
    const fs::path alvo = _destino / passo.relativo;
    try {
      if (passo.com_backup) {
        _substituir(_backup / passo.relativo, alvo, SUFIXO_REPOSTO);
      } else if (!passo.existia) {
        _ambiente.remover(alvo);
      }
      // A file that existed but whose backup failed was never touched.
      return true;
    } catch (...) {
      return false;
    }
  }

  const fs::path& _origem;
  const fs::path& _destino;
  const fs::path& _backup;
  const AmbienteAplicacao& _ambiente;
  std::vector<Passo> _copiados;
  std::vector<fs::path> _pastas_criadas;
};

// Keeps the newest NUMERO_MAXIMO_BACKUPS backups; one that cannot be removed waits for next time.
void podar_backups(const fs::path& destino, const AmbienteAplicacao& ambiente) {
  std::vector<std::string> nomes;
  try {
    for (const fs::directory_entry& entrada : fs::directory_iterator(destino)) {
      const std::string nome = plataforma::texto_utf8(entrada.path().filename());
      if (nome.rfind(PREFIXO_BACKUP, 0) == 0 && entrada.symlink_status().type() == fs::file_type::directory) {
        nomes.push_back(nome);
      }
    }
  } catch (...) {
    return;
  }
  std::sort(nomes.begin(), nomes.end());
  for (std::size_t i = 0; i + NUMERO_MAXIMO_BACKUPS < nomes.size(); ++i) {
    try {
      ambiente.remover_pasta(destino / plataforma::caminho_utf8(nomes[i]));
    } catch (...) {
    }
  }
}

}  // namespace

AmbienteAplicacao AmbienteAplicacao::do_sistema() {
  AmbienteAplicacao ambiente;
  ambiente.criar_pastas = [](const fs::path& pasta) { fs::create_directories(pasta); };
  ambiente.copiar = &plataforma::copiar_com_atributos;
  ambiente.renomear = [](const fs::path& de, const fs::path& para) { fs::rename(de, para); };
  ambiente.remover = [](const fs::path& caminho) { fs::remove(caminho); };
  ambiente.remover_pasta = [](const fs::path& pasta) { fs::remove_all(pasta); };
  ambiente.processo_ativo = &plataforma::processo_ativo;
  ambiente.iniciar = &plataforma::iniciar_destacado;
  ambiente.hora_local = &plataforma::hora_local;
  return ambiente;
}

bool processo_ativo(long long pid) { return plataforma::processo_ativo(pid); }

bool _esperar_saida(long long pid, const AmbienteAplicacao& ambiente) {
  using Relogio = std::chrono::steady_clock;
  const Relogio::time_point limite =
      Relogio::now() + std::chrono::duration_cast<Relogio::duration>(std::chrono::duration<double>(ambiente.segundos_espera));
  const auto intervalo = std::chrono::duration_cast<Relogio::duration>(std::chrono::duration<double>(INTERVALO_ESPERA_SEGUNDOS));
  while (Relogio::now() < limite) {
    if (!ambiente.processo_ativo(pid)) return true;
    std::this_thread::sleep_for(std::min<Relogio::duration>(intervalo, limite - Relogio::now()));
  }
  return !ambiente.processo_ativo(pid);
}

std::string _contar_ficheiros(std::size_t n) { return n == 1 ? "1 ficheiro" : std::to_string(n) + " ficheiros"; }

std::vector<std::string> aplicar_atualizacao(const fs::path& origem, const fs::path& destino,
                                             std::optional<long long> pid_anterior,
                                             const std::optional<std::string>& pasta_compromisso, bool relancar,
                                             bool elevado, const AmbienteAplicacao& ambiente) {
  // Until the old program ends, its executable is locked; nothing is touched before.
  if (pid_anterior && !_esperar_saida(*pid_anterior, ambiente)) {
    throw ErroAtualizacao("O programa anterior não terminou a tempo, por isso a atualização não foi aplicada.");
  }
  const std::string nome_backup = nome_do_backup(destino, ambiente.hora_local());
  const fs::path backup = destino / nome_backup;
  std::size_t copiados = 0;
  try {
    copiados = Aplicacao(origem, destino, backup, ambiente).copiar_tudo();
  } catch (...) {
    podar_backups(destino, ambiente);
    throw;
  }
  podar_backups(destino, ambiente);

  std::vector<std::string> mensagens = {"Atualização aplicada: " + _contar_ficheiros(copiados) +
                                        ". Cópia de segurança em " + nome_backup + "."};
  if (relancar) {
    const fs::path executavel = destino / NOME_EXECUTAVEL;
    std::error_code erro;
    if (fs::is_regular_file(executavel, erro)) {
      std::vector<std::string> argumentos;
      if (pasta_compromisso) argumentos.push_back(*pasta_compromisso);
      try {
        ambiente.iniciar(executavel, argumentos, destino);
      } catch (...) {
        // The update is in place; the auditor can start the program by hand.
      }
    }
  } else if (elevado) {
    mensagens.push_back("Feche esta janela e reabra o Corvalis a partir do CaseWare Working Papers.");
  }
  try {
    ambiente.remover_pasta(origem);
  } catch (...) {
    // The running executable's own file stays behind on Windows; the next install empties it.
  }
  return mensagens;
}

}  // namespace corvalis
