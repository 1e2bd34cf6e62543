"""Works out the analytical review's figures and sentences apart from the program, from the
per-account trial balances that `corvalis-saft balancete` prints, and compares them with the
review's JSON output, character for character.

    rever_revisao_analitica.py PLANO.csv RUBRICAS_BALANCO.json RUBRICAS_DR.json BAL_N.csv BAL_N-1.csv REVISAO.json

Its own roll-up onto the chart, its own statements on the rubric trees and its own number format.
Prints each difference and exits with 1 when there is any; prints a count of what matched."""
import csv
import json
import math
import sys
from decimal import ROUND_HALF_EVEN, Decimal

NAO_DNA = {"269", "279", "428", "429", "448", "449", "571", "622", "623", "624", "625", "626", "7915"}
CENTIMO = Decimal("0.01")
P = "\n\n"


def fmt(x, casas=2):
    if x is None or not math.isfinite(x):
        return "N/A"
    if x == 0:
        x = 0.0
    d = Decimal(x).quantize(Decimal(1).scaleb(-casas), rounding=ROUND_HALF_EVEN)
    sinal = "-" if d.is_signed() else ""
    inteiro, _, frac = f"{abs(d):f}".partition(".")
    grupos = []
    while len(inteiro) > 3:
        grupos.insert(0, inteiro[-3:])
        inteiro = inteiro[:-3]
    grupos.insert(0, inteiro)
    return sinal + " ".join(grupos) + ("," + frac if casas > 0 else "")


def ler_plano(caminho):
    with open(caminho, encoding="utf-8", newline="") as f:
        linhas = list(csv.reader(f, delimiter=";"))
    cab = [c.replace('"', "").strip() for c in linhas[0]]
    return [dict(zip(cab, l)) for l in linhas[1:] if l]


def ler_balancete(caminho):
    """code -> (debit, credit) as exact decimals."""
    with open(caminho, encoding="utf-8", newline="") as f:
        return {r["numero"]: (Decimal(r["debito"]), Decimal(r["credito"])) for r in csv.DictReader(f, delimiter=";")}


def agregar(plano, contas):
    """Chart code -> (Debit, Credit), floats of exact cents."""
    liquidos = {}
    for codigo, (d, c) in contas.items():
        net = d - c
        liquidos[codigo] = (net if net > 0 else Decimal(0), -net if net < 0 else Decimal(0))
    codigos = [l["Codigo"] for l in plano]
    fig = {}
    for l in plano:
        cod = l["Codigo"]
        if cod.startswith("DNA"):
            fig[cod] = (Decimal(0), Decimal(0))
            continue
        ds = sum((v[0] for k, v in liquidos.items() if k.startswith(cod)), Decimal(0))
        cs = sum((v[1] for k, v in liquidos.items() if k.startswith(cod)), Decimal(0))
        dc = l.get("DC", "")
        if dc == "D":
            fig[cod] = (ds - cs, Decimal(0))
        elif dc == "C":
            fig[cod] = (Decimal(0), cs - ds)
        else:
            fig[cod] = (ds, cs)
    for cod in codigos:
        if not cod.startswith("DNA"):
            continue
        base = cod[3:]
        if base not in fig:
            continue
        d, c = fig[base]
        for outro in codigos:
            if outro != base and not outro.startswith("DNA") and outro not in NAO_DNA and outro.startswith(base):
                d -= fig[outro][0]
                c -= fig[outro][1]
        saldo = d - c
        fig[cod] = (saldo, Decimal(0)) if saldo > 0 else (Decimal(0), -saldo)
    return {k: (float(v[0].quantize(CENTIMO)), float(v[1].quantize(CENTIMO))) for k, v in fig.items()}


def totais(arvore, folha):
    """Rubric name -> sum of the totals of every rubric of that name."""
    soma = {}

    def total(no):
        if isinstance(no, dict):
            t = 0.0
            for nome, valor in no.items():
                v = total(valor)
                soma[nome] = soma.get(nome, 0.0) + v
                t += v
            return t
        if isinstance(no, list):
            return sum(total(x) for x in no)
        return folha(str(no))

    total(arvore)
    return soma


def folha_dr(fig):
    def f(codigo):
        if codigo.startswith("-"):
            return -f(codigo[1:])
        d, c = fig[codigo]
        return c - d
    return f


