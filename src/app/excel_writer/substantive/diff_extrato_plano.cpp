#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "app/excel_writer/substantive/diff_extrato.hpp"
#include "app/numeros.hpp"

namespace corvalis::diff_extrato {

namespace {

// A movement's key: (journal, transaction); an opening balance is ("ABERTURA", account); a
// key-less line is a group of its own, ("SEM_CHAVE", its side, its running count). Compared as
// text in code-point order, then by the count.
struct Chave {
  std::string diario;
  std::string movimento;
  long contador = -1;
  auto operator<=>(const Chave&) const = default;
};

std::optional<Chave> chave_de(std::string_view conta, std::string_view descricao, std::string_view diario,
                              std::string_view movimento, std::string_view abertura) {
  if (descricao == abertura) return Chave{"ABERTURA", std::string(conta), -1};
  if (diario.empty() && movimento.empty()) return std::nullopt;
  return Chave{std::string(diario), std::string(movimento), -1};
}

long long centimos(double valor) { return std::llround(arredondar_centimos(valor) * 100.0); }

// The fields a line is compared on: the key already equals journal and transaction, and the
// account's name is not compared.
struct Comparavel {
  std::string_view conta;
  std::optional<Data> data;
  long long cents;
  std::string_view descricao;
  std::string_view documento;
  bool operator==(const Comparavel&) const = default;
};

Comparavel comparavel(const LinhaExistente& l) { return {l.conta, l.data, centimos(l.saldo), l.descricao, l.documento}; }
Comparavel comparavel(const LinhaExtrato& l) { return {l.conta, l.data, centimos(l.saldo), l.descricao, l.documento}; }

bool identicas(const LinhaExistente& a, const LinhaExtrato& b) { return comparavel(a) == comparavel(b); }

bool mudanca_substantiva(const LinhaExistente& a, const LinhaExtrato& b) {
  return a.conta != b.conta || a.data != b.data || centimos(a.saldo) != centimos(b.saldo);
}

std::string juntar(const std::vector<std::uint32_t>& numeros) {
  std::string texto;
  for (std::size_t i = 0; i < numeros.size(); ++i) {
    if (i > 0) texto += ", ";
    texto += std::to_string(numeros[i]);
  }
  return texto;
}

class Planeador {
 public:
  Planeador(const std::vector<LinhaExistente>& existentes, const std::vector<LinhaExtrato>& novas, std::string_view folha,
            std::string_view abertura)
      : _existentes(existentes), _novas(novas), _folha(folha), _abertura(abertura) {
    std::uint32_t maior = 0;
    for (const LinhaExistente& e : existentes) maior = std::max(maior, e.numero_linha);
    _proximo = maior + 1;
    // Each line's key once: a ledger is large.
    for (const LinhaExistente& e : existentes) _chaves_existentes.push_back(chave_de(e.conta, e.descricao, e.diario, e.movimento, abertura));
    for (const LinhaExtrato& l : novas) _chaves_novas.push_back(chave_de(l.conta, l.descricao, l.diario, l.movimento, abertura));
  }

