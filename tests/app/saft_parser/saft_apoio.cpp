/*
 * Builds SAF-T XML fragments as plain strings and wraps the journal reader and a number formatter
 * for the parser tests. The builders only concatenate and escape nothing, so callers pass text
 * that is already valid XML; they nest as documento(cabecalho() + ... conta(...) ... transacao(id,
 * linha(...) + linha(...))).
 */
#include "app/saft_parser/saft_apoio.hpp"

#include <charconv>

namespace corvalis {

// The body goes inside an AuditFile that already carries the 1.04_01 namespace, so corpo must not
// open its own AuditFile.
std::string documento(std::string_view corpo) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<AuditFile xmlns=\"urn:OECD:StandardAuditFile-Tax:PT_1.04_01\">\n") +
         std::string(corpo) + "\n</AuditFile>\n";
}

std::string cabecalho(std::string_view interior) { return "<Header>" + std::string(interior) + "</Header>"; }

// Closing balances are always 0 and no GroupingCode is written.
std::string conta(std::string_view codigo, std::string_view categoria, std::string_view debito,
                  std::string_view credito, std::string_view descricao) {
  return "<Account><AccountID>" + std::string(codigo) + "</AccountID><AccountDescription>" + std::string(descricao) +
         "</AccountDescription><OpeningDebitBalance>" + std::string(debito) +
         "</OpeningDebitBalance><OpeningCreditBalance>" + std::string(credito) +
         "</OpeningCreditBalance><ClosingDebitBalance>0</ClosingDebitBalance>"
         "<ClosingCreditBalance>0</ClosingCreditBalance><GroupingCategory>" +
         std::string(categoria) + "</GroupingCategory></Account>";
}

// Every line gets RecordID 1 and the same SystemEntryDate; montante is pasted as a whole element,
// so a test may leave it out or break it.
std::string linha(std::string_view tipo, std::string_view conta_id, std::string_view montante,
                  std::string_view extra) {
  return "<" + std::string(tipo) + "><RecordID>1</RecordID><AccountID>" + std::string(conta_id) +
         "</AccountID><SystemEntryDate>2024-03-01T10:00:00</SystemEntryDate><Description>Linha</Description>" +
         std::string(montante) + std::string(extra) + "</" + std::string(tipo) + ">";
}

// TransactionDate and GLPostingDate both take data; with empty linhas the result holds the literal
// "<Lines></Lines>", which variantes_test finds and replaces.
std::string transacao(std::string_view id, std::string_view linhas, std::string_view tipo, std::string_view data) {
  return "<Transaction><TransactionID>" + std::string(id) + "</TransactionID><Period>3</Period><TransactionDate>" +
         std::string(data) + "</TransactionDate><SourceID>ana</SourceID><Description>Venda</Description>"
         "<DocArchivalNumber>1</DocArchivalNumber><TransactionType>" + std::string(tipo) +
         "</TransactionType><GLPostingDate>" + std::string(data) + "</GLPostingDate><Lines>" + std::string(linhas) +
         "</Lines></Transaction>";
}

// Calls proxima until it returns an empty result, copying each record out.
std::vector<LinhaDiario> todas_as_linhas(const std::string& caminho, const std::vector<std::string>& prefixos,
                                         std::map<std::string, std::string>* nomes, bool fallback) {
  std::vector<LinhaDiario> linhas;
  auto leitor = get_journal_entries(caminho, prefixos, nomes, fallback);
  while (auto registo = leitor.proxima()) linhas.push_back(*registo);
  return linhas;
}

// With no precision, std::to_chars in fixed form writes the shortest text that reads back as the
// same double, so 0.1 gives "0.1"; 400 bytes fits any double, whose fixed integer part has at most
// 309 digits.
std::string texto_curto(double valor) {
  char buffer[400];
  const auto fim = std::to_chars(buffer, buffer + sizeof buffer, valor, std::chars_format::fixed).ptr;
  return std::string(buffer, fim);
}

}  // namespace corvalis