def folha_balanco(fig, rl):
    def f(codigo):
        if codigo == "RL_DR":
            return rl
        if codigo.startswith("DNA"):
            return fig[codigo][0] - fig[codigo][1]
        if codigo.startswith("-D"):
            return -fig[codigo[2:]][0]
        if codigo.startswith("+C"):
            return fig[codigo[2:]][1]
        if codigo.startswith("D"):
            return fig[codigo[1:]][0]
        if codigo.startswith("C"):
            return -fig[codigo[1:]][1]
        return fig[codigo][0] - fig[codigo][1]
    return f


class Periodo:
    def __init__(self, plano, arv_b, arv_dr, contas):
        self.fig = agregar(plano, contas)
        self.dr = totais(arv_dr, folha_dr(self.fig))
        self.b = totais(arv_b, folha_balanco(self.fig, -self.dr.get("Resultado líquido do período", 0.0)))

    def saldo(self, ref):
        if not ref.startswith("DNA") and ref[:1] in ("C", "D"):
            marca, cod = ref[0], ref[1:]
        else:
            marca, cod = None, ref
        if cod not in self.fig:
            return 0.0
        d, c = self.fig[cod]
        return -c if marca == "C" else d if marca == "D" else d - c

    def B(self, nome):
        return self.b.get(nome, 0.0)

    def D(self, nome):
        return self.dr.get(nome, 0.0)


def intervalo(a, b):
    return [str(i) for i in range(a, b + 1)]


DEB, CRED, NADA = "D", "C", None
SECOES_SIMPLES = {
    "Investimentos Financeiros": [(intervalo(411, 415), DEB, "Investimentos Financeiros")],
    "Caixa e Depósitos Bancários": [(["12"], DEB, "Depósitos à Ordem"), (["11"], DEB, "Caixa")],
    "Provisões": [(["29"], CRED, "Provisões")],
    "Diferimentos": [(["281"], DEB, "Gastos a Reconhecer"), (["282"], CRED, "Rendimentos a Reconhecer")],
    "Rendimentos": [(intervalo(71, 79), CRED, "Rendimentos")],
    "Impostos Diferidos": [(["2741"], DEB, "Activos por Impostos Diferidos"),
                           (["2742"], CRED, "Passivos por Impostos Diferidos")],
}
COM_COMPOSICAO = {
    "Ativo Fixo Tangível": ([(intervalo(431, 437), DEB, "Ativos Fixos Tangíveis, excluindo depreciações"),
                             (intervalo(4381, 4387), CRED, "Depreciações Acumuladas")],
                            intervalo(431, 437), "Ativos Fixos Tangíveis, excluindo depreciações"),
    "Ativo Intangível e Goodwill": ([(["441", "442", "443", "444", "446"], DEB,
                                      "Ativos Intangíveis, excluindo amortizações"),
                                     (["4481", "4482", "4483", "4484", "4485"], CRED, "Amortizações Acumuladas")],
                                    ["441", "442", "443", "444", "446"], "Ativos Intangíveis, excluindo amortizações"),
    "Propriedades de Investimento": ([(["421", "422", "426"], DEB, "Propriedades de Investimento"),
                                      (["4281", "4282", "4283"], CRED, "Depreciações Acumuladas")],
                                     ["421", "422", "426"], "Propriedades de Investimento, excluindo depreciações"),
}
OUTRAS = {
    "Inventários e Ativos Biológicos": [(intervalo(31, 39), DEB, "Inventários")],
    "Capital Próprio": [(intervalo(51, 59), CRED, "Capital Próprio")],
    "Contas A Pagar": [(intervalo(242, 245), NADA, "EOEP"), (["2711", "2712"], NADA, "Fornecedores de Investimentos"),
                       (["2721"], DEB, "Acréscimos de Rendimentos"), (["2722"], CRED, "Acréscimos de Gastos"),
                       (["278"], NADA, "Outros Devedores e Credores")],
    "Financiamentos Obtidos": [(["25111", "25112", "2512", "25131", "25132", "2514", "252", "253", "254", "258",
                                 "DNA25", "C12", "C13"], CRED, "Financiamentos Obtidos")],
    "Gastos Operacionais": [(intervalo(61, 69), DEB, "Gastos Operacionais")],
}


