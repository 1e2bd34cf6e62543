#include "app/saft_parser/saft_parser.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <exception>

#include "app/erros.hpp"
#include "app/saft_parser/saft_comum.hpp"

namespace corvalis {

using namespace saft_comum;

namespace {

bool digito(char c) noexcept { return c >= '0' && c <= '9'; }

// Decimal floating-point notation: [+-]? (digits [. digits?] | . digits) ([eE] [+-]? digits)?
// Returns the decimal exponent of the leading digit (for telling overflow from underflow), or
// nullopt when the text is not in that notation.
std::optional<long> notacao_decimal(std::string_view texto) noexcept {
  std::size_t i = 0;
  if (i < texto.size() && (texto[i] == '+' || texto[i] == '-')) ++i;
  long inteiros = 0, zeros_fracao = 0;
  bool significativo = false, algum = false;
  for (; i < texto.size() && digito(texto[i]); ++i, algum = true) {
    if (texto[i] != '0') significativo = true;
    if (significativo) ++inteiros;
  }
  if (i < texto.size() && texto[i] == '.') {
    for (++i; i < texto.size() && digito(texto[i]); ++i, algum = true) {
      if (texto[i] != '0') significativo = true;
      if (!significativo) ++zeros_fracao;
    }
  }
  if (!algum) return std::nullopt;
  long expoente = 0;
  if (i < texto.size() && (texto[i] == 'e' || texto[i] == 'E')) {
    ++i;
    bool negativo = false;
    if (i < texto.size() && (texto[i] == '+' || texto[i] == '-')) negativo = texto[i++] == '-';
    if (i == texto.size()) return std::nullopt;
    for (; i < texto.size() && digito(texto[i]); ++i) expoente = std::min(expoente * 10 + (texto[i] - '0'), 100000L);
    if (negativo) expoente = -expoente;
  }
  if (i != texto.size()) return std::nullopt;
  return (inteiros > 0 ? inteiros : -zeros_fracao) + expoente;
}

std::string onde_totais(std::string_view ficheiro) {
  return "SAF-T '" + std::string(ficheiro) + "', GeneralLedgerEntries";
}

}  // namespace

namespace saft_comum {

std::optional<double> converter_numero(std::string_view texto) noexcept {
  const std::optional<long> expoente = notacao_decimal(texto);
  if (!expoente) return std::nullopt;
  const bool negativo = texto.front() == '-';
  if (texto.front() == '+' || texto.front() == '-') texto.remove_prefix(1);
  double valor = 0.0;
  const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
  if (erro == std::errc::result_out_of_range) {
    // Too small rounds to zero, as any reader of decimal text does; too large is infinite.
    if (*expoente >= 0) return std::nullopt;
    valor = 0.0;
  } else if (erro != std::errc() || fim != texto.data() + texto.size() || !std::isfinite(valor)) {
    return std::nullopt;
  }
  return negativo ? -valor : valor;
}

std::string mensagem_nao_numero(std::string_view onde, std::string_view elemento, std::string_view valor) {
  std::string mensagem(onde);
  mensagem += ": o elemento <";
  mensagem += elemento;
  mensagem += "> tem o valor '";
  mensagem += valor;
  mensagem += "', que não é um número (use o ponto como separador decimal, sem separador de milhares).";
  return mensagem;
}

std::string onde_conta(std::string_view ficheiro, std::string_view conta) {
  return "SAF-T '" + std::string(ficheiro) + "', conta '" + std::string(conta) + "'";
}

std::string onde_transacao(std::string_view ficheiro, std::string_view transacao) {
  return "SAF-T '" + std::string(ficheiro) + "', transação '" + std::string(transacao) + "'";
}

std::string mensagem_em_falta(std::string_view ficheiro, std::string_view quem, std::string_view transacao,
                              const std::vector<std::string_view>& elementos) {
  std::string mensagem = "SAF-T '" + std::string(ficheiro) + "': " + std::string(quem) + " ";
  mensagem += transacao.empty() ? "transação sem <TransactionID>" : "transação '" + std::string(transacao) + "'";
  mensagem += " não tem o(s) elemento(s) obrigatório(s) ";
  for (std::size_t i = 0; i < elementos.size(); ++i) {
    if (i > 0) mensagem += ", ";
    mensagem += '<';
    mensagem += elementos[i];
    mensagem += '>';
  }
  mensagem += ". Corrija o ficheiro no software de contabilidade e volte a exportá-lo.";
  return mensagem;
}

}  // namespace saft_comum

bool e_categoria_analitica(std::string_view categoria) noexcept {
  return std::find(CATEGORIAS_ANALITICAS.begin(), CATEGORIAS_ANALITICAS.end(), categoria) !=
         CATEGORIAS_ANALITICAS.end();
}

double _numero(std::string_view texto, std::string_view onde, std::string_view elemento) {
  const std::string_view aparado = parsing::trim(texto);
  if (aparado.empty()) return 0.0;
  if (const std::optional<double> valor = converter_numero(aparado)) return *valor;
  throw ErroEsperado(mensagem_nao_numero(onde, elemento, aparado));
}

Decimal _decimal(std::string_view texto, std::string_view onde, std::string_view elemento) {
  const std::string_view aparado = parsing::trim(texto);
  if (aparado.empty()) return Decimal();
  if (std::optional<Decimal> valor = Decimal::ler(aparado)) return *valor;
  throw ErroEsperado(mensagem_nao_numero(onde, elemento, aparado));
}

// ---------------------------------------------------------------------------------------------
// get_general_ledger_accounts

namespace {

class ProdutorContas final : public SequenciaSaft<ContaSaft>::Produtor, public ProdutorXml<std::deque<ContaSaft>> {
 public:
  explicit ProdutorContas(const std::string& caminho) : ProdutorXml(caminho) {}

