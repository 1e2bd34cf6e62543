// The built program driven by CORVALIS_ROTEIRO: on the demo engagement the window and corvalis-lote
// leave the same cells and print the same lines; a line the window cannot do ends it with status 3.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "apoio/ferramentas.hpp"
#include "apoio/temporario.hpp"
#include "app/texto_celula.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> linhas_de(const std::string& texto) {
  std::vector<std::string> linhas;
  std::istringstream entrada(texto);
  for (std::string linha; std::getline(entrada, linha);) linhas.push_back(linha);
  return linhas;
}

// Runs the window on `compromisso` with the script `linhas`; its exit status and standard error.
apoio::Execucao janela(const fs::path& pasta, const fs::path& compromisso, const std::string& linhas) {
  const fs::path roteiro = pasta / "roteiro.txt";
  std::ofstream(roteiro) << linhas;
  return apoio::correr("cd '" + pasta.string() + "' && CORVALIS_ROTEIRO=roteiro.txt QT_QPA_PLATFORM=offscreen "
                       "ASAN_OPTIONS=detect_leaks=0 timeout 900 '" + (fs::path(CORVALIS_BIN) / "Corvalis").string() +
                           "' '" + compromisso.string() + "'",
                       pasta / "janela.txt");
}

// The progress dialogs of a script's log, in order: each one's lines.
std::vector<std::vector<std::string>> dialogos(const std::string& registo) {
  std::vector<std::vector<std::string>> todos;
  bool dentro = false;
  for (const std::string& linha : linhas_de(registo)) {
    if (linha.starts_with("dialogo: ")) {
      todos.emplace_back();
      dentro = true;
    } else if (dentro && linha.starts_with("  ")) {
      todos.back().push_back(linha.substr(2));
    } else {
      dentro = false;
    }
  }
  return todos;
}

// A dialog's lines as corvalis-lote prints the same run: its progress, then "Aviso: " per warning.
std::vector<std::string> como_na_ferramenta(const std::vector<std::string>& dialogo) {
  std::vector<std::string> linhas;
  bool avisos = false;
  for (std::size_t i = 1; i < dialogo.size(); ++i) {  // after "A iniciar..."
    const std::string& l = dialogo[i];
    if (!avisos && l == "Concluído.") {
      avisos = true;
    } else if (!avisos) {
      linhas.push_back(l);
    } else if (l.starts_with("  - ")) {
      const std::string aviso = l.substr(4);
      linhas.push_back(aviso.starts_with("Aviso: ") ? aviso : "Aviso: " + aviso);
    }
  }
  return linhas;
}

// Every cell of every sheet: its text and its formula.
std::map<std::string, std::string> celulas(const fs::path& livro) {
  std::map<std::string, std::string> todas;
  ooxml::Workbook wb(livro);
  for (const std::string& nome : wb.sheet_names()) {
    const ooxml::Worksheet& ws = wb.sheet(nome);
    ws.for_each_cell([&](const ooxml::CellRef& c) {
      std::string valor = corvalis::texto_da_celula(ws, c);
      if (const auto f = ws.formula(c)) valor += " =" + f->text;
      todas[nome + "!" + std::to_string(c.row) + ":" + std::to_string(c.column)] = valor;
    });
  }
  return todas;
}

