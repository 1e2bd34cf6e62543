"""Works out what Planeamento.xlsx must show straight from the SAF-T XML, apart from the program,
and compares it with the filled workbook (read with openpyxl): the seasonality (months, mean,
population deviation, coefficient), the customer and supplier weights, the filing deadline, the
company type, the framework and the balances of the analytical review's line items.

    planeamento_contas.py LIVRO SAFT_N SAFT_N_MENOS_1

Prints each difference and exits with 1 when there is any."""
import collections
import datetime
import decimal
import math
import os
import sys
import warnings
import xml.etree.ElementTree as ET

import openpyxl

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import contar_analise_risco as risco  # noqa: E402

MESES = ["Janeiro", "Fevereiro", "Março", "Abril", "Maio", "Junho", "Julho", "Agosto", "Setembro", "Outubro",
         "Novembro", "Dezembro"]


def local(tag):
    return tag.rsplit("}", 1)[-1]


def numero(valor, casas=2):
    """The auditor's number: grouped by spaces, decimal comma, ties to even from the exact double."""
    if valor == 0:
        valor = 0.0
    d = decimal.Decimal(valor).quantize(decimal.Decimal(1).scaleb(-casas), rounding=decimal.ROUND_HALF_EVEN)
    sinal = "-" if d.is_signed() and valor != 0 else ""
    inteiro, _, fracao = format(abs(d), "f").partition(".")
    grupos = []
    while len(inteiro) > 3:
        grupos.insert(0, inteiro[-3:])
        inteiro = inteiro[:-3]
    grupos.insert(0, inteiro)
    return sinal + " ".join(grupos) + ("," + fracao if casas else "")


def ler(saft):
    """Per account: name and balance (debit minus credit, each line in cents, opening balances of
    the GM accounts included); revenue per posting month; the header and taxonomy."""
    raiz = ET.parse(saft).getroot()
    cab = {local(e.tag): (e.text or "").strip() for e in next(e for e in raiz if local(e.tag) == "Header")}
    taxonomia = ""
    nomes, saldos = {}, collections.defaultdict(float)
    meses = [0.0] * 12
    inicio = datetime.date.fromisoformat(cab["StartDate"])
    for e in raiz.iter():
        if local(e.tag) == "TaxonomyReference" and not taxonomia:
            taxonomia = (e.text or "").strip()
        if local(e.tag) != "Account":
            continue
        c = {local(x.tag): (x.text or "").strip() for x in e}
        nomes[c["AccountID"]] = c.get("AccountDescription", "")
        if c.get("GroupingCategory") == "GM":
            s = round(float(c.get("OpeningDebitBalance") or 0) - float(c.get("OpeningCreditBalance") or 0), 2)
            if s != 0:
                saldos[c["AccountID"]] += s
                if c["AccountID"][:2] in ("71", "72"):
                    meses[inicio.month - 1] -= s
    # The posting lines as the risk analysis's script keeps them: no closing entries, no cost accounts.
    for l in risco.ler(saft)[0]:
        s = round(l["debito"] - l["credito"], 2)
        saldos[l["conta"]] += s
        if l["conta"][:2] in ("71", "72"):
            meses[l["data"].month - 1] -= s
    return cab, taxonomia, nomes, saldos, meses


def sazonalidade(meses):
    media = sum(meses) / 12
    desvio = math.sqrt(sum((m - media) ** 2 for m in meses) / 12)
    cv = desvio * 100 / media if media else 0.0
    texto = "".join(f"{n}: {numero(v)}\n" for n, v in zip(MESES, meses))
    return texto + f"\nMédia: {numero(media)} Desvio-padrão: {numero(desvio)}\n\nDesvio da população em relação à média: {numero(cv)}%."


