// The window's menus: engagements, resetting working files, "Acerca" and the update entry. The
// engagement actions run against an install folder of the test's own, whose templates name
// themselves; message boxes are answered as they open.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "app/actions_compromisso.hpp"
#include "app/erros.hpp"
#include "app/gui/janela_apoio.hpp"
#include "app/paths.hpp"

using namespace corvalis;
using namespace apoio_janela;

namespace fs = std::filesystem;

namespace {

using Botao = QMessageBox::StandardButton;

// Reads the whole file as bytes; a missing file gives an empty string.
std::string ler(const fs::path& caminho) {
  std::ifstream entrada(caminho, std::ios::binary);
  return {std::istreambuf_iterator<char>(entrada), {}};
}

// Creates parent folders first, so templates and working files can be written at any depth.
void escrever(const fs::path& caminho, const std::string& texto) {
  fs::create_directories(caminho.parent_path());
  std::ofstream(caminho, std::ios::binary) << texto;
}

// Names are sorted, so comparisons do not depend on the order the directory is listed in.
std::vector<std::string> conteudo(const fs::path& pasta) {
  std::vector<std::string> nomes;
  for (const auto& e : fs::directory_iterator(pasta)) nomes.push_back(e.path().filename().string());
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

// The window with the engagement actions reading the test's templates.
struct JanelaComModelos : Janela {
  fs::path modelos = fs::path(temporaria.path().toStdString()) / "modelos";

  JanelaComModelos() {
    // Each template holds "modelo <name>", so a test can tell a restored file from the auditor's
    // own content.
    for (std::string_view nome : TEMPLATES_COMPROMISSO) escrever(modelos / nome, "modelo " + std::string(nome));
    // A copy of the path, so the lambdas capture it by value rather than through this.
    const fs::path m = modelos;
    ui.acoes.criar_compromisso = [m](std::string_view pai, std::string_view nome) {
      return criar_compromisso(pai, nome, m);
    };
    ui.acoes.popular_compromisso_no_local = [m](std::string_view p) { return popular_compromisso_no_local(p, m); };
    ui.acoes.abrir_compromisso = [m](std::string_view p) { return abrir_compromisso(p, m); };
    ui.acoes.limpar_folha = [m](std::string_view p, const std::optional<std::string>& chave) {
      return limpar_folha(p, chave, m);
    };
  }
  // A path beside the engagement in the same temporary folder.
  fs::path outra(const std::string& nome) const { return fs::path(temporaria.path().toStdString()) / nome; }
};

TEST(Menus, ChavesDasEntradasConferidasAoArrancar) {
  // Every entry of both tables is wired to a key the action layer knows, the opening entries
  // covering every working file, the reset entries each once and "Todas as folhas".
  Janela j;
  std::vector<std::string> abertas;
  // Records the key of each opening entry instead of opening a file; the folder must be the
  // current engagement.
  j.ui.acoes.abrir_ficheiro = [&](std::string_view pasta, std::string_view chave) {
    EXPECT_EQ(pasta, j.compromisso.string());
    abertas.emplace_back(chave);
  };
  // Depth-first walk with a stack over the File menu and its submenus, triggering every leaf
  // except the two engagement entries and the separators.
  std::vector<QMenu*> menus{j.ui.menuFicheiro};
  while (!menus.empty()) {
    QMenu* menu = menus.back();
    menus.pop_back();
    for (QAction* entrada : menu->actions()) {
      if (entrada->menu()) {
        menus.push_back(entrada->menu());
      } else if (entrada != j.ui.actionCompromisso_no_Explorador &&
                 entrada != j.ui.actionCompromisso_no_CaseWare_Working_Papers && !entrada->isSeparator()) {
        entrada->trigger();
      }
    }
  }
  // Sorted and deduplicated, so a key reached from two entries counts once before being compared
  // with FOLHAS_TESTE.
  std::sort(abertas.begin(), abertas.end());
  abertas.erase(std::unique(abertas.begin(), abertas.end()), abertas.end());
  std::vector<std::string> chaves;
  for (const auto& [chave, ficheiro] : FOLHAS_TESTE) chaves.emplace_back(chave);
  std::sort(chaves.begin(), chaves.end());
  EXPECT_EQ(abertas, chaves);

  std::vector<std::string> limpas;
  // Entries with no key, such as "Todas as folhas", are left out, so each key must appear exactly
  // once among the rest.
  for (const Ui::EntradaFolha& e : Ui::LIMPAR_ACOES) {
    if (e.chave) limpas.emplace_back(*e.chave);
  }
  std::sort(limpas.begin(), limpas.end());
  EXPECT_EQ(limpas, chaves);
  // The extra one is the submenu's separator.
  EXPECT_EQ(j.ui.menuLimpar_Folha->actions().size(), static_cast<qsizetype>(Ui::LIMPAR_ACOES.size() + 1))
      << "every entry of the submenu (and its separator) is in the table";

  // An extra entry reusing actionCapital_2 with the key "Capital Próprio" must make the check
  // throw std::logic_error.
  std::vector<Ui::EntradaFolha> errada = Ui::LIMPAR_ACOES;
  errada.push_back({&Ui_corvalis::actionCapital_2, "Capital Próprio"});
  EXPECT_THROW(Ui::_verificarChavesDosMenus(errada), std::logic_error);
}

TEST(Menus, LimparFolha) {
  struct Caso {
    const char* descricao;
    // A pointer to a member of the form, so each case names the action it triggers, applied below
    // with .*.
    QAction* Ui_corvalis::*entrada;
    Botao resposta;
    QString pergunta;
    QString aviso_final;  // empty: no box after the question
    std::vector<std::string_view> repostas;
  };
  std::vector<std::string_view> todas;
  for (const auto& [chave, ficheiro] : FOLHAS_TESTE) todas.push_back(ficheiro);
  const Caso casos[] = {
      {"Capital", &Ui_corvalis::actionCapital_2, QMessageBox::Ok, "Limpar a folha Capital?",
       "A folha Capital foi limpa com sucesso!", {"05_Capital.xlsx"}},
      {"all", &Ui_corvalis::actionTodas_as_folhas, QMessageBox::Ok, "Limpar todas as folhas?",
       "As folhas foram todas limpas com sucesso!", todas},
      {"cancelled", &Ui_corvalis::actionTodas_as_folhas, QMessageBox::Cancel, "Limpar todas as folhas?", "", {}},
  };
  for (const Caso& caso : casos) {
    JanelaComModelos j;
    // Every working file starts as "trabalho", so only the files the reset restores change.
    for (std::string_view nome : TEMPLATES_COMPROMISSO) escrever(j.compromisso / nome, "trabalho");
    // The first answer goes to the question and the second to the final notice; on Cancel only the
    // question is seen.
    RespostasCaixas caixas({caso.resposta, QMessageBox::Ok});
    (j.ui.*caso.entrada)->trigger();
    ASSERT_GE(caixas.vistas.size(), 1u) << caso.descricao;
    EXPECT_EQ(caixas.vistas[0].titulo, QStringLiteral("Limpar folhas"));
    EXPECT_EQ(caixas.vistas[0].texto, caso.pergunta);
    if (caso.aviso_final.isEmpty()) {
      EXPECT_EQ(caixas.vistas.size(), 1u) << caso.descricao;
    } else {
      ASSERT_EQ(caixas.vistas.size(), 2u) << caso.descricao;
      // The notice's title capitalises "Folhas", unlike the question's.
      EXPECT_EQ(caixas.vistas[1].titulo, QStringLiteral("Limpar Folhas"));
      EXPECT_EQ(caixas.vistas[1].texto, caso.aviso_final);
    }
    for (std::string_view nome : TEMPLATES_COMPROMISSO) {
      const bool reposta = std::find(caso.repostas.begin(), caso.repostas.end(), nome) != caso.repostas.end();
      // Restored files hold their template's content; all others keep "trabalho".
      EXPECT_EQ(ler(j.compromisso / nome), reposta ? "modelo " + std::string(nome) : "trabalho")
          << caso.descricao << ": " << nome;
    }
  }
}

TEST(Menus, LimpezaQueFalhaMostraODetalhe) {
  JanelaComModelos j;
  // Without its template the Capital reset fails, and the second box carries the error text in its
  // detail.
  fs::remove(j.modelos / "05_Capital.xlsx");
  RespostasCaixas caixas({QMessageBox::Ok, QMessageBox::Ok});
  j.ui.actionCapital_2->trigger();
  ASSERT_EQ(caixas.vistas.size(), 2u);
  EXPECT_EQ(caixas.vistas[1].titulo, QStringLiteral("Limpar Folhas"));
  EXPECT_EQ(caixas.vistas[1].texto, QStringLiteral("Ocorreu um erro na limpeza das folhas."));
  EXPECT_TRUE(caixas.vistas[1].detalhe.contains(QStringLiteral("O modelo '05_Capital.xlsx' não existe")))
      << caixas.vistas[1].detalhe.toStdString();
}

TEST(Menus, AbrirCompromisso) {
  struct Caso {
    const char* descricao;
    std::vector<std::string> antes;  // files in the chosen folder
    Botao resposta;                  // to the first box
    bool sem_modelo_02;
    bool troca;
    std::vector<std::string> depois;  // the folder's files afterwards
    QString titulo, texto;            // of the first box; empty: none
  };
  std::vector<std::string> todos(TEMPLATES_COMPROMISSO.begin(), TEMPLATES_COMPROMISSO.end());
  std::sort(todos.begin(), todos.end());
  const QString vazia =
      QStringLiteral("Não foram encontradas folhas de trabalho nesta pasta.\nCriar aqui um novo compromisso?");
  // An empty folder asks Yes/No and is filled from every template only on Yes; a partial one is
  // completed with a list of what was added; a complete one opens silently; a missing template
  // gives "Erro" and leaves the folder and engagement unchanged.
  const Caso casos[] = {
      {"empty, No", {}, QMessageBox::No, false, false, {}, "Abrir Compromisso", vazia},
      {"empty, Yes", {}, QMessageBox::Yes, false, true, todos, "Abrir Compromisso", vazia},
      {"only 01",
       {"01_BL.xlsx"},
       QMessageBox::Ok,
       false,
       true,
       {"01_BL.xlsx", "02_RA_M_PL.xlsx", "AnaliseRisco.xlsx", "Planeamento.xlsx"},
       "Abrir Compromisso",
       "As folhas seguintes não existiam e foram criadas a partir dos modelos:\n  - 02_RA_M_PL.xlsx\n"
       "  - AnaliseRisco.xlsx\n  - Planeamento.xlsx"},
      {"complete", {"01_BL.xlsx", "02_RA_M_PL.xlsx", "AnaliseRisco.xlsx", "Planeamento.xlsx"}, QMessageBox::Ok, false,
       true, {"01_BL.xlsx", "02_RA_M_PL.xlsx", "AnaliseRisco.xlsx", "Planeamento.xlsx"}, "", ""},
      {"template missing", {"01_BL.xlsx"}, QMessageBox::Ok, true, false, {"01_BL.xlsx"}, "Erro",
       "O modelo '02_RA_M_PL.xlsx' não existe na pasta de instalação ("},
  };
  for (const Caso& caso : casos) {
    JanelaComModelos j;
    // Removing the 02 template makes filling in the partial folder fail.
    if (caso.sem_modelo_02) fs::remove(j.modelos / "02_RA_M_PL.xlsx");
    const fs::path pasta = j.outra("Cliente B");
    fs::create_directories(pasta);
    for (const std::string& nome : caso.antes) escrever(pasta / nome, "do auditor");
    // A loaded slot shows whether the switch cleared the slots.
    j.ui.lineEditSaftN->setText(QStringLiteral("/x/n.xml"));
    // Queues the folder the chooser will return.
    j.ui.pastas << QString::fromStdString(pasta.string());
    // One answer only: an unexpected second box is rejected but still recorded, so the size check
    // catches it.
    RespostasCaixas caixas({caso.resposta});
    j.ui.actionCompromisso_Diferente->trigger();

    if (caso.texto.isEmpty()) {
      EXPECT_TRUE(caixas.vistas.empty()) << caso.descricao;
    } else {
      ASSERT_EQ(caixas.vistas.size(), 1u) << caso.descricao;
      EXPECT_EQ(caixas.vistas[0].titulo, caso.titulo) << caso.descricao;
      // startsWith, because the missing-template message goes on with the install folder.
      EXPECT_TRUE(caixas.vistas[0].texto.startsWith(caso.texto)) << caixas.vistas[0].texto.toStdString();
    }
    EXPECT_EQ(conteudo(pasta), caso.depois) << caso.descricao;
    // Files already in the folder are never overwritten.
    for (const std::string& nome : caso.antes) EXPECT_EQ(ler(pasta / nome), "do auditor") << nome;
    EXPECT_EQ(j.ui.pasta_trabalho, caso.troca ? pasta : j.compromisso) << caso.descricao;
    EXPECT_EQ(j.janela.windowTitle(), caso.troca ? QStringLiteral("Corvalis - Cliente B") : QStringLiteral("Corvalis - Cliente A"));
    EXPECT_EQ(j.ui.lineEditSaftN->text().isEmpty(), caso.troca) << "a switch unloads the slots";
  }
}

TEST(Menus, NovoCompromisso) {
  struct Caso {
    const char* descricao;
    std::optional<QString> nome;  // nothing: the input cancelled
    bool pasta_ocupada;
    QString titulo, texto;  // of the box; empty: none
  };
  // The name is trimmed, so "  Cliente B " creates "Cliente B" and a blank name does nothing; an
  // occupied folder or a name with a slash gives "Erro".
  const Caso casos[] = {
      {"spaces", QStringLiteral("   "), false, "", ""},
      {"cancelled", std::nullopt, false, "", ""},
      {"non-empty folder", QStringLiteral("Cliente B"), true, "Erro", "A pasta '%1' já existe e não está vazia."},
      {"bad name", QStringLiteral("a/b"), false, "Erro", "Nome de compromisso inválido: 'a/b'."},
      {"created", QStringLiteral("  Cliente B "), false, "Novo Compromisso",
       "O compromisso 'Cliente B' foi criado com sucesso em:\n%1"},
  };
  for (const Caso& caso : casos) {
    JanelaComModelos j;
    const fs::path pai = j.outra("clientes");
    fs::create_directories(pai);
    const fs::path destino = pai / "Cliente B";
    if (caso.pasta_ocupada) escrever(destino / "notas.txt", "do auditor");
    j.ui.pastas << QString::fromStdString(pai.string());
    // The name dialog's answer; nullopt stands for cancelling the input.
    j.ui.nomes.push_back(caso.nome);
    RespostasCaixas caixas({QMessageBox::Ok});
    j.ui.actionNovo_Compromisso->trigger();

    // Only the success case uses the "Novo Compromisso" title, so it marks the case where the
    // engagement was created.
    const bool criado = caso.titulo == QStringLiteral("Novo Compromisso");
    if (caso.texto.isEmpty()) {
      EXPECT_TRUE(caixas.vistas.empty()) << caso.descricao;
    } else {
      ASSERT_EQ(caixas.vistas.size(), 1u) << caso.descricao;
      EXPECT_EQ(caixas.vistas[0].titulo, caso.titulo) << caso.descricao;
      // "%1" is filled with the destination folder before comparing.
      EXPECT_EQ(caixas.vistas[0].texto, caso.texto.contains("%1") ? caso.texto.arg(QString::fromStdString(destino.string()))
                                                                    : caso.texto)
          << caso.descricao;
    }
    if (caso.pasta_ocupada) {
      EXPECT_EQ(conteudo(destino), std::vector<std::string>{"notas.txt"});
    } else if (criado) {
      EXPECT_EQ(conteudo(destino).size(), TEMPLATES_COMPROMISSO.size());
    } else {
      // On every failure nothing is created under the parent folder.
      EXPECT_TRUE(fs::is_empty(pai)) << caso.descricao;
    }
    EXPECT_EQ(j.ui.pasta_trabalho, criado ? destino : j.compromisso) << caso.descricao;
  }
}

TEST(Menus, AcercaECaseWare) {
  Janela j;
  {
    RespostasCaixas caixas({QMessageBox::Ok});
    j.ui.actionAcerca->trigger();
    ASSERT_EQ(caixas.vistas.size(), 1u);
    EXPECT_EQ(caixas.vistas[0].titulo, QStringLiteral("Acerca"));
    EXPECT_EQ(caixas.vistas[0].texto, QStringLiteral("Versão: %1\nPasta de instalação: %2\nPasta do compromisso: %3")
                                          .arg(VERSAO, QString::fromStdString(diretorio_instalacao().string()),
                                               QString::fromStdString(j.compromisso.string())));
  }
  RespostasCaixas caixas({QMessageBox::Ok});
  j.ui.actionCompromisso_no_CaseWare_Working_Papers->trigger();
  ASSERT_EQ(caixas.vistas.size(), 1u);
  EXPECT_EQ(caixas.vistas[0].titulo, QStringLiteral("Erro"));
  EXPECT_EQ(caixas.vistas[0].texto, QStringLiteral("Não foi encontrado nenhum ficheiro de compromisso (.ac) nesta pasta."));
}

// The start-up check cannot reach the closed port and stays silent; only a check started from the
// menu reports the failure in a box.
TEST(Menus, VerificacaoSilenciosaSemRede) {
  aplicacao_de_teste();  // points the check at a closed port
  // Made before the window, so a box from the start-up check would be seen.
  RespostasCaixas caixas({QMessageBox::Ok});
  Janela j;  // waits for the start-up check
  EXPECT_TRUE(caixas.vistas.empty());
  EXPECT_TRUE(j.ui._mensagemBarra->text().isEmpty());
  EXPECT_EQ(j.ui.actionVerificar_Atualiza_es->text(), QStringLiteral("Verificar Atualizações"));
  EXPECT_FALSE(j.ui._atualizacao_disponivel);

  j.ui.actionVerificar_Atualiza_es->trigger();
  j.esperar_verificacao();
  ASSERT_EQ(caixas.vistas.size(), 1u);
  EXPECT_EQ(caixas.vistas[0].titulo, QStringLiteral("Atualizações"));
  EXPECT_EQ(caixas.vistas[0].texto, QStringLiteral("Não foi possível contactar o servidor de atualizações."));
  EXPECT_EQ(j.ui.actionVerificar_Atualiza_es->text(), QStringLiteral("Verificar Atualizações"));
}

TEST(Menus, VersaoNovaInstalaLogoAoClicar) {
  Janela j;
  j.ui.acoes.verificar_atualizacoes = [] {
    // The stubbed check reports an update, so the silent check changes the menu text and status
    // bar but shows no box.
    return ResultadoAcao{{}, InfoAtualizacao{"9.9.9", "https://127.0.0.1/p.zip", "ab", "2026-12-01", "Correções."}};
  };
  RespostasCaixas caixas({QMessageBox::Ok});
  j.ui._verificarAtualizacoes(true);  // as at start
  j.esperar_verificacao();
  EXPECT_TRUE(caixas.vistas.empty()) << "a silent check shows nothing";
  EXPECT_EQ(j.ui.actionVerificar_Atualiza_es->text(), QStringLiteral("Instalar Atualização"));
  EXPECT_EQ(j.ui._mensagemBarra->text(), QStringLiteral("Está disponível a versão 9.9.9 — Ajuda ▸ \"Instalar Atualização\""));

  // An open check says what it found.
  j.ui._verificarAtualizacoes(false);
  j.esperar_verificacao();
  ASSERT_EQ(caixas.vistas.size(), 1u);
  EXPECT_EQ(caixas.vistas[0].titulo, QStringLiteral("Atualizações"));
  EXPECT_EQ(caixas.vistas[0].texto,
            QStringLiteral("Está disponível a versão 9.9.9.\nPublicada a 2026-12-01.\nCorreções.\n"
                           "Clique em \"Instalar Atualização\" no menu Ajuda para a instalar."));

  // The first round's install throws and the second succeeds; the window should quit only after
  // the second.
  for (const bool falha : {true, false}) {
    std::optional<std::string> versao, pasta;
    // falha is captured by value so each round's stub keeps its own setting; versao and pasta
    // record what the install was given.
    j.ui.acoes.instalar_atualizacao = [&, falha](const InfoAtualizacao& info, const std::optional<std::string>& p) {
      versao = info.versao;
      pasta = p;
      if (falha) throw ErroAtualizacao("A descarga falhou.");
      return ResultadoAcao{{}, info};
    };
    j.ui.actionVerificar_Atualiza_es->trigger();
    // The menu entry starts the install thread at once, with no question box.
    EXPECT_NE(j.ui.thread, nullptr) << "started at once, nothing asked";
    j.esperar_fim();
    EXPECT_EQ(versao, "9.9.9");
    EXPECT_EQ(pasta, j.compromisso.string());
    EXPECT_EQ(j.ui.atualizacao_lancada, !falha) << "the window quits only after a clean install";
    // The count stays at the one box from the open check, so neither round showed a box.
    EXPECT_EQ(caixas.vistas.size(), 1u) << "no question, no box";
    // The progress dialog left open by a round is closed before the next round.
    if (j.dialogo()) j.dialogo()->close();
  }
}

// A check that raises: silent, nothing changes; open, the "Erro" box. A known update stays known.
TEST(Menus, VerificacaoQueFalha) {
  Janela j;
  j.ui.acoes.verificar_atualizacoes = []() -> ResultadoAcao { throw std::runtime_error("resposta ilegível"); };
  // An update is already known, so the test can see that a failing check leaves it in place.
  j.ui._atualizacao_disponivel = InfoAtualizacao{.versao = "9.9.9"};
  j.ui.actionVerificar_Atualiza_es->setText(QStringLiteral("Instalar Atualização"));
  RespostasCaixas caixas({QMessageBox::Ok});
  j.ui._verificarAtualizacoes(true);
  j.esperar_verificacao();
  EXPECT_TRUE(caixas.vistas.empty());
  j.ui._verificarAtualizacoes(false);
  j.esperar_verificacao();
  ASSERT_EQ(caixas.vistas.size(), 1u);
  EXPECT_EQ(caixas.vistas[0].titulo, QStringLiteral("Erro"));
  EXPECT_EQ(caixas.vistas[0].texto, QStringLiteral("Não foi possível verificar as atualizações: resposta ilegível"));
  EXPECT_EQ(j.ui._atualizacao_disponivel->versao, "9.9.9");
  EXPECT_EQ(j.ui.actionVerificar_Atualiza_es->text(), QStringLiteral("Instalar Atualização"));
}

}  // namespace
