// corvalis-saft against files from gerar_saft: `linhas` must find exactly the generator's figures,
// for every schema version, encoding and line-end option; and the inspector's own contract.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "apoio/ferramentas.hpp"
#include "apoio/temporario.hpp"

#include "app/decimal.hpp"
#include "app/saft_parser/saft_parser.hpp"

using namespace corvalis;

namespace {

namespace fs = std::filesystem;


using apoio::Execucao;
using apoio::ler_ficheiro;
using Pasta = apoio::PastaTemporaria;

Execucao executar(const Pasta& pasta, const std::string& programa, const std::string& argumentos) {
  return apoio::executar_ferramenta(pasta.caminho(), programa, argumentos);
}

// One CSV record separated by ";", with quoted fields; advances `pos` past its line end.
std::vector<std::string> registo_csv(const std::string& texto, std::size_t& pos) {
  std::vector<std::string> campos(1);
  bool aspas = false;
  for (; pos < texto.size(); ++pos) {
    const char c = texto[pos];
    if (aspas) {
      if (c == '"' && pos + 1 < texto.size() && texto[pos + 1] == '"') {
        campos.back() += '"';
        ++pos;
      } else if (c == '"') {
        aspas = false;
      } else {
        campos.back() += c;
      }
    } else if (c == '"') {
      aspas = true;
    } else if (c == ';') {
      campos.emplace_back();
    } else if (c == '\n') {
      ++pos;
      break;
    } else {
      campos.back() += c;
    }
  }
  return campos;
}

Decimal decimal(const std::string& texto) {
  const auto valor = Decimal::ler(texto);
  EXPECT_TRUE(valor.has_value()) << texto;
  return valor.value_or(Decimal());
}

struct Soma {
  long registos = 0;
  Decimal debito, credito;
};

TEST(CorvalisSaft, LinhasConferemComOGerador) {
  Pasta pasta;
  const std::vector<std::string> cabecalho_csv{"Account", "SourceDocumentID", "Description", "Date",
                                               "JournalID", "TransactionID", "Debit", "Credit",
                                               "SourceID", "TransactionDate", "TransactionDescription",
                                               "SystemEntryDate"};
  for (const char* versao : {"1.04_01", "1.03_01", "1.02_01", "1.01_01"}) {
    for (const char* opcoes : {"", "--windows-1252", "--crlf", "--windows-1252 --crlf"}) {
      const std::string caso = std::string(versao) + " " + opcoes;
      const fs::path ficheiro = pasta.caminho() / "g.xml";
      ASSERT_EQ(executar(pasta, "gerar_saft",
                         "--linhas 1500 --semente 7 --versao " + std::string(versao) + " " + opcoes + " '" +
                             ficheiro.string() + "'")
                    .estado,
                0)
          << caso;
      const auto esperado = nlohmann::json::parse(ler_ficheiro(pasta.caminho() / "g.esperado.json"));
      const Execucao linhas = executar(pasta, "corvalis-saft", "linhas '" + ficheiro.string() + "'");
      ASSERT_EQ(linhas.estado, 0) << caso << linhas.erros;

      std::size_t pos = 0;
      ASSERT_EQ(registo_csv(linhas.saida, pos), cabecalho_csv) << caso;
      Soma total;
      long aberturas = 0;
      std::map<std::string, Soma> por_conta;
      while (pos < linhas.saida.size()) {
        const auto campos = registo_csv(linhas.saida, pos);
        ASSERT_EQ(campos.size(), 12u) << caso;
        const Decimal debito = decimal(campos[6]), credito = decimal(campos[7]);
        for (Soma* soma : {&total, &por_conta[campos[0]]}) {
          ++soma->registos;
          soma->debito += debito;
          soma->credito += credito;
        }
        aberturas += campos[4].empty() && campos[2] == DESCRICAO_SALDO_ABERTURA;
      }
      EXPECT_EQ(total.registos, esperado["registos"].get<long>()) << caso;
      EXPECT_EQ(aberturas, esperado["registos_abertura"].get<long>()) << caso;
      EXPECT_EQ(total.debito, decimal(esperado["debito"])) << caso;
      EXPECT_EQ(total.credito, decimal(esperado["credito"])) << caso;
      EXPECT_EQ(por_conta.size(), esperado["por_conta"].size()) << caso;
      for (const auto& [conta, figuras] : esperado["por_conta"].items()) {
        const Soma& lida = por_conta[conta];
        EXPECT_EQ(lida.registos, figuras["registos"].get<long>()) << caso << " conta " << conta;
        EXPECT_EQ(lida.debito, decimal(figuras["debito"])) << caso << " conta " << conta;
        EXPECT_EQ(lida.credito, decimal(figuras["credito"])) << caso << " conta " << conta;
      }

      const TotaisSaft totais = ler_totais(ficheiro.string());
      EXPECT_EQ(totais.debito_declarado, decimal(esperado["total_debito_declarado"])) << caso;
      EXPECT_EQ(totais.credito_declarado, decimal(esperado["total_credito_declarado"])) << caso;
      EXPECT_EQ(totais.abertura_devedora, decimal(esperado["abertura_devedora"])) << caso;
      EXPECT_EQ(totais.abertura_credora, decimal(esperado["abertura_credora"])) << caso;
      EXPECT_EQ(read_saft_header(ficheiro.string())["FiscalYear"], std::to_string(esperado["ano"].get<int>())) << caso;
    }
  }
}

TEST(CorvalisSaft, ComandosEFalhas) {
  Pasta pasta;
  const fs::path bom = pasta.caminho() / "bom.xml";
  std::ofstream(bom) << "<AuditFile><Header><FiscalYear>2024</FiscalYear><TaxRegistrationNumber>500000000"
                        "</TaxRegistrationNumber></Header><MasterFiles><GeneralLedgerAccounts><Account><AccountID>11"
                        "</AccountID><AccountDescription>Caixa; \"fundo\"</AccountDescription><OpeningDebitBalance>"
                        "0.1</OpeningDebitBalance><GroupingCategory>GM</GroupingCategory></Account>"
                        "</GeneralLedgerAccounts></MasterFiles><GeneralLedgerEntries><TotalDebit>10</TotalDebit>"
                        "<TotalCredit>10</TotalCredit></GeneralLedgerEntries></AuditFile>";
  const fs::path partido = pasta.caminho() / "partido.xml";
  std::ofstream(partido) << "<AuditFile><Header><FiscalYear>2024</FiscalYear></Header><GeneralLedgerEntries>";
  const std::string b = "'" + bom.string() + "'", p = "'" + partido.string() + "'";
  const std::string modelo = "'" + (fs::path(CORVALIS_BIN) / "01_BL.xlsx").string() + "'";

  struct Caso {
    const char* nome;
    std::string programa_args;
    int estado;
    std::string saida;
    std::string erros;  // prefix of standard error
  };
  const Caso casos[] = {
      {"cabecalho", "cabecalho " + b, 0, "FiscalYear: 2024\nTaxRegistrationNumber: 500000000\n", ""},
      {"totais with a period",
       "totais " + b + " N-1",
       0,
       "TotalDebit: 10\nTotalCredit: 10\nContas analíticas: não\nSaldos de abertura devedores (GM): 0.1\n"
       "Saldos de abertura credores (GM): 0\nSAF-T de N-1: os saldos de abertura não estão equilibrados: débito "
       "0,10, crédito 0,00 (diferença de 0,10). O balancete e as demonstrações financeiras preenchidos a partir "
       "deste ficheiro não vão estar equilibrados.\n",
       ""},
      {"contas: fields with ; and quotes are quoted",
       "contas " + b, 0,
       "codigo;descricao;categoria;codigo_agregadora;abertura_devedora;abertura_credora\n"
       "11;\"Caixa; \"\"fundo\"\"\";GM;;0.1;0\n",
       ""},
      {"linhas: shortest amounts",
       "linhas " + b, 0,
       "Account;SourceDocumentID;Description;Date;JournalID;TransactionID;Debit;Credit;SourceID;TransactionDate;"
       "TransactionDescription;SystemEntryDate\n11;;Saldo de abertura;;;;0.1;0;;;Saldo de abertura;\n",
       ""},
      {"coerencia", "coerencia --n " + b + " --n+1 " + b, 0,
       "O mesmo ficheiro está carregado nos campos N e N+1.\n"
       "O SAF-T de N+1 é do exercício 2024, mas com o SAF-T de N seria de esperar o exercício 2025.\n",
       ""},
      {"extrato of an empty ledger sheet", "extrato " + modelo + " 'Extrato N'", 0,
       "Extrato;;;;;;;;\nConta;Descrição da conta;Data;Movimento;Descrição;Diário;Documento;Débito;Crédito\n", ""},
      {"extrato of a sheet the workbook lacks", "extrato " + modelo + " 'Extrato N+2'", 1, "",
       "xl/workbook.xml: folha \"Extrato N+2\" não existe"},
      {"malformed file", "linhas " + p, 1,
       "Account;SourceDocumentID;Description;Date;JournalID;TransactionID;Debit;Credit;SourceID;TransactionDate;"
       "TransactionDescription;SystemEntryDate\n",
       "SAF-T 'partido.xml': o ficheiro não é um XML válido (Premature end of data in tag GeneralLedgerEntries line "
       "1). Pode estar truncado ou corrompido - volte a exportá-lo do software de contabilidade.\n"},
      {"missing file", "totais '" + (pasta.caminho() / "nada.xml").string() + "'", 1, "",
       "Não foi possível ler '" + (pasta.caminho() / "nada.xml").string() + "': o ficheiro não existe.\n"},
      {"a folder for a file", "totais '" + pasta.caminho().string() + "'", 1, "",
       "Não foi possível ler '" + pasta.caminho().string() + "': é uma pasta, não um ficheiro.\n"},
      {"a period given twice", "coerencia --n " + b + " --n " + b, 2, "", "Uso: corvalis-saft"},
      {"unknown period", "totais " + b + " N+2", 2, "", "Uso: corvalis-saft"},
      {"unknown command", "razao " + b, 2, "", "Uso: corvalis-saft"},
  };
  for (const Caso& caso : casos) {
    const Execucao execucao = executar(pasta, "corvalis-saft", caso.programa_args);
    EXPECT_EQ(execucao.estado, caso.estado) << caso.nome;
    EXPECT_EQ(execucao.saida, caso.saida) << caso.nome;
    EXPECT_EQ(execucao.erros.substr(0, caso.erros.size()), caso.erros) << caso.nome;
  }
}

// The program's data files travel beside it: a damaged one ends the tool with a Portuguese message
// naming it, never an abort.
TEST(CorvalisSaft, FicheiroDeDadosDanificado) {
  Pasta pasta;
  const fs::path copia = pasta.caminho() / "instalacao";
  fs::create_directories(copia);
  fs::copy_file(fs::path(CORVALIS_BIN) / "corvalis-saft", copia / "corvalis-saft");
  fs::copy(fs::path(CORVALIS_BIN) / "data", copia / "data", fs::copy_options::recursive);
  const fs::path saft = pasta.caminho() / "s.xml";
  std::ofstream(saft) << "<AuditFile><Header><StartDate>2024-01-01</StartDate></Header><MasterFiles>"
                         "<GeneralLedgerAccounts/></MasterFiles><GeneralLedgerEntries/></AuditFile>";
  struct Caso {
    const char* ficheiro;
    const char* conteudo;
    const char* comando;
  };
  const Caso casos[] = {
      {"Rubricas DR.json", "{mal", "dr"},
      {"Rubricas Balanco.json", "[1, 2]", "balanco"},
  };
  for (const Caso& caso : casos) {
    const fs::path dados = copia / "data" / "resources" / caso.ficheiro;
    const std::string original = apoio::ler_ficheiro(dados);
    std::ofstream(dados, std::ios::binary | std::ios::trunc) << caso.conteudo;
    const Execucao execucao =
        executar(pasta, (copia / "corvalis-saft").string(), std::string(caso.comando) + " '" + saft.string() + "'");
    EXPECT_EQ(execucao.estado, 1) << caso.ficheiro << execucao.erros;
    EXPECT_EQ(execucao.erros.rfind("O ficheiro de dados '" + std::string(caso.ficheiro) + "' do Corvalis está danificado (", 0), 0u)
        << caso.ficheiro << ": " << execucao.erros;
    std::ofstream(dados, std::ios::binary | std::ios::trunc) << original;
  }
}

}  // namespace
