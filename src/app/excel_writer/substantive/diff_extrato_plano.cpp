#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <span>
#include <tuple>

#include "app/excel_writer/substantive/diff_extrato.hpp"
#include "app/excel_writer/substantive/diff_extrato_linhas.hpp"
#include "app/numeros.hpp"

namespace corvalis::diff_extrato {

namespace {

// Equal texts. Keys and codes are short: comparing them here costs less than a call to memcmp,
// and a ledger compares them hundreds of thousands of times.
bool mesmo_texto(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// A movement's key: (journal, transaction); an opening balance is ("ABERTURA", account); a
// key-less line is a group of its own, ("SEM_CHAVE", its side, its place on that side). Compared
// as text in code-point order, then by the count. The texts are views into the lines.
struct Chave {
  std::string_view diario;
  std::string_view movimento;
  long contador = -1;
  auto operator<=>(const Chave&) const = default;
  bool operator==(const Chave& k) const {
    return contador == k.contador && mesmo_texto(diario, k.diario) && mesmo_texto(movimento, k.movimento);
  }
};

// "No line" where one is looked for, and "no group yet" for a line without a key.
constexpr std::uint32_t NENHUMA = UINT32_MAX;

// Where a group's key is read: a row or a new line, as an opening's key, a movement's, or none (a
// key-less line is a group of its own). Eight bytes, where the key's views take forty.
struct Grupo {
  enum class Forma : std::uint8_t { abertura, movimento, sem_chave };
  std::uint32_t linha = 0;
  bool nova = false;
  Forma forma = Forma::movimento;
};

// Each distinct key once, numbered in the order first seen: open addressing over the keys'
// hashes, each slot holding the hash's high half beside the number so that a probe seldom
// reads a key's texts. `ChaveDe` reads a group's key.
template <class ChaveDe>
class Chaves {
 public:
  Chaves(std::size_t previstas, ChaveDe chave_de) : _chave_de(chave_de) {
    std::size_t n = 16;
    while (n < previstas) n <<= 1;
    _slots.assign(n, VAZIO);
    _grupos.reserve(previstas);
  }

  // The number of `k`, whose group is `g` if the key is new.
  std::uint32_t numero(const Chave& k, const Grupo& g) {
    const std::uint64_t h = _hash(k);
    const std::uint64_t marca = h >> 32;
    for (std::size_t s = h & (_slots.size() - 1);; s = (s + 1) & (_slots.size() - 1)) {
      const std::uint64_t slot = _slots[s];
      if (slot == VAZIO) break;
      const auto n = static_cast<std::uint32_t>(slot);
      if ((slot >> 32) == marca && _chave_de(_grupos[n]) == k) return n;
    }
    const auto n = static_cast<std::uint32_t>(_grupos.size());
    _grupos.push_back(g);
    if (10 * _grupos.size() > 7 * _slots.size()) {
      _slots.assign(2 * _slots.size(), VAZIO);
      for (std::uint32_t i = 0; i < _grupos.size(); ++i) _pousar(_hash(_chave_de(_grupos[i])), i);
    } else {
      _pousar(h, n);
    }
    return n;
  }

  // The groups by number; the caller adds its key-less groups after them.
  std::vector<Grupo>& todos() { return _grupos; }

 private:
  static constexpr std::uint64_t VAZIO = UINT64_MAX;  // a number is never UINT32_MAX

  // FNV-1a over both texts, then a finaliser that spreads it over the low bits the slots use.
  static std::uint64_t _hash(const Chave& k) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    const auto misturar = [&](std::string_view texto) {
      for (const char c : texto) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
      h = (h ^ texto.size()) * 0x100000001b3ULL;
    };
    misturar(k.diario);
    misturar(k.movimento);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
  }

  void _pousar(std::uint64_t h, std::uint32_t n) {
    std::size_t s = h & (_slots.size() - 1);
    while (_slots[s] != VAZIO) s = (s + 1) & (_slots.size() - 1);
    _slots[s] = ((h >> 32) << 32) | n;
  }

  ChaveDe _chave_de;
  std::vector<std::uint64_t> _slots;
  std::vector<Grupo> _grupos;
};

// The values a key-less line is matched on.
using Valores = std::tuple<std::string_view, std::optional<Data>, long long, std::string_view, std::string_view>;

std::string juntar(const std::vector<std::uint32_t>& numeros) {
  std::string texto;
  for (std::size_t i = 0; i < numeros.size(); ++i) {
    if (i > 0) texto += ", ";
    texto += std::to_string(numeros[i]);
  }
  return texto;
}

// Line indices listed by group, each group's in the order given, all in one array: a ledger has
// as many movements as a quarter of its lines.
class PorGrupo {
 public:
  // `itens(f)` calls f with each index in order (twice); `grupo` maps an index to its group.
  template <class Itens>
  PorGrupo(std::size_t grupos, const std::vector<std::uint32_t>& grupo, Itens&& itens) : _inicio(grupos + 1, 0) {
    std::size_t n = 0;
    itens([&](std::uint32_t i) {
      ++_inicio[grupo[i] + 1];
      ++n;
    });
    std::partial_sum(_inicio.begin(), _inicio.end(), _inicio.begin());
    _itens.resize(n);
    // Each group's start serves as its cursor, then takes back the start it had.
    itens([&](std::uint32_t i) { _itens[_inicio[grupo[i]]++] = i; });
    for (std::size_t g = grupos; g > 0; --g) _inicio[g] = _inicio[g - 1];
    _inicio[0] = 0;
  }

