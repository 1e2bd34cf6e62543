#include "app/erros.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace corvalis;

namespace {

// Which of the handlers the program uses catches each kind.
struct Apanhado {
  bool esperado = false;
  bool valor = false;
  bool padrao = false;
};

template <typename E>
Apanhado apanhar(E erro) {
  Apanhado a;
  try { throw erro; } catch (const ErroEsperado&) { a.esperado = true; } catch (...) {}
  try { throw erro; } catch (const ErroDeValor&) { a.valor = true; } catch (...) {}
  try { throw erro; } catch (const std::exception&) { a.padrao = true; } catch (...) {}
  return a;
}

TEST(Erros, CadaTipoEApanhadoPelosHandlersCertos) {
  const Apanhado dados = apanhar(ErroDeDados("x"));
  EXPECT_TRUE(dados.esperado && dados.valor && dados.padrao);

  const Apanhado confianca = apanhar(ConfiancaExigeTotalidade("x"));
  EXPECT_FALSE(confianca.esperado);
  EXPECT_TRUE(confianca.valor && confianca.padrao);

  const Apanhado esperado = apanhar(ErroEsperado("x"));
  EXPECT_TRUE(esperado.esperado && esperado.padrao);
  EXPECT_FALSE(esperado.valor);

  const Apanhado atualizacao = apanhar(ErroAtualizacao("x"));
  EXPECT_FALSE(atualizacao.esperado || atualizacao.valor);
  EXPECT_TRUE(atualizacao.padrao);
}

TEST(Erros, MensagemEOrigemNoRastreio) {
  const int linha = __LINE__ + 1;
  const ErroDeDados erro("Folha 'SNC' vazia");
  EXPECT_STREQ(erro.what(), "Folha 'SNC' vazia");
  EXPECT_TRUE(e_erro_esperado(erro));
  EXPECT_FALSE(e_erro_esperado(ConfiancaExigeTotalidade("x")));

  const std::string rastreio = rastreio_tecnico(erro);
  EXPECT_NE(rastreio.find("ErroDeDados: Folha 'SNC' vazia"), std::string::npos) << rastreio;
  EXPECT_NE(rastreio.find("erros_test.cpp:" + std::to_string(linha)), std::string::npos) << rastreio;
}

TEST(Erros, RastreioDeExcecoesAlheias) {
  EXPECT_EQ(rastreio_tecnico(std::make_exception_ptr(std::out_of_range("índice 7"))),
            "std::out_of_range: índice 7");
  EXPECT_NE(rastreio_tecnico(std::make_exception_ptr(42)).find("int"), std::string::npos);
}

}  // namespace
