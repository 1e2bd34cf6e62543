// gerar_saft, run as a child process: its files must be what they claim (schema, encoding, line
// ends), their totals exact to the cent and equal to the side file, and the demo pair coherent.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "apoio/ferramentas.hpp"
#include "apoio/temporario.hpp"
#include "app/decimal.hpp"

using namespace corvalis;

namespace {

namespace fs = std::filesystem;
using apoio::ler_ficheiro;

// Every test reaches the tool only through this call, run from the temporary folder. The argument
// string is passed whole, so each path in it must be quoted with entre_aspas. The result's estado
// is the exit status, and erros and saida hold the error and normal output.
apoio::Execucao gerar(const apoio::PastaTemporaria& pasta, const std::string& argumentos) {
  return apoio::executar_ferramenta(pasta.caminho(), "gerar_saft", argumentos);
}

// Single quotes keep a path with spaces in one shell word; the demo test relies on this with its
// "compromisso demo" folder.
std::string entre_aspas(const fs::path& caminho) { return "'" + caminho.string() + "'"; }

// --- a small DOM walk by local names, whatever the namespace ---

using Documento = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

// Parses with network access off and libxml2's size limits lifted. On failure the pointer is null,
// which the tests check with ASSERT_TRUE before walking the tree. The deleter frees the whole tree
// when the Documento goes out of scope.
Documento carregar(const fs::path& caminho) {
  return Documento(xmlReadFile(caminho.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_HUGE), &xmlFreeDoc);
}

// Compares only the element's local name, so elements in the default or a prefixed namespace match
// alike. Text and comment nodes never match.
bool chama_se(const xmlNode* no, std::string_view nome) {
  return no->type == XML_ELEMENT_NODE && nome == reinterpret_cast<const char*>(no->name);
}

// Returns only direct children, in document order; deeper descendants are not searched. pai must
// be non-null.
std::vector<const xmlNode*> filhos(const xmlNode* pai, std::string_view nome) {
  std::vector<const xmlNode*> lista;
  for (const xmlNode* no = pai->children; no != nullptr; no = no->next) {
    if (chama_se(no, nome)) lista.push_back(no);
  }
  return lista;
}

// Returns the first matching child or nullptr. Chains such as filho(filho(raiz, ...), ...) need
// each level to exist.
const xmlNode* filho(const xmlNode* pai, std::string_view nome) {
  const auto lista = filhos(pai, nome);
  return lista.empty() ? nullptr : lista.front();
}

// Returns the whole text content of the first matching child, or "" when there is none, so a
// missing element reads the same as an empty one. The libxml2 buffer is copied into the
// std::string before xmlFree releases it.
std::string texto(const xmlNode* pai, std::string_view nome) {
  const xmlNode* no = filho(pai, nome);
  if (no == nullptr) return "";
  xmlChar* conteudo = xmlNodeGetContent(no);
  std::string valor(reinterpret_cast<const char*>(conteudo));
  xmlFree(conteudo);
  return valor;
}

// A missing or unparsable amount becomes a default-constructed Decimal. For example, a line
// carrying only CreditAmount adds that default to the debit sum.
Decimal decimal(const xmlNode* pai, std::string_view nome) {
  const auto valor = Decimal::ler(texto(pai, nome));
  return valor ? *valor : Decimal();
}

// Side-file amounts are JSON strings read by the same Decimal parser, so comparisons are exact to
// the cent rather than going through doubles.
Decimal de_json(const nlohmann::json& valor) { return *Decimal::ler(valor.get<std::string>()); }

// The chart of accounts keyed by AccountID. por_codigo keeps the XML node for reading balances;
// categoria keeps the GroupingCategory used to pick movement (GM) and analytic (A...) accounts.
struct Contas {
  std::map<std::string, const xmlNode*> por_codigo;
  std::map<std::string, std::string> categoria;
};

// Reads MasterFiles/GeneralLedgerAccounts/Account. A repeated AccountID keeps the last node, and
// std::map iterates the codes in string order.
Contas contas(const xmlNode* raiz) {
  Contas c;
  for (const auto* conta : filhos(filho(filho(raiz, "MasterFiles"), "GeneralLedgerAccounts"), "Account")) {
    c.por_codigo[texto(conta, "AccountID")] = conta;
    c.categoria[texto(conta, "AccountID")] = texto(conta, "GroupingCategory");
  }
  return c;
}

// The posting lines of a transaction, in either schema's form.
std::vector<const xmlNode*> linhas(const xmlNode* transacao) {
  // When a Lines wrapper exists, the posting lines are its children; otherwise they are direct
  // children of the transaction. DebitLine, CreditLine and plain Line are all collected, in
  // document order.
  const xmlNode* pai = filho(transacao, "Lines");
  std::vector<const xmlNode*> lista;
  for (const xmlNode* no = (pai ? pai : transacao)->children; no != nullptr; no = no->next) {
    if (chama_se(no, "DebitLine") || chama_se(no, "CreditLine") || chama_se(no, "Line")) lista.push_back(no);
  }
  return lista;
}

// The tally for one account: registos counts one for a non-zero opening balance plus one for each
// counted posting line.
struct Figuras {
  long long registos = 0;
  Decimal debito, credito;
};

// Both schema and generated files must be present; without the reference folder the test is
// skipped rather than failed.
TEST(GerarSaft, ValidaContraOEsquema) {
  const fs::path esquema = fs::path(CORVALIS_REFERENCIA) / "saft" / "schemas" / "SAFTPT1.04_01.xsd";
  if (!fs::exists(esquema)) GTEST_SKIP() << "sem o material de referência";
  apoio::PastaTemporaria pasta;
  // The XSD 1.0 rendering of the schema allows one DebitLine and one CreditLine per transaction;
  // the tax authority's own (XSD 1.1) and real exports have any number, in any order.
  std::string texto_esquema = ler_ficheiro(esquema);
  // Only the first <xs:all> and the first </xs:all> are replaced. ASSERT_NE stops the test if
  // either is absent, so a changed schema cannot pass unaltered.
  for (const auto& [antes, depois] : {std::pair{"<xs:all>", "<xs:choice maxOccurs=\"unbounded\">"},
                                      std::pair{"</xs:all>", "</xs:choice>"}}) {
    const auto pos = texto_esquema.find(antes);
    ASSERT_NE(pos, std::string::npos) << antes;
    texto_esquema.replace(pos, std::string_view(antes).size(), depois);
  }
  // escrever's result is spliced between quotes into the xmllint command.
  const auto xsd = pasta.escrever("saft.xsd", texto_esquema);
  // Both forms must validate: the default output, and Windows-1252 with CRLF line ends. Each pass
  // overwrites the same saft.xml.
  for (const std::string opcoes : {"", "--windows-1252 --crlf"}) {
    const fs::path saida = pasta.caminho() / "saft.xml";
    ASSERT_EQ(gerar(pasta, "--linhas 400 " + opcoes + " " + entre_aspas(saida)).estado, 0) << opcoes;
    const fs::path erros = pasta.caminho() / "xmllint.txt";
    // xmllint's stderr goes to a file so that a failure shows its first 2000 characters.
    const std::string comando = "xmllint --noout --schema '" + xsd + "' " + entre_aspas(saida) + " 2>" + entre_aspas(erros);
    // std::system returns a wait status. Only a normal exit with code 0 passes, so a crash, a
    // signal or a shell that cannot find xmllint all fail.
    const int estado = std::system(comando.c_str());
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << opcoes << "\n" << ler_ficheiro(erros).substr(0, 2000);
  }
}

TEST(GerarSaft, TotaisExatosECoincidentesComOFicheiroLateral) {
  apoio::PastaTemporaria pasta;
  const fs::path saida = pasta.caminho() / "saft.xml";
  // The fixed seed 3 makes both the XML and its side file reproducible.
  ASSERT_EQ(gerar(pasta, "--linhas 1500 --semente 3 " + entre_aspas(saida)).estado, 0);
  // The side file is named after the output's stem: saft.xml gives saft.esperado.json.
  const auto esperado = nlohmann::json::parse(ler_ficheiro(pasta.caminho() / "saft.esperado.json"));
  const Documento doc = carregar(saida);
  ASSERT_TRUE(doc);
  const xmlNode* raiz = xmlDocGetRootElement(doc.get());
  const Contas plano = contas(raiz);

  // What a reader makes of the ledger: opening balances of movement accounts, then posting lines
  // outside the year-end closing and the cost-accounting chart.
  std::map<std::string, Figuras> por_conta;
  Decimal abertura_devedora, abertura_credora;
  long long aberturas = 0;
  for (const auto& [codigo, conta] : plano.por_codigo) {
    // Only GM accounts contribute opening balances. Other categories are skipped before anything
    // is summed.
    if (plano.categoria.at(codigo) != "GM") continue;
    const auto d = decimal(conta, "OpeningDebitBalance"), c = decimal(conta, "OpeningCreditBalance");
    abertura_devedora += d;
    abertura_credora += c;
    // An account whose two openings are both zero still adds those zeros to the totals, but it
    // gets no por_conta entry and no record.
    if (d.e_zero() && c.e_zero()) continue;
    ++aberturas;
    auto& f = por_conta[codigo];
    ++f.registos;
    f.debito += d;
    f.credito += c;
  }
  // The opening debits and credits must balance, and their text forms must match the side file's
  // strings.
  EXPECT_EQ(abertura_devedora, abertura_credora);
  EXPECT_EQ(abertura_devedora.texto(), esperado["abertura_devedora"]);
  EXPECT_EQ(abertura_credora.texto(), esperado["abertura_credora"]);
  EXPECT_EQ(aberturas, esperado["registos_abertura"]);

  // The walk goes Journal, then Transaction, then each posting line, accumulating per-transaction
  // sums and the grand totals.
  const xmlNode* lancamentos = filho(raiz, "GeneralLedgerEntries");
  Decimal total_debito, total_credito;
  long long n_linhas = 0, n_transacoes = 0, analiticas = 0;
  std::map<std::string, int> tipos;
  for (const auto* diario : filhos(lancamentos, "Journal")) {
    for (const auto* transacao : filhos(diario, "Transaction")) {
      ++n_transacoes;
      const auto tipo = texto(transacao, "TransactionType");
      ++tipos[tipo];
      Decimal debito, credito;
      bool analitica = false;
      for (const auto* linha : linhas(transacao)) {
        ++n_linhas;
        const auto conta = texto(linha, "AccountID");
        const auto d = decimal(linha, "DebitAmount"), c = decimal(linha, "CreditAmount");
        debito += d;
        credito += c;
        // A transaction is analytic if any of its lines posts to a category starting with "A".
        // at() throws if a line names an account missing from the chart, which fails the test.
        analitica |= plano.categoria.at(conta).starts_with("A");
        // Lines of type A transactions and lines to analytic accounts still count in the grand
        // totals and in n_linhas, but not in por_conta.
        if (tipo == "A" || plano.categoria.at(conta).starts_with("A")) continue;
        auto& f = por_conta[conta];
        ++f.registos;
        f.debito += d;
        f.credito += c;
      }
      total_debito += debito;
      total_credito += credito;
      analiticas += analitica;
      // The debit = credit check applies only to transactions with no analytic line.
      if (!analitica) {
        EXPECT_EQ(debito, credito) << texto(transacao, "TransactionID");
      }
    }
  }
  // --linhas sets the exact number of posting lines, here 1500.
  EXPECT_EQ(n_linhas, 1500);
  EXPECT_EQ(n_linhas, esperado["linhas_lancamento"]);
  EXPECT_EQ(n_transacoes, esperado["transacoes"]);
  // NumberOfEntries counts transactions, not lines.
  EXPECT_EQ(std::to_string(n_transacoes), texto(lancamentos, "NumberOfEntries"));
  // The declared totals include every line, closing and analytic ones too, unlike the per-account
  // figures.
  EXPECT_EQ(total_debito.texto(), texto(lancamentos, "TotalDebit"));
  EXPECT_EQ(total_credito.texto(), texto(lancamentos, "TotalCredit"));
  EXPECT_EQ(total_debito.texto(), esperado["total_debito_declarado"]);
  EXPECT_EQ(total_credito.texto(), esperado["total_credito_declarado"]);

  long long registos = 0;
  Decimal debito, credito;
  // Equal sizes plus a lookup by each code mean the two account sets must coincide.
  ASSERT_EQ(por_conta.size(), esperado["por_conta"].size());
  for (const auto& [conta, f] : por_conta) {
    const auto& e = esperado["por_conta"][conta];
    EXPECT_EQ(f.registos, e["registos"]) << conta;
    EXPECT_EQ(f.debito, de_json(e["debito"])) << conta;
    EXPECT_EQ(f.credito, de_json(e["credito"])) << conta;
    registos += f.registos;
    debito += f.debito;
    credito += f.credito;
  }
  // The record count in the side file covers opening records and counted posting lines together.
  EXPECT_EQ(registos, esperado["registos"]);
  EXPECT_EQ(debito, de_json(esperado["debito"]));
  EXPECT_EQ(credito, de_json(esperado["credito"]));

  // The cases a reader must get right are all there.
  EXPECT_GT(analiticas, 0);
  // tipos["A"] inserts a zero when the type never occurred, so the check fails cleanly instead of
  // throwing.
  EXPECT_GT(tipos["A"], 0);
  EXPECT_GT(tipos["R"] + tipos["J"], 0);
  const std::string bruto = ler_ficheiro(saida);
  // The raw bytes must contain a Description whose text starts with "=" and at least one escaped
  // ampersand.
  EXPECT_NE(bruto.find("<Description>="), std::string::npos);
  EXPECT_NE(bruto.find("&amp;"), std::string::npos);
  // The SourceDocuments section must hold at least one invoice with at least one Line.
  const xmlNode* faturas = filho(filho(raiz, "SourceDocuments"), "SalesInvoices");
  ASSERT_NE(faturas, nullptr);
  const auto fatura = filho(faturas, "Invoice");
  ASSERT_NE(fatura, nullptr);
  EXPECT_FALSE(filhos(fatura, "Line").empty());
}

TEST(GerarSaft, OpcoesDeCodificacaoFimDeLinhaEVersao) {
  // Each case sets the options and what they must produce: the encoding, the line ends, the
  // version text, the posting-line element and the company name as read back.
  struct Caso {
    const char* nome;
    const char* opcoes;
    bool windows_1252;
    bool crlf;
    const char* versao;
    const char* linha;  // element of a posting line
    const char* empresa;
  };
  const Caso casos[] = {
      {"predefinido", "", false, false, "1.04_01", "DebitLine", "Exemplo Demonstração, Lda."},
      {"windows-1252", "--windows-1252", true, false, "1.04_01", "DebitLine", "Exemplo Demonstração, Lda."},
      {"crlf", "--crlf", false, true, "1.04_01", "CreditLine", "Exemplo Demonstração, Lda."},
      {"versão antiga, tudo", "--versao 1.02_01 --windows-1252 --crlf", true, true, "1.02_01", "Line",
       "Exemplo Demonstração, Lda."},
      // Letters the code page lacks must survive as character references.
      {"nome fora da página de código", "--windows-1252 --empresa 'Ōmega Łódź & Cª, Lda.'", true, false, "1.04_01",
       "DebitLine", "Ōmega Łódź & Cª, Lda."},
  };
  apoio::PastaTemporaria pasta;
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const fs::path saida = pasta.caminho() / "saft.xml";
    ASSERT_EQ(gerar(pasta, std::string("--linhas 300 ") + caso.opcoes + " " + entre_aspas(saida)).estado, 0);
    const std::string bytes = ler_ficheiro(saida);
    // The XML declaration is taken to be everything before the first '>'.
    const std::string declaracao = bytes.substr(0, bytes.find('>'));
    EXPECT_NE(declaracao.find(caso.windows_1252 ? "encoding=\"Windows-1252\"" : "encoding=\"UTF-8\""), std::string::npos);
    // Exactly one of two byte spellings of the same word must appear, chosen by the encoding the
    // case asks for.
    EXPECT_EQ(bytes.find("Com\xC3\xA9rcio") != std::string::npos, !caso.windows_1252);
    EXPECT_EQ(bytes.find("Com\xE9rcio") != std::string::npos, caso.windows_1252);
    std::size_t fins = 0, crlf = 0;
    // Counts LF bytes, and among them those preceded by CR. crlf must then equal fins (every line)
    // or zero (none), so mixed line ends fail.
    for (std::size_t k = 0; k < bytes.size(); ++k) {
      if (bytes[k] != '\n') continue;
      ++fins;
      crlf += k > 0 && bytes[k - 1] == '\r';
    }
    // More than 1000 line ends keeps the line-end check from passing on a near-empty file.
    EXPECT_GT(fins, 1000u);
    EXPECT_EQ(crlf, caso.crlf ? fins : 0u);

    // The declared encoding is the real one: decoded, the text reads the same.
    const Documento doc = carregar(saida);
    ASSERT_TRUE(doc);
    const xmlNode* raiz = xmlDocGetRootElement(doc.get());
    EXPECT_EQ(texto(filho(raiz, "Header"), "CompanyName"), caso.empresa);
    EXPECT_EQ(texto(filho(raiz, "Header"), "AuditFileVersion"), caso.versao);
    // The root element's namespace URI must end with the audit file version, as must the
    // AuditFileVersion header.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(raiz->ns->href)),
              std::string("urn:OECD:StandardAuditFile-Tax:PT_") + caso.versao);
    // The raw bytes must contain an opening tag of the case's posting-line element.
    EXPECT_NE(bytes.find(std::string("<") + caso.linha + ">"), std::string::npos);
  }
}

