"""The roll-up and the two statements, computed as the program does, on amounts in cents.

Used only to check the data files: every figure is an integer number of cents, so every comparison is
exact.
"""

from tabelas_contas import ACCOUNTS_TO_NOT_CONSIDER_FOR_DNA as NAO_SUBTRAIR


def codigos_agregadores(codigos):
    reais = [c for c in codigos if not c.startswith("DNA")]
    return {c for c in reais
            if any(o != c and o.startswith(c) and o not in NAO_SUBTRAIR for o in reais)}


def codigos_terminais(codigos):
    agregadores = codigos_agregadores(codigos)
    return {c for c in codigos if not c.startswith("DNA") and c not in agregadores}


def balancete_snc(linhas, saldos):
    """linhas: [(codigo, dc)]; saldos: {conta: debito - credito}. Returns {codigo: (debit, credit)}."""
    netos = [(conta, max(s, 0), max(-s, 0)) for conta, s in saldos.items()]
    valores = {}
    for codigo, dc in linhas:
        if codigo.startswith("DNA"):
            valores[codigo] = (0, 0)
            continue
        sd = sum(d for conta, d, _ in netos if conta.startswith(codigo))
        sc = sum(c for conta, _, c in netos if conta.startswith(codigo))
        valores[codigo] = {"D": (sd - sc, 0), "C": (0, sc - sd)}.get(dc, (sd, sc))
    for codigo, subtraidas in _residuais(tuple(linhas)):
        base = codigo[3:]
        if base not in valores:
            continue
        d, c = valores[base]
        for outro in subtraidas:
            d -= valores[outro][0]
            c -= valores[outro][1]
        saldo = d - c
        valores[codigo] = (saldo, 0) if saldo > 0 else (0, -saldo)
    return valores


_cache_residuais = {}


def _residuais(linhas):
    """[(DNA code, rows its residual subtracts)] in chart order."""
    if linhas not in _cache_residuais:
        codigos = [c for c, _ in linhas]
        _cache_residuais[linhas] = [
            (c, [o for o in codigos if o != c[3:] and o.startswith(c[3:]) and not o.startswith("DNA")
                 and o not in NAO_SUBTRAIR])
            for c in codigos if c.startswith("DNA")]
    return _cache_residuais[linhas]


def folha_balanco(folha, valores, resultado_liquido):
    if folha == "RL_DR":
        return -resultado_liquido
    if folha.startswith("DNA"):
        d, c = valores[folha]
        return d - c
    if folha.startswith("-D"):
        return -valores[folha[2:]][0]
    if folha.startswith("+C"):
        return valores[folha[2:]][1]
    if folha.startswith("D"):
        return valores[folha[1:]][0]
    if folha.startswith("C"):
        return -valores[folha[1:]][1]
    d, c = valores[folha]
    return d - c


def folha_dr(folha, valores):
    if folha.startswith("-"):
        return -folha_dr(folha[1:], valores)
    d, c = valores[folha]
    return c - d


def rubricas(arvore, valor_folha):
    """[(name, total, is_list)] in walk order; arvore is the JSON-shaped dict."""
    saida = []

    def total(no):
        if isinstance(no, dict):
            soma = 0
            for nome, filho in no.items():
                t = total(filho)
                saida.append((nome, t, isinstance(filho, list)))
                soma += t
            return soma
        return sum(valor_folha(f) for f in no)

    total(arvore)
    return saida


def demonstracoes(linhas, saldos, balanco, dr):
    valores = balancete_snc(linhas, saldos)
    dr_rub = rubricas(dr, lambda f: folha_dr(f, valores))
    rl = sum(t for n, t, _ in dr_rub if n == "Resultado líquido do período")
    bal_rub = rubricas(balanco, lambda f: folha_balanco(f, valores, rl))
    return valores, bal_rub, dr_rub
