/*
 * Builds the re-import fixtures. Each working paper starts as a copy of a prebuilt template in a
 * test folder, and its column layout is read from the matching JSON configuration. Each importar
 * opens the saved book, lets the merge rewrite, append and log, then saves it. PapelDeGastos feeds
 * ledger lines made from Lancamento postings, and PapelDeContas feeds per-account rows. fotografar
 * and linhas_do_log read a saved book back for comparison, while PRIMEIRO, corrigido and
 * trabalho_do_auditor supply the data and the hand edits a test applies between imports.
 */
#include "reimportacao_apoio.hpp"

#include <stdexcept>

#include "app/texto_celula.hpp"
#include "ooxml/worksheet.hpp"

namespace corvalis::apoio_reimportacao {

using namespace diff_extrato;

// Throws std::runtime_error when the template has not been built; otherwise it overwrites any
// earlier copy of the same name, so two papers of one kind made in one folder would share a file.
fs::path copia_do_modelo(const fs::path& pasta, const std::string& nome) {
  const fs::path modelo = fs::path(CORVALIS_MODELOS_SUBSTANTIVOS) / (nome + ".xlsx");
  if (!fs::exists(modelo)) throw std::runtime_error(modelo.string() + " is missing: build modelos_substantivos");
  const fs::path copia = pasta / (nome + ".xlsx");
  fs::copy_file(modelo, copia, fs::copy_options::overwrite_existing);
  return copia;
}

ConfiguracaoSubstantiva configuracao(const std::string& nome) {
  // Reads <nome>.json from the configuration directory fixed at build time, and passes the bare
  // file name alongside the full path.
  return ConfiguracaoSubstantiva(fs::path(CORVALIS_CONFIGS_SUBSTANTIVOS) / (nome + ".json"), nome + ".json");
}

// Keeps the postings' order, one ledger line per posting. The amount goes to saldo and the day
// becomes a date in March 2024, e.g. dia 5 gives 2024-03-05.
std::vector<LinhaExtrato> linhas(const std::deque<Lancamento>& lancamentos) {
  std::vector<LinhaExtrato> l;
  for (const Lancamento& x : lancamentos) {
    LinhaExtrato e;
    e.conta = x.conta;
    e.descricao_conta = x.nome_conta;
    e.saldo = x.quantia;
    e.data = std::chrono::year(2024) / std::chrono::March / std::chrono::day(x.dia);
    e.descricao = x.descricao;
    e.documento = x.documento;
    e.movimento = x.movimento;
    e.diario = x.diario;
    l.push_back(e);
  }
  return l;
}

// _livro is initialised first, so the template is copied before the configuration is read.
// a_partir_de receives the sheet name, the amount column, the LINHA and SELECIONADO columns as a
// pair, and the TIPO column.
PapelDeGastos::PapelDeGastos(const fs::path& pasta) : _livro(copia_do_modelo(pasta, "Reimportacao_Extrato")) {
  const ConfiguracaoSubstantiva c = configuracao("Reimportacao_Extrato");
  _espec = EspecFolha::a_partir_de(c, c.texto("FOLHA"), c.numero("QUANTIA"), {c.numero("LINHA"), c.numero("SELECIONADO")},
                                   c.numero("TIPO"));
}

// The Enchedor built on the book's path supplies the writing tool; the workbook is then opened,
// merged and saved. If merge throws, save is never reached and the file on disk stays as it was,
// which the stopping test checks.
PlanoMerge PapelDeGastos::importar(const std::deque<Lancamento>& lancamentos) {
  Enchedor filler(_livro.string());
  const Escrita escrever = filler._escrita();
  // Warnings from every call accumulate on the object; nothing here clears them.
  const Avisar avisar = [this](const std::string& a) { avisos.push_back(a); };
  const EspecFolha& e = _espec;
  // Writes every posting column on row r, and the date only when present. The "Não" mark goes in
  // column 12 only when antiga is null, i.e. when the row is appended rather than rewritten, so a
  // "Selecionado" typed on an existing row survives.
  const EscreverLinha escrever_linha = [&](ooxml::Worksheet& ws, std::uint32_t r, const LinhaExtrato& l, std::uint32_t numero,
                                           const LinhaExistente* antiga) {
    escrever(ws, r, e.coluna_linha, std::int64_t{numero});
    escrever(ws, r, e.coluna_conta, std::string(l.conta));
    escrever(ws, r, e.coluna_nome_conta, std::string(l.descricao_conta));
    if (l.data) escrever(ws, r, e.coluna_data, *l.data);
    escrever(ws, r, e.coluna_descricao, std::string(l.descricao));
    escrever(ws, r, e.coluna_documento, std::string(l.documento));
    escrever(ws, r, e.coluna_movimento, std::string(l.movimento));
    escrever(ws, r, e.coluna_diario, std::string(l.diario));
    escrever(ws, r, e.coluna_saldo, l.saldo);
    if (!antiga) escrever(ws, r, COLUNA_SELECIONADO, std::string("Não"));
  };
  const std::vector<LinhaExtrato> novas = linhas(lancamentos);
  ooxml::Workbook wb(_livro);
  PlanoMerge plano = merge(escrever, avisar, wb, e, novas, escrever_linha, HOJE);
  wb.save(_livro);
  return plano;
}

// With com_log false the constructor returns before the log fields, leaving them at
// EspecAgregado's defaults; the no-log test then expects the log sheet untouched.
PapelDeContas::PapelDeContas(const fs::path& pasta, bool com_log) : _livro(copia_do_modelo(pasta, "Reimportacao_Contas")) {
  const ConfiguracaoSubstantiva c = configuracao("Reimportacao_Contas");
  _espec.folha = c.texto("FOLHA");
  _espec.linha1 = c.numero("LINHA1");
  _espec.coluna_conta = c.numero("CONTA");
  _espec.coluna_descricao = c.numero("DESCRICAO");
  _espec.colunas_estilo = {c.numero("CONTA"), c.numero("COLUNA_ULTIMA")};
  if (!com_log) return;
  _espec.folha_log = c.texto("FOLHA_LOG");
  _espec.linha1_log = c.numero("LINHA1_LOG");
  _espec.col_log_data = c.numero("COLUNA_LOG_DATA");
  _espec.col_log_conta = c.numero("COLUNA_LOG_CONTA");
  _espec.col_log_descricao = c.numero("COLUNA_LOG_DESCRICAO");
  _espec.col_log_situacao = c.numero("COLUNA_LOG_SITUACAO");
}

ResultadoAgregado PapelDeContas::importar(const std::vector<Conta>& contas) {
  Enchedor filler(_livro.string());
  const Escrita escrever = filler._escrita();
  // The balance column is read from the configuration on every call rather than kept in _espec.
  const std::uint32_t saldo = configuracao("Reimportacao_Contas").numero("SALDO");
  const EscreverConta escrever_conta = [&](ooxml::Worksheet& ws, std::uint32_t r, const Conta& c) {
    escrever(ws, r, _espec.coluna_conta, c.numero);
    escrever(ws, r, _espec.coluna_descricao, c.descricao);
    escrever(ws, r, saldo, c.saldo());
  };
  ooxml::Workbook wb(_livro);
  ResultadoAgregado r = merge_agregado(escrever, wb, _espec, contas, escrever_conta, PapelDeGastos::HOJE);
  wb.save(_livro);
  return r;
}

// Fill is recorded as pattern, a space, then foreground RGB, so a cell without fill reads "none "
// with an empty colour. Only cells that for_each_cell visits are recorded, and equality compares
// cells, notes, validations in order, and picture count.
Fotografia fotografar(const fs::path& livro, const std::string& folha) {
  ooxml::Workbook wb(livro);
  const ooxml::Worksheet& ws = wb.sheet(folha);
  Fotografia f;
  ws.for_each_cell([&](const ooxml::CellRef& c) {
    const ooxml::Fill& fundo = wb.styles().resolve(ws.style(c)).fill;
    f.celulas[c] = {ws.value(c), fundo.pattern + " " + fundo.foreground.rgb};
  });
  for (const ooxml::Note& n : ws.notes()) f.notas[n.cell] = n.text;
  for (const ooxml::DataValidation& v : ws.data_validations()) f.validacoes.push_back(v.sqref + " " + v.formula1);
  f.imagens = ws.pictures().size();
  return f;
}

// Scans exactly 200 rows from linha1 and drops a row only when every listed cell is empty or holds
// the "." placeholder; e.g. cells "2711", "Fornecedor Alfa", "Conta nova" give "2711 | Fornecedor
// Alfa | Conta nova".
std::vector<std::string> linhas_do_log(const fs::path& livro, const std::string& folha, std::uint32_t linha1,
                                       const std::vector<std::uint32_t>& colunas) {
  ooxml::Workbook wb(livro);
  const ooxml::Worksheet& ws = wb.sheet(folha);
  std::vector<std::string> linhas;
  for (std::uint32_t r = linha1; r < linha1 + 200; ++r) {
    std::string linha;
    bool vazia = true;
    for (const std::uint32_t c : colunas) {
      const std::string t = texto_da_celula(ws, {r, c});
      vazia = vazia && (t.empty() || t == ".");
      linha += (linha.empty() ? "" : " | ") + t;
    }
    if (!vazia) linhas.push_back(linha);
  }
  return linhas;
}

// Imported in this order onto rows 6 to 11; the third and fourth share movement 3, its account and
// its document.
const std::deque<Lancamento> PRIMEIRO = {
    {"6221", "Eletricidade", 1, "Fatura EDP março", "FT 2024/101", "1", "CMP", 123.45},
    {"6222", "Água", 2, "Fatura SMAS", "FT 2024/102", "2", "CMP", 45.10},
    {"6223", "Comunicações", 5, "Fatura MEO", "FT 2024/103", "3", "CMP", 20.00},
    {"6223", "Comunicações", 5, "Fatura MEO - roaming", "FT 2024/103", "3", "CMP", 10.00},
    {"6224", "Rendas e alugueres", 10, "Renda de março", "RC 2024/7", "4", "CMP", 800.00},
    {"6225", "Limpeza, higiene e conforto", 12, "Serviço de limpeza", "FT 2024/110", "5", "CMP", 60.00},
};

// Trace: start [m1, m2, m3a, m3b, m4, m5]; m1 becomes 132.45; erasing index 1 drops m2; index 1 is
// now m3a, set to 30.00 (the 20 + 10 of its two lines); erasing index 2 drops m3b; m6 is appended,
// giving [m1, m3a, m4, m5, m6].
std::deque<Lancamento> corrigido() {
  std::deque<Lancamento> l = PRIMEIRO;
  l[0].quantia = 132.45;
  l.erase(l.begin() + 1);
  l[1].quantia = 30.00;
  l.erase(l.begin() + 2);
  l.push_back({"6226", "Conservação e reparação", 20, "Reparação do ar condicionado", "FT 2024/131", "6", "CMP", 75.00});
  return l;
}

// Cells are {row, column}: column 14 lies right of the span, (6,11) and (6,12) inside it, note
// (6,6) inside and (7,14) outside. The green fill resolves row 10's current format, swaps only its
// fill and registers it with find_or_add, so number format and font stay.
void trabalho_do_auditor(const fs::path& livro) {
  ooxml::Workbook wb(livro);
  ooxml::Worksheet& ws = wb.sheet("Gastos");
  for (std::uint32_t r = 6; r <= 11; ++r) ws.set_text({r, 14}, r == 7 ? "Pedir ao cliente" : "Conferido");
  ws.set_text({6, 11}, "Fatura");
  ws.set_text({6, 12}, "Sim");
  ws.set_note({6, 6}, "Auditor", "Ver fatura original");
  ws.set_note({7, 14}, "Auditor", "Pedido o contrato de fornecimento");
  ooxml::CellFormat verde = wb.styles().resolve(ws.style({10, 7}));
  verde.fill = ooxml::Fill::solid("FFC6EFCE");
  ws.set_style({10, 7}, wb.styles().find_or_add(verde));
  ws.set_text({20, 16}, "Resumo do auditor");  // far right and below the table
  wb.save(livro);
}

}  // namespace corvalis::apoio_reimportacao
