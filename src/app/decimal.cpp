#include "app/decimal.hpp"

#include <algorithm>
#include <charconv>

namespace corvalis {

namespace {

constexpr std::uint32_t BASE = 1'000'000'000;

using Magnitude = std::vector<std::uint32_t>;

void normalizar(Magnitude& m) {
  while (!m.empty() && m.back() == 0) m.pop_back();
}

int comparar(const Magnitude& a, const Magnitude& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = a.size(); i-- > 0;) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

Magnitude somar(const Magnitude& a, const Magnitude& b) {
  Magnitude r(std::max(a.size(), b.size()) + 1, 0);
  std::uint64_t transporte = 0;
  for (std::size_t i = 0; i < r.size(); ++i) {
    std::uint64_t s = transporte;
    if (i < a.size()) s += a[i];
    if (i < b.size()) s += b[i];
    r[i] = static_cast<std::uint32_t>(s % BASE);
    transporte = s / BASE;
  }
  normalizar(r);
  return r;
}

// a - b, with a >= b.
Magnitude subtrair(const Magnitude& a, const Magnitude& b) {
  Magnitude r(a.size(), 0);
  std::int64_t emprestimo = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::int64_t d = static_cast<std::int64_t>(a[i]) - emprestimo - (i < b.size() ? b[i] : 0);
    emprestimo = d < 0 ? 1 : 0;
    if (d < 0) d += BASE;
    r[i] = static_cast<std::uint32_t>(d);
  }
  normalizar(r);
  return r;
}

void multiplicar(Magnitude& m, std::uint32_t fator) {
  std::uint64_t transporte = 0;
  for (auto& limb : m) {
    std::uint64_t p = static_cast<std::uint64_t>(limb) * fator + transporte;
    limb = static_cast<std::uint32_t>(p % BASE);
    transporte = p / BASE;
  }
  if (transporte) m.push_back(static_cast<std::uint32_t>(transporte));
}

Magnitude de_digitos(std::string_view digitos) {
  Magnitude m;
  for (std::size_t fim = digitos.size(); fim > 0;) {
    std::size_t inicio = fim >= 9 ? fim - 9 : 0;
    std::uint32_t limb = 0;
    for (std::size_t i = inicio; i < fim; ++i) limb = limb * 10 + static_cast<std::uint32_t>(digitos[i] - '0');
    m.push_back(limb);
    fim = inicio;
  }
  normalizar(m);
  return m;
}

std::string para_digitos(const Magnitude& m) {
  if (m.empty()) return "0";
  std::string texto = std::to_string(m.back());
  for (std::size_t i = m.size() - 1; i-- > 0;) {
    std::string parte = std::to_string(m[i]);
    texto.append(9 - parte.size(), '0');
    texto += parte;
  }
  return texto;
}

bool e_digito(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<Decimal> Decimal::ler(std::string_view texto) {
  std::size_t i = 0;
  bool negativo = false;
  if (i < texto.size() && (texto[i] == '+' || texto[i] == '-')) negativo = texto[i++] == '-';
  std::size_t inicio_inteiro = i;
  while (i < texto.size() && e_digito(texto[i])) ++i;
  std::string_view inteiro = texto.substr(inicio_inteiro, i - inicio_inteiro);
  std::string_view fracao;
  bool tem_ponto = false;
  if (i < texto.size() && texto[i] == '.') {
    tem_ponto = true;
    std::size_t inicio_fracao = ++i;
    while (i < texto.size() && e_digito(texto[i])) ++i;
    fracao = texto.substr(inicio_fracao, i - inicio_fracao);
  }
  if (i != texto.size()) return std::nullopt;
  if (inteiro.empty() && (!tem_ponto || fracao.empty())) return std::nullopt;

  Decimal d;
  std::string digitos(inteiro);
  digitos += fracao;
  d._magnitude = de_digitos(digitos);
  d._escala = static_cast<int>(fracao.size());
  d._negativo = negativo && !d._magnitude.empty();
  return d;
}

Decimal Decimal::de_inteiro(long long valor) {
  Decimal d;
  unsigned long long absoluto =
      valor < 0 ? 0ULL - static_cast<unsigned long long>(valor) : static_cast<unsigned long long>(valor);
  while (absoluto) {
    d._magnitude.push_back(static_cast<std::uint32_t>(absoluto % BASE));
    absoluto /= BASE;
  }
  d._negativo = valor < 0;
  return d;
}

Decimal Decimal::com_escala(int escala) const {
  Decimal d = *this;
  for (; d._escala < escala; ++d._escala) multiplicar(d._magnitude, 10);
  return d;
}

Decimal Decimal::operator-() const {
  Decimal d = *this;
  d._negativo = !d._magnitude.empty() && !_negativo;
  return d;
}

Decimal Decimal::operator+(const Decimal& outro) const {
  const int escala = std::max(_escala, outro._escala);
  const Decimal a = com_escala(escala);
  const Decimal b = outro.com_escala(escala);
  Decimal r;
  r._escala = escala;
  if (a._negativo == b._negativo) {
    r._magnitude = somar(a._magnitude, b._magnitude);
    r._negativo = a._negativo;
  } else if (comparar(a._magnitude, b._magnitude) >= 0) {
    r._magnitude = subtrair(a._magnitude, b._magnitude);
    r._negativo = a._negativo;
  } else {
    r._magnitude = subtrair(b._magnitude, a._magnitude);
    r._negativo = b._negativo;
  }
  if (r._magnitude.empty()) r._negativo = false;
  return r;
}

Decimal Decimal::operator-(const Decimal& outro) const { return *this + (-outro); }

Decimal& Decimal::operator+=(const Decimal& outro) { return *this = *this + outro; }

Decimal& Decimal::operator-=(const Decimal& outro) { return *this = *this - outro; }

std::strong_ordering Decimal::operator<=>(const Decimal& outro) const {
  if (_negativo != outro._negativo) return _negativo ? std::strong_ordering::less : std::strong_ordering::greater;
  const int escala = std::max(_escala, outro._escala);
  const int c = comparar(com_escala(escala)._magnitude, outro.com_escala(escala)._magnitude);
  const int com_sinal = _negativo ? -c : c;
  return com_sinal < 0 ? std::strong_ordering::less
                       : (com_sinal > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
}

Decimal Decimal::abs() const {
  Decimal d = *this;
  d._negativo = false;
  return d;
}

std::string Decimal::texto() const {
  std::string digitos = para_digitos(_magnitude);
  if (static_cast<int>(digitos.size()) <= _escala) digitos.insert(0, _escala - digitos.size() + 1, '0');
  if (_escala > 0) digitos.insert(digitos.size() - _escala, 1, '.');
  return _negativo ? "-" + digitos : digitos;
}

double Decimal::para_double() const {
  // from_chars, not strtod: the window sets the user's locale, whose decimal mark may be a comma.
  const std::string t = texto();
  double valor = 0.0;
  std::from_chars(t.data(), t.data() + t.size(), valor);
  return valor;
}

}  // namespace corvalis
