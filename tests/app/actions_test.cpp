/*
 * Tests the helpers that decide which actions are enabled from the four SAF-T slots (N, N-1, N+1,
 * Interinos), the guard against using the install folder, the consistency checks between loaded
 * SAF-T headers, and the control-total check run after loading. Pasta gives each test a unique
 * temporary folder, and saft writes a minimal SAF-T file whose Header holds only the given XML, so
 * header-reading code sees just what each case provides. Most tests are tables of inputs and
 * expected results, checked in a loop with the case name attached to each failure.
 */
#include "app/actions.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "app/erros.hpp"
#include "app/paths.hpp"

using namespace corvalis;

namespace {

namespace fs = std::filesystem;

class Pasta {
 public:
  Pasta() {
    static std::atomic<int> contador{0};
    // The process id plus a shared counter keeps names apart across test processes and across
    // instances within one process.
    caminho = fs::temp_directory_path() / ("corvalis-acoes-" + std::to_string(::getpid()) + "-" + std::to_string(contador++));
    fs::create_directories(caminho);
  }
  ~Pasta() {
    std::error_code ignorado;
    fs::remove_all(caminho, ignorado);
  }
  // A SAF-T whose Header holds `interior`.
  std::string saft(const std::string& nome, const std::string& interior) const {
    // The unnamed ofstream is flushed and closed at the end of the full expression, so the file is
    // complete before its path is returned.
    std::ofstream(caminho / nome) << "<?xml version=\"1.0\"?><AuditFile xmlns=\"urn:OECD:StandardAuditFile-Tax:PT_1.04_01\">"
                                  << "<Header>" << interior << "</Header><MasterFiles/></AuditFile>";
    return (caminho / nome).string();
  }
  fs::path caminho;
};

std::string cab(const std::string& nif, const std::string& ano) {
  return "<TaxRegistrationNumber>" + nif + "</TaxRegistrationNumber><FiscalYear>" + ano + "</FiscalYear>";
}

// Covers all 16 slot combinations. N, when loaded, is the current period. Without N, Interinos is.
// Without either, the source is "Extratos" and there is no current period. Extratos is enabled
// unless every slot is empty. Risk analysis needs N together with N-1 or N+1, or Interinos
// together with N-1.
TEST(Acoes, EstadoParaCadaCombinacaoDeRanhuras) {
  struct Caso {
    bool n, n_minus_1, n_plus_1, interinos;
    const char* fonte;
    bool extratos, analise_risco;
    const char* atual;  // the slot whose path is the current period, or nullptr
  };
  const Caso casos[] = {
      {true, true, true, true, "SAF-T", true, true, "N"},
      {true, true, true, false, "SAF-T", true, true, "N"},
      {true, true, false, true, "SAF-T", true, true, "N"},
      {true, true, false, false, "SAF-T", true, true, "N"},
      {true, false, true, true, "SAF-T", true, true, "N"},
      {true, false, true, false, "SAF-T", true, true, "N"},
      {true, false, false, true, "SAF-T", true, false, "N"},
      {true, false, false, false, "SAF-T", true, false, "N"},
      {false, true, true, true, "SAF-T", true, true, "Interinos"},
      {false, true, true, false, "Extratos", true, false, nullptr},
      {false, true, false, true, "SAF-T", true, true, "Interinos"},
      {false, true, false, false, "Extratos", true, false, nullptr},
      {false, false, true, true, "SAF-T", true, false, "Interinos"},
      {false, false, true, false, "Extratos", true, false, nullptr},
      {false, false, false, true, "SAF-T", true, false, "Interinos"},
      {false, false, false, false, "Extratos", false, false, nullptr},
  };
  for (const Caso& caso : casos) {
    // An empty string marks an unloaded slot. The field order is N, N-1, N+1, Interinos.
    const FicheirosSaft ficheiros{caso.n ? "/a/N.xml" : "", caso.n_minus_1 ? "/a/N-1.xml" : "",
                                  caso.n_plus_1 ? "/a/N+1.xml" : "", caso.interinos ? "/a/Interinos.xml" : ""};
    const std::string nome = std::string(caso.n ? "N " : "") + (caso.n_minus_1 ? "N-1 " : "") +
                             (caso.n_plus_1 ? "N+1 " : "") + (caso.interinos ? "Interinos" : "");
    EXPECT_EQ(fonte_da_informacao(ficheiros), caso.fonte) << nome;
    EXPECT_EQ(extratos_habilitado(ficheiros), caso.extratos) << nome;
    EXPECT_EQ(analise_risco_habilitado(ficheiros), caso.analise_risco) << nome;
    const auto atual = analise_risco_periodo_atual(ficheiros);
    EXPECT_EQ(atual, caso.atual ? std::optional<std::string>("/a/" + std::string(caso.atual) + ".xml") : std::nullopt)
        << nome;
    // Trial balances and planning stay enabled in every combination, even with nothing loaded.
    EXPECT_TRUE(balancetes_habilitado(ficheiros) && planeamento_habilitado(ficheiros)) << nome;
  }
}

TEST(Acoes, RanhurasIgnoradasECaminhos) {
  const FicheirosSaft ficheiros{"a", "b", "c", "d"};
  // A true flag clears the slot at the same position: {false, true, false, false} empties only
  // N-1. An empty flag vector clears nothing.
  EXPECT_EQ(_aplicar_ignorados(ficheiros, {true, true, true, true}), FicheirosSaft{});
  EXPECT_EQ(_aplicar_ignorados(ficheiros, {false, true, false, false}), (FicheirosSaft{"a", "", "c", "d"}));
  EXPECT_EQ(_aplicar_ignorados(ficheiros, {}), ficheiros);
  // _caminho joins the folder and the file name with a single "/".
  EXPECT_EQ(_caminho("/compromisso/2025", "01_BL.xlsx"), "/compromisso/2025/01_BL.xlsx");
}

TEST(Acoes, BloqueioDaPastaDeInstalacao) {
  Pasta pasta;
  // The check compares resolved locations. A path spelled through "data/.." and a symlink to the
  // install folder both count, and a path that does not exist gives false rather than an
  // exception.
  EXPECT_TRUE(pasta_e_de_instalacao(diretorio_instalacao().string()));
  EXPECT_TRUE(pasta_e_de_instalacao((diretorio_instalacao() / "data" / "..").string()));
  EXPECT_FALSE(pasta_e_de_instalacao(pasta.caminho.string()));
  EXPECT_FALSE(pasta_e_de_instalacao((pasta.caminho / "nao-existe").string()));
  fs::create_directory_symlink(diretorio_instalacao(), pasta.caminho / "ligacao");
  EXPECT_TRUE(pasta_e_de_instalacao((pasta.caminho / "ligacao").string()));
}

TEST(Acoes, CoerenciaDosFicheirosCarregados) {
  Pasta pasta;
  const std::string n2025 = pasta.saft("n.xml", cab("500000000", "2025"));
  const std::string n1_2023 = pasta.saft("n1.xml", cab("500000000", "2023"));
  const std::string n1_2024 = pasta.saft("n1b.xml", cab("500000000", "2024"));
  // Same year as n1_2024 but a different NIF, with spaces around the year.
  const std::string n1_outra = pasta.saft("n1c.xml", cab("599999999", " 2024 "));
  const std::string np1_2025 = pasta.saft("np1.xml", cab("500000000", "2025"));
  // The NIF is given only through CompanyID, with no TaxRegistrationNumber.
  const std::string int_so_id = pasta.saft("int.xml", "<CompanyID>500000000</CompanyID><FiscalYear>2025</FiscalYear>");
  const std::string int_outra = pasta.saft("intb.xml", "<TaxRegistrationNumber>588888888</TaxRegistrationNumber>");
  // The FiscalYear is not a plain year, and there is no NIF at all.
  const std::string sem_nif = pasta.saft("semnif.xml", "<FiscalYear>2025/26</FiscalYear>");
  const std::string partido = (pasta.caminho / "partido.xml").string();
  // A truncated XML document, used to make the header unreadable.
  std::ofstream(partido) << "<AuditFile><Header><FiscalYear>20";

  const std::string ilegivel_n1 =
      "Não foi possível ler o cabeçalho do SAF-T de N-1: SAF-T 'partido.xml': o ficheiro não é um XML válido "
      "(Premature end of data in tag FiscalYear line 1). Pode estar truncado ou corrompido - volte a exportá-lo do "
      "software de contabilidade.";
  const std::string n_com_interinos =
      "Estão carregados o SAF-T de N e o de Interinos. Não se combinam com sentido: para o período atual todos os "
      "botões usam o N e ignoram o Interinos.";
  struct Caso {
    const char* nome;
    FicheirosSaft ficheiros;
    std::vector<std::string> mensagens;
  };
  // The reference is N when it has a NIF, otherwise Interinos, otherwise N-1. Years are checked
  // against the reference: with an N-1 of 2024 as reference, N+1 is expected to be 2026. Messages
  // keep a fixed order: same-file, N-with-Interinos, unreadable header, year, NIF.
  const Caso casos[] = {
      {"nothing loaded", {}, {}},
      {"N and N-1 that fit", {n2025, n1_2024, "", ""}, {}},
      {"N of 2025 with N-1 of 2023",
       {n2025, n1_2023, "", ""},
       {"O SAF-T de N-1 é do exercício 2023, mas com o SAF-T de N seria de esperar o exercício 2024."}},
      {"N-1 and N+1 of consecutive years: reference N-1",
       {"", n1_2024, np1_2025, ""},
       {"O SAF-T de N+1 é do exercício 2025, mas com o SAF-T de N-1 seria de esperar o exercício 2026."}},
      {"N and Interinos of the same company, NIF from CompanyID", {n2025, "", "", int_so_id}, {n_com_interinos}},
      {"N without NIF: Interinos is the reference",
       {sem_nif, n1_outra, "", int_outra},
       {n_com_interinos,
        "O NIF do SAF-T de N-1 (599999999) é diferente do do SAF-T de Interinos (588888888): não parecem ser da "
        "mesma empresa."}},
      {"unreadable header is left out of the other checks", {n2025, partido, "", ""}, {ilegivel_n1}},
      {"same file in N and N+1",
       {n2025, "", n2025, ""},
       {"O mesmo ficheiro está carregado nos campos N e N+1.",
        "O SAF-T de N+1 é do exercício 2025, mas com o SAF-T de N seria de esperar o exercício 2026."}},
      {"same file reached through another spelling",
       {n2025, (pasta.caminho / "." / "n.xml").string(), "", ""},
       {"O mesmo ficheiro está carregado nos campos N e N-1.",
        "O SAF-T de N-1 é do exercício 2025, mas com o SAF-T de N seria de esperar o exercício 2024."}},
  };
  for (const Caso& caso : casos) {
    // An unreadable header produces only its own message and is left out of the year and NIF
    // checks.
    EXPECT_EQ(incoerencias_entre_saft(caso.ficheiros), caso.mensagens) << caso.nome;
  }
  // A missing file raises std::filesystem error directly instead of being turned into a message.
  EXPECT_THROW(incoerencias_entre_saft({(pasta.caminho / "sumiu.xml").string(), "", "", ""}), fs::filesystem_error);
}

TEST(Acoes, TotaisDeControloDepoisDeCarregar) {
  Pasta pasta;
  const std::string caminho = (pasta.caminho / "t.xml").string();
  // The file is cut after <Journal>. The check is expected to use only the declared totals that
  // precede it.
  std::ofstream(caminho) << "<AuditFile><GeneralLedgerEntries><TotalDebit>10</TotalDebit><TotalCredit>12</TotalCredit>"
                            "<Journal>";
  testing::internal::CaptureStdout();
  const ResultadoAcao resultado = verificar_totais_do_saft(caminho, "N+1");
  // The progress line names the slot label passed in.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "A verificar os totais do SAF-T de N+1...\n");
  // The difference is debit minus credit, 10 − 12 = −2,00, shown with a decimal comma. A mismatch
  // is a warning, not an error, and valor stays empty.
  EXPECT_EQ(resultado.avisos, (std::vector<std::string>{
                                  "SAF-T de N+1: o total a débito declarado no ficheiro (10,00) é diferente do total a "
                                  "crédito declarado (12,00) - diferença de -2,00."}));
  EXPECT_FALSE(resultado.valor.has_value());

  // The ofstream truncates, so this replaces the earlier content. A total written with a comma is
  // refused as ErroEsperado.
  std::ofstream(caminho) << "<AuditFile><GeneralLedgerEntries><TotalDebit>1,0</TotalDebit>";
  testing::internal::CaptureStdout();
  EXPECT_THROW(verificar_totais_do_saft(caminho, "N"), ErroEsperado);
  // Ends the stdout capture so the next capture starts clean.
  testing::internal::GetCapturedStdout();
}

}  // namespace
