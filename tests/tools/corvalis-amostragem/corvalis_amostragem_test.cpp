// corvalis-amostragem: one case on the command line, or a grid of cases through standard input.
#include <gtest/gtest.h>

#include <fstream>

#include "apoio/ferramentas.hpp"
#include "apoio/temporario.hpp"

namespace {

TEST(CorvalisAmostragem, UmCasoOuMuitos) {
  apoio::PastaTemporaria pasta;
  struct Caso {
    std::string argumentos;
    int estado;
    std::string saida;
    std::string erro;
  };
  // Each case holds the arguments, the expected exit status, the exact standard output and a piece
  // of text that standard error must contain. Rejected values end with status 1 and usage errors
  // with status 2, and the second case shows that a comma works as the decimal mark.
  const Caso casos[] = {
      {"dimensao 1000000 50000 0.95 0", 0, "59\n", ""},
      {"dimensao 2,5 2,5 0,95 0", 0, "1\n", ""},
      {"dimensao 100 10 0.95 10", 1, "", "só é atingível analisando a totalidade"},
      {"dimensao 100 10 1.5 0", 1, "", "O nível de confiança tem de estar entre 0 e 1."},
      {"dimensao 100 dez 0.95 0", 2, "", "valor inválido: 'dez'"},
      {"dimensao 100 10", 2, "", "uso: corvalis-amostragem"},
      {"", 2, "", "uso: corvalis-amostragem"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.argumentos);
    const apoio::Execucao r = apoio::executar_ferramenta(pasta.caminho(), "corvalis-amostragem", c.argumentos);
    EXPECT_EQ(r.estado, c.estado) << r.erros;
    EXPECT_EQ(r.saida, c.saida);
    // The search for an empty string always succeeds, so cases with an empty `erro` only check the
    // status and the output.
    EXPECT_NE(r.erros.find(c.erro), std::string::npos) << r.erros;
  }

  // The grid has one case per line, and the first line ends in "\r\n", so the Windows line ending
  // must still parse. The third line has an error larger than the population and the last line has
  // only three values.
  std::ofstream(pasta / "grelha.txt") << "1000000;50000;0.95;1\r\n100;10;0.95;10\n100;101;0.95;0\n1;2;3\n";
  // The "-" after dimensao makes the tool read the grid from standard input, which the shell
  // redirects from the file.
  const apoio::Execucao grelha =
      apoio::executar_ferramenta(pasta.caminho(), "corvalis-amostragem", "dimensao - < '" + (pasta / "grelha.txt").string() + "'");
  // Lines that fail do not change the exit status: each one prints "erro: ..." in its place in the
  // output and the run still ends with status 0.
  EXPECT_EQ(grelha.estado, 0);
  EXPECT_EQ(grelha.saida,
            "93\ntotalidade\nerro: O erro tolerado é superior à dimensão da população, pelo que não é possível gerar uma "
            "amostra por procedimentos estatísticos.\nerro: a linha devia ter quatro valores separados por ';'\n");
}

}  // namespace