  std::span<const std::uint32_t> de(std::uint32_t g) const {
    return {_itens.data() + _inicio[g], _itens.data() + _inicio[g + 1]};
  }
  bool tem(std::uint32_t g) const { return _inicio[g] != _inicio[g + 1]; }

 private:
  std::vector<std::uint32_t> _inicio;
  std::vector<std::uint32_t> _itens;
};

class Planeador {
 public:
  using Linhas = detail::LinhasExistentes;

  Planeador(const Linhas& existentes, const std::vector<LinhaExtrato>& novas, std::string_view folha,
            std::string_view abertura)
      : _existentes(existentes), _novas(novas), _folha(folha) {
    std::uint32_t maior = 0;
    for (std::size_t i = 0; i < existentes.size(); ++i) maior = std::max(maior, existentes.valores(i).numero_linha);
    _proximo = maior + 1;
    // Each line's group once: a ledger is large.
    Chaves chaves(existentes.size(), [this](const Grupo& g) { return _chave(g); });
    const std::vector<std::uint32_t> primeira = _agrupar_existentes(chaves, abertura);
    _agrupar_novas(chaves, primeira, abertura);
    // A key-less line is a group of its own: counted by its place on its side, which orders the
    // groups as a running count over the lines taking part would.
    _grupos = std::move(chaves.todos());
    _com_chave = static_cast<std::uint32_t>(_grupos.size());
    for (std::uint32_t i = 0; i < _grupo_existente.size(); ++i) {
      if (_grupo_existente[i] == NENHUMA) _grupo_existente[i] = _grupo_sem_chave(i, false);
    }
    for (std::uint32_t j = 0; j < _grupo_nova.size(); ++j) {
      if (_grupo_nova[j] == NENHUMA) _grupo_nova[j] = _grupo_sem_chave(j, true);
    }
  }

  PlanoMerge planear() {
    std::vector<bool> usada(_novas.size(), false);
    const std::vector<bool> em_jogo = _sem_chave_identicas(usada);
    std::vector<std::uint32_t> pendentes;
    const std::vector<std::uint32_t> trabalho = _reconfirmar(em_jogo, usada, pendentes);
    _por_movimento(em_jogo, trabalho, pendentes);
    return std::move(_plano);
  }

 private:
  // Marks in `usada` the lines that key-less rows keep as they are; gives the untinted rows that
  // go on to the matching.
  std::vector<bool> _sem_chave_identicas(std::vector<bool>& usada) const {
    const auto n_existentes = static_cast<std::uint32_t>(_existentes.size());
    const auto n_novas = static_cast<std::uint32_t>(_novas.size());
    // A key-less row and the identical key-less line are the same posting: left as they are, so
    // that the same ledger imported again changes nothing.
    std::map<Valores, std::vector<std::uint32_t>> sem_chave_por_valor;
    for (std::uint32_t j = 0; j < n_novas; ++j) {
      if (!_com_chave_nova(j)) sem_chave_por_valor[_valores_nova(j)].push_back(j);
    }
    std::map<Valores, std::size_t> tomadas;
    std::vector<bool> em_jogo(n_existentes, false);
    for (std::uint32_t i = 0; i < n_existentes; ++i) {
      if (_existentes.valores(i).sinalizada) continue;
      if (!_com_chave_existente(i) && !sem_chave_por_valor.empty()) {
        const Valores v = _valores_existente(i);
        if (const auto it = sem_chave_por_valor.find(v); it != sem_chave_por_valor.end() && tomadas[v] < it->second.size()) {
          usada[it->second[tomadas[v]++]] = true;
          continue;
        }
      }
      em_jogo[i] = true;
    }
    return em_jogo;
  }