  std::optional<ContaSaft> proxima() override {
    if (!ha_registo()) return std::nullopt;
    ContaSaft conta = std::move(_fila.front());
    _fila.pop_front();
    return conta;
  }

  bool inicio(Nome nome, const char*, const std::vector<Nome>& caminho) override {
    // The chart precedes the ledger entries and the documents: nothing of it can follow them.
    if (nome == Nome::GeneralLedgerEntries || nome == Nome::SourceDocuments) _leitor.parar();
    if (nome == Nome::Account) _conta.limpar();
    return pai_de(caminho) == Nome::Account && e_filho_de_conta(nome);
  }

  void fim(Nome nome, const char*, const std::vector<Nome>& caminho, const Texto& texto) override {
    if (pai_de(caminho) == Nome::Account) {
      _conta.receber(nome, texto);
    } else if (nome == Nome::Account) {
      const std::string onde = onde_conta(_leitor.nome_ficheiro(), _conta.codigo.valor);
      ContaSaft conta;
      conta.codigo = parsing::trim(_conta.codigo.valor);
      conta.descricao = parsing::trim(_conta.descricao.valor);
      conta.categoria = parsing::trim(_conta.categoria.valor);
      conta.codigo_agregadora = parsing::trim(_conta.agregadora.valor);
      conta.abertura_devedora = _numero(_conta.debito.valor, onde, "OpeningDebitBalance");
      conta.abertura_credora = _numero(_conta.credito.valor, onde, "OpeningCreditBalance");
      _fila.push_back(std::move(conta));
    } else if (nome == Nome::GeneralLedgerAccounts) {
      _leitor.parar();
    }
  }

 private:
  ContaEmCurso _conta;
};

}  // namespace

SequenciaSaft<ContaSaft> get_general_ledger_accounts(const std::string& file_path) {
  return SequenciaSaft<ContaSaft>(std::make_unique<ProdutorContas>(file_path));
}

// ---------------------------------------------------------------------------------------------
// ler_totais, read_saft_header, read_taxonomy_reference: small readers that run to their stop.

namespace {

class OuvinteTotais final : public leitor_xml::Ouvinte {
 public:
  bool inicio(Nome nome, const char*, const std::vector<Nome>& caminho) override {
    const Nome pai = pai_de(caminho);
    switch (nome) {
      case Nome::Journal:
      case Nome::SourceDocuments: leitor->parar(); return false;
      case Nome::Account: _conta.limpar(); return false;
      case Nome::TotalDebit:
      case Nome::TotalCredit: return pai == Nome::GeneralLedgerEntries;
      default: return pai == Nome::Account && e_filho_de_conta(nome);
    }
  }

