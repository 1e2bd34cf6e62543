#include "reconciliacoes_apoio.hpp"

#include <cstdio>
#include <stdexcept>

#include "app/demonstracoes_financeiras/balancete.hpp"
#include "ooxml/worksheet.hpp"

namespace corvalis::apoio_reconciliacoes {

ExtratoPartilhado ledger(const std::vector<Lancamento>& lancamentos) {
  std::vector<std::string> nomes;
  nomes.reserve(lancamentos.size());
  for (const Lancamento& l : lancamentos) nomes.push_back(l.nome.empty() ? "Conta " + l.conta : l.nome);
  std::vector<LinhaExtrato> linhas;
  for (std::size_t i = 0; i < lancamentos.size(); ++i) {
    const Lancamento& l = lancamentos[i];
    LinhaExtrato e;
    e.conta = l.conta;
    e.descricao_conta = nomes[i];
    e.saldo = l.saldo;
    e.data = std::chrono::year(2024) / 1 / 1;
    e.descricao = l.abertura ? "Saldo de abertura" : "Lançamento";
    e.movimento = l.abertura ? std::string_view() : std::string_view(l.movimento);
    e.diario = l.abertura ? "" : "1";
    linhas.push_back(e);
  }
  return std::make_shared<const ExtratoOuBalancete>(Extrato(linhas));
}

ExtratoPartilhado balancete(const std::vector<LinhaBalancete>& linhas) {
  std::vector<LinhaBalanceteAnalitico> analiticas;
  for (const LinhaBalancete& l : linhas) {
    LinhaBalanceteAnalitico a;
    a.codigo = l.conta;
    a.descricao = "Conta " + l.conta;
    a.tipo = "M";
    a.abertura_devedora = l.abertura_devedora;
    a.abertura_credora = l.abertura_credora;
    a.movimento_devedor = l.movimento_devedor;
    a.movimento_credor = l.movimento_credor;
    analiticas.push_back(a);
  }
  return std::make_shared<const ExtratoOuBalancete>(Balancete::from_balancete_analitico(analiticas));
}

std::string copia_do_modelo(const fs::path& pasta, const std::string& nome) {
  const fs::path modelo = fs::path(CORVALIS_BIN) / nome;
  if (!fs::exists(modelo)) throw std::runtime_error(modelo.string() + " is missing: build corvalis_modelos");
  const fs::path copia = pasta / nome;
  fs::copy_file(modelo, copia, fs::copy_options::overwrite_existing);
  return copia.string();
}

std::string celula(const ooxml::Worksheet& ws, const ooxml::CellRef& ref) {
  if (const auto f = ws.formula(ref)) return "=" + f->text;
  const ooxml::CellValue v = ws.value(ref);
  if (const auto* t = std::get_if<std::string>(&v)) return *t;
  if (const auto* d = std::get_if<double>(&v)) {
    char texto[64];
    std::snprintf(texto, sizeof texto, "%.15g", *d);
    return texto;
  }
  return "";
}

std::string linha(const ooxml::Worksheet& ws, std::uint32_t r, std::uint32_t primeira, std::uint32_t ultima) {
  std::string s;
  for (std::uint32_t c = primeira; c <= ultima; ++c) s.append(c == primeira ? "" : " | ").append(celula(ws, {r, c}));
  return s;
}

}  // namespace corvalis::apoio_reconciliacoes
