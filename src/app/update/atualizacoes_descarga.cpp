// Download with its digest, staging with every entry checked before anything is written, the
// write test and the hand-off to the staged executable.

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>

#include "app/erros.hpp"
#include "app/paths.hpp"
#include "app/plataforma.hpp"
#include "app/update/atualizacoes.hpp"
#include "ooxml/error.hpp"
#include "ooxml/zip_file.hpp"
#include "parsing/text.hpp"

namespace corvalis {

namespace fs = std::filesystem;

namespace {

const char* const MENSAGEM_MAIOR = "O ficheiro da atualização é maior do que o esperado.";
const char* const MENSAGEM_DANIFICADO = "O ficheiro da atualização está danificado.";

// A write to disk that failed, with the C library's reason.
class FalhaGravacao : public std::runtime_error {
 public:
  explicit FalhaGravacao(int erro) : std::runtime_error(ooxml::system_reason(erro)) {}
};

// The Portuguese reason of a file-system failure.
std::string motivo(const std::exception& erro) {
  if (const auto* sistema = dynamic_cast<const fs::filesystem_error*>(&erro)) {
    std::string texto = ooxml::system_reason(sistema->code().default_error_condition().value());
    if (!sistema->path1().empty()) {
      texto += " (";
      texto += plataforma::texto_utf8(sistema->path1());
      texto += ")";
    }
    return texto;
  }
  return erro.what();
}

std::FILE* abrir_para_escrever(const fs::path& caminho, bool exclusivo) {
#ifdef _WIN32
  return _wfopen(caminho.c_str(), exclusivo ? L"wbx" : L"wb");
#else
  return std::fopen(caminho.c_str(), exclusivo ? "wbx" : "wb");
#endif
}

struct FecharFicheiro {
  void operator()(std::FILE* ficheiro) const { std::fclose(ficheiro); }
};
using Ficheiro = std::unique_ptr<std::FILE, FecharFicheiro>;

// Closes the file, with the reason when its last bytes could not be written.
void fechar(Ficheiro& ficheiro) {
  std::FILE* aberto = ficheiro.release();
  if (std::fclose(aberto) != 0) throw FalhaGravacao(errno);
}

void gravar(std::FILE* ficheiro, std::string_view bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), ficheiro) != bytes.size()) throw FalhaGravacao(errno);
}

struct LibertarResumo {
  void operator()(EVP_MD_CTX* contexto) const { EVP_MD_CTX_free(contexto); }
};