class Revisao:
    def __init__(self, plano, o, c):
        self.nomes = {l["Codigo"]: l.get("Descricao", "") for l in plano}
        self.o, self.c = o, c

    def nome(self, ref):
        cod = ref if ref.startswith("DNA") or ref[:1] not in ("C", "D") else ref[1:]
        if cod not in self.nomes:
            return None
        n = self.nomes[cod]
        if cod != ref:
            n += " (saldo credor)" if ref[0] == "C" else " (saldo devedor)"
        return n

    def total(self, contas, esp):
        o = sum(self.o.saldo(x) for x in contas)
        c = sum(self.c.saldo(x) for x in contas)
        return (-o, -c) if esp == CRED else (o, c)

    def rubrica(self, contas, esp, nome):
        """(narrative, opening, closing, percentage, sub-accounts, shares)."""
        o, c = self.total(contas, esp)
        p = (c - o) / abs(o) if o != 0 else 0.0
        ab, fe = f"{nome}: {fmt(o)}€", f"{nome}: {fmt(c)}€"
        if o == 0 and c == 0:
            return "", ab, fe, f"{nome}: 0,00%", "", ""
        if o == 0:
            return (f"A rúbrica de {nome} não apresenta qualquer saldo de abertura, registando agora um saldo de "
                    f"{fmt(c)} euros." + P, ab, fe, f"{nome}: N/A", "", "")
        pct = f"{nome}: {fmt(abs(p) * 100)}%"
        if c == 0:
            return (f"A rúbrica de {nome} apresenta um saldo de abertura de {fmt(o)} euros, estando agora totalmente "
                    "saldada." + P, ab, fe, pct, "", "")
        n = ""
        if esp is not None:
            if o < 0:
                n += f"A rúbrica de {nome} apresenta um saldo de abertura contranatura - {fmt(o)} euros.\n"
            if c < 0:
                n += f"A rúbrica de {nome} apresenta um saldo de fecho contranatura - {fmt(c)} euros.\n"
        delta = c - o
        if p == 0:
            cresc = "manteve-se constante"
        else:
            if p > 0.1:
                cresc = f"cresceu {fmt(p * 100)}% ({fmt(delta)} euros)"
            elif p < -0.1:
                cresc = f"diminuiu {fmt(abs(p) * 100)}% ({fmt(delta)} euros)"
            else:
                cresc = "manteve-se sensivelmente constante, evoluindo"
            cresc += f" de {fmt(o)} euros para {fmt(c)} euros"
        n += f"A rúbrica de {nome} {cresc}."
        subs = partes = ""
        if len(contas) > 1:
            if delta == 0:
                subs = partes = "N/A"
            else:
                bits = []
                for x in contas:
                    xo, xc = self.total([x], esp)
                    share = (xc - xo) / delta
                    if abs(share) > 0.1:
                        cod = x if x.startswith("DNA") or x[:1] not in ("C", "D") else x[1:]
                        nm = self.nome(x)
                        bits.append((nm or cod, share, xo, xc))
                        subs += cod + (f" - {nm}" if nm else "") + "\n"
                        partes += f"{fmt(share * 100)}%\n"
                if not bits:
                    subs = partes = "N/A"
                else:
                    n += " A diferença é sobretudo explicada pela variação"
                    for i, (nm, share, xo, xc) in enumerate(bits):
                        n += (" da subconta " if i == 0 else ", da subconta ") + nm + (
                            f", que contribuiu em {fmt(share * 100)}% para a variação da rúbrica, de {fmt(xo)} Euros "
                            f"para {fmt(xc)} Euros")
                    n += "." + P
        return n, ab, fe, pct, subs, partes

    def seccao(self, itens):
        r = [self.rubrica(*i) for i in itens]
        return {"line_evolution": ["\n".join(x[1] for x in r), "\n".join(x[2] for x in r), "\n".join(x[3] for x in r)],
                "difference_explanation": ["\n".join(x[4] for x in r), "\n".join(x[5] for x in r)],
                "comment": P.join(x[0] for x in r)}

    def composicao(self, contas, nome):
        o, c = self.total(contas, NADA)
        fo, fc = f"O saldo de {nome} em N-1 era composto ", f"O saldo de {nome} agora é composto "
        lo = lc = ""
        for x in contas:
            so = self.o.saldo(x) / o if o != 0 else 0.0
            sc = self.c.saldo(x) / c if c != 0 else 0.0
            nm = self.nome(x) or x
            if so > 0.1:
                fo += f"em {fmt(so * 100)}% pela subconta {nm}, "
                lo += f"{x} - {nm}: {fmt(so * 100)}%\n"
            if sc > 0.1:
                fc += f"em {fmt(sc * 100)}% pela subconta {nm}, "
                lc += f"{x} - {nm}: {fmt(sc * 100)}%\n"
        fim = lambda f: f[:-2] + "." + P
        if not lo and not lc:
            return "", "", ""
        if not lo:
            return "", lc, fim(fc)
        if not lc:
            return lo, "", fim(fo)
        return lo[:-1], lc[:-1], fim(fo) + fim(fc)


