#pragma once

// What the SAF-T readers share inside saft_parser: number and message helpers, the fields of the
// element in hand, and the driver of the lazy readers. Not for use outside this folder.

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/plataforma.hpp"
#include "app/saft_parser/leitor_xml.hpp"
#include "parsing/text.hpp"

namespace corvalis {

namespace saft_comum {

using leitor_xml::LeitorXml;
using leitor_xml::Nome;
using leitor_xml::Texto;

// A finite double from decimal floating-point notation, or nullopt.
std::optional<double> converter_numero(std::string_view texto) noexcept;

// The message of an amount that is not a number.
std::string mensagem_nao_numero(std::string_view onde, std::string_view elemento, std::string_view valor);

// Where a message points: an account, a transaction.
std::string onde_conta(std::string_view ficheiro, std::string_view conta);
std::string onde_transacao(std::string_view ficheiro, std::string_view transacao);

// `quem` is "a" for the transaction itself, "uma linha da" for one of its lines.
std::string mensagem_em_falta(std::string_view ficheiro, std::string_view quem, std::string_view transacao,
                              const std::vector<std::string_view>& elementos);

inline Nome pai_de(const std::vector<Nome>& caminho) noexcept {
  return caminho.size() >= 2 ? caminho[caminho.size() - 2] : Nome::OUTRO;
}

inline bool e_linha(Nome nome) noexcept {
  return nome == Nome::DebitLine || nome == Nome::CreditLine || nome == Nome::Line;
}

// One child element's text; the first occurrence wins.
struct Campo {
  std::string valor;
  bool visto = false;

  void definir(const Texto& texto) {
    if (visto) return;
    valor.assign(texto.valor);
    visto = true;
  }
  void limpar() noexcept {
    valor.clear();
    visto = false;
  }
};

// The children of the Account in hand.
struct ContaEmCurso {
  Campo codigo, descricao, debito, credito, categoria, agregadora;

  void limpar() noexcept {
    for (Campo* campo : {&codigo, &descricao, &debito, &credito, &categoria, &agregadora}) campo->limpar();
  }
  // Takes the text of a child of Account; false when the name is not one of them.
  bool receber(Nome nome, const Texto& texto) {
    switch (nome) {
      case Nome::AccountID: codigo.definir(texto); return true;
      case Nome::AccountDescription: descricao.definir(texto); return true;
      case Nome::OpeningDebitBalance: debito.definir(texto); return true;
      case Nome::OpeningCreditBalance: credito.definir(texto); return true;
      case Nome::GroupingCategory: categoria.definir(texto); return true;
      case Nome::GroupingCode: agregadora.definir(texto); return true;
      default: return false;
    }
  }
};

inline bool e_filho_de_conta(Nome nome) noexcept {
  switch (nome) {
    case Nome::AccountID:
    case Nome::AccountDescription:
    case Nome::OpeningDebitBalance:
    case Nome::OpeningCreditBalance:
    case Nome::GroupingCategory:
    case Nome::GroupingCode: return true;
    default: return false;
  }
}

// A reader that hands records out one at a time: the parser runs one chunk at a time and the
// records of that chunk wait in `_fila` (a queue with empty()); a fault waits until they have all
// been handed out.
template <typename Fila>
class ProdutorXml : public leitor_xml::Ouvinte {
 protected:
  explicit ProdutorXml(const std::string& caminho) : _leitor(plataforma::caminho_utf8(caminho), *this) {}

  // True when a record waits in the queue; false at the end. Throws a waiting fault.
  bool ha_registo() {
    while (_fila.empty()) {
      if (_erro) std::rethrow_exception(std::exchange(_erro, nullptr));
      if (_fim) return false;
      try {
        if (!_leitor.avancar()) _fim = true;
      } catch (...) {
        _erro = std::current_exception();
        _fim = true;
      }
    }
    return true;
  }

  Fila _fila;
  LeitorXml _leitor;

 private:
  std::exception_ptr _erro;
  bool _fim = false;
};

}  // namespace saft_comum

}  // namespace corvalis