  // Plans the orange rows brought back; gives the new lines that go on to the matching and, in
  // `pendentes`, the tinted rows still waiting.
  std::vector<std::uint32_t> _reconfirmar(const std::vector<bool>& em_jogo, std::vector<bool>& usada,
                                          std::vector<std::uint32_t>& pendentes) {
    const auto n_existentes = static_cast<std::uint32_t>(_existentes.size());
    const auto n_novas = static_cast<std::uint32_t>(_novas.size());
    // Reconfirmation: orange rows the new ledger brings back, once the untinted rows have kept
    // their own identical lines. The working lines are looked up by key: a ledger is large, a
    // movement small.
    const PorGrupo por_chave(_grupos.size(), _grupo_nova, [&](const auto& f) {
      for (std::uint32_t j = 0; j < n_novas; ++j) {
        if (!usada[j] && _com_chave_nova(j)) f(j);
      }
    });
    const auto tirar_identica = [&](std::uint32_t i) {
      for (const std::uint32_t j : por_chave.de(_grupo_existente[i])) {
        if (!usada[j] && _identicas(i, j)) {
          usada[j] = true;
          return j;
        }
      }
      return NENHUMA;
    };
    std::vector<std::uint32_t> reservadas;
    reservadas.reserve(n_existentes);
    for (std::uint32_t i = 0; i < n_existentes; ++i) {
      if (!em_jogo[i] || !_com_chave_existente(i)) continue;
      if (const std::uint32_t j = tirar_identica(i); j != NENHUMA) reservadas.push_back(j);
    }
    for (std::uint32_t t = 0; t < n_existentes; ++t) {
      const Linhas::Valores& v = _existentes.valores(t);
      if (!v.sinalizada) continue;
      const std::string_view tinta = _existentes.texto(t, Linhas::TINTA);
      if (tinta == COR_LARANJA && _com_chave_existente(t) && tirar_identica(t) != NENHUMA) {
        _plano.reconfirmadas.push_back(v.physical_row);
        _plano.alteracoes.push_back({std::string(_folha), v.numero_linha, std::string(_existentes.texto(t, Linhas::CONTA)),
                                     std::string(ESTADO_MOVIMENTO_RECONFIRMADO), v.data, std::nullopt,
                                     arredondar_centimos(v.saldo), std::nullopt});
        continue;
      }
      pendentes.push_back(t);
      if (tinta == COR_AMARELO) _plano.ambiguidades_pendentes.push_back(v.numero_linha);
    }
    // What goes on to the matching: the lines left, in ledger order, then the reserved ones.
    std::vector<std::uint32_t> trabalho;
    trabalho.reserve(n_novas);
    for (std::uint32_t j = 0; j < n_novas; ++j) {
      if (!usada[j]) trabalho.push_back(j);
    }
    trabalho.insert(trabalho.end(), reservadas.begin(), reservadas.end());
    return trabalho;
  }

