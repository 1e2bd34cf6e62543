// The zip layer over any bytes: the archive is read in memory and from disk; every entry is
// inflated whole and in chunks. Each step gives its result or throws ooxml::Error; the two ways of
// inflating an entry agree, and the reader on disk opens whatever the one in memory opens and then
// sees the same entries and contents (they are separate code over the same format).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "apoio.hpp"
#include "ooxml/error.hpp"
#include "ooxml/package.hpp"

namespace {

using corvalis_fuzz::falha;

// An entry's content, or nullopt when the reader refused it.
struct Conteudo {
  std::string nome;
  std::optional<std::string> inteiro;
};

std::vector<Conteudo> ler_entradas(const ooxml::ZipReader& zip, bool registos_guardados) {
  std::vector<Conteudo> conteudos;
  for (const ooxml::ZipEntry& entrada : zip.entries()) {
    Conteudo conteudo{entrada.name, std::nullopt};
    try {
      conteudo.inteiro = zip.read(entrada);
    } catch (const ooxml::Error&) {
    }
    std::string aos_bocados;
    bool bocados_bem = true;
    try {
      zip.read_chunks(entrada, [&](std::string_view bocado) { aos_bocados.append(bocado); });
    } catch (const ooxml::Error&) {
      bocados_bem = false;
    }
    if (conteudo.inteiro && (!bocados_bem || aos_bocados != *conteudo.inteiro)) {
      falha("'" + entrada.name + "' lida inteira e aos bocados difere");
    }
    if (registos_guardados) {
      try {
        (void)zip.raw_record(entrada);
        (void)zip.central_record(entrada);
      } catch (const ooxml::Error&) {
      }
    }
    (void)zip.find(entrada.name);
    conteudos.push_back(std::move(conteudo));
  }
  return conteudos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  const std::string_view entrada = corvalis_fuzz::texto(dados, tamanho);
  std::optional<std::vector<Conteudo>> em_memoria;
  std::string recusa;  // why one of the readers refused the archive, for the finding's message
  try {
    const ooxml::ZipReader zip = ooxml::ZipReader::from_bytes(std::string(entrada), "fuzz.zip");
    em_memoria = ler_entradas(zip, true);
  } catch (const ooxml::Error& erro) {
    recusa = std::string("em memória: ") + erro.what();
  }

  const corvalis_fuzz::FicheiroTemporario ficheiro(entrada, "arquivo.zip");
  std::optional<std::vector<Conteudo>> em_disco;
  try {
    const ooxml::ZipReader zip = ooxml::ZipReader::on_disk(ficheiro.caminho());
    em_disco = ler_entradas(zip, false);
  } catch (const ooxml::Error& erro) {
    recusa = std::string("em disco: ") + erro.what();
  }

  // In memory every local header is checked on opening; on disk each one only when its entry is
  // read. So the reader in memory may refuse what the one on disk opens, never the reverse.
  if (em_memoria && !em_disco) falha("um arquivo recusado só " + recusa);
  if (!em_memoria || !em_disco) return 0;
  if (em_memoria->size() != em_disco->size()) falha("número de entradas em memória e em disco difere");
  for (std::size_t i = 0; i < em_memoria->size(); ++i) {
    const Conteudo& a = (*em_memoria)[i];
    const Conteudo& b = (*em_disco)[i];
    if (a.nome != b.nome) falha("nome da entrada em memória e em disco difere");
    if (a.inteiro != b.inteiro) falha("'" + a.nome + "' em memória e em disco difere");
  }
  return 0;
}
