// Replays the kept fuzzing corpora (fuzz/corpus/<harness>/) through the harnesses, compiled here
// by g++ under the test build's sanitizers: every crasher once found stays fixed, and the seeds keep
// each harness's own checks honest. tests/CMakeLists.txt renames each harness's entry point after it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

extern "C" {
// Each harness has the usual fuzz entry signature, taking the input bytes and their length. C
// linkage keeps the names unmangled so the renamed entry points link here.
int corvalis_fuzz_saft(const std::uint8_t*, std::size_t);
int corvalis_fuzz_zip(const std::uint8_t*, std::size_t);
int corvalis_fuzz_workbook(const std::uint8_t*, std::size_t);
int corvalis_fuzz_sheet_reader(const std::uint8_t*, std::size_t);
int corvalis_fuzz_formula(const std::uint8_t*, std::size_t);
int corvalis_fuzz_extrato_csv(const std::uint8_t*, std::size_t);
int corvalis_fuzz_extrato_folha(const std::uint8_t*, std::size_t);
int corvalis_fuzz_sheet_scan(const std::uint8_t*, std::size_t);
int corvalis_fuzz_modelo(const std::uint8_t*, std::size_t);
}

namespace {

namespace fs = std::filesystem;

// `nome` is both the corpus subfolder under CORPORA and the parameterised test's name.
struct Harness {
  std::string_view nome;
  int (*entrada)(const std::uint8_t*, std::size_t);
};

// This one table drives both the replay test and the check that every corpus folder has a harness.
constexpr Harness HARNESSES[] = {
    {"saft", corvalis_fuzz_saft},
    {"zip", corvalis_fuzz_zip},
    {"workbook", corvalis_fuzz_workbook},
    {"sheet_reader", corvalis_fuzz_sheet_reader},
    {"formula", corvalis_fuzz_formula},
    {"extrato_csv", corvalis_fuzz_extrato_csv},
    {"extrato_folha", corvalis_fuzz_extrato_folha},
    {"sheet_scan", corvalis_fuzz_sheet_scan},
    {"modelo", corvalis_fuzz_modelo},
};

// CORVALIS_FONTES is the source root supplied by the build, so corpora are read in place and not
// copied.
const fs::path CORPORA = fs::path(CORVALIS_FONTES) / "fuzz" / "corpus";

// Only regular files directly in the folder are collected; subfolders are not entered. Sorting by
// path makes the replay order the same on every run.
std::vector<fs::path> ficheiros(const fs::path& pasta) {
  std::vector<fs::path> todos;
  for (const auto& entrada : fs::directory_iterator(pasta)) {
    if (entrada.is_regular_file()) todos.push_back(entrada.path());
  }
  std::sort(todos.begin(), todos.end());
  return todos;
}

// Binary mode keeps every byte, including CR and NUL, and the whole file is read into one string.
std::string conteudo(const fs::path& caminho) {
  std::ifstream entrada(caminho, std::ios::binary);
  return {std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>()};
}

class Corpus : public testing::TestWithParam<Harness> {};

// The harness's return value is ignored. Only an escaping std::exception becomes a failure, while
// sanitizer reports or crashes end the process.
TEST_P(Corpus, CadaFicheiroPassaPeloHarness) {
  const Harness& harness = GetParam();
  const fs::path pasta = CORPORA / harness.nome;
  // A missing folder stops this harness's test, since there would be nothing to replay.
  ASSERT_TRUE(fs::is_directory(pasta)) << pasta << " falta: sem corpus o harness não é exercido";
  const std::vector<fs::path> todos = ficheiros(pasta);
  ASSERT_FALSE(todos.empty()) << pasta << " está vazia";
  for (const fs::path& caminho : todos) {
    const std::string bytes = conteudo(caminho);
    try {
      harness.entrada(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    } catch (const std::exception& erro) {
      // The failure names the corpus file, and the loop goes on with the remaining files.
      ADD_FAILURE() << caminho.filename() << ": " << erro.what();
    }
  }
}

// Test names come from `nome`, so each harness name must be a valid test-name identifier, as the
// current letters and underscores are.
INSTANTIATE_TEST_SUITE_P(Harnesses, Corpus, testing::ValuesIn(HARNESSES),
                         [](const testing::TestParamInfo<Harness>& info) { return std::string(info.param.nome); });

// A corpus folder without its harness here would be skipped without a word.
TEST(Corpora, CadaPastaTemOSeuHarness) {
  // Every entry in CORPORA, including stray files, must match a harness name exactly, otherwise
  // its contents would never be replayed.
  for (const auto& entrada : fs::directory_iterator(CORPORA)) {
    const std::string nome = entrada.path().filename().string();
    const bool conhecido = std::any_of(std::begin(HARNESSES), std::end(HARNESSES),
                                       [&](const Harness& h) { return h.nome == nome; });
    EXPECT_TRUE(conhecido) << "fuzz/corpus/" << nome << " não tem harness em corpora_test.cpp";
  }
}

}  // namespace