  // Matches rows and lines movement by movement, in key order.
  void _por_movimento(const std::vector<bool>& em_jogo, const std::vector<std::uint32_t>& trabalho,
                      const std::vector<std::uint32_t>& pendentes) {
    const auto n_existentes = static_cast<std::uint32_t>(_existentes.size());
    // Groups by key.
    const PorGrupo existentes(_grupos.size(), _grupo_existente, [&](const auto& f) {
      for (std::uint32_t i = 0; i < n_existentes; ++i) {
        if (em_jogo[i]) f(i);
      }
    });
    const PorGrupo novas(_grupos.size(), _grupo_nova, [&](const auto& f) {
      for (const std::uint32_t j : trabalho) f(j);
    });
    const PorGrupo pendentes_por_chave(_grupos.size(), _grupo_existente, [&](const auto& f) {
      for (const std::uint32_t p : pendentes) {
        if (_com_chave_existente(p)) f(p);
      }
    });

    // What follows is planned in key order; only the groups that plan something need sorting,
    // and in a re-import most movements come back as they were.
    const auto removido = [&](std::uint32_t g) { return existentes.tem(g) && !novas.tem(g); };
    const auto acrescentado = [&](std::uint32_t g) {
      return novas.tem(g) && !existentes.tem(g) &&
             !(pendentes_por_chave.tem(g) && _todas_pendentes(novas.de(g), pendentes_por_chave.de(g)));
    };
    const auto alterado = [&](std::uint32_t g) {
      return existentes.tem(g) && novas.tem(g) && _sobra(existentes.de(g), novas.de(g), pendentes_por_chave.de(g));
    };
    std::vector<std::uint32_t> ordem;
    for (std::uint32_t g = 0; g < _grupos.size(); ++g) {
      if (removido(g) || acrescentado(g) || alterado(g)) ordem.push_back(g);
    }
    std::sort(ordem.begin(), ordem.end(),
              [&](std::uint32_t a, std::uint32_t b) { return _chave(_grupos[a]) < _chave(_grupos[b]); });

    // Movements gone from the new ledger.
    for (const std::uint32_t g : ordem) {
      if (!removido(g)) continue;
      for (const std::uint32_t i : existentes.de(g)) _laranja(i, ESTADO_MOVIMENTO_REMOVIDO);
    }
    // Wholly new movements, unless they already wait on the sheet for the auditor.
    for (const std::uint32_t g : ordem) {
      if (!acrescentado(g)) continue;
      for (const std::uint32_t j : novas.de(g)) _acrescentar(j, std::nullopt);
      _plano.populacao_cresceu = true;
    }
    // Movements on both sides.
    for (const std::uint32_t g : ordem) {
      if (alterado(g)) _movimento_alterado();
    }
  }

  // The line's key, and how it was read.
  static Grupo::Forma _chave_de(std::string_view conta, std::string_view descricao, std::string_view diario,
                                std::string_view movimento, std::string_view abertura, Chave& k) {
    if (descricao == abertura) {
      k = Chave{"ABERTURA", conta, -1};
      return Grupo::Forma::abertura;
    }
    if (diario.empty() && movimento.empty()) return Grupo::Forma::sem_chave;
    k = Chave{diario, movimento, -1};
    return Grupo::Forma::movimento;
  }

  // The key of a group, read from its line.
  Chave _chave(const Grupo& g) const {
    if (g.forma == Grupo::Forma::sem_chave) return {"SEM_CHAVE", g.nova ? "nova" : "existente", static_cast<long>(g.linha)};
    if (g.nova) {
      const LinhaExtrato& l = _novas[g.linha];
      return g.forma == Grupo::Forma::abertura ? Chave{"ABERTURA", l.conta, -1} : Chave{l.diario, l.movimento, -1};
    }
    if (g.forma == Grupo::Forma::abertura) return {"ABERTURA", _existentes.texto(g.linha, Linhas::CONTA), -1};
    return {_existentes.texto(g.linha, Linhas::DIARIO), _existentes.texto(g.linha, Linhas::MOVIMENTO), -1};
  }

  // Numbers the rows' keys (NENHUMA for none); gives each key's first row. The rows of a
  // movement mostly stand together.
  std::vector<std::uint32_t> _agrupar_existentes(auto& chaves, std::string_view abertura) {
    std::vector<std::uint32_t> primeira;
    primeira.reserve(_existentes.size());
    Chave k, anterior_k;
    std::uint32_t anterior = NENHUMA;
    _grupo_existente.reserve(_existentes.size());
    for (std::uint32_t i = 0; i < _existentes.size(); ++i) {
      std::uint32_t g = NENHUMA;
      const Grupo::Forma forma =
          _chave_de(_existentes.texto(i, Linhas::CONTA), _existentes.texto(i, Linhas::DESCRICAO),
                    _existentes.texto(i, Linhas::DIARIO), _existentes.texto(i, Linhas::MOVIMENTO), abertura, k);
      if (forma != Grupo::Forma::sem_chave) {
        if (anterior == NENHUMA || !(k == anterior_k)) {
          anterior = chaves.numero(k, Grupo{i, false, forma});
          anterior_k = k;
          if (anterior == primeira.size()) primeira.push_back(i);
        }
        g = anterior;
      }
      _grupo_existente.push_back(g);
    }
    return primeira;
  }

