/*
 * Stores ledger rows compactly: each row keeps its plain values and end offsets into one shared
 * string that holds all its texts back to back. `acrescentar` appends rows, and `linha` rebuilds a
 * whole LinhaExistente from them.
 */
#include "app/excel_writer/substantive/diff_extrato_linhas.hpp"

namespace corvalis::diff_extrato::detail {

void LinhasExistentes::reservar(std::size_t linhas) {
  _linhas.reserve(linhas);
  // Assumes about 32 text characters per row, so most ledgers fill `_textos` without reallocating.
  _textos.reserve(linhas * 32);
}

void LinhasExistentes::acrescentar(const Valores& valores, const std::array<std::string_view, TEXTOS>& textos) {
  Linha& l = _linhas.emplace_back();
  l.valores = valores;
  l.inicio = _textos.size();
  for (std::size_t t = 0; t < TEXTOS; ++t) {
    _textos += textos[t];
    // Ends are cumulative from `inicio`. For example, texts "12" and "Caixa" give fim 2 and 7, so
    // `texto` reads NOME_CONTA from 2 to 7.
    l.fim[t] = static_cast<std::uint32_t>(_textos.size() - l.inicio);
  }
}

void LinhasExistentes::acrescentar(const LinhaExistente& e) {
  Valores v;
  v.physical_row = e.physical_row;
  v.numero_linha = e.numero_linha;
  v.data = e.data;
  v.saldo = e.saldo;
  v.tem_tipo = e.tipo.has_value();
  v.sinalizada = e.sinalizada();
  // An absent text is stored empty. The flags keep absence apart from an empty value.
  const std::string_view tipo = v.tem_tipo ? std::string_view(*e.tipo) : std::string_view();
  const std::string_view tinta = v.sinalizada ? std::string_view(*e.tinta) : std::string_view();
  acrescentar(v, {e.conta, e.nome_conta, e.descricao, e.documento, e.movimento, e.diario, tipo, tinta});
}

LinhaExistente LinhasExistentes::linha(std::size_t i) const {
  const Valores& v = valores(i);
  LinhaExistente e;
  e.physical_row = v.physical_row;
  e.numero_linha = v.numero_linha;
  e.conta = texto(i, CONTA);
  e.nome_conta = texto(i, NOME_CONTA);
  e.data = v.data;
  e.descricao = texto(i, DESCRICAO);
  e.documento = texto(i, DOCUMENTO);
  e.movimento = texto(i, MOVIMENTO);
  e.diario = texto(i, DIARIO);
  e.saldo = v.saldo;
  // Only the flags restore the optionals, so a present but empty text comes back present.
  if (v.sinalizada) e.tinta = std::string(texto(i, TINTA));
  if (v.tem_tipo) e.tipo = std::string(texto(i, TIPO));
  return e;
}

}  // namespace corvalis::diff_extrato::detail
