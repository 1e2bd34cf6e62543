/*
 * Exercises the progress dialog and its line-splitting stream buffer through table-driven cases.
 * EscritorDeSinal takes writes, either directly or as the buffer of a std::ostream, and hands each
 * finished line to a callback with a flag that is true when the line ended in a carriage return.
 * The dialog's acrescentar_linha takes the same pair of text and flag. concluir ends the run: it
 * picks the title and final text from the warnings and the kind of exception it is given, and only
 * after it may the dialog be closed.
 */
#include "app/gui/dialogo_progresso.hpp"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <stdexcept>
#include <utility>
#include <vector>

#include "app/erros.hpp"
#include "app/gui/janela_apoio.hpp"
#include "app/gui/thread_acao.hpp"

using namespace corvalis;

namespace {

// Reads the full text of the dialog's editor named "texto"; filho throws when there is no such
// child, so a renamed widget fails the test instead of crashing it.
QString texto_de(const DialogoProgresso& dialogo) { return filho<QPlainTextEdit>(&dialogo, "texto")->toPlainText(); }

TEST(EscritorDeSinal, CortaAsLinhasPeloTerminador) {
  struct Caso {
    const char* nome;
    std::vector<std::string> escritas;
    std::vector<std::pair<std::string, bool>> linhas;
  };
  // '\n' ends a line with flag false and '\r' ends one with flag true, so "\r\n" gives two lines,
  // the second empty; text with no terminator stays buffered even through flush().
  const Caso casos[] = {
      {"line feed", {"um\n", "dois\n"}, {{"um", false}, {"dois", false}}},
      {"carriage return is temporary", {"10%\r20%\r"}, {{"10%", true}, {"20%", true}}},
      {"CR then LF: an empty line follows", {"fim\r\n"}, {{"fim", true}, {"", false}}},
      {"a line split over writes", {"a", "b", "c\nd"}, {{"abc", false}}},
      {"an unended line is never emitted", {"sem fim"}, {}},
      {"several lines in one write", {"x\ny\rz\n"}, {{"x", false}, {"y", true}, {"z", false}}},
  };
  for (const Caso& caso : casos) {
    std::vector<std::pair<std::string, bool>> emitidas;
    // A new writer for each case, so text buffered in one case cannot spill into the next.
    EscritorDeSinal escritor([&](const std::string& linha, bool substituir) { emitidas.emplace_back(linha, substituir); });
    for (const std::string& escrita : caso.escritas) escritor.write(escrita);
    // flush() is called on purpose: the "sem fim" case expects it not to push out an unended line.
    escritor.flush();
    EXPECT_EQ(emitidas, caso.linhas) << caso.nome;
  }
}

TEST(EscritorDeSinal, ServeDeBufferDeUmOstream) {
  std::vector<std::string> emitidas;
  EscritorDeSinal escritor([&](const std::string& linha, bool) { emitidas.push_back(linha); });
  std::ostream saida(&escritor);
  // "Conta " and 42 arrive as separate writes but make one line; std::endl adds the '\n' that ends
  // "ação", whose UTF-8 bytes pass through unchanged.
  saida << "Conta " << 42 << '\n' << std::flush << "ação" << std::endl;
  EXPECT_EQ(emitidas, (std::vector<std::string>{"Conta 42", "ação"}));
}

TEST(DialogoProgresso, LinhasTemporariasSobrepoem) {
  aplicacao_de_teste();
  struct Caso {
    const char* nome;
    std::vector<std::pair<const char*, bool>> linhas;
    const char* esperado;
  };
  // A temporary line replaces the line before it only when that line was also temporary: in the
  // first case "1" gives way to "2", but "3" lands below "2".
  const Caso casos[] = {
      {"two temporary, then ordinary", {{"1", true}, {"2", true}, {"3", false}}, "2\n3"},
      {"ordinary then temporary: not overwritten", {{"a", false}, {"b", true}}, "a\nb"},
      {"ordinary after temporary lands below", {{"t", true}, {"o", false}, {"u", true}}, "t\no\nu"},
  };
  for (const Caso& caso : casos) {
    // A fresh dialog for each case, so lines from one case never affect the next.
    DialogoProgresso dialogo;
    for (const auto& [texto, substituir] : caso.linhas) dialogo.acrescentar_linha(QString::fromUtf8(texto), substituir);
    EXPECT_EQ(texto_de(dialogo), QString::fromUtf8(caso.esperado)) << caso.nome;
  }
}

TEST(DialogoProgresso, ConclusaoPeloTipoDeErro) {
  aplicacao_de_teste();
  struct Caso {
    const char* nome;
    std::exception_ptr erro;
    std::vector<std::string> avisos;
    const char* titulo;
    std::vector<const char*> contem;
    std::vector<const char*> nao_contem;
  };
  // A data error shows only its message under "Não foi possível concluir"; an ErroDeValor, a
  // foreign std::exception or a non-std value gets the "Erro" title, an "ERRO:" line and, when it
  // has one, its type name; the ErroDeValor text must also name this test file followed by a
  // colon, the place where it was made.
  const Caso casos[] = {
      {"clean, no warning", nullptr, {}, "Concluído", {"Concluído."}, {"aviso(s)"}},
      {"clean, two warnings", nullptr, {"primeiro", "segundo"}, "Concluído",
       {"Concluído.\n2 aviso(s):\n  - primeiro\n  - segundo"}, {}},
      {"data error", std::make_exception_ptr(ErroDeDados("Dados em falta na folha.")), {}, "Não foi possível concluir",
       {"Dados em falta na folha."}, {"ERRO", "ErroDeDados", "Concluído"}},
      {"value error is a defect", std::make_exception_ptr(ErroDeValor("índice fora")), {}, "Erro",
       {"ERRO: índice fora", "ErroDeValor: índice fora", "dialogo_progresso_test.cpp:"}, {"Concluído"}},
      {"foreign exception", std::make_exception_ptr(std::out_of_range("map::at")), {}, "Erro",
       {"ERRO: map::at", "std::out_of_range: map::at"}, {}},
      {"not even std::exception", std::make_exception_ptr(42), {}, "Erro", {"ERRO: int"}, {}},
  };
  for (const Caso& caso : casos) {
    DialogoProgresso dialogo;
    // A line written before concluir shows that the conclusion is appended below the existing text
    // rather than replacing it, which the startsWith check below relies on.
    dialogo.acrescentar_linha(QStringLiteral("A iniciar..."), false);
    dialogo.concluir(caso.avisos, caso.erro);
    EXPECT_FALSE(dialogo.em_execucao()) << caso.nome;
    EXPECT_EQ(dialogo.windowTitle(), QString::fromUtf8(caso.titulo)) << caso.nome;
    const QString texto = texto_de(dialogo);
    EXPECT_TRUE(texto.startsWith("A iniciar...\n")) << caso.nome;
    for (const char* parte : caso.contem) EXPECT_TRUE(texto.contains(QString::fromUtf8(parte))) << caso.nome << ": " << parte << "\n" << texto.toStdString();
    for (const char* parte : caso.nao_contem) EXPECT_FALSE(texto.contains(QString::fromUtf8(parte))) << caso.nome << ": " << parte;
  }
}

TEST(DialogoProgresso, SoFechaDepoisDeConcluir) {
  aplicacao_de_teste();
  DialogoProgresso dialogo;
  dialogo.show();
  // Key events only reach a window that is really shown, so the test waits until the dialog is
  // exposed.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialogo));
  auto* fechar = filho<QDialogButtonBox>(&dialogo, "botoes")->button(QDialogButtonBox::Close);
  EXPECT_EQ(fechar->text(), QStringLiteral("Fechar"));
  EXPECT_FALSE(fechar->isEnabled());
  EXPECT_EQ(dialogo.windowTitle(), QStringLiteral("A processar…"));

  // While the run is going, Escape and the title-bar close are both refused; close() returns false
  // because the close is ignored.
  QTest::keyClick(&dialogo, Qt::Key_Escape);
  EXPECT_TRUE(dialogo.isVisible()) << "Escape while running";
  EXPECT_FALSE(dialogo.close()) << "title-bar close while running";
  EXPECT_TRUE(dialogo.isVisible());

  // After concluir the Close button is enabled and Escape closes the dialog.
  dialogo.concluir({}, nullptr);
  EXPECT_TRUE(fechar->isEnabled());
  QTest::keyClick(&dialogo, Qt::Key_Escape);
  EXPECT_FALSE(dialogo.isVisible()) << "Escape after the end";
}

}  // namespace