  // Numbers the new lines' keys. They mostly follow the rows they match: the row after the last
  // one matched is tried before the table, and a line found there goes on from its key's first row.
  void _agrupar_novas(auto& chaves, const std::vector<std::uint32_t>& primeira, std::string_view abertura) {
    Chave k;
    std::size_t seguinte = 0;
    _grupo_nova.reserve(_novas.size());
    for (std::uint32_t j = 0; j < _novas.size(); ++j) {
      const LinhaExtrato& l = _novas[j];
      std::uint32_t g = NENHUMA;
      const Grupo::Forma forma = _chave_de(l.conta, l.descricao, l.diario, l.movimento, abertura, k);
      if (forma != Grupo::Forma::sem_chave) {
        if (seguinte < _grupo_existente.size() && _grupo_existente[seguinte] != NENHUMA &&
            k == _chave(chaves.todos()[_grupo_existente[seguinte]])) {
          g = _grupo_existente[seguinte++];
        } else {
          g = chaves.numero(k, Grupo{j, true, forma});
          if (g < primeira.size()) seguinte = primeira[g] + 1;
        }
      }
      _grupo_nova.push_back(g);
    }
  }

  bool _com_chave_existente(std::uint32_t i) const { return _grupo_existente[i] < _com_chave; }
  bool _com_chave_nova(std::uint32_t j) const { return _grupo_nova[j] < _com_chave; }

  Valores _valores_existente(std::uint32_t i) const {
    const Linhas::Valores& v = _existentes.valores(i);
    return {_existentes.texto(i, Linhas::CONTA), v.data, centimos(v.saldo),
            _existentes.texto(i, Linhas::DESCRICAO), _existentes.texto(i, Linhas::DOCUMENTO)};
  }
  Valores _valores_nova(std::uint32_t j) const {
    const LinhaExtrato& l = _novas[j];
    return {l.conta, l.data, centimos(l.saldo), l.descricao, l.documento};
  }

  // The row and the line are the same posting: the key already equals journal and transaction,
  // and the account's name is not compared.
  bool _identicas(std::uint32_t i, std::uint32_t j) const {
    const Linhas::Valores& v = _existentes.valores(i);
    const LinhaExtrato& l = _novas[j];
    return v.data == l.data && centimos(v.saldo) == centimos(l.saldo) &&
           mesmo_texto(_existentes.texto(i, Linhas::CONTA), l.conta) &&
           mesmo_texto(_existentes.texto(i, Linhas::DESCRICAO), l.descricao) &&
           mesmo_texto(_existentes.texto(i, Linhas::DOCUMENTO), l.documento);
  }

  bool _mudanca_substantiva(std::uint32_t i, std::uint32_t j) const {
    const Linhas::Valores& v = _existentes.valores(i);
    const LinhaExtrato& l = _novas[j];
    return _existentes.texto(i, Linhas::CONTA) != l.conta || v.data != l.data || centimos(v.saldo) != centimos(l.saldo);
  }

  std::uint32_t _grupo_sem_chave(std::uint32_t linha, bool nova) {
    _grupos.push_back({linha, nova, Grupo::Forma::sem_chave});
    return static_cast<std::uint32_t>(_grupos.size() - 1);
  }

  // Every line pairs with a distinct pending row identical to it.
  bool _todas_pendentes(std::span<const std::uint32_t> linhas, std::span<const std::uint32_t> pendentes) const {
    std::vector<bool> tomada(pendentes.size(), false);
    for (const std::uint32_t j : linhas) {
      bool achou = false;
      for (std::size_t p = 0; p < pendentes.size() && !achou; ++p) {
        if (!tomada[p] && _identicas(pendentes[p], j)) tomada[p] = achou = true;
      }
      if (!achou) return false;
    }
    return true;
  }

  void _laranja(std::uint32_t i, std::string_view estado) {
    const Linhas::Valores& v = _existentes.valores(i);
    _plano.marcar_laranja.push_back(v.physical_row);
    _plano.alteracoes.push_back({std::string(_folha), v.numero_linha, std::string(_existentes.texto(i, Linhas::CONTA)),
                                 std::string(estado), v.data, std::nullopt, arredondar_centimos(v.saldo), std::nullopt});
  }

  std::uint32_t _acrescentar(std::uint32_t j, std::optional<std::string> cor) {
    const std::uint32_t numero = _proximo++;
    _plano.acrescentos.push_back({_novas[j], numero, std::move(cor)});
    return numero;
  }

