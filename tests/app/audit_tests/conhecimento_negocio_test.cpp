// Business knowledge and strategy facts: the activity code from a page served on this machine
// (never the internet), the NIF that is never looked up, the dependency and seasonality texts,
// the filing deadline, the company type and the framework.
#include "app/audit_tests/conhecimento_negocio.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "apoio/servidor_https.hpp"
#include "apoio/temporario.hpp"
#include "app/saft_parser/saft_parser.hpp"

using namespace corvalis;
using ::testing::HasSubstr;

namespace {

// One journal line of the fixture.
struct Linha {
  std::string conta;
  double debito = 0, credito = 0;
  std::string data = "2024-03-04";
};

std::string montante(double v) {
  char texto[64];
  std::snprintf(texto, sizeof texto, "%.2f", v);
  return texto;
}

// A SAF-T with this header, one transaction per line pair as given (lines are written one to a
// transaction: the fixture only needs the lines).
std::string saft(const std::string& interior_cabecalho, const std::vector<Linha>& linhas, const std::string& taxonomia = "S") {
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><AuditFile xmlns=\"urn:OECD:StandardAuditFile-Tax:PT_1.04_01\"><Header>" +
      interior_cabecalho +
      "<FiscalYear>2024</FiscalYear><StartDate>2024-01-01</StartDate><EndDate>2024-12-31</EndDate></Header>"
      "<MasterFiles><GeneralLedgerAccounts><TaxonomyReference>" +
      taxonomia + "</TaxonomyReference>";
  std::vector<std::string> contas;
  for (const Linha& l : linhas) {
    if (std::find(contas.begin(), contas.end(), l.conta) == contas.end()) contas.push_back(l.conta);
  }
  for (const std::string& c : contas) {
    s += "<Account><AccountID>" + c + "</AccountID><AccountDescription>Conta " + c +
         "</AccountDescription><OpeningDebitBalance>0</OpeningDebitBalance><OpeningCreditBalance>0</OpeningCreditBalance>"
         "<ClosingDebitBalance>0</ClosingDebitBalance><ClosingCreditBalance>0</ClosingCreditBalance>"
         "<GroupingCategory>GM</GroupingCategory></Account>";
  }
  s += "</GeneralLedgerAccounts></MasterFiles><GeneralLedgerEntries><NumberOfEntries>1</NumberOfEntries>"
       "<TotalDebit>0</TotalDebit><TotalCredit>0</TotalCredit><Journal><JournalID>1</JournalID><Description>D</Description>";
  int n = 0;
  for (const Linha& l : linhas) {
    ++n;
    const bool debito = l.debito != 0 || l.credito == 0;
    const std::string elemento = debito ? "DebitLine" : "CreditLine";
    s += "<Transaction><TransactionID>T" + std::to_string(n) + "</TransactionID><Period>1</Period><TransactionDate>" +
         l.data + "</TransactionDate><SourceID>U</SourceID><Description>L</Description><DocArchivalNumber>1</DocArchivalNumber>"
         "<TransactionType>N</TransactionType><GLPostingDate>" + l.data + "</GLPostingDate><Lines><" + elemento +
         "><RecordID>" + std::to_string(n) + "</RecordID><AccountID>" + l.conta + "</AccountID><Description>L</Description>" +
         (debito ? "<DebitAmount>" + montante(l.debito) + "</DebitAmount>" : "<CreditAmount>" + montante(l.credito) + "</CreditAmount>") +
         "</" + elemento + "></Lines></Transaction>";
  }
  return s + "</Journal></GeneralLedgerEntries></AuditFile>";
}

std::string cabecalho_nif(const std::string& nif, const std::string& nome = "Exemplo, Lda") {
  return "<TaxRegistrationNumber>" + nif + "</TaxRegistrationNumber><CompanyName>" + nome + "</CompanyName>";
}

// The company-information address for the length of a test.
class Endereco {
 public:
  explicit Endereco(const std::string& valor) { ::setenv(VARIAVEL_INFO_EMPRESAS, valor.c_str(), 1); }
  ~Endereco() { ::unsetenv(VARIAVEL_INFO_EMPRESAS); }
};

// What the code prints while `trabalho` runs.
template <typename F>
std::string impresso(F&& trabalho) {
  std::ostringstream captura;
  std::streambuf* antigo = std::cout.rdbuf(captura.rdbuf());
  try {
    trabalho();
  } catch (...) {
    std::cout.rdbuf(antigo);
    throw;
  }
  std::cout.rdbuf(antigo);
  return captura.str();
}

// A port on the loopback that accepts connections (the kernel does) and never answers.
class PortaMuda {
 public:
  PortaMuda() {
    _socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in e{};
    e.sin_family = AF_INET;
    e.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t t = sizeof e;
    ::bind(_socket, reinterpret_cast<sockaddr*>(&e), sizeof e);
    ::listen(_socket, 4);
    ::getsockname(_socket, reinterpret_cast<sockaddr*>(&e), &t);
    porta = ntohs(e.sin_port);
  }
  ~PortaMuda() { ::close(_socket); }
  int porta = 0;