def racio(nome, unidade, celula, o, c):
    """(cells, sentence, change) as the review writes them."""
    if not (math.isfinite(o) and math.isfinite(c)):
        g, frase = None, ""
    elif o == 0 and c != 0:
        g, frase = None, f"O {nome} passou de {fmt(o)}{unidade} em N-1 para {fmt(c)}{unidade} em N." + P
    else:
        g = (c - o) / abs(o) if o != 0 else 0.0
        if g == 0:
            frase = f"O {nome} manteve-se constante entre N-1 e N." + P
        else:
            meio = (f"aumentou {fmt(g * 100)}%" if g > 0.1 else f"diminuiu {fmt(abs(g) * 100)}%" if g < -0.1
                    else "manteve-se aproximadamente constante")
            frase = f"O {nome} {meio} entre N-1 e N — evoluiu de {fmt(o)}{unidade} para {fmt(c)}{unidade}." + P
    cel = lambda v: fmt(v) + celula if math.isfinite(v) else "N/A"
    return [cel(o), cel(c), fmt(g * 100) + "%" if g is not None else "N/A"], frase


def seguido(texto, frase):
    """A sentence after a text that ends mid-line starts a paragraph of its own."""
    return texto + (P if texto and not texto.endswith("\n") and frase else "") + frase


def div0(x, y):
    return x / y if y != 0 else 0.0