  PlanoMerge planear() {
    std::vector<const LinhaExistente*> base, tintadas;
    for (const LinhaExistente& e : _existentes) (e.sinalizada() ? tintadas : base).push_back(&e);

    // A key-less row and the identical key-less line are the same posting: left as they are, so
    // that the same ledger imported again changes nothing.
    std::vector<bool> usada(_novas.size(), false);
    std::map<std::tuple<std::string_view, std::optional<Data>, long long, std::string_view, std::string_view>,
             std::vector<std::size_t>>
        sem_chave_por_valor;
    const auto valores = [](const Comparavel& c) { return std::make_tuple(c.conta, c.data, c.cents, c.descricao, c.documento); };
    for (std::size_t j = 0; j < _novas.size(); ++j) {
      if (!_chave(_novas[j])) sem_chave_por_valor[valores(comparavel(_novas[j]))].push_back(j);
    }
    std::map<std::tuple<std::string_view, std::optional<Data>, long long, std::string_view, std::string_view>, std::size_t>
        tomadas;
    std::vector<const LinhaExistente*> base_em_jogo;
    for (const LinhaExistente* e : base) {
      if (!_chave(*e)) {
        const auto v = valores(comparavel(*e));
        if (const auto it = sem_chave_por_valor.find(v); it != sem_chave_por_valor.end() && tomadas[v] < it->second.size()) {
          usada[it->second[tomadas[v]++]] = true;
          continue;
        }
      }
      base_em_jogo.push_back(e);
    }

    // Reconfirmation: orange rows the new ledger brings back, once the untinted rows have kept
    // their own identical lines. The working lines are looked up by key: a ledger is large, a
    // movement small.
    std::map<Chave, std::vector<std::size_t>> por_chave;
    for (std::size_t j = 0; j < _novas.size(); ++j) {
      if (usada[j]) continue;
      if (const auto& k = _chave(_novas[j])) por_chave[*k].push_back(j);
    }
    const auto tirar_identica = [&](const LinhaExistente& e, const Chave& k) -> std::optional<std::size_t> {
      const auto grupo = por_chave.find(k);
      if (grupo == por_chave.end()) return std::nullopt;
      for (const std::size_t j : grupo->second) {
        if (!usada[j] && identicas(e, _novas[j])) {
          usada[j] = true;
          return j;
        }
      }
      return std::nullopt;
    };
    std::vector<std::size_t> reservadas;
    for (const LinhaExistente* e : base_em_jogo) {
      if (const auto& k = _chave(*e)) {
        if (const auto j = tirar_identica(*e, *k)) reservadas.push_back(*j);
      }
    }
    std::vector<const LinhaExistente*> pendentes;
    for (const LinhaExistente* t : tintadas) {
      const auto& k = _chave(*t);
      if (*t->tinta == COR_LARANJA && k && tirar_identica(*t, *k)) {
        _plano.reconfirmadas.push_back(t->physical_row);
        _plano.alteracoes.push_back({std::string(_folha), t->numero_linha, t->conta,
                                     std::string(ESTADO_MOVIMENTO_RECONFIRMADO), t->data, std::nullopt,
                                     arredondar_centimos(t->saldo), std::nullopt});
        continue;
      }
      pendentes.push_back(t);
      if (*t->tinta == COR_AMARELO) _plano.ambiguidades_pendentes.push_back(t->numero_linha);
    }
    // What goes on to the matching: the lines left, in ledger order, then the reserved ones.
    std::vector<std::size_t> trabalho;
    for (std::size_t j = 0; j < _novas.size(); ++j) {
      if (!usada[j]) trabalho.push_back(j);
    }
    trabalho.insert(trabalho.end(), reservadas.begin(), reservadas.end());

    // Groups by key.
    std::map<Chave, std::vector<const LinhaExistente*>> existentes, pendentes_por_chave;
    std::map<Chave, std::vector<std::size_t>> novas;
    long sem_chave = 0;
    for (const LinhaExistente* e : base_em_jogo) {
      existentes[_chave(*e).value_or(Chave{"SEM_CHAVE", "existente", sem_chave++})].push_back(e);
    }
    sem_chave = 0;
    for (const std::size_t j : trabalho) novas[_chave(_novas[j]).value_or(Chave{"SEM_CHAVE", "nova", sem_chave++})].push_back(j);
    for (const LinhaExistente* p : pendentes) {
      if (const auto& k = _chave(*p)) pendentes_por_chave[*k].push_back(p);
    }

    // Movements gone from the new ledger.
    for (const auto& [k, linhas] : existentes) {
      if (novas.contains(k)) continue;
      for (const LinhaExistente* e : linhas) _laranja(*e, ESTADO_MOVIMENTO_REMOVIDO);
    }
    // Wholly new movements, unless they already wait on the sheet for the auditor.
    for (const auto& [k, linhas] : novas) {
      if (existentes.contains(k)) continue;
      if (const auto p = pendentes_por_chave.find(k); p != pendentes_por_chave.end() && _todas_pendentes(linhas, p->second)) {
        continue;
      }
      for (const std::size_t j : linhas) _acrescentar(j, std::nullopt);
      _plano.populacao_cresceu = true;
    }
    // Movements on both sides.
    for (const auto& [k, linhas_existentes] : existentes) {
      const auto n = novas.find(k);
      if (n == novas.end()) continue;
      const auto p = pendentes_por_chave.find(k);
      _movimento_alterado(linhas_existentes, n->second,
                          p != pendentes_por_chave.end() ? p->second : std::vector<const LinhaExistente*>{});
    }
    return std::move(_plano);
  }

 private:
  const std::optional<Chave>& _chave(const LinhaExistente& e) const {
    return _chaves_existentes[static_cast<std::size_t>(&e - _existentes.data())];
  }
  const std::optional<Chave>& _chave(const LinhaExtrato& l) const {
    return _chaves_novas[static_cast<std::size_t>(&l - _novas.data())];
  }

  // Every line pairs with a distinct pending row identical to it.
  bool _todas_pendentes(const std::vector<std::size_t>& linhas, const std::vector<const LinhaExistente*>& pendentes) const {
    std::vector<bool> tomada(pendentes.size(), false);
    for (const std::size_t j : linhas) {
      bool achou = false;
      for (std::size_t i = 0; i < pendentes.size() && !achou; ++i) {
        if (!tomada[i] && identicas(*pendentes[i], _novas[j])) tomada[i] = achou = true;
      }
      if (!achou) return false;
    }
    return true;
  }