TEST(GerarSaft, MesmaSementeMesmosBytes) {
  apoio::PastaTemporaria pasta;
  // Returns the XML followed by its side file, so one comparison covers both outputs.
  auto fazer = [&](const std::string& nome, const std::string& semente) {
    const fs::path saida = pasta.caminho() / (nome + ".xml");
    EXPECT_EQ(gerar(pasta, "--linhas 300 --semente " + semente + " " + entre_aspas(saida)).estado, 0);
    return ler_ficheiro(saida) + ler_ficheiro(pasta.caminho() / (nome + ".esperado.json"));
  };
  // Seed 42 twice must give identical bytes; seed 43 must give different ones.
  const auto a = fazer("a", "42"), b = fazer("b", "42"), c = fazer("c", "43");
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

TEST(GerarSaft, UtilizadoresNumerados) {
  apoio::PastaTemporaria pasta;
  const fs::path saida = pasta.caminho() / "saft.xml";
  ASSERT_EQ(gerar(pasta, "--linhas 2000 --utilizadores 40 " + entre_aspas(saida)).estado, 0);
  const Documento doc = carregar(saida);
  std::set<std::string> vistos;
  for (const auto* diario : filhos(filho(xmlDocGetRootElement(doc.get()), "GeneralLedgerEntries"), "Journal")) {
    for (const auto* transacao : filhos(diario, "Transaction")) {
      // Collects the SourceID of every transaction across all journals.
      vistos.insert(texto(transacao, "SourceID"));
    }
  }
  // About 500 entries drawn among 40 users: every one of them, and no other.
  EXPECT_EQ(vistos.size(), 40u);
  // The IDs are zero-padded to four digits, so the set's string order puts 0001 first and 0040
  // last.
  EXPECT_EQ(*vistos.begin(), "utilizador.0001");
  EXPECT_EQ(*vistos.rbegin(), "utilizador.0040");
}

TEST(GerarSaft, TamanhoPedidoEmBytes) {
  apoio::PastaTemporaria pasta;
  const fs::path saida = pasta.caminho() / "saft.xml";
  ASSERT_EQ(gerar(pasta, "--tamanho 3M " + entre_aspas(saida)).estado, 0);
  // 3M must give 3 << 20 = 3145728 bytes. The 0.02 tolerance allows about 62915 bytes either way.
  const double tamanho = static_cast<double>(fs::file_size(saida));
  EXPECT_NEAR(tamanho / (3 << 20), 1.0, 0.02);
}

TEST(GerarSaft, ErrosDeOpcoesEDeEscrita) {
  apoio::PastaTemporaria pasta;
  const std::string saida = entre_aspas(pasta.caminho() / "saft.xml");
  struct Caso {
    std::string argumentos;
    int estado;
    const char* mensagem;
  };
  // Bad options must exit with 2. A path under a folder that does not exist must exit with 1. Each
  // case must also print the given fragment of its message.
  const Caso casos[] = {
      {"--linhas 10 " + saida, 2, "--linhas tem de ser pelo menos"},
      {"--linhas 1000 --tamanho 5M " + saida, 2, "não os dois"},
      {"--linhas mil " + saida, 2, "não é um número inteiro"},
      {"--versao 2.00_01 " + saida, 2, "desconhecida"},
      {"--nif 123456788 " + saida, 2, "não é um NIF português válido"},
      {"--ano 1999 " + saida, 2, "--ano"},
      {"--tamanho 10K " + saida, 2, "pequeno de mais"},
      {"--zarolho " + saida, 2, "opção desconhecida"},
      {"--utilizadores 0 " + saida, 2, "--utilizadores tem de estar entre 1 e 9999"},
      {"", 2, "falta o ficheiro de saída"},
      {entre_aspas(pasta.caminho() / "não existe" / "saft.xml"), 1, "não foi possível escrever"},
  };
  for (const auto& caso : casos) {
    const auto execucao = gerar(pasta, caso.argumentos);
    EXPECT_EQ(execucao.estado, caso.estado) << caso.argumentos;
    // Only a substring of the error output is required, so wording around the fragment may change.
    EXPECT_NE(execucao.erros.find(caso.mensagem), std::string::npos) << caso.argumentos << "\n" << execucao.erros;
  }
}

TEST(GerarSaft, DemoEscreveOParCoerente) {
  apoio::PastaTemporaria pasta;
  // A destination with a space tests quoting all the way through the tool.
  const fs::path destino = pasta.caminho() / "compromisso demo";
  const auto execucao = gerar(pasta, "demo " + entre_aspas(destino));
  ASSERT_EQ(execucao.estado, 0) << execucao.erros;
  // The normal output must name the current-year file.
  EXPECT_NE(execucao.saida.find("SAF-T 2025.xml"), std::string::npos);
  const fs::path atual = destino / "SAF-T 2025.xml", anterior = destino / "SAF-T 2024.xml";
  const Documento doc_atual = carregar(atual), doc_anterior = carregar(anterior);
  ASSERT_TRUE(doc_atual);
  ASSERT_TRUE(doc_anterior);
  const xmlNode* raiz_atual = xmlDocGetRootElement(doc_atual.get());
  const xmlNode* raiz_anterior = xmlDocGetRootElement(doc_anterior.get());
  // Both years must carry the same tax number and company name.
  for (const char* campo : {"TaxRegistrationNumber", "CompanyName"}) {
    EXPECT_EQ(texto(filho(raiz_atual, "Header"), campo), texto(filho(raiz_anterior, "Header"), campo));
  }
  const Contas n = contas(raiz_atual), n_menos_1 = contas(raiz_anterior);
  // The two charts must have the same size. at() below throws if a current-year code is missing
  // from the previous year.
  ASSERT_EQ(n.por_codigo.size(), n_menos_1.por_codigo.size());
  for (const auto& [codigo, conta] : n.por_codigo) {
    const xmlNode* fecho = n_menos_1.por_codigo.at(codigo);
    // Each account's opening balance in year N equals its closing balance in N-1, debit side and
    // credit side alike.
    EXPECT_EQ(decimal(conta, "OpeningDebitBalance"), decimal(fecho, "ClosingDebitBalance")) << codigo;
    EXPECT_EQ(decimal(conta, "OpeningCreditBalance"), decimal(fecho, "ClosingCreditBalance")) << codigo;
    // The previous year was closed: nothing left in its income and expense accounts.
    if (codigo.starts_with("6") || codigo.starts_with("7")) {
      // For codes starting 6 or 7, the previous year's net closing balance must be zero.
      EXPECT_TRUE((decimal(fecho, "ClosingDebitBalance") - decimal(fecho, "ClosingCreditBalance")).e_zero()) << codigo;
    }
  }

  // A second demo run over the existing folder must rewrite both files byte for byte.
  const std::string primeira = ler_ficheiro(atual) + ler_ficheiro(anterior);
  ASSERT_EQ(gerar(pasta, "demo " + entre_aspas(destino)).estado, 0);
  EXPECT_EQ(ler_ficheiro(atual) + ler_ficheiro(anterior), primeira);
}

}  // namespace