 private:
  int _socket = -1;
};

// A loopback port nobody listens on.
int porta_fechada() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in e{};
  e.sin_family = AF_INET;
  e.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t t = sizeof e;
  ::bind(s, reinterpret_cast<sockaddr*>(&e), sizeof e);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&e), &t);
  ::close(s);
  return ntohs(e.sin_port);
}

const std::string CAMINHO_500 =
    "/servlet/app/portal/ENTP/prod/ETIQUETA_EMPRESA_CONTRIBUINTE/nif/500000000/contribuinte/500000000";

}  // namespace

TEST(ConhecimentoNegocio, CaeDaPaginaLocal) {
  apoio::ServidorHttps servidor(nullptr);
  const Endereco endereco(servidor.url(""));
  apoio::PastaTemporaria pasta;
  const std::string ficheiro = pasta.escrever("n.xml", saft(cabecalho_nif("500000000"), {{"711", 0, 10}}));
  struct Caso {
    const char* nome;
    apoio::Resposta resposta;
    std::string cae;
    std::string impresso;
  };
  const std::string pagina =
      "<html><body><div class='x'><span class='category'>fora</span></div><div class=\"bloco mod-datos\">"
      "<p>Nome</p><ul><li class=\"category destaque\">\n  47190 - Comércio a retalho em estabelecimentos não "
      "especializados  \n</li></ul><span class='category'>segunda</span></div></body></html>";
  const std::vector<Caso> casos = {
      {"encontrado", apoio::texto(pagina, 200, "text/html; charset=utf-8"),
       "CAE Principal: 47190 - Comércio a retalho em estabelecimentos não especializados", ""},
      {"latin-1", apoio::texto("<div class=mod-datos><b class=category>47190 - Com\xE9rcio</b></div>", 200,
                               "text/html; charset=ISO-8859-1"),
       "CAE Principal: 47190 - Comércio", ""},
      {"sem mod-datos", apoio::texto("<div class='category'>47190</div>", 200, "text/html"), "",
       "Aviso: não foi encontrada informação da empresa para o NIF 500000000.\n"},
      {"sem category", apoio::texto("<div class='mod-datos'><p>47190</p></div>", 200, "text/html"), "",
       "Aviso: não foi encontrado o CAE para o NIF 500000000.\n"},
      {"404", apoio::texto(pagina, 404, "text/html"), "", "Erro ao consultar o 127.0.0.1: resposta HTTP 404\n"},
      {"redireção não seguida", apoio::redirecao("https://exemplo.invalid/"), "",
       "Erro ao consultar o 127.0.0.1: resposta HTTP 302\n"},
      {"maior do que 1 MiB", apoio::texto(std::string(TAMANHO_MAXIMO_PAGINA_EMPRESA + 1, 'x'), 200, "text/html"), "",
       "Erro ao consultar o 127.0.0.1: a resposta excede 1 MiB\n"},
  };
  for (const Caso& caso : casos) {
    servidor.responder(CAMINHO_500, caso.resposta);
    ConhecimentoNegocio conhecimento(ficheiro, std::nullopt);
    std::string cae;
    const std::string saida = impresso([&] { cae = conhecimento.get_caes(); });
    EXPECT_EQ(cae, caso.cae) << caso.nome;
    EXPECT_EQ(saida, caso.impresso) << caso.nome;
    EXPECT_EQ(conhecimento.causa_caes().empty(), !caso.cae.empty()) << caso.nome;
  }
}