TEST(Roteiro, NoCompromissoDeDemonstracaoAJanelaEACorvalisLoteDaoOMesmo) {
  apoio::PastaTemporaria temporaria;
  const fs::path pasta = temporaria.caminho();
  const fs::path janela_pasta = pasta / "janela";
  const fs::path lote_pasta = pasta / "lote";
  ASSERT_EQ(apoio::executar_ferramenta(pasta, "gerar_saft", "demo '" + janela_pasta.string() + "'").estado, 0);
  const std::vector<std::string> livros = {"01_BL.xlsx",
                                           "03_Ativo_Ativos Fixos Tangiveis.xlsx",
                                           "03_Ativo_Ativos Intangiveis.xlsx",
                                           "03_Ativo_Propriedades de Investimento.xlsx",
                                           "03_Ativo_Investimentos financeiros.xlsx",
                                           "04_Passivo_Dividas a pagar.xlsx",
                                           "03_Ativo_Creditos a Receber.xlsx",
                                           "03_Ativo_Caixa e Depositos Bancarios.xlsx",
                                           "04_Passivo_Financiamentos obtidos.xlsx",
                                           "03_Ativo_Inventarios.xlsx",
                                           "06_Resultados_Rendimentos.xlsx",
                                           "06_Resultados_Gastos.xlsx",
                                           "03_Ativo_Creditos a receber_Confirmacoes externas.xlsx",
                                           "04_Passivo_Dividas a pagar_Confirmacao externa.xlsx"};
  for (const std::string& livro : livros) fs::copy_file(fs::path(CORVALIS_BIN) / livro, janela_pasta / livro);
  fs::copy(janela_pasta, lote_pasta, fs::copy_options::recursive);
  const std::string n = (janela_pasta / "SAF-T 2025.xml").string();
  const std::string n1 = (janela_pasta / "SAF-T 2024.xml").string();

  std::string roteiro = "registo registo.txt\ncarregar N " + n + "\ncarregar N-1 " + n1 +
                        "\nclicar preencherFolhasExtratos\nclicar actionBalancetes_01_e_Planeamento\n";
  roteiro +=
      "clicar preencherTestesSubstantivos\n"
      "valor comboBoxFolhaProcedimento Gastos - 1600.102.3 - FSE N\n"
      "valor spinBoxMaterialidadeExecucao 20000\n"
      "valor spinBoxFalhasEsperadas 1\n"
      "clicar pushButtonCalcularDimensaoAmostra\n"
      "clicar pushButtonGerarAmostra\n";
  const apoio::Execucao feita = janela(pasta, janela_pasta, roteiro);
  ASSERT_EQ(feita.estado, 0) << feita.saida;
  const std::vector<std::vector<std::string>> vistos = dialogos(apoio::ler_ficheiro(pasta / "registo.txt"));
  ASSERT_EQ(vistos.size(), 7u) << apoio::ler_ficheiro(pasta / "registo.txt");

  const std::string ficheiros = " '" + lote_pasta.string() + "' --n '" + n + "' --n-1 '" + n1 + "'";
  const std::string amostragem = " '" + lote_pasta.string() +
                                 "' --grupo Gastos --folha 1600.102.3 --confianca 'Risco baixo - 90%' "
                                 "--erro-tolerado 20000 --falhas-esperadas 1";
  const std::string comandos[] = {"extratos" + ficheiros, "balancetes" + ficheiros,
                                  "testes-substantivos" + ficheiros +
                                      " --classes 'AFT,AI,PI,Inv. Fin.,Dív. Pagar,Cred. Receber,Caixa/DO,Fin. "
                                      "Obtidos,Inventários,Rendimentos,Gastos'",
                                  "dimensao-amostra" + amostragem, "gerar-amostra" + amostragem};
  for (std::size_t i = 0; i < std::size(comandos); ++i) {
    const apoio::Execucao lote = apoio::executar_ferramenta(pasta, "corvalis-lote", comandos[i]);
    ASSERT_EQ(lote.estado, 0) << comandos[i] << "\n" << lote.erros;
    // The tool checks the totals of the files it is given before each action; the window, on each load.
    std::vector<std::string> saida;
    std::vector<std::string> totais;
    for (const std::string& l : linhas_de(lote.saida)) {
      (l.starts_with("A verificar os totais do SAF-T de ") ? totais : saida).push_back(l);
    }
    EXPECT_EQ(como_na_ferramenta(vistos[i + 2]), saida) << comandos[i];
    if (i == 0) {
      EXPECT_EQ(totais, (std::vector<std::string>{como_na_ferramenta(vistos[0]).at(0), como_na_ferramenta(vistos[1]).at(0)}));
    }
  }

  // Command 7 after the auditor marked entities "Sim" on both copies: a fresh engagement asks
  // nothing; the second click lists what was filled, and "Não" runs without updating, as the tool
  // does without --atualizar.
  const std::string marcar = "import sys, openpyxl, warnings\nwarnings.simplefilter('ignore')\n"
                             "for livro, folhas in (('03_Ativo_Creditos a Receber.xlsx', ['130.1.102.11']),\n"
                             "    ('04_Passivo_Dividas a pagar.xlsx', ['425.1.102.8', '425.2.102.6'])):\n"
                             "  wb = openpyxl.load_workbook(sys.argv[1] + '/' + livro)\n"
                             "  for f in folhas:\n"
                             "    for r in (10, 11): wb[f].cell(r, 7).value = 'Sim' if wb[f].cell(r, 2).value else None\n"
                             "  wb.save(sys.argv[1] + '/' + livro)\n";
  std::ofstream(pasta / "marcar.py") << marcar;
  for (const fs::path& copia : {janela_pasta, lote_pasta}) {
    const auto marcado = apoio::correr("/usr/bin/python3 '" + (pasta / "marcar.py").string() + "' '" + copia.string() + "'",
                                       pasta / "marcar.txt");
    ASSERT_EQ(marcado.estado, 0) << marcado.saida;
  }
  const apoio::Execucao cartas =
      janela(pasta, janela_pasta,
             "registo registo7.txt\ncarregar N " + n + "\ncarregar N-1 " + n1 +
                 "\nclicar preencherConfirmacoesExternas\nresponder Não\nclicar actionFolhas_Confirma_es_Externas\n");
  ASSERT_EQ(cartas.estado, 0) << cartas.saida;
  const std::string registo7 = apoio::ler_ficheiro(pasta / "registo7.txt");
  const std::size_t primeira = registo7.find("== clicar preencherConfirmacoesExternas\ndialogo: ");
  EXPECT_NE(primeira, std::string::npos) << "nothing asked on a fresh engagement:\n" << registo7;
  EXPECT_NE(registo7.find("== clicar actionFolhas_Confirma_es_Externas\ncaixa: Confirmações Externas | As seguintes "
                          "rubricas já foram preenchidas:\\n  - Clientes (03_Ativo_Creditos a receber_Confirmacoes "
                          "externas.xlsx)\\n  - Fornecedores (04_Passivo_Dividas a pagar_Confirmacao externa.xlsx)"),
            std::string::npos)
      << registo7;
  EXPECT_NE(registo7.find("| Não\ndialogo: Concluído"), std::string::npos) << "\"Não\" still runs:\n" << registo7;
  const std::vector<std::vector<std::string>> vistos7 = dialogos(registo7);
  ASSERT_EQ(vistos7.size(), 4u) << registo7;
  for (int vez = 0; vez < 2; ++vez) {
    const apoio::Execucao lote = apoio::executar_ferramenta(pasta, "corvalis-lote", "confirmacoes" + ficheiros);
    ASSERT_EQ(lote.estado, 0) << lote.erros;
    if (vez > 0) continue;  // the tool lists the rubrics it leaves, where the window asked
    std::vector<std::string> saida;
    for (const std::string& l : linhas_de(lote.saida)) {
      if (!l.starts_with("A verificar os totais do SAF-T de ")) saida.push_back(l);
    }
    EXPECT_EQ(como_na_ferramenta(vistos7[2]), saida);
  }

  for (const std::string& livro : livros) {
    const auto da_janela = celulas(janela_pasta / livro);
    const auto da_ferramenta = celulas(lote_pasta / livro);
    EXPECT_EQ(da_janela.size(), da_ferramenta.size()) << livro;
    std::size_t diferentes = 0;
    for (const auto& [onde, valor] : da_janela) {
      const auto outro = da_ferramenta.find(onde);
      if (outro != da_ferramenta.end() && outro->second == valor) continue;
      if (++diferentes <= 5) {
        ADD_FAILURE() << livro << " " << onde << ": janela '" << valor << "', corvalis-lote '"
                      << (outro == da_ferramenta.end() ? "(nada)" : outro->second) << "'";
      }
    }
    EXPECT_EQ(diferentes, 0u) << livro;
  }
}

