#include "documentais_apoio.hpp"

#include <libxml/xmlreader.h>

#include <fstream>
#include <set>
#include <stdexcept>

namespace corvalis::apoio_documentais {

namespace {

std::string montante(double v) {
  char texto[32];
  std::snprintf(texto, sizeof texto, "%.2f", v);
  return texto;
}

}  // namespace

std::string saft(const std::vector<MovimentoSaft>& movimentos, const std::string& ano,
                 const std::map<std::string, double>& aberturas) {
  std::set<std::string> contas;
  for (const auto& [conta, saldo] : aberturas) contas.insert(conta);
  double total = 0;
  for (const MovimentoSaft& m : movimentos) {
    for (const LinhaSaft& l : m.linhas) {
      contas.insert(l.conta);
      total += l.debito;
    }
  }
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><AuditFile xmlns=\"urn:OECD:StandardAuditFile-Tax:PT_1.04_01\">"
                  "<Header><TaxRegistrationNumber>500000000</TaxRegistrationNumber><CompanyName>Exemplo, Lda</CompanyName>"
                  "<FiscalYear>";
  s += ano + "</FiscalYear><StartDate>" + ano + "-01-01</StartDate><EndDate>" + ano +
       "-12-31</EndDate></Header><MasterFiles><GeneralLedgerAccounts><TaxonomyReference>S</TaxonomyReference>";
  for (const std::string& c : contas) {
    s += "<Account><AccountID>" + c + "</AccountID><AccountDescription>Conta " + c +
         "</AccountDescription>";
    const auto abertura = aberturas.find(c);
    const double saldo = abertura == aberturas.end() ? 0.0 : abertura->second;
    s += "<OpeningDebitBalance>" + montante(saldo > 0 ? saldo : 0) + "</OpeningDebitBalance><OpeningCreditBalance>" +
         montante(saldo < 0 ? -saldo : 0) + "</OpeningCreditBalance>";
    s += "<ClosingDebitBalance>0</ClosingDebitBalance><ClosingCreditBalance>0</ClosingCreditBalance>"
         "<GroupingCategory>GM</GroupingCategory></Account>";
  }
  s += "</GeneralLedgerAccounts></MasterFiles><GeneralLedgerEntries><NumberOfEntries>" +
       std::to_string(movimentos.size()) + "</NumberOfEntries><TotalDebit>" + montante(total) + "</TotalDebit><TotalCredit>" +
       montante(total) + "</TotalCredit>";
  std::map<std::string, std::vector<const MovimentoSaft*>> por_diario;
  for (const MovimentoSaft& m : movimentos) por_diario[m.diario].push_back(&m);
  int registo = 0;
  for (const auto& [diario, lista] : por_diario) {
    s += "<Journal><JournalID>" + diario + "</JournalID><Description>Diário " + diario + "</Description>";
    for (const MovimentoSaft* m : lista) {
      s += "<Transaction><TransactionID>" + m->id + "</TransactionID><Period>1</Period><TransactionDate>" + m->data +
           "</TransactionDate><SourceID>a</SourceID><Description>Movimento " + m->id +
           "</Description><DocArchivalNumber>" + m->id + "</DocArchivalNumber><TransactionType>N</TransactionType>"
           "<GLPostingDate>" + m->data + "</GLPostingDate><Lines>";
      for (const LinhaSaft& l : m->linhas) {
        const bool debito = l.debito != 0 || l.credito == 0;
        const std::string tipo = debito ? "DebitLine" : "CreditLine";
        s += "<" + tipo + "><RecordID>" + std::to_string(++registo) + "</RecordID><AccountID>" + l.conta +
             "</AccountID><SourceDocumentID>" + m->documento + "</SourceDocumentID><SystemEntryDate>" + m->data +
             "T10:00:00</SystemEntryDate><Description>" + l.descricao + "</Description>";
        s += debito ? "<DebitAmount>" + montante(l.debito) + "</DebitAmount>" : "<CreditAmount>" + montante(l.credito) + "</CreditAmount>";
        s += "</" + tipo + ">";
      }
      s += "</Lines></Transaction>";
    }
    s += "</Journal>";
  }
  return s + "</GeneralLedgerEntries></AuditFile>";
}

std::string escrever_saft(const fs::path& pasta, const std::string& nome, const std::vector<MovimentoSaft>& movimentos,
                          const std::string& ano, const std::map<std::string, double>& aberturas) {
  const fs::path caminho = pasta / nome;
  std::ofstream(caminho, std::ios::binary) << saft(movimentos, ano, aberturas);
  return caminho.string();
}

ExtratoPartilhado ledger(const std::string& caminho) {
  return std::make_shared<const ExtratoOuBalancete>(Extrato::from_saft(caminho));
}

std::string copia_do_modelo(const fs::path& pasta, const std::string& nome) {
  const fs::path modelo = fs::path(CORVALIS_BIN) / nome;
  if (!fs::exists(modelo)) throw std::runtime_error(modelo.string() + " is missing: build corvalis_modelos");
  const fs::path copia = pasta / nome;
  fs::copy_file(modelo, copia, fs::copy_options::overwrite_existing);
  return copia.string();
}

int primeiro_digito_do_texto(const std::string& montante) {
  for (const char c : montante) {
    if (c >= '1' && c <= '9') return c - '0';
    if (c == 'e' || c == 'E') break;
  }
  return 0;
}

std::array<std::size_t, 10> digitos_a_parte(const std::string& saft, const std::vector<std::string>& prefixos,
                                            const std::string& lancamentos) {
  std::array<std::size_t, 10> contagem{};
  xmlTextReaderPtr leitor = xmlReaderForFile(saft.c_str(), nullptr, XML_PARSE_NONET);
  if (!leitor) throw std::runtime_error("cannot read " + saft);
  struct Linha {
    std::string conta, valor;
    bool debito;
  };
  std::string elemento, tipo, conta, valor;
  bool debito = false;
  std::vector<Linha> linhas;
  while (xmlTextReaderRead(leitor) == 1) {
    const int no = xmlTextReaderNodeType(leitor);
    const std::string nome = reinterpret_cast<const char*>(xmlTextReaderConstLocalName(leitor));
    if (no == XML_READER_TYPE_ELEMENT) {
      elemento = nome;
      if (nome == "Transaction") linhas.clear(), tipo.clear();
    } else if (no == XML_READER_TYPE_TEXT) {
      const std::string texto = reinterpret_cast<const char*>(xmlTextReaderConstValue(leitor));
      if (elemento == "TransactionType") tipo = texto;
      if (elemento == "AccountID") conta = texto;
      if (elemento == "DebitAmount" || elemento == "CreditAmount") valor = texto, debito = elemento == "DebitAmount";
    } else if (no == XML_READER_TYPE_END_ELEMENT) {
      if (nome == "DebitLine" || nome == "CreditLine") linhas.push_back({conta, valor, debito});
      if (nome == "Transaction" && tipo != "A") {
        for (const Linha& l : linhas) {
          const int d = primeiro_digito_do_texto(l.valor);
          if (lancamentos == "DEBITO" && !(l.debito && d > 0)) continue;
          if (lancamentos == "CREDITO" && !(!l.debito && d > 0)) continue;
          for (const std::string& p : prefixos) {
            if (l.conta.rfind(p, 0) == 0) {
              ++contagem[static_cast<std::size_t>(d)];
              break;
            }
          }
        }
      }
    }
  }
  xmlFreeTextReader(leitor);
  return contagem;
}

}  // namespace corvalis::apoio_documentais