  // Leaves in _linhas and _novas_linhas the rows and lines of a movement that are not the same
  // posting on both sides; whether any is left.
  bool _sobra(std::span<const std::uint32_t> existentes, std::span<const std::uint32_t> novas_do_movimento,
              std::span<const std::uint32_t> pendentes) {
    // Reused from movement to movement.
    std::vector<std::uint32_t>& linhas = _linhas;
    std::vector<std::uint32_t>& novas = _novas_linhas;
    linhas.assign(existentes.begin(), existentes.end());
    novas.assign(novas_do_movimento.begin(), novas_do_movimento.end());
    // Rows with an identical line are left untouched.
    for (auto e = linhas.begin(); e != linhas.end();) {
      const auto j = std::find_if(novas.begin(), novas.end(), [&](std::uint32_t n) { return _identicas(*e, n); });
      if (j == novas.end()) {
        ++e;
        continue;
      }
      novas.erase(j);
      e = linhas.erase(e);
    }
    // A line identical to a yellow row still waiting is that row: not appended again.
    for (const std::uint32_t p : pendentes) {
      if (_existentes.texto(p, Linhas::TINTA) != COR_AMARELO) continue;
      const auto j = std::find_if(novas.begin(), novas.end(), [&](std::uint32_t n) { return _identicas(p, n); });
      if (j != novas.end()) novas.erase(j);
    }
    return !linhas.empty() || !novas.empty();
  }

  // The rows and lines _sobra left of a movement on both sides.
  void _movimento_alterado() {
    std::vector<std::uint32_t>& linhas = _linhas;
    const std::vector<std::uint32_t>& novas = _novas_linhas;
    const auto conta_de = [&](std::uint32_t i) { return _existentes.texto(i, Linhas::CONTA); };
    std::vector<std::string_view> contas;
    const auto nova_conta = [&](std::string_view c) {
      if (std::find(contas.begin(), contas.end(), c) == contas.end()) contas.push_back(c);
    };
    for (const std::uint32_t i : linhas) nova_conta(conta_de(i));
    for (const std::uint32_t j : novas) nova_conta(_novas[j].conta);

    std::vector<std::uint32_t> novas_restantes = novas;
    for (const std::string_view conta : contas) {
      std::vector<std::uint32_t> da_conta, novas_da_conta;
      for (const std::uint32_t i : linhas) {
        if (conta_de(i) == conta) da_conta.push_back(i);
      }
      for (const std::uint32_t j : novas) {
        if (_novas[j].conta == conta) novas_da_conta.push_back(j);
      }
      if (da_conta.empty() || novas_da_conta.empty()) continue;
      if (da_conta.size() == 1 && novas_da_conta.size() == 1) {
        const std::uint32_t i = da_conta.front(), j = novas_da_conta.front();
        const Linhas::Valores& v = _existentes.valores(i);
        const LinhaExtrato& l = _novas[j];
        _plano.reescritas.push_back({v.physical_row, v.numero_linha, l, _existentes.linha(i)});
        if (_mudanca_substantiva(i, j)) {
          _plano.alteracoes.push_back({std::string(_folha), v.numero_linha, std::string(conta_de(i)), std::string(l.conta),
                                       v.data, l.data, arredondar_centimos(v.saldo), arredondar_centimos(l.saldo)});
        }
      } else {
        std::vector<std::uint32_t> antigos, novos;
        for (const std::uint32_t i : da_conta) {
          _plano.marcar_laranja.push_back(_existentes.valores(i).physical_row);
          antigos.push_back(_existentes.valores(i).numero_linha);
        }
        for (const std::uint32_t j : novas_da_conta) novos.push_back(_acrescentar(j, std::string(COR_AMARELO)));
        _plano.ambiguidades.push_back({std::string(_folha), juntar(antigos), juntar(novos)});
      }
      std::erase_if(linhas, [&](std::uint32_t i) { return conta_de(i) == conta; });
      std::erase_if(novas_restantes, [&](std::uint32_t j) { return _novas[j].conta == conta; });
    }
    for (const std::uint32_t i : linhas) _laranja(i, ESTADO_LINHA_REMOVIDA);
    for (const std::uint32_t j : novas_restantes) {
      const std::uint32_t numero = _acrescentar(j, std::nullopt);
      const LinhaExtrato& l = _novas[j];
      _plano.alteracoes.push_back({std::string(_folha), numero, std::string(ESTADO_LINHA_NOVA), std::string(l.conta),
                                   std::nullopt, l.data, std::nullopt, arredondar_centimos(l.saldo)});
    }
  }