  void fim(Nome nome, const char*, const std::vector<Nome>& caminho, const Texto& texto) override {
    const Nome pai = pai_de(caminho);
    if (pai == Nome::Account) {
      _conta.receber(nome, texto);
    } else if (nome == Nome::Account) {
      const std::string_view categoria = parsing::trim(_conta.categoria.valor);
      if (e_categoria_analitica(categoria)) totais.tem_contas_analiticas = true;
      if (categoria == "GM") {
        const std::string onde = onde_conta(leitor->nome_ficheiro(), _conta.codigo.valor);
        totais.abertura_devedora += _decimal(_conta.debito.valor, onde, "OpeningDebitBalance");
        totais.abertura_credora += _decimal(_conta.credito.valor, onde, "OpeningCreditBalance");
      }
    } else if (pai == Nome::GeneralLedgerEntries && (nome == Nome::TotalDebit || nome == Nome::TotalCredit)) {
      const bool debito = nome == Nome::TotalDebit;
      (debito ? totais.debito_declarado : totais.credito_declarado) =
          _decimal(texto.valor, onde_totais(leitor->nome_ficheiro()), debito ? "TotalDebit" : "TotalCredit");
    } else if (nome == Nome::GeneralLedgerEntries) {
      leitor->parar();
    }
  }

  LeitorXml* leitor = nullptr;
  TotaisSaft totais;

 private:
  ContaEmCurso _conta;
};

class OuvinteCabecalho final : public leitor_xml::Ouvinte {
 public:
  bool inicio(Nome nome, const char*, const std::vector<Nome>& caminho) override {
    if (_profundidade == 0) {
      if (nome == Nome::Header) {
        _profundidade = caminho.size();
      } else if (nome == Nome::MasterFiles || nome == Nome::GeneralLedgerEntries || nome == Nome::SourceDocuments) {
        leitor->parar();  // the Header comes first: past it, the file has none
      }
      return false;
    }
    return caminho.size() == _profundidade + 1;
  }

  void fim(Nome nome, const char* nome_local, const std::vector<Nome>& caminho, const Texto& texto) override {
    if (_profundidade == 0) return;
    if (caminho.size() == _profundidade + 1) {
      cabecalho[nome_local] = texto.presente ? std::optional<std::string>(texto.valor) : std::nullopt;
    } else if (caminho.size() == _profundidade && nome == Nome::Header) {
      leitor->parar();
    }
  }

  LeitorXml* leitor = nullptr;
  std::map<std::string, std::optional<std::string>> cabecalho;

 private:
  std::size_t _profundidade = 0;  // depth of the first Header, 0 before it
};

class OuvinteTaxonomia final : public leitor_xml::Ouvinte {
 public:
  bool inicio(Nome nome, const char*, const std::vector<Nome>&) override {
    // The reference lives among the master files: it cannot follow the ledger entries.
    if (nome == Nome::GeneralLedgerEntries || nome == Nome::SourceDocuments) leitor->parar();
    return nome == Nome::TaxonomyReference;
  }

  void fim(Nome nome, const char*, const std::vector<Nome>&, const Texto& texto) override {
    if (nome != Nome::TaxonomyReference) return;
    if (texto.presente) referencia = std::string(texto.valor);
    leitor->parar();
  }

  LeitorXml* leitor = nullptr;
  std::optional<std::string> referencia;
};

template <typename O>
O& ler_ate_parar(const std::string& caminho, O& ouvinte) {
  LeitorXml leitor(plataforma::caminho_utf8(caminho), ouvinte);
  ouvinte.leitor = &leitor;
  leitor.ler_tudo();
  ouvinte.leitor = nullptr;
  return ouvinte;
}

}  // namespace

TotaisSaft ler_totais(const std::string& file_path) {
  OuvinteTotais ouvinte;
  return ler_ate_parar(file_path, ouvinte).totais;
}

std::map<std::string, std::optional<std::string>> read_saft_header(const std::string& file_path) {
  OuvinteCabecalho ouvinte;
  return std::move(ler_ate_parar(file_path, ouvinte).cabecalho);
}

std::optional<std::string> read_taxonomy_reference(const std::string& file_path) {
  OuvinteTaxonomia ouvinte;
  return std::move(ler_ate_parar(file_path, ouvinte).referencia);
}

}  // namespace corvalis