TEST(Roteiro, LinhaQueAJanelaNaoPodeFazerAcabaComEstadoTres) {
  apoio::PastaTemporaria temporaria;
  const fs::path pasta = temporaria.caminho();
  const fs::path compromisso = pasta / "Cliente";
  fs::create_directories(compromisso);
  for (const char* nome : {"n.xml", "i.xml"}) {
    std::ofstream(pasta / nome) << "<?xml version=\"1.0\"?>\n<AuditFile xmlns=\"urn:OECD:StandardAuditFile-Tax:PT_1.04_01\">"
                                   "<Header><TaxRegistrationNumber>500000000</TaxRegistrationNumber><FiscalYear>2025"
                                   "</FiscalYear></Header></AuditFile>\n";
  }
  struct Caso {
    const char* nome;
    const char* roteiro;
    const char* razao;
  };
  const Caso casos[] = {
      {"unknown widget", "clicar botaoQueNaoExiste\n", "não existe o objeto botaoQueNaoExiste"},
      {"disabled widget", "clicar preencherFolhasExtratos\n", "preencherFolhasExtratos está desativado"},
      {"disabled menu entry", "clicar actionExtratos_a_partir_do_SAF_T\n",
       "actionExtratos_a_partir_do_SAF_T está desativado"},
      {"a box with no answer queued", "carregar N n.xml\ncarregar Interinos i.xml\n",
       "caixa \"SAF-T incoerente\" sem resposta em fila"},
      {"an entry the combo box does not have", "valor comboBoxNivelConfianca Risco nulo\n",
       "comboBoxNivelConfianca não tem a entrada 'Risco nulo'"},
  };
  for (const Caso& caso : casos) {
    const apoio::Execucao r = janela(pasta, compromisso, caso.roteiro);
    EXPECT_EQ(r.estado, 3) << caso.nome << "\n" << r.saida;
    EXPECT_NE(r.saida.find(caso.razao), std::string::npos) << caso.nome << "\n" << r.saida;
  }

  // A box answered as queued and logged; the finished dialogs closed as the auditor would; status 0.
  const apoio::Execucao certo =
      janela(pasta, compromisso, "registo r.txt\ncarregar N n.xml\nresponder Sim\ncarregar Interinos i.xml\n");
  EXPECT_EQ(certo.estado, 0) << certo.saida;
  const std::string registo = apoio::ler_ficheiro(pasta / "r.txt");
  EXPECT_NE(registo.find("== carregar Interinos i.xml\ncaixa: SAF-T incoerente | - Estão carregados o SAF-T de N e o "
                         "de Interinos."),
            std::string::npos)
      << registo;
  EXPECT_NE(registo.find("| Sim\ndialogo: "), std::string::npos) << registo;
}

}  // namespace