  const Linhas& _existentes;
  const std::vector<LinhaExtrato>& _novas;
  std::string_view _folha;
  std::uint32_t _proximo = 1;
  // The groups: each key once (numbered below _com_chave), then one per key-less line.
  std::vector<Grupo> _grupos;
  std::uint32_t _com_chave = 0;
  std::vector<std::uint32_t> _grupo_existente, _grupo_nova;
  std::vector<std::uint32_t> _linhas, _novas_linhas;
  PlanoMerge _plano;
};

}  // namespace

namespace detail {

PlanoMerge planear_merge(const LinhasExistentes& existentes, const std::vector<LinhaExtrato>& linhas_novas,
                         std::string_view folha_nome, std::string_view descricao_abertura) {
  return Planeador(existentes, linhas_novas, folha_nome, descricao_abertura).planear();
}

}  // namespace detail

PlanoMerge planear_merge(const std::vector<LinhaExistente>& existentes, const std::vector<LinhaExtrato>& linhas_novas,
                         std::string_view folha_nome, std::string_view descricao_abertura) {
  detail::LinhasExistentes linhas;
  linhas.reservar(existentes.size());
  for (const LinhaExistente& e : existentes) linhas.acrescentar(e);
  return detail::planear_merge(linhas, linhas_novas, folha_nome, descricao_abertura);
}

}  // namespace corvalis::diff_extrato

namespace corvalis::diff_extrato {

void ResumoReimportacao::registar(const std::string& folha, const PlanoMerge& plano, bool tem_amostra,
                                  const std::vector<std::uint32_t>& linhas_da_amostra_afetadas) {
  if (plano.tem_situacoes_por_analisar()) folhas_por_analisar.push_back(folha);
  if (!tem_amostra) return;
  if (!plano.reescritas.empty() || !plano.marcar_laranja.empty() || !plano.reconfirmadas.empty()) {
    folhas_amostradas.emplace_back(folha, linhas_da_amostra_afetadas);
  }
  if (plano.populacao_cresceu) folhas_amostradas_que_cresceram.push_back(folha);
}

std::optional<std::string> ResumoReimportacao::aviso(std::string_view ficheiro, std::string_view folha_log) const {
  const auto lista = [](const std::vector<std::string>& folhas) {
    std::string texto;
    for (std::size_t i = 0; i < folhas.size(); ++i) texto += (i > 0 ? ", " : "") + folhas[i];
    return texto;
  };
  std::vector<std::string> frases;
  if (!folhas_por_analisar.empty()) {
    frases.push_back("a reimportação do SAF-T deixou situações por analisar nas folhas " + lista(folhas_por_analisar) +
                     " (ver a folha " + std::string(folha_log) + ").");
  }
  if (!folhas_amostradas.empty()) {
    std::vector<std::string> folhas;
    for (const auto& [folha, numeros] : folhas_amostradas) {
      if (numeros.empty()) {
        folhas.push_back(folha);
        continue;
      }
      std::string texto = folha + " (Linha ";
      for (std::size_t i = 0; i < numeros.size() && i < _MAX_LINHAS_AVISO; ++i) {
        if (i > 0) texto += ", ";
        texto += std::to_string(numeros[i]);
      }
      if (numeros.size() > _MAX_LINHAS_AVISO) texto += ", ...";
      folhas.push_back(texto + ")");
    }
    frases.push_back("A reimportação mexeu em folhas já amostradas (" + lista(folhas) +
                     ") - reavalie os itens da amostra indicados e volte a correr a Amostragem (o bloco \"Avaliação dos "
                     "Resultados\" ficou desatualizado).");
  }
  if (!folhas_amostradas_que_cresceram.empty()) {
    frases.push_back("A população cresceu nas folhas já amostradas " + lista(folhas_amostradas_que_cresceram) +
                     " - considere gerar uma amostra complementar.");
  }
  if (frases.empty()) return std::nullopt;
  std::string texto = std::string(ficheiro) + ": ";
  for (std::size_t i = 0; i < frases.size(); ++i) texto += (i > 0 ? " " : "") + frases[i];
  return texto;
}

}  // namespace corvalis::diff_extrato