  void _laranja(const LinhaExistente& e, std::string_view estado) {
    _plano.marcar_laranja.push_back(e.physical_row);
    _plano.alteracoes.push_back({std::string(_folha), e.numero_linha, e.conta, std::string(estado), e.data, std::nullopt,
                                 arredondar_centimos(e.saldo), std::nullopt});
  }

  std::uint32_t _acrescentar(std::size_t j, std::optional<std::string> cor) {
    const std::uint32_t numero = _proximo++;
    _plano.acrescentos.push_back({_novas[j], numero, std::move(cor)});
    return numero;
  }

  void _movimento_alterado(std::vector<const LinhaExistente*> linhas, std::vector<std::size_t> novas,
                           const std::vector<const LinhaExistente*>& pendentes) {
    // Rows with an identical line are left untouched.
    for (auto e = linhas.begin(); e != linhas.end();) {
      const auto j = std::find_if(novas.begin(), novas.end(), [&](std::size_t i) { return identicas(**e, _novas[i]); });
      if (j == novas.end()) {
        ++e;
        continue;
      }
      novas.erase(j);
      e = linhas.erase(e);
    }
    // A line identical to a yellow row still waiting is that row: not appended again.
    for (const LinhaExistente* p : pendentes) {
      if (*p->tinta != COR_AMARELO) continue;
      const auto j = std::find_if(novas.begin(), novas.end(), [&](std::size_t i) { return identicas(*p, _novas[i]); });
      if (j != novas.end()) novas.erase(j);
    }
    if (linhas.empty() && novas.empty()) return;

    std::vector<std::string_view> contas;
    const auto nova_conta = [&](std::string_view c) {
      if (std::find(contas.begin(), contas.end(), c) == contas.end()) contas.push_back(c);
    };
    for (const LinhaExistente* e : linhas) nova_conta(e->conta);
    for (const std::size_t j : novas) nova_conta(_novas[j].conta);

    std::vector<const LinhaExistente*> restantes;
    std::vector<std::size_t> novas_restantes = novas;
    for (const std::string_view conta : contas) {
      std::vector<const LinhaExistente*> da_conta;
      std::vector<std::size_t> novas_da_conta;
      for (const LinhaExistente* e : linhas) {
        if (e->conta == conta) da_conta.push_back(e);
      }
      for (const std::size_t j : novas) {
        if (_novas[j].conta == conta) novas_da_conta.push_back(j);
      }
      if (da_conta.empty() || novas_da_conta.empty()) continue;
      if (da_conta.size() == 1 && novas_da_conta.size() == 1) {
        const LinhaExistente& e = *da_conta.front();
        const LinhaExtrato& l = _novas[novas_da_conta.front()];
        _plano.reescritas.push_back({e.physical_row, e.numero_linha, l, e});
        if (mudanca_substantiva(e, l)) {
          _plano.alteracoes.push_back({std::string(_folha), e.numero_linha, e.conta, std::string(l.conta), e.data, l.data,
                                       arredondar_centimos(e.saldo), arredondar_centimos(l.saldo)});
        }
      } else {
        std::vector<std::uint32_t> antigos, novos;
        for (const LinhaExistente* e : da_conta) {
          _plano.marcar_laranja.push_back(e->physical_row);
          antigos.push_back(e->numero_linha);
        }
        for (const std::size_t j : novas_da_conta) novos.push_back(_acrescentar(j, std::string(COR_AMARELO)));
        _plano.ambiguidades.push_back({std::string(_folha), juntar(antigos), juntar(novos)});
      }
      std::erase_if(linhas, [&](const LinhaExistente* e) { return e->conta == conta; });
      std::erase_if(novas_restantes, [&](std::size_t j) { return _novas[j].conta == conta; });
    }
    for (const LinhaExistente* e : linhas) _laranja(*e, ESTADO_LINHA_REMOVIDA);
    for (const std::size_t j : novas_restantes) {
      const std::uint32_t numero = _acrescentar(j, std::nullopt);
      const LinhaExtrato& l = _novas[j];
      _plano.alteracoes.push_back({std::string(_folha), numero, std::string(ESTADO_LINHA_NOVA), std::string(l.conta),
                                   std::nullopt, l.data, std::nullopt, arredondar_centimos(l.saldo)});
    }
  }

  const std::vector<LinhaExistente>& _existentes;
  const std::vector<LinhaExtrato>& _novas;
  std::string_view _folha;
  std::string_view _abertura;
  std::uint32_t _proximo = 1;
  std::vector<std::optional<Chave>> _chaves_existentes, _chaves_novas;
  PlanoMerge _plano;
};

}  // namespace

PlanoMerge planear_merge(const std::vector<LinhaExistente>& existentes, const std::vector<LinhaExtrato>& linhas_novas,
                         std::string_view folha_nome, std::string_view descricao_abertura) {
  return Planeador(existentes, linhas_novas, folha_nome, descricao_abertura).planear();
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
