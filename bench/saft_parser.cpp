// The SAF-T reader and `corvalis-saft linhas` against a bare libxml2 SAX2 pass over the same
// file, measured in the same run; peak memory of a full read of a 30 MB and a 300 MB file; the
// cost of the early-stopping readers next to a full read.
//
//   bench_saft_parser [MB_GRANDE]   (300 by default; files are generated in the temporary folder
//                                    with gerar_saft from this folder, and removed at the end;
//                                    corvalis-saft is run from this folder too)
//   bench_saft_parser --pico FICHEIRO   (internal: one full read, prints the peak memory in MiB)

#include <libxml/parser.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/plataforma.hpp"
#include "app/saft_parser/saft_parser.hpp"
#include "medicao.hpp"

using namespace corvalis;

namespace {

namespace fs = std::filesystem;

constexpr std::size_t BLOCO = 1 << 20;

// The baseline: the same push parser and chunks, no text callback, only end tags counted. It reads
// the whole file; the journal reader stops where the ledger entries end (the generated file's
// SourceDocuments follow them), which is part of what is measured.
void contar_fim(void* dados, const xmlChar*, const xmlChar*, const xmlChar*) { ++*static_cast<long*>(dados); }
void ao_errar(void*, xmlErrorPtr) {}

long leitura_nua(const fs::path& caminho) {
  xmlSAXHandler sax{};
  sax.initialized = XML_SAX2_MAGIC;
  sax.endElementNs = contar_fim;
  sax.serror = ao_errar;
  long fins = 0;
  std::FILE* ficheiro = std::fopen(caminho.c_str(), "rb");
  if (ficheiro == nullptr) throw std::runtime_error("não abre " + caminho.string());
  std::unique_ptr<char[]> bloco(new char[BLOCO]);
  std::size_t lidos = std::fread(bloco.get(), 1, BLOCO, ficheiro);
  xmlParserCtxtPtr contexto = xmlCreatePushParserCtxt(&sax, &fins, bloco.get(), 4, nullptr);
  xmlCtxtUseOptions(contexto, XML_PARSE_NONET);
  xmlParseChunk(contexto, bloco.get() + 4, static_cast<int>(lidos - 4), lidos < BLOCO);
  while (lidos == BLOCO) {
    lidos = std::fread(bloco.get(), 1, BLOCO, ficheiro);
    xmlParseChunk(contexto, bloco.get(), static_cast<int>(lidos), lidos < BLOCO);
  }
  const bool bom = contexto->wellFormed;
  xmlFreeParserCtxt(contexto);
  std::fclose(ficheiro);
  if (!bom) throw std::runtime_error("XML inválido na leitura nua");
  return fins;
}

struct Resumo {
  long registos = 0;
  double debito = 0;
  std::size_t letras = 0;  // every record's texts are touched, as a caller would
};

Resumo leitura_completa(const fs::path& caminho) {
  Resumo resumo;
  auto leitor = get_journal_entries(caminho.string());
  while (auto linha = leitor.proxima()) {
    ++resumo.registos;
    resumo.debito += linha->Debit;
    resumo.letras += linha->Account.size() + linha->TransactionID.size() + linha->Description.size();
  }
  return resumo;
}

fs::path gerar(const fs::path& pasta, int megabytes) {
  const fs::path gerador = plataforma::caminho_executavel().parent_path() / "gerar_saft";
  const fs::path saida = pasta / ("bench-" + std::to_string(megabytes) + "M.xml");
  const std::string comando = "'" + gerador.string() + "' --tamanho " + std::to_string(megabytes) + "M --semente 1 '" +
                              saida.string() + "' > /dev/null";
  if (std::system(comando.c_str()) != 0) throw std::runtime_error("gerar_saft falhou: " + comando);
  return saida;
}

// `corvalis-saft linhas` into /dev/null, the whole process.
void linhas_da_ferramenta(const fs::path& ficheiro) {
  const fs::path ferramenta = plataforma::caminho_executavel().parent_path() / "corvalis-saft";
  std::string comando = "'";  // built in steps: g++ 12 warns wrongly on "'" + path
  comando += ferramenta.string();
  comando += "' linhas '" + ficheiro.string() + "' > /dev/null";
  if (std::system(comando.c_str()) != 0) throw std::runtime_error("corvalis-saft falhou: " + comando);
}

// Peak memory of one full read, in a process of its own so that nothing else counts.
double pico_em_processo_proprio(const fs::path& ficheiro) {
  const std::string comando =
      "'" + plataforma::caminho_executavel().string() + "' --pico '" + ficheiro.string() + "'";
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> saida(popen(comando.c_str(), "r"), pclose);
  char texto[64] = {};
  if (!saida || std::fgets(texto, sizeof texto, saida.get()) == nullptr) throw std::runtime_error("--pico falhou");
  double mib = 0;
  std::from_chars(texto, texto + std::char_traits<char>::length(texto), mib);
  return mib;
}

std::string fixo(double valor, int casas) {
  char buffer[64];
  const auto fim = std::to_chars(buffer, buffer + sizeof buffer, valor, std::chars_format::fixed, casas).ptr;
  return std::string(buffer, fim);
}

int bancada(int megabytes_grande) {
  const fs::path pasta = fs::temp_directory_path();
  const fs::path pequeno = gerar(pasta, megabytes_grande / 10);
  const fs::path grande = gerar(pasta, megabytes_grande);
  const double mb = static_cast<double>(fs::file_size(grande)) / 1e6;

  long fins = leitura_nua(grande);  // warms the page cache for all
  double nua = 1e300, completa = 1e300, ferramenta = 1e300;
  Resumo resumo;
  for (int vez = 0; vez < 5; ++vez) {  // interleaved, best of five: fair on a busy machine
    nua = std::min(nua, medicao::segundos([&] { fins = leitura_nua(grande); }));
    completa = std::min(completa, medicao::segundos([&] { resumo = leitura_completa(grande); }));
    ferramenta = std::min(ferramenta, medicao::segundos([&] { linhas_da_ferramenta(grande); }));
  }
  const double totais = medicao::melhor_de(5, [&] { ler_totais(grande.string()); });
  const double cabecalho = medicao::melhor_de(5, [&] { read_saft_header(grande.string()); });
  const double pico_pequeno = pico_em_processo_proprio(pequeno);
  const double pico_grande = pico_em_processo_proprio(grande);

  std::cout << "ficheiro: " << fixo(mb, 1) << " MB, " << resumo.registos << " registos, " << fins
            << " elementos\n"
            << "leitura nua (SAX2, só conta os fins):  " << fixo(nua, 3) << " s, " << fixo(mb / nua, 1) << " MB/s\n"
            << "get_journal_entries:                   " << fixo(completa, 3) << " s, " << fixo(mb / completa, 1)
            << " MB/s\n"
            << "corvalis-saft linhas > /dev/null:      " << fixo(ferramenta, 3) << " s, " << fixo(mb / ferramenta, 1)
            << " MB/s\n"
            << "débito total lido: " << fixo(resumo.debito, 2) << "\n"
            << "razão get_journal_entries / nua:   " << fixo(nua / completa, 3) << "  (alvo >= 0.7)\n"
            << "razão corvalis-saft linhas / nua:  " << fixo(nua / ferramenta, 3) << "  (alvo >= 0.5)\n"
            << "ler_totais:       " << fixo(totais * 1000, 2) << " ms = " << fixo(100 * totais / completa, 3)
            << "% da leitura completa  (alvo < 1%)\n"
            << "read_saft_header: " << fixo(cabecalho * 1000, 2) << " ms = " << fixo(100 * cabecalho / completa, 3)
            << "% da leitura completa  (alvo < 1%)\n"
            << "pico de memória, " << fixo(static_cast<double>(fs::file_size(pequeno)) / 1e6, 1)
            << " MB: " << fixo(pico_pequeno, 1) << " MiB\n"
            << "pico de memória, " << fixo(mb, 1) << " MB: " << fixo(pico_grande, 1)
            << " MiB  (alvo < 64 MiB e igual nos dois)\n";

  for (const fs::path& ficheiro : {pequeno, grande}) {
    fs::remove(ficheiro);
    fs::remove(fs::path(ficheiro).replace_extension(".esperado.json"));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 3 && std::string(argv[1]) == "--pico") {
      leitura_completa(argv[2]);
      std::cout << fixo(medicao::pico_memoria_mib(), 1) << "\n";
      return 0;
    }
    int megabytes = 300;
    if (argc == 2) std::from_chars(argv[1], argv[1] + std::char_traits<char>::length(argv[1]), megabytes);
    return bancada(megabytes);
  } catch (const std::exception& erro) {
    std::cerr << erro.what() << "\n";
    return 1;
  }
}