def esperado(plano, o, c):
    rv = Revisao(plano, o, c)
    e = {}
    for sec, itens in SECOES_SIMPLES.items():
        e[sec] = rv.seccao(itens)
    for sec, (itens, contas, nome) in COM_COMPOSICAO.items():
        s = rv.seccao(itens)
        lo, lc, frases = rv.composicao(contas, nome)
        s["main_balances"] = [lo, lc]
        s["comment"] = seguido(s["comment"], frases)
        e[sec] = s
    vendas = [p.D("Vendas e serviços prestados") for p in (o, c)]
    cmv = [-p.D("Custo das mercadorias vendidas e das matérias consumidas") for p in (o, c)]
    pmr, frase = racio("Prazo Médio de Recebimento", " dias", " dias",
                       *[div0(p.B("Clientes") * 365, v) for p, v in zip((o, c), vendas)])
    e["Contas a Receber"] = {"pmr_ratio": pmr, "comment": frase}

    s = rv.seccao(OUTRAS["Capital Próprio"])
    af_v = [div0(-p.B("Total do CAPITAL PRÓPRIO") * 100, p.B("Total do ACTIVO")) for p in (o, c)]
    fm_v = [p.B("Activo corrente") + p.B("Passivo corrente") for p in (o, c)]
    wc_v = [(p.B("Inventários") + p.saldo("371") + p.B("Clientes") + p.saldo("D24")) -
            (-p.B("Fornecedores") - p.saldo("C24")) for p in (o, c)]
    af, af_f = racio("rácio de Autonomia Financeira", "%", "%", *af_v)
    fm, fm_f = racio("Fundo de Maneio", " €", "€", *fm_v)
    wc, wc_f = racio("Working Capital", " €", "€", *wc_v)
    tl_v = [fm_v[i] - wc_v[i] for i in (0, 1)]
    tl, tl_f = racio("valor da Tesouraria Líquida", " €", "€", *tl_v)
    taxa_af = div0(af_v[1] - af_v[0], abs(af_v[0]))
    narr_af = ("O aumento da autonomia financeira traduz-se numa melhoria do equilíbrio financeiro da Entidade." + P
               if taxa_af > 0.1 else
               "A diminuição da autonomia financeira traduz-se num pior equilíbrio financeiro da Entidade." + P
               if taxa_af < -0.1 else "")
    narr_fm = ("A entidade tem atualmente um fundo de maneio negativo, o que significa que está a financiar Ativo Não "
               "Corrente com Passivo Corrente, situação em teoria não desejável." if fm_v[1] < 0 else
               "A entidade tem atualmente um fundo de maneio positivo, o que denota uma situação de equilíbrio "
               "financeiro adequada, já que a totalidade do Passivo Corrente está a financiar Ativo Corrente.") + P
    narr_wc = ("O Working Capital é positivo, o que significa que o ciclo de exploração consome recursos financeiros."
               if wc_v[1] > 0 else
               "O Working Capital é negativo, o que significa que o ciclo de exploração gera excedentes financeiros."
               if wc_v[1] < 0 else
               "O Working Capital é nulo, o que significa que o ciclo de exploração não gera excedentes nem consome "
               "recursos financeiros.") + P
    narr_tl = ("A Entidade apresenta uma situação de Tesouraria Líquida negativa, pelo que se encontra numa situação "
               "de desequilíbrio financeiro. " if tl_v[1] < 0 else
               "A Entidade apresenta uma situação de Tesouraria Líquida sólida. ") + P
    s.update({"autonomia_financeira_ratio": af, "fundo_maneio_ratio": fm})
    s["comment"] += P + af_f + narr_af + fm_f + narr_fm + wc_f + narr_wc + tl_f + narr_tl
    e["Capital Próprio"] = s

    lg, lg_f = racio("Rácio de Liquidez Geral", "", "",
                     *[p.B("Activo corrente") / -p.B("Passivo corrente") if p.B("Passivo corrente") != 0 else
                       (math.inf if p.B("Activo corrente") > 0 else -math.inf if p.B("Activo corrente") < 0
                        else math.nan) for p in (o, c)])
    e["Contas A Pagar"] = {"liquidez_geral": lg, "frase": lg_f}

    s = rv.seccao(OUTRAS["Gastos Operacionais"])
    rbv, rbv_f = racio("rácio da Rendibilidade Bruta das Vendas", "%", "%",
                       *[div0((v - m) * 100, v) for v, m in zip(vendas, cmv)])
    s["rbv_ratio"] = rbv
    s["comment"] = seguido(s["comment"], rbv_f)
    e["Gastos Operacionais"] = s

    for sec in ("Inventários e Ativos Biológicos", "Financiamentos Obtidos"):
        s = rv.seccao(OUTRAS[sec])
        del s["comment"]
        e[sec] = s
    e["Financiamentos Obtidos"]["balanco"] = -c.B("Financiamentos obtidos")
    return e


def main():
    plano = ler_plano(sys.argv[1])
    with open(sys.argv[2], encoding="utf-8") as f:
        arv_b = json.load(f)
    with open(sys.argv[3], encoding="utf-8") as f:
        arv_dr = json.load(f)
    c = Periodo(plano, arv_b, arv_dr, ler_balancete(sys.argv[4]))
    o = Periodo(plano, arv_b, arv_dr, ler_balancete(sys.argv[5]))
    with open(sys.argv[6], encoding="utf-8") as f:
        revisao = json.load(f)
    diferencas, iguais = [], 0

    def comparar(onde, obtido, esperado_):
        nonlocal iguais
        if obtido == esperado_:
            iguais += 1
        else:
            diferencas.append(f"{onde}:\n  programa: {obtido!r}\n  script:   {esperado_!r}")

    for sec, campos in esperado(plano, o, c).items():
        for campo, valor in campos.items():
            if campo == "frase":
                texto = revisao[sec]["comment"]
                if valor not in texto:
                    diferencas.append(f"{sec}: a frase {valor!r} não está no comentário")
                else:
                    iguais += 1
            elif campo == "balanco":
                comparar(f"{sec}/total = -B(Financiamentos obtidos)",
                         revisao[sec]["line_evolution"][1], f"Financiamentos Obtidos: {fmt(valor)}€")
            else:
                comparar(f"{sec}/{campo}", revisao.get(sec, {}).get(campo), valor)
    for d in diferencas:
        print(d)
    print(f"{iguais} textos iguais, {len(diferencas)} diferentes")
    return 1 if diferencas else 0


if __name__ == "__main__":
    sys.exit(main())
