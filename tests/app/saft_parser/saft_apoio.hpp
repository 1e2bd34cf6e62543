#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "apoio/temporario.hpp"
#include "app/erros.hpp"
#include "app/saft_parser/saft_parser.hpp"

namespace corvalis {

// Small SAF-T fixtures, written to the temporary folders every test uses.
using apoio::PastaTemporaria;

// A SAF-T 1.04_01 document around `corpo` (whatever goes inside AuditFile).
std::string documento(std::string_view corpo);

// A Header with the given inner elements.
std::string cabecalho(std::string_view interior = "<FiscalYear>2024</FiscalYear><StartDate>2024-01-01</StartDate>");

// A GeneralLedgerAccounts account.
std::string conta(std::string_view codigo, std::string_view categoria, std::string_view debito = "0.00",
                  std::string_view credito = "0.00", std::string_view descricao = "Conta");

// A posting line: `tipo` is DebitLine, CreditLine or Line; `montante` the DebitAmount or
// CreditAmount element (whole, e.g. "<DebitAmount>10.00</DebitAmount>"); `extra` more children.
std::string linha(std::string_view tipo, std::string_view conta_id, std::string_view montante,
                  std::string_view extra = "");

// A transaction with the usual elements and the given lines inside <Lines>.
std::string transacao(std::string_view id, std::string_view linhas, std::string_view tipo = "N",
                      std::string_view data = "2024-03-01");

// Every record of get_journal_entries.
std::vector<LinhaDiario> todas_as_linhas(const std::string& caminho, const std::vector<std::string>& prefixos = {},
                                         std::map<std::string, std::string>* nomes = nullptr, bool fallback = true);

// The shortest fixed-point text that reads back as the same double ("1234.5").
std::string texto_curto(double valor);

// The message of the ErroEsperado that `trabalho` throws, or "" when it throws none.
template <typename F>
std::string mensagem_de(F&& trabalho) {
  try {
    trabalho();
  } catch (const ErroEsperado& erro) {
    return erro.mensagem();
  }
  return "";
}

}  // namespace corvalis
