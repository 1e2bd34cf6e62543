// AnaliseRisco.xlsx filled from generated SAF-T files: every count, margin and flagged row equal
// to an independent computation from the XML (with planted cases, and after a correction), opened
// by openpyxl and LibreOffice (also with 500 preparers), valid against the schemas, and a refill
// that changes nothing and keeps the auditor's work.
#include "app/excel_writer/analise_risco.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <tuple>
#include <vector>

#include "analise_risco_apoio.hpp"
#include "apoio/imagens.hpp"
#include "apoio/pacotes.hpp"
#include "ooxml/package.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"
#include "teste_apoio.hpp"

using namespace corvalis;

namespace {

namespace fs = std::filesystem;
using apoio_teste::CompromissoRisco;

ooxml::CellValue valor(const ooxml::Worksheet& ws, std::string_view celula) { return ws.value(ooxml::CellRef::parse(celula)); }

bool ha_openpyxl(const fs::path& pasta) {
  return apoio_teste::correr("/usr/bin/python3 -c 'import openpyxl'", pasta / "openpyxl.txt").estado == 0;
}

std::string gerar(const CompromissoRisco& c, const std::string& nome, const std::string& opcoes) {
  const std::string saft = (c.pasta.caminho() / nome).string();
  const auto gerado = apoio::executar_ferramenta(c.pasta.caminho(), "gerar_saft", opcoes + " '" + saft + "'");
  EXPECT_EQ(gerado.estado, 0) << gerado.erros;
  return saft;
}

void preencher(const CompromissoRisco& c, const std::string& n, const std::string& n_menos_1) {
  AnaliseRisco analise(c.livro);
  analise.saft_n = n;
  analise.saft_n_minus_1 = n_menos_1;
  analise.caminho_planeamento = c.planeamento();
  analise.fill_excel_file();
}

// The workbook as openpyxl reads it, sheet by sheet, cell by cell (values only).
std::string valores(const fs::path& pasta, const std::string& livro) {
  std::ofstream(pasta / "valores.py")
      << "import sys, openpyxl, warnings\nwarnings.simplefilter('ignore')\n"
         "wb = openpyxl.load_workbook(sys.argv[1])\n"
         "for ws in wb.worksheets:\n"
         "    for linha in ws.iter_rows():\n"
         "        for c in linha:\n"
         "            if c.value is not None: print(ws.title, c.coordinate, repr(c.value))\n";
  return apoio_teste::correr("/usr/bin/python3 '" + (pasta / "valores.py").string() + "' '" + livro + "'", pasta / "valores.txt")
      .saida;
}

TEST(AnaliseRiscoLento, ContagensIguaisAUmaContagemIndependenteDoXml) {
  CompromissoRisco c;
  if (!ha_openpyxl(c.pasta.caminho())) GTEST_SKIP() << "openpyxl not installed";
  const std::string n = gerar(c, "n.xml", "--linhas 6000 --semente 3 --ano 2025 --utilizadores 7");
  const std::string n1 = gerar(c, "n1.xml", "--linhas 3000 --semente 4 --ano 2024");
  preencher(c, n, n1);
  const fs::path script = fs::path(CORVALIS_FONTES) / "tests" / "app" / "excel_writer" / "contar_analise_risco.py";
  const apoio::Execucao r = apoio_teste::correr("/usr/bin/python3 '" + script.string() + "' '" + c.livro + "' '" + n +
                                                    "' '" + n1 + "'",
                                                c.pasta.caminho() / "contagem.txt");
  EXPECT_EQ(r.estado, 0) << r.saida;
  // Seven numbered users in N, the five named ones in N-1: twelve sheets.
  EXPECT_NE(r.saida.find("12 utilizadores"), std::string::npos) << r.saida;
}

TEST(AnaliseRiscoLento, QuinhentosUtilizadoresAbremNoIndiceEValidam) {
  CompromissoRisco c;
  if (!ha_openpyxl(c.pasta.caminho())) GTEST_SKIP() << "openpyxl not installed";
  if (!apoio_teste::ha_libreoffice(c.pasta.caminho())) GTEST_SKIP() << "LibreOffice is not installed";
  const std::string n = gerar(c, "n.xml", "--linhas 12000 --semente 8 --ano 2025 --utilizadores 500");
  const std::string n1 = gerar(c, "n1.xml", "--linhas 400 --semente 9 --ano 2024");
  preencher(c, n, n1);
  std::size_t folhas = 0;
  {
    ooxml::Workbook wb(c.livro);
    ASSERT_TRUE(wb.sheet_index("500")) << "fewer than 500 preparers: this proves less";
    folhas = wb.sheet_names().size();
  }
  // Our own file, then LibreOffice's save of it, open on the index in openpyxl.
  const apoio::Execucao lo = apoio_teste::converter_no_libreoffice(c.pasta.caminho(), c.livro);
  ASSERT_EQ(lo.estado, 0) << lo.saida;
  std::ofstream(c.pasta.caminho() / "ativa.py")
      << "import sys, openpyxl, warnings\nwarnings.simplefilter('ignore')\n"
         "for f in sys.argv[1:]:\n"
         "    wb = openpyxl.load_workbook(f)\n"
         "    print(wb.active.title, len(wb.sheetnames), wb['500']['C8'].value is not None)\n";
  const apoio::Execucao py = apoio_teste::correr("/usr/bin/python3 '" + (c.pasta.caminho() / "ativa.py").string() + "' '" +
                                                     c.livro + "' '" + (c.pasta.caminho() / "lo" / "AnaliseRisco.xlsx").string() + "'",
                                                 c.pasta.caminho() / "ativa.txt");
  // Both open on the index, with every sheet and the last preparer's filled.
  const std::string linha = "Índice " + std::to_string(folhas) + " True\n";
  EXPECT_EQ(py.saida, linha + linha);
  const fs::path validador = fs::path(CORVALIS_REFERENCIA) / "ooxml" / "tools" / "validate_xlsx.py";
  const apoio::Execucao v = apoio_teste::correr("/usr/bin/python3 '" + validador.string() + "' '" + c.livro + "'",
                                                c.pasta.caminho() / "validacao.txt");
  EXPECT_EQ(v.estado, 0) << v.saida;
}

// The auditor's note, drop-down and picture on a sheet, added by rewriting its part.
void trabalho_do_auditor(const std::string& livro, const std::string& folha = "Análise Utilizadores") {
  {
    ooxml::Workbook wb(livro);
    ooxml::Worksheet& ws = wb.sheet(folha);
    ws.set_note({11, 9}, "Auditor", "Confirmar com a empresa");
    ws.add_picture({2, 9}, apoio::PNG);
    wb.save(livro + ".tmp");
  }
  fs::rename(livro + ".tmp", livro);
  ooxml::Workbook wb(livro);
  const std::string parte = wb.sheet(folha).part_name();
  const ooxml::ZipReader zip = ooxml::ZipReader::open(livro);
  apoio::Partes partes;
  for (const ooxml::ZipEntry& e : zip.entries()) {
    std::string conteudo = zip.read(e);
    if (e.name == parte) {
      const std::size_t antes = conteudo.find("<printOptions");
      ASSERT_NE(antes, std::string::npos);
      conteudo.insert(antes, "<dataValidations count=\"1\"><dataValidation type=\"list\" allowBlank=\"1\" sqref=\"H11:H20\">"
                             "<formula1>\"Sim,Não\"</formula1></dataValidation></dataValidations>");
    }
    partes.emplace_back(e.name, conteudo);
  }
  apoio::escrever_pacote(livro + ".tmp", partes);
  fs::rename(livro + ".tmp", livro);
}

TEST(AnaliseRiscoLento, SegundoPreenchimentoIgualEComOTrabalhoDoAuditor) {
  CompromissoRisco c;
  if (!ha_openpyxl(c.pasta.caminho())) GTEST_SKIP() << "openpyxl not installed";
  const std::string n = gerar(c, "n.xml", "--linhas 2000 --semente 5 --ano 2025");
  const std::string n1 = gerar(c, "n1.xml", "--linhas 1000 --semente 6 --ano 2024");
  preencher(c, n, n1);
  trabalho_do_auditor(c.livro);
  const std::string primeiro = valores(c.pasta.caminho(), c.livro);
  ASSERT_NE(primeiro.find("Análise Utilizadores C11"), std::string::npos) << "nothing filled: this proves nothing";
  preencher(c, n, n1);
  EXPECT_EQ(valores(c.pasta.caminho(), c.livro), primeiro);

  ooxml::Workbook wb(c.livro);
  ooxml::Worksheet& ws = wb.sheet("Análise Utilizadores");
  const auto nota = ws.note({11, 9});
  ASSERT_TRUE(nota);
  EXPECT_EQ(nota->text, "Confirmar com a empresa");
  const auto validacoes = ws.data_validations();
  ASSERT_EQ(validacoes.size(), 1u);
  EXPECT_EQ(validacoes[0].sqref, "H11:H20");
  EXPECT_EQ(ws.pictures().size(), 2u);  // the logo and the auditor's
}

// ---- Flagged transactions

// A transaction planted in a generated file, in gerar_saft's markup.
struct Plantada {
  std::string id, data, documento, sistema;  // documento and sistema: "" = the posting date
  std::vector<std::tuple<std::string, double, double>> linhas;  // account, debit, credit
};

std::string montante(double v) {
  char t[32];
  std::snprintf(t, sizeof t, "%.2f", v);
  return t;
}

// A sale of `valor` to a customer (211 / 711).
Plantada venda(const std::string& id, double valor, const std::string& data, const std::string& documento = "",
               const std::string& sistema = "") {
  return {id, data, documento, sistema, {{"211", valor, 0}, {"711", 0, valor}}};
}

// Inserts the transactions at the end of the file's first journal.
void plantar(const std::string& saft, const std::vector<Plantada>& plantadas) {
  std::string xml = apoio_teste::ler(saft);
  std::string novas;
  int registo = 900000;
  for (const Plantada& p : plantadas) {
    novas += "<Transaction><TransactionID>" + p.id + "</TransactionID><Period>1</Period><TransactionDate>" +
             (p.documento.empty() ? p.data : p.documento) + "</TransactionDate><SourceID>auditoria.teste</SourceID>"
             "<Description>Plantada</Description><DocArchivalNumber>P</DocArchivalNumber><TransactionType>N</TransactionType>"
             "<GLPostingDate>" + p.data + "</GLPostingDate><Lines>";
    for (const auto& [conta, debito, credito] : p.linhas) {
      const bool a_debito = debito != 0;
      const std::string elemento = a_debito ? "DebitLine" : "CreditLine";
      novas += "<" + elemento + "><RecordID>" + std::to_string(++registo) + "</RecordID><AccountID>" + conta +
               "</AccountID><SystemEntryDate>" + (p.sistema.empty() ? p.data : p.sistema) + "T12:00:00</SystemEntryDate>"
               "<Description>Linha de " + p.id + "</Description>" +
               (a_debito ? "<DebitAmount>" + montante(debito) + "</DebitAmount>" : "<CreditAmount>" + montante(credito) + "</CreditAmount>") +
               "</" + elemento + ">";
    }
    novas += "</Lines></Transaction>";
  }
  const std::size_t fim = xml.find("</Journal>");
  ASSERT_NE(fim, std::string::npos);
  xml.insert(fim, novas);
  std::ofstream(saft, std::ios::binary) << xml;
}

// Whether a sheet shows `texto` in one of its cells.
bool mostra(const ooxml::Worksheet& ws, const std::string& texto) {
  bool achou = false;
  ws.for_each_cell([&](const ooxml::CellRef& c) {
    const ooxml::CellValue v = ws.value(c);
    if (const auto* t = std::get_if<std::string>(&v); t && *t == texto) achou = true;
  });
  return achou;
}

const std::vector<Plantada>& plantadas_em_n() {
  static const std::vector<Plantada> p = {
      {"PLANTADA REDONDA", "2025-06-10", "", "", {{"611", 25000, 0}, {"221", 0, 25000}}},
      venda("PLANTADA DOCUMENTO", 30123.45, "2025-05-20", "2025-03-01"),
      venda("PLANTADA SISTEMA", 31234.56, "2025-04-01", "", "2025-07-15"),
      {"PLANTADA CAIXA", "2025-08-08", "", "", {{"111", 40321.12, 0}, {"711", 0, 40321.12}}},
      {"PLANTADA COMPENSACAO", "2025-09-09", "", "", {{"221", 35432.10, 0}, {"211", 0, 35432.10}}},
      venda("PLANTADA JAN N", 26543.21, "2025-01-03"),
      venda("PLANTADA DEZ N", 27654.32, "2025-12-27"),
  };
  return p;
}

TEST(AnaliseRiscoLento, TransacoesAssinaladasIguaisAUmCalculoIndependenteDoXml) {
  CompromissoRisco c;
  if (!ha_openpyxl(c.pasta.caminho())) GTEST_SKIP() << "openpyxl not installed";
  const std::string n = gerar(c, "n.xml", "--linhas 5000 --semente 11 --ano 2025");
  const std::string n1 = gerar(c, "n1.xml", "--linhas 2000 --semente 12 --ano 2024");
  const std::string n2 = gerar(c, "n2.xml", "--linhas 1000 --semente 13 --ano 2026");
  plantar(n, plantadas_em_n());
  plantar(n1, {venda("PLANTADA DEZ N-1", 28765.43, "2024-12-30")});
  plantar(n2, {venda("PLANTADA JAN N+1", 29876.54, "2026-01-08")});
  const auto preencher_e_conferir = [&] {
    c.trivialidade(20000);
    AnaliseRisco analise(c.livro);
    analise.saft_n = n;
    analise.saft_n_minus_1 = n1;
    analise.saft_n_plus_1 = n2;
    analise.caminho_planeamento = c.planeamento();
    analise.fill_excel_file();
    EXPECT_EQ(analise.TRIVIALIDADE, 20000);
    const fs::path script = fs::path(CORVALIS_FONTES) / "tests" / "app" / "excel_writer" / "conferir_assinaladas_risco.py";
    const apoio::Execucao r = apoio_teste::correr("/usr/bin/python3 '" + script.string() + "' '" + c.livro + "' 20000 '" + n +
                                                      "' '" + n1 + "' '" + n2 + "'",
                                                  c.pasta.caminho() / "conferencia.txt");
    EXPECT_EQ(r.estado, 0) << r.saida;
    return r.saida;
  };
  std::cout << preencher_e_conferir();
  {
    ooxml::Workbook wb(c.livro);
    const struct {
      const char* folha;
      const char* id;
    } onde[] = {{"Números Redondos", "PLANTADA REDONDA"},
                {"Comparação datas", "PLANTADA DOCUMENTO"},
                {"Comparação datas", "PLANTADA SISTEMA"},
                {"Relação Clientes-Vendas-Bancos", "PLANTADA CAIXA"},
                {"Relação Clientes-Vendas-Bancos", "PLANTADA COMPENSACAO"},
                {"Cut-off entre N-1 e N", "PLANTADA DEZ N-1"},
                {"Cut-off entre N-1 e N", "PLANTADA JAN N"},
                {"Cut-off entre N e N+1", "PLANTADA DEZ N"},
                {"Cut-off entre N e N+1", "PLANTADA JAN N+1"}};
    for (const auto& [folha, id] : onde) EXPECT_TRUE(mostra(wb.sheet(folha), id)) << folha << ": " << id;
    EXPECT_EQ(valor(wb.sheet("Cut-off entre N-1 e N"), "M14"), ooxml::CellValue(std::string("PLANTADA DEZ N-1")));
    EXPECT_EQ(valor(wb.sheet("Cut-off entre N e N+1"), "V14"), ooxml::CellValue(std::string("PLANTADA JAN N+1")));
  }

  // A corrected N without the round amount and the cash sale: no trace of either, nor of their merges.
  const std::string n_corrigido = gerar(c, "n.xml", "--linhas 5000 --semente 11 --ano 2025");
  std::vector<Plantada> restantes;
  for (const Plantada& p : plantadas_em_n()) {
    if (p.id != "PLANTADA REDONDA" && p.id != "PLANTADA CAIXA") restantes.push_back(p);
  }
  plantar(n_corrigido, restantes);
  preencher_e_conferir();
  trabalho_do_auditor(c.livro, "Números Redondos");
  const std::string primeiro = valores(c.pasta.caminho(), c.livro);
  {
    ooxml::Workbook wb(c.livro);
    EXPECT_FALSE(mostra(wb.sheet("Números Redondos"), "PLANTADA REDONDA"));
    EXPECT_FALSE(mostra(wb.sheet("Relação Clientes-Vendas-Bancos"), "PLANTADA CAIXA"));
    EXPECT_TRUE(mostra(wb.sheet("Relação Clientes-Vendas-Bancos"), "PLANTADA COMPENSACAO"));
  }

  // The same data again: the same values, and the auditor's note, drop-down and picture kept.
  preencher_e_conferir();
  EXPECT_EQ(valores(c.pasta.caminho(), c.livro), primeiro);
  {
    ooxml::Workbook wb(c.livro);
    ooxml::Worksheet& ws = wb.sheet("Números Redondos");
    ASSERT_TRUE(ws.note({11, 9}));
    EXPECT_EQ(ws.note({11, 9})->text, "Confirmar com a empresa");
    ASSERT_EQ(ws.data_validations().size(), 1u);
    EXPECT_EQ(ws.pictures().size(), 2u);
  }

  // It opens in LibreOffice and openpyxl, and every part is valid.
  if (apoio_teste::ha_libreoffice(c.pasta.caminho())) {
    const apoio::Execucao lo = apoio_teste::converter_no_libreoffice(c.pasta.caminho(), c.livro);
    ASSERT_EQ(lo.estado, 0) << lo.saida;
    EXPECT_TRUE(fs::exists(c.pasta.caminho() / "lo" / "AnaliseRisco.xlsx"));
  }
  const fs::path validador = fs::path(CORVALIS_REFERENCIA) / "ooxml" / "tools" / "validate_xlsx.py";
  const apoio::Execucao v = apoio_teste::correr("/usr/bin/python3 '" + validador.string() + "' '" + c.livro + "'",
                                                c.pasta.caminho() / "validacao.txt");
  EXPECT_EQ(v.estado, 0) << v.saida;
}

TEST(AnaliseRiscoLento, AmostrasReaisPeloCorvalisLoteTerminamComEstado0EConferem) {
  const fs::path amostras = fs::path(CORVALIS_REFERENCIA) / "saft" / "samples";
  std::vector<std::string> ficheiros;
  if (fs::is_directory(amostras)) {
    for (const auto& f : fs::directory_iterator(amostras)) {
      if (f.path().extension() == ".xml") ficheiros.push_back(f.path().string());
    }
  }
  if (ficheiros.empty()) GTEST_SKIP() << "no real samples";
  std::sort(ficheiros.begin(), ficheiros.end());
  for (const std::string& n : ficheiros) {
    SCOPED_TRACE(n);
    // Each sample as N, the other (or itself) as N-1 and N+1, confirmed (both are of 2018): every sheet runs.
    const std::string outro = ficheiros.size() > 1 && n == ficheiros[0] ? ficheiros[1] : ficheiros[0];
    CompromissoRisco c;
    if (!ha_openpyxl(c.pasta.caminho())) GTEST_SKIP() << "openpyxl not installed";
    c.trivialidade(100);
    const apoio::Execucao r = apoio::executar_ferramenta(
        c.pasta.caminho(), "corvalis-lote",
        "analise-risco '" + c.pasta.caminho().string() + "' --n '" + n + "' --n-1 '" + outro + "' --n+1 '" + outro + "' --sim");
    EXPECT_EQ(r.estado, 0) << r.saida << r.erros;
    const fs::path script = fs::path(CORVALIS_FONTES) / "tests" / "app" / "excel_writer" / "conferir_assinaladas_risco.py";
    const apoio::Execucao conferencia = apoio_teste::correr(
        "/usr/bin/python3 '" + script.string() + "' '" + c.livro + "' 100 '" + n + "' '" + outro + "' '" + outro + "'",
        c.pasta.caminho() / "conferencia.txt");
    EXPECT_EQ(conferencia.estado, 0) << conferencia.saida;
    std::cout << fs::path(n).filename().string() << ": " << conferencia.saida;
  }
}

}  // namespace