TEST(ConhecimentoNegocio, NifQueNaoSeConsulta) {
  apoio::ServidorHttps servidor(nullptr);
  const Endereco endereco(servidor.url(""));
  apoio::PastaTemporaria pasta;
  struct Caso {
    std::string cabecalho;
    std::string impresso;
  };
  const std::vector<Caso> casos = {
      {cabecalho_nif("1/../2"), "Aviso: o NIF '1/../2' do cabeçalho do SAF-T não tem nove algarismos - o CAE não foi consultado.\n"},
      {cabecalho_nif("50000000"), "Aviso: o NIF '50000000' do cabeçalho do SAF-T não tem nove algarismos - o CAE não foi consultado.\n"},
      {cabecalho_nif("500000000?a=1"), "Aviso: o NIF '500000000?a=1' do cabeçalho do SAF-T não tem nove algarismos - o CAE não foi consultado.\n"},
      {"<CompanyName>Sem NIF</CompanyName>", "Aviso: o cabeçalho do SAF-T não tem NIF (TaxRegistrationNumber).\n"},
      {cabecalho_nif(""), "Aviso: o cabeçalho do SAF-T não tem NIF (TaxRegistrationNumber).\n"},
  };
  for (const Caso& caso : casos) {
    const std::string ficheiro = pasta.escrever("n.xml", saft(caso.cabecalho, {{"711", 0, 10}}));
    ConhecimentoNegocio conhecimento(ficheiro, std::nullopt);
    std::string cae = "?";
    EXPECT_EQ(impresso([&] { cae = conhecimento.get_caes(); }), caso.impresso);
    EXPECT_EQ(cae, "");
    EXPECT_FALSE(conhecimento.causa_caes().empty());
  }
  EXPECT_EQ(servidor.pedidos(), 0);
  // Without a SAF-T there is nothing to look up, and nothing is printed.
  ConhecimentoNegocio sem_saft(std::nullopt, Balancete());
  EXPECT_EQ(impresso([&] { EXPECT_EQ(sem_saft.get_caes(), ""); }), "");
}

TEST(ConhecimentoNegocio, ServidorMudoPortaFechadaEEnderecoRecusado) {
  apoio::PastaTemporaria pasta;
  const std::string ficheiro = pasta.escrever("n.xml", saft(cabecalho_nif("500000000"), {{"711", 0, 10}}));
  const auto cae_com = [&](const std::string& endereco, std::string& saida) {
    const Endereco e(endereco);
    ConhecimentoNegocio conhecimento(ficheiro, std::nullopt);
    conhecimento.tempo_limite = std::chrono::milliseconds(300);
    std::string cae = "?";
    saida = impresso([&] { cae = conhecimento.get_caes(); });
    return cae;
  };
  std::string saida;
  const PortaMuda muda;
  EXPECT_EQ(cae_com("http://127.0.0.1:" + std::to_string(muda.porta), saida), "");
  EXPECT_THAT(saida, HasSubstr("Erro ao consultar o 127.0.0.1: Timeout"));
  EXPECT_EQ(cae_com("http://127.0.0.1:" + std::to_string(porta_fechada()), saida), "");
  EXPECT_THAT(saida, HasSubstr("Erro ao consultar o 127.0.0.1: "));
  // Plain http to another machine, or an address with a path or credentials: refused before any request.
  for (const std::string recusado : {"http://exemplo.invalid", "ftp://127.0.0.1", "http://127.0.0.1:1/outro",
                                     "http://u@127.0.0.1", "sem esquema"}) {
    EXPECT_EQ(cae_com(recusado, saida), "") << recusado;
    EXPECT_THAT(saida, HasSubstr("endereço recusado em CORVALIS_INFO_EMPRESAS")) << recusado;
  }
}

TEST(ConhecimentoNegocio, EnderecoDaEmpresa) {
  ::unsetenv(VARIAVEL_INFO_EMPRESAS);
  EXPECT_EQ(endereco_da_empresa("500000000").url,
            "https://www.einforma.pt/servlet/app/portal/ENTP/prod/ETIQUETA_EMPRESA_CONTRIBUINTE/nif/500000000/contribuinte/"
            "500000000");
  EXPECT_EQ(endereco_da_empresa("500000000").servico, "www.einforma.pt");
  const Endereco local("http://localhost:8099/");
  EXPECT_EQ(endereco_da_empresa("123456789").url,
            "http://localhost:8099/servlet/app/portal/ENTP/prod/ETIQUETA_EMPRESA_CONTRIBUINTE/nif/123456789/contribuinte/123456789");
}