class Sha256 {
 public:
  Sha256() : _contexto(EVP_MD_CTX_new()) {
    if (!_contexto || EVP_DigestInit_ex(_contexto.get(), EVP_sha256(), nullptr) != 1) {
      throw std::runtime_error("OpenSSL: SHA-256 indisponível");
    }
  }
  void acrescentar(std::string_view bytes) { EVP_DigestUpdate(_contexto.get(), bytes.data(), bytes.size()); }
  // Lower-case hexadecimal.
  std::string hexadecimal() {
    unsigned char resumo[EVP_MAX_MD_SIZE];
    unsigned int tamanho = 0;
    EVP_DigestFinal_ex(_contexto.get(), resumo, &tamanho);
    static constexpr char DIGITOS[] = "0123456789abcdef";
    std::string texto;
    for (unsigned int i = 0; i < tamanho; ++i) {
      texto += DIGITOS[resumo[i] >> 4];
      texto += DIGITOS[resumo[i] & 0xF];
    }
    return texto;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, LibertarResumo> _contexto;
};

std::string minusculas(std::string_view texto) {
  std::string resultado(texto);
  std::transform(resultado.begin(), resultado.end(), resultado.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return resultado;
}

// The version as it names the archive, checked so that it can only be digits and dots.
std::string versao_do_arquivo(std::string_view versao) {
  try {
    comparar_versoes(versao, versao);
  } catch (const ErroDeValor& erro) {
    throw ErroAtualizacao(erro.mensagem());
  }
  std::string texto(versao);
  texto.erase(std::remove_if(texto.begin(), texto.end(), [](char c) { return c != '.' && (c < '0' || c > '9'); }),
              texto.end());
  return texto;
}

}  // namespace

fs::path _pasta_atualizacao() { return fs::temp_directory_path() / PASTA_ATUALIZACAO; }

fs::path descarregar(const InfoAtualizacao& info, const fs::path& pasta_destino, const Progresso& progresso,
                     const ObterBlocos& obter_blocos, std::uint64_t tamanho_maximo) {
  _validar_url(info.url);
  const fs::path arquivo = pasta_destino / ("Corvalis-" + versao_do_arquivo(info.versao) + ".zip");
  if (const std::optional<std::string> recusa = plataforma::preparar_pasta_privada(pasta_destino)) {
    throw ErroAtualizacao("Não foi possível gravar a atualização: " + *recusa);
  }
  Sha256 resumo;
  Ficheiro ficheiro(abrir_para_escrever(arquivo, false));
  if (!ficheiro) throw ErroAtualizacao("Não foi possível gravar a atualização: " + ooxml::system_reason(errno));
  // Whatever stops the download leaves no archive behind: it must never be found and trusted later.
  const auto apagar = [&] {
    ficheiro.reset();
    std::error_code ignorado;
    fs::remove(arquivo, ignorado);
  };
  try {
    std::uint64_t lidos = 0;
    const auto receber = [&](std::string_view bloco) {
      if (bloco.empty()) return;
      lidos += bloco.size();
      if (lidos > tamanho_maximo) throw ErroAtualizacao(MENSAGEM_MAIOR);
      resumo.acrescentar(bloco);
      gravar(ficheiro.get(), bloco);
      if (progresso) progresso(lidos, info.tamanho);
    };
    if (obter_blocos) {
      obter_blocos(info.url, receber);
    } else {
      _obter_blocos(info.url, receber);
    }
    fechar(ficheiro);
  } catch (const ErroAtualizacao&) {
    apagar();
    throw;
  } catch (const FalhaHttp&) {
    apagar();
    throw ErroAtualizacao("Não foi possível descarregar a atualização.");
  } catch (const FalhaGravacao& erro) {
    apagar();
    throw ErroAtualizacao(std::string("Não foi possível gravar a atualização: ") + erro.what());
  } catch (const fs::filesystem_error& erro) {
    apagar();
    throw ErroAtualizacao("Não foi possível gravar a atualização: " + motivo(erro));
  } catch (...) {
    apagar();
    throw;
  }
  if (resumo.hexadecimal() != minusculas(parsing::trim(info.sha256))) {
    apagar();
    throw ErroAtualizacao(
        "O ficheiro descarregado não corresponde ao indicado pelo servidor (verificação SHA-256 falhou). "
        "A atualização não foi aplicada.");
  }
  return arquivo;
}

// ---------------------------------------------------------------------------------------------
// Staging

namespace {

// Unix file types in the high half of an entry's external attributes, when a Unix tool made it.
constexpr std::uint32_t TIPO_UNIX = 0170000;
constexpr std::uint32_t TIPO_FICHEIRO = 0100000;
constexpr std::uint32_t TIPO_PASTA = 0040000;
constexpr std::uint16_t SISTEMA_UNIX = 3;
// The MS-DOS folder attribute.
constexpr std::uint32_t ATRIBUTO_PASTA = 0x10;

// What one entry becomes in the staging folder.
struct Entrada {
  const ooxml::ZipEntry* zip = nullptr;
  std::vector<std::string> partes;  // the path's steps, as written
  bool pasta = false;
  bool executavel = false;
};

[[noreturn]] void caminho_invalido(const std::string& nome) {
  throw ErroAtualizacao("A atualização contém um caminho inválido (\"" + nome + "\") e não foi aplicada.");
}

// Names Windows keeps for devices, whatever the extension after them.
bool nome_de_dispositivo(const std::string& parte) {
  const std::string base = minusculas(parte.substr(0, parte.find('.')));
  static const std::set<std::string> RESERVADOS = {"con", "prn", "aux", "nul"};
  if (RESERVADOS.count(base)) return true;
  return base.size() == 4 && (base.rfind("com", 0) == 0 || base.rfind("lpt", 0) == 0) && base[3] >= '1' &&
         base[3] <= '9';
}

// The entry's steps, "\" read as a separator as Windows reads it; empty and "." steps dropped.
// Refuses an absolute name, a "..", a drive or stream (any ":"), a control character, a device.
std::vector<std::string> partes_do_nome(const std::string& nome) {
  if (nome.empty() || nome.front() == '/' || nome.front() == '\\') caminho_invalido(nome);
  std::vector<std::string> partes;
  std::string parte;
  const auto fechar_parte = [&] {
    if (parte == "..") caminho_invalido(nome);
    if (!parte.empty() && parte != ".") {
      // Windows drops trailing dots and blanks, so "..." or " " would name the folder itself.
      const bool so_pontos = parte.find_first_not_of(". ") == std::string::npos;
      if (so_pontos || parte.find(':') != std::string::npos || nome_de_dispositivo(parte)) caminho_invalido(nome);
      partes.push_back(parte);
    }
    parte.clear();
  };
  for (const char c : nome) {
    if (static_cast<unsigned char>(c) < 0x20) caminho_invalido(nome);
    if (c == '/' || c == '\\') {
      fechar_parte();
    } else {
      parte += c;
    }
  }
  fechar_parte();
  return partes;
}

// How Windows compares a step: without case, trailing dots and blanks ignored.
std::string chave(const std::vector<std::string>& partes, std::size_t quantas) {
  std::string texto;
  for (std::size_t i = 0; i < quantas; ++i) {
    std::string parte = minusculas(partes[i]);
    while (!parte.empty() && (parte.back() == '.' || parte.back() == ' ')) parte.pop_back();
    texto += parte;
    texto += '/';
  }
  return texto;
}

// Every entry checked before anything is written. A name resolved against the staging folder
// would miss a link an earlier entry wrote, so entries are held to plain files and folders with
// plain relative names, each path given once.
std::vector<Entrada> planear(const ooxml::ZipFile& zip, std::uint64_t tamanho_maximo) {
  std::vector<Entrada> plano;
  std::set<std::string> nomes, ficheiros, pastas;
  std::uint64_t declarado = 0;
  for (const ooxml::ZipEntry& entrada : zip.entries()) {
    Entrada item;
    item.zip = &entrada;
    const bool de_unix = (entrada.version_made_by >> 8) == SISTEMA_UNIX;
    const std::uint32_t modo = de_unix ? entrada.external_attributes >> 16 : 0;
    const std::uint32_t tipo = modo & TIPO_UNIX;
    const bool barra_final = entrada.name.back() == '/' || entrada.name.back() == '\\';
    item.pasta = barra_final || tipo == TIPO_PASTA || (entrada.external_attributes & ATRIBUTO_PASTA);
    item.executavel = (modo & 0111) != 0;
    // A link, a device, a pipe, or a folder that holds data, is no plain file or folder.
    if ((tipo != 0 && tipo != (item.pasta ? TIPO_PASTA : TIPO_FICHEIRO)) || (item.pasta && entrada.uncompressed_size != 0)) {
      caminho_invalido(entrada.name);
    }
    item.partes = partes_do_nome(entrada.name);
    if (item.partes.empty() && !item.pasta) caminho_invalido(entrada.name);
    const std::string este = chave(item.partes, item.partes.size());
    if (!nomes.insert(este).second) caminho_invalido(entrada.name);
    // A file where another entry needs a folder, or the other way round, is one path given twice.
    for (std::size_t i = 1; i < item.partes.size(); ++i) {
      const std::string acima = chave(item.partes, i);
      if (ficheiros.count(acima)) caminho_invalido(entrada.name);
      pastas.insert(acima);
    }
    if (item.pasta) {
      if (ficheiros.count(este)) caminho_invalido(entrada.name);
      pastas.insert(este);
    } else {
      if (pastas.count(este)) caminho_invalido(entrada.name);
      ficheiros.insert(este);
    }
    declarado += entrada.uncompressed_size;
    if (declarado > tamanho_maximo) throw ErroAtualizacao(MENSAGEM_MAIOR);
    plano.push_back(std::move(item));
  }
  return plano;
}

fs::path destino_de(const fs::path& staging, const Entrada& entrada) {
  fs::path destino = staging;
  for (const std::string& parte : entrada.partes) destino /= plataforma::caminho_utf8(parte);
  return destino;
}

// Unpacks one file, counting the bytes inflated against what is still allowed.
void extrair(const ooxml::ZipFile& zip, const Entrada& entrada, const fs::path& destino, std::uint64_t& restante) {
  fs::create_directories(destino.parent_path());
  // Exclusive: the plan gave each path once, so an existing file can only be someone else's.
  Ficheiro ficheiro(abrir_para_escrever(destino, true));
  if (!ficheiro) throw FalhaGravacao(errno);
  ooxml::ZipEntryStream fluxo(zip, *entrada.zip);
  for (std::string_view bloco = fluxo.next(); !bloco.empty(); bloco = fluxo.next()) {
    if (bloco.size() > restante) throw ErroAtualizacao(MENSAGEM_MAIOR);
    restante -= bloco.size();
    gravar(ficheiro.get(), bloco);
  }
  fechar(ficheiro);
#ifndef _WIN32
  fs::permissions(destino, entrada.executavel ? fs::perms(0755) : fs::perms(0644));
#endif
}

void esvaziar(const fs::path& staging) {
  std::error_code ignorado;
  fs::remove_all(staging, ignorado);
  fs::create_directories(staging, ignorado);
}

bool e_template(const fs::directory_entry& entrada) {
  const std::string extensao = minusculas(plataforma::texto_utf8(entrada.path().extension()));
  return extensao == EXTENSAO_TEMPLATE && entrada.symlink_status().type() == fs::file_type::regular;
}

}  // namespace

fs::path preparar_staging(const fs::path& arquivo, const fs::path& staging, std::uint64_t tamanho_maximo) {
  try {
    fs::remove_all(staging);
    fs::create_directories(staging);
  } catch (const fs::filesystem_error& erro) {
    throw ErroAtualizacao("Não foi possível preparar a atualização: " + motivo(erro));
  }
  std::optional<ooxml::ZipFile> zip;
  try {
    zip.emplace(ooxml::ZipFile::open(arquivo, ooxml::EntryNames::as_stored));
  } catch (const ooxml::Error&) {
    throw ErroAtualizacao(MENSAGEM_DANIFICADO);
  }
  const std::vector<Entrada> plano = planear(*zip, tamanho_maximo);
  try {
    std::uint64_t restante = tamanho_maximo;
    for (const Entrada& entrada : plano) {
      const fs::path destino = destino_de(staging, entrada);
      if (entrada.pasta) {
        fs::create_directories(destino);
      } else {
        extrair(*zip, entrada, destino, restante);
      }
    }
    // The hand-off starts this file: it runs only with its execute bit, whatever the archive said.
    const fs::path executavel = staging / NOME_EXECUTAVEL;
    if (fs::symlink_status(executavel).type() != fs::file_type::regular) {
      throw ErroAtualizacao(std::string("A atualização não contém ") + NOME_EXECUTAVEL + ".");
    }
#ifndef _WIN32
    fs::permissions(executavel, fs::perms(0755));
#endif
    const fs::directory_iterator topo(staging);
    if (std::none_of(fs::begin(topo), fs::end(topo), e_template)) {
      throw ErroAtualizacao("A atualização não contém os templates Excel.");
    }
  } catch (const ErroAtualizacao&) {
    esvaziar(staging);
    throw;
  } catch (const ooxml::Error&) {
    esvaziar(staging);
    throw ErroAtualizacao(MENSAGEM_DANIFICADO);
  } catch (const std::exception& erro) {
    esvaziar(staging);
    throw ErroAtualizacao("Não foi possível preparar a atualização: " + motivo(erro));
  }
  return staging;
}

// ---------------------------------------------------------------------------------------------
// Write test and hand-off

bool instalacao_gravavel(const std::optional<fs::path>& pasta) {
  const fs::path alvo = pasta ? *pasta : diretorio_instalacao();
  const fs::path marcador = alvo / (".corvalis-teste-escrita-" + std::to_string(plataforma::id_processo()));
  bool gravado = false;
  {
    std::ofstream saida(marcador, std::ios::binary);
    saida << "teste";
    saida.close();
    gravado = !saida.fail();
  }
  std::error_code ignorado;
  fs::remove(marcador, ignorado);
  return gravado;
}

std::vector<std::string> lancar_aplicacao(const fs::path& staging, const fs::path& instalacao,
                                          const std::optional<std::string>& pasta_compromisso) {
  // This write test decides; the one before the download was only a notice.
  const bool gravavel = instalacao_gravavel(instalacao);
  const fs::path executavel = staging / NOME_EXECUTAVEL;
  std::vector<std::string> argumentos = {"--aplicar-atualizacao",        "--origem", plataforma::texto_utf8(staging),
                                         "--destino",                    plataforma::texto_utf8(instalacao),
                                         "--pid",                        std::to_string(plataforma::id_processo())};
  if (pasta_compromisso) {
    argumentos.push_back("--compromisso");
    argumentos.push_back(*pasta_compromisso);
  }
  if (!gravavel) {
    // Only the apply run gets administrator rights, never the program as a whole.
    argumentos.push_back("--elevado");
    if (!plataforma::iniciar_como_administrador(executavel, argumentos, staging)) {
      throw ErroAtualizacao(
          "Não foi possível obter permissões de administrador para aplicar esta atualização. Peça a alguém com "
          "acesso de administrador nesta máquina, ou contacte quem mantém o template do CaseWare.");
    }
  } else {
    try {
      plataforma::iniciar_destacado(executavel, argumentos, staging);
    } catch (const std::exception& erro) {
      throw ErroAtualizacao(std::string("Não foi possível iniciar a atualização: ") + erro.what());
    }
  }
  argumentos.insert(argumentos.begin(), plataforma::texto_utf8(executavel));
  return argumentos;
}

}  // namespace corvalis
