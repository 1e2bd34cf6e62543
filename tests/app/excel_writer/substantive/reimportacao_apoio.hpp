#pragma once

// The re-import's fixtures: a document-level ledger sheet with its change log, and a per-account
// table with its log, each a built working paper with its configuration, and the row writers a
// filler of each kind would pass.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/excel_writer/substantive/configuracao.hpp"
#include "app/excel_writer/substantive/diff_extrato.hpp"
#include "app/excel_writer/teste.hpp"
#include "ooxml/workbook.hpp"

namespace corvalis::apoio_reimportacao {

namespace fs = std::filesystem;

// A copy of the built fixture `nome` ("Reimportacao_Extrato") in `pasta`; its path.
fs::path copia_do_modelo(const fs::path& pasta, const std::string& nome);
// The fixture's configuration.
ConfiguracaoSubstantiva configuracao(const std::string& nome);

// A filler whose writing tool the tests lend to the merge.
struct Enchedor : Teste {
  using Teste::Teste;
  using Teste::_escrita;
  void fill_excel_file() override {}
};

// One posting as a test gives it; owns the texts the ledger lines view.
struct Lancamento {
  std::string conta, nome_conta;
  unsigned dia = 1;  // of March 2024
  std::string descricao, documento, movimento, diario = "CMP";
  double quantia = 0;
};

std::vector<LinhaExtrato> linhas(const std::deque<Lancamento>& lancamentos);

// The ledger sheet "Gastos" of Reimportacao_Extrato.xlsx: re-imports run on the saved file, as a
// filler's do (open, merge, save), with the row writer of a document-level filler (every column of
// the posting; on an append only, the "Selecionado" mark starts as "Não").
class PapelDeGastos {
 public:
  explicit PapelDeGastos(const fs::path& pasta);

  diff_extrato::PlanoMerge importar(const std::deque<Lancamento>& lancamentos);
  const fs::path& livro() const { return _livro; }
  const diff_extrato::EspecFolha& espec() const { return _espec; }
  std::vector<std::string> avisos;

  static constexpr std::uint32_t COLUNA_SELECIONADO = 12;
  static inline const Data HOJE = std::chrono::year(2025) / std::chrono::May / std::chrono::day(2);

 private:
  fs::path _livro;
  diff_extrato::EspecFolha _espec;
};

// The table "Reconciliação" of Reimportacao_Contas.xlsx (accounts in C, descriptions in D, the book
// balance in E, styles over C to G) and its log "Registo de contas".
class PapelDeContas {
 public:
  PapelDeContas(const fs::path& pasta, bool com_log = true);

  diff_extrato::ResultadoAgregado importar(const std::vector<Conta>& contas);
  const fs::path& livro() const { return _livro; }
  const diff_extrato::EspecAgregado& espec() const { return _espec; }

 private:
  fs::path _livro;
  diff_extrato::EspecAgregado _espec;
};

// Everything of a sheet a merge must keep or may change: each cell's value and resolved fill,
// notes, drop-downs and pictures.
struct Fotografia {
  std::map<ooxml::CellRef, std::tuple<ooxml::CellValue, std::string>> celulas;  // value, fill colour
  std::map<ooxml::CellRef, std::string> notas;
  std::vector<std::string> validacoes;  // range and list
  std::size_t imagens = 0;
  bool operator==(const Fotografia&) const = default;
};
Fotografia fotografar(const fs::path& livro, const std::string& folha);

// The non-empty rows of a log table from `linha1`: each row's cells in `colunas`, as text, joined by " | ".
std::vector<std::string> linhas_do_log(const fs::path& livro, const std::string& folha, std::uint32_t linha1,
                                       const std::vector<std::uint32_t>& colunas);

// A first SAF-T (rows 6 to 11 once filled; movement 3 posts two lines to the same account), its
// correction (movement 1 amended, 2 gone, 3 in one line, 6 new), and what an auditor does on the
// filled sheet: drop-down choices and a comment right of the span, a "Tipo" and a "Selecionado"
// typed inside it, notes inside and outside it, a fill on a row no merge will tint.
extern const std::deque<Lancamento> PRIMEIRO;
std::deque<Lancamento> corrigido();
void trabalho_do_auditor(const fs::path& livro);

}  // namespace corvalis::apoio_reimportacao