TEST(ConhecimentoNegocio, Dependencia) {
  const auto contas = [](std::vector<Conta> c) { return Balancete::from_rows(std::move(c)); };
  std::vector<Conta> dez;
  for (int i = 0; i < 10; ++i) dez.push_back({"21100" + std::to_string(i), "C" + std::to_string(i), 10, 0});
  struct Caso {
    const char* nome;
    Balancete balancete;
    std::string texto;
  };
  const std::vector<Caso> casos = {
      {"muita", contas({{"211001", "Alfa", 6000, 0}, {"211002", "Beta", 4000, 0}}),
       "A entidade apresenta muita dependência do cliente Alfa, representando este 60,00% da rúbrica de clientes.\n\n"
       "A entidade não tem fornecedores."},
      {"alguma, fornecedor a crédito", contas({{"221001", "F1", 0, 5000}, {"221002", "F2", 0, 15000}, {"221003", "F3", 0, 5000}}),
       "A entidade não tem clientes.\n\nA entidade apresenta muita dependência do fornecedor F2, representando este "
       "60,00% da rúbrica de fornecedores."},
      {"quatro maiores", contas(dez),
       "A entidade apresenta dependência dos seus maiores clientes: os quatro maiores clientes representam 40,00% da "
       "rúbrica de clientes.\n\nA entidade não tem fornecedores."},
      {"soma nula", contas({{"211001", "A", 100, 0}, {"211002", "B", 0, 100}}),
       "A entidade não apresenta dependência de nenhum cliente em particular.\n\nA entidade não tem fornecedores."},
      {"saldos iguais mantêm a ordem do código", contas({{"211002", "Segundo", 30, 0}, {"211001", "Primeiro", 30, 0},
                                                         {"211003", "Terceiro", 40, 0}}),
       "A entidade apresenta alguma dependência do cliente Terceiro, representando este 40,00% da rúbrica de clientes.\n\n"
       "A entidade não tem fornecedores."},
  };
  for (const Caso& caso : casos) {
    ConhecimentoNegocio conhecimento(std::nullopt, caso.balancete);
    EXPECT_EQ(conhecimento.get_customer_supplier_dependency(), caso.texto) << caso.nome;
  }
}

TEST(ConhecimentoNegocio, DataLimite) {
  ConhecimentoNegocio mep(std::nullopt, Balancete::from_rows({{"41110001", "Filial", 100, 0}}));
  EXPECT_EQ(mep.get_relevant_dates(), "A empresa aplica o MEP, pelo que a data limite de prestação de contas é 31 de Maio.");
  ConhecimentoNegocio sem(std::nullopt, Balancete::from_rows({{"4112", "Outra", 100, 0}, {"411", "Mãe", 1, 0}}));
  EXPECT_EQ(sem.get_relevant_dates(),
            "Dado que a empresa não aplica o MEP, a data limite de prestação de contas é 31 de Março.");
}