def dependencia(nomes, saldos, prefixo, entidade, plural, sinal):
    entidades = [(nomes.get(c, ""), sinal * s) for c, s in sorted(saldos.items()) if c.startswith(prefixo)]
    if not entidades:
        return f"A entidade não tem {plural}."
    total = sum(s for _, s in entidades)
    ordem = sorted(entidades, key=lambda e: -e[1])
    maior = ordem[0][1] / total if total > 0 else 0
    quatro = sum(s for _, s in ordem[:4]) / total if total > 0 else 0
    if maior > 0.5:
        return f"A entidade apresenta muita dependência do {entidade} {ordem[0][0]}, representando este {numero(maior * 100)}% da rúbrica de {plural}."
    if maior > 0.15:
        return f"A entidade apresenta alguma dependência do {entidade} {ordem[0][0]}, representando este {numero(maior * 100)}% da rúbrica de {plural}."
    if quatro > 0.15:
        return f"A entidade apresenta dependência dos seus maiores {plural}: os quatro maiores {plural} representam {numero(quatro * 100)}% da rúbrica de {plural}."
    return f"A entidade não apresenta dependência de nenhum {entidade} em particular."


def tipo(nome):
    palavras = nome.lower().replace(".", "").replace(",", " ").split()
    if palavras and (palavras[-1] == "sa" or palavras[-2:] == ["s", "a"]):
        return "Sociedade anónima"
    if palavras and palavras[-1] == "lda":
        return "Sociedade por quotas"
    return ""


# Line items of the review whose figures are plain sums of posted accounts: (row, [(codes, credit, label)]).
RUBRICAS = [
    (10, [([str(c) for c in range(431, 438)], False, "Ativos Fixos Tangíveis, excluindo depreciações"),
          ([str(c) for c in range(4381, 4388)], True, "Depreciações Acumuladas")]),
    (26, [(["12"], False, "Depósitos à Ordem"), (["11"], False, "Caixa")]),
    (28, [([str(c) for c in range(51, 60)], True, "Capital Próprio")]),
    (34, [(["29"], True, "Provisões")]),
    (43, [(["281"], False, "Gastos a Reconhecer"), (["282"], True, "Rendimentos a Reconhecer")]),
    (45, [([str(c) for c in range(71, 80)], True, "Rendimentos")]),
    (47, [([str(c) for c in range(61, 70)], False, "Gastos Operacionais")]),
]


def figura(saldos, codigos, credito):
    total = sum(s for c, s in saldos.items() for p in codigos if c.startswith(p))
    return -total if credito else total


def main():
    livro, saft_n, saft_n1 = sys.argv[1:4]
    cab, taxonomia, nomes, saldos, meses = ler(saft_n)
    _, _, _, saldos_1, _ = ler(saft_n1)
    warnings.simplefilter("ignore")
    wb = openpyxl.load_workbook(livro)
    cn, ra, eg = wb["Conhecimento do Negócio"], wb["Revisão Analítica"], wb["Estratégia Global de Auditoria"]
    esperado = {
        ("Conhecimento do Negócio", "G16"): sazonalidade(meses),
        ("Conhecimento do Negócio", "G26"): dependencia(nomes, saldos, "21", "cliente", "clientes", 1) + "\n\n" +
        dependencia(nomes, saldos, "22", "fornecedor", "fornecedores", -1),
        ("Conhecimento do Negócio", "G37"): "A empresa aplica o MEP, pelo que a data limite de prestação de contas é 31 de Maio."
        if any(c.startswith(("4111", "4121", "4131")) for c in saldos) else
        "Dado que a empresa não aplica o MEP, a data limite de prestação de contas é 31 de Março.",
        ("Estratégia Global de Auditoria", "F15"): tipo(cab.get("CompanyName", "")),
        ("Estratégia Global de Auditoria", "F16"): {"S": "SNC", "N": "IFRS", "M": "SNC-ME"}.get(taxonomia, ""),
    }
    for linha, itens in RUBRICAS:
        esperado[("Revisão Analítica", f"F{linha}")] = "\n".join(f"{n}: {numero(figura(saldos_1, c, cr))}€" for c, cr, n in itens)
        esperado[("Revisão Analítica", f"G{linha}")] = "\n".join(f"{n}: {numero(figura(saldos, c, cr))}€" for c, cr, n in itens)
    diferencas = 0
    for (folha, celula), valor in esperado.items():
        lido = wb[folha][celula].value or ""
        if lido != valor:
            diferencas += 1
            print(f"{folha}!{celula}: esperado {valor!r}, lido {lido!r}")
    print(f"{len(esperado)} células comparadas")
    return 1 if diferencas else 0


if __name__ == "__main__":
    sys.exit(main())