TEST(ConhecimentoNegocio, Sazonalidade) {
  ReceitaMensal cem;
  cem.fill(100);
  std::string esperado;
  for (std::string_view mes : ConhecimentoNegocio::MESES) esperado += std::string(mes) + ": 100,00\n";
  esperado += "\nMédia: 100,00 Desvio-padrão: 0,00\n\nDesvio da população em relação à média: 0,00%.";
  EXPECT_EQ(_format_seasonality_report(cem), esperado);
  EXPECT_THAT(_format_seasonality_report(ReceitaMensal{}),
              HasSubstr("Dezembro: 0,00\n\nMédia: 0,00 Desvio-padrão: 0,00\n\nDesvio da população em relação à média: 0,00%."));
  // Population deviation (over 12): 1200 in one month gives mean 100, deviation sqrt(11) x 100.
  ReceitaMensal um{};
  um[0] = 1200;
  const auto [media, desvio] = _calculate_statistics(um);
  EXPECT_DOUBLE_EQ(media, 100);
  EXPECT_DOUBLE_EQ(desvio, std::sqrt(11.0) * 100);

  // From the SAF-T: credit minus debit of 71 and 72 by posting month; other accounts and bad
  // dates left out, the latter with a progress line.
  apoio::PastaTemporaria pasta;
  const std::string ficheiro = pasta.escrever(
      "n.xml", saft(cabecalho_nif("500000000"), {{"711", 0, 300, "2024-01-15"},
                                                 {"721", 0, 50, "2024-01-31"},
                                                 {"711", 20, 0, "2024-02-01"},
                                                 {"611", 999, 0, "2024-02-01"},
                                                 {"7", 0, 999, "2024-02-01"},
                                                 {"712", 0, 70, "2024-2-05"},
                                                 {"712", 0, 80, "2024-12-31"}}));
  ConhecimentoNegocio conhecimento(ficheiro, std::nullopt);
  std::optional<std::string> texto;
  const std::string saida = impresso([&] { texto = conhecimento.get_seasonality(); });
  ASSERT_TRUE(texto);
  EXPECT_THAT(*texto, HasSubstr("Janeiro: 350,00\nFevereiro: -20,00\nMarço: 0,00\n"));
  EXPECT_THAT(*texto, HasSubstr("Dezembro: 80,00\n"));
  EXPECT_EQ(saida, "Aviso: formato de data inválido ('2024-2-05') numa transação: não é uma data AAAA-MM-DD válida. A "
                   "ignorar a linha.\n");
  // From a ledger: minus the balance; an undated line is skipped.
  auto extrato = std::make_shared<const Extrato>(std::vector<LinhaExtrato>{
      {"711", "Vendas", -500, Data{std::chrono::year(2024), std::chrono::month(3), std::chrono::day(2)}, "", "", "", ""},
      {"711", "Vendas", -1, std::nullopt, "", "", "", ""}});
  ConhecimentoNegocio de_extrato(std::nullopt, std::nullopt, extrato);
  const std::string aviso = impresso([&] { texto = de_extrato.get_seasonality(); });
  EXPECT_THAT(*texto, HasSubstr("Março: 500,00\n"));
  EXPECT_EQ(aviso, "Aviso: uma transação da conta '711' não tem data. A ignorar a linha.\n");
  // Neither: no text, the cell is left alone.
  ConhecimentoNegocio nada(std::nullopt, Balancete());
  EXPECT_FALSE(nada.get_seasonality());
}

TEST(ConhecimentoNegocio, DataEstrita) {
  EXPECT_TRUE(ler_data_estrita("2024-02-29"));
  for (const char* mau : {"2023-02-29", "2024-2-01", " 2024-02-01", "2024/02/01", "", "2024-02-01T00:00:00", "+024-02-01"}) {
    EXPECT_FALSE(ler_data_estrita(mau)) << mau;
  }
}

TEST(EGA, TipoEReferencial) {
  const std::pair<const char*, const char*> tipos[] = {
      {"Exemplo, S.A.", "Sociedade anónima"},     {"EXEMPLO SA", "Sociedade anónima"},
      {"Exemplo S. A.", "Sociedade anónima"},     {"Exemplo, Lda.", "Sociedade por quotas"},
      {"Exemplo Unipessoal Lda", "Sociedade por quotas"}, {"Exemplo SGPS", ""},
      {"", ""},                                   {"Casa", ""},
  };
  for (const auto& [nome, tipo] : tipos) EXPECT_EQ(tipo_de_sociedade(nome), tipo) << nome;
  const std::pair<const char*, const char*> referenciais[] = {{"S", "SNC"}, {"N", "IFRS"}, {"M", "SNC-ME"}, {"O", ""}, {"", ""}};
  for (const auto& [taxonomia, referencial] : referenciais) EXPECT_EQ(referencial_da_taxonomia(taxonomia), referencial);

  apoio::PastaTemporaria pasta;
  const std::string ficheiro = pasta.escrever("n.xml", saft(cabecalho_nif("500000000", "Exemplo, S.A."), {{"711", 0, 1}}, "M"));
  const FactosEga factos = EGA(ficheiro).perform_ega();
  EXPECT_EQ(factos.company_type, "Sociedade anónima");
  EXPECT_EQ(factos.reporting_framework, "SNC-ME");
  // A file that cannot be read: both empty, the cause printed.
  FactosEga falhado;
  EXPECT_THAT(impresso([&] { falhado = EGA((pasta / "nao-existe.xml").string()).perform_ega(); }),
              HasSubstr("Erro na análise EGA: "));
  EXPECT_EQ(falhado.company_type, "");
  EXPECT_EQ(falhado.reporting_framework, "");
}
