"""Counts what AnaliseRisco.xlsx must show straight from the SAF-T XML, apart from the program, and
compares it with the filled workbook (read with openpyxl).

    contar_analise_risco.py LIVRO SAFT_N SAFT_N_MENOS_1

Prints each difference and exits with 1 when there is any."""
import datetime
import sys
import warnings
import xml.etree.ElementTree as ET

import openpyxl

CONTAS = ("11 12 13 14 21 22 23 24 25 26 2711 2712 2721 2722 273 2741 2742 275 276 278 281 282 31 32 33 34 35 36 "
          "37 38 41 42 43 44 45 46 51 52 53 54 55 56 57 58 59 61 62 63 64 65 66 67 68 69 71 72 73 74 75 76 77 78 79 "
          "8121 8122 89").split()


def local(tag):
    return tag.rsplit("}", 1)[-1]


def data(texto):
    try:
        return datetime.date.fromisoformat((texto or "").strip()[:10]) if len((texto or "").strip()) >= 10 else None
    except ValueError:
        return None


def ler(saft):
    """Every journal line kept by a general ledger: no closing ("A") transactions, no
    cost-accounting accounts; the header's period."""
    raiz = ET.parse(saft).getroot()
    cab = {local(e.tag): (e.text or "").strip() for e in next(e for e in raiz if local(e.tag) == "Header")}
    analiticas = set()
    for conta in raiz.iter():
        if local(conta.tag) == "Account":
            campos = {local(e.tag): (e.text or "").strip() for e in conta}
            if campos.get("GroupingCategory") in ("AA", "AM", "AR"):
                analiticas.add(campos["AccountID"])
    linhas = []
    for t in raiz.iter():
        if local(t.tag) != "Transaction":
            continue
        campos = {local(e.tag): (e.text or "").strip() for e in t}
        if campos.get("TransactionType") == "A":
            continue
        for l in t.iter():
            if local(l.tag) not in ("DebitLine", "CreditLine", "Line"):
                continue
            lc = {local(e.tag): (e.text or "").strip() for e in l}
            if lc["AccountID"] in analiticas:
                continue
            linhas.append(dict(conta=lc["AccountID"], debito=float(lc.get("DebitAmount") or 0),
                               credito=float(lc.get("CreditAmount") or 0), data=data(campos.get("GLPostingDate")),
                               documento=data(campos.get("TransactionDate")), sistema=data(lc.get("SystemEntryDate")),
                               id=campos["TransactionID"], quem=campos.get("SourceID", "")))
    ano = int(cab["FiscalYear"])
    inicio = data(cab.get("StartDate")) or datetime.date(ano, 1, 1)
    fim = data(cab.get("EndDate")) or datetime.date(ano, 12, 31)
    return linhas, ano, inicio, fim


def indice(conta):
    return next((i for i, p in enumerate(CONTAS) if conta.startswith(p)), None)


def contar(linhas, inicio, fim):
    r = dict(entradas={}, por_conta_mes={}, contas={}, vendas={}, lanc={}, fora_v=[0.0, 0.0], fora_l=[0, 0])
    vistas = set()
    anterior, sistema = None, None

    def fechar():
        if sistema is None:
            return
        if sistema < inicio:
            r["fora_l"][0] += 1
        elif sistema > fim:
            r["fora_l"][1] += 1
        else:
            r["lanc"][(sistema.day, sistema.month)] = r["lanc"].get((sistema.day, sistema.month), 0) + 1

    for l in linhas:
        r["entradas"].setdefault(l["quem"], 0)
        if l["id"] != anterior:
            fechar()
            anterior, sistema = l["id"], None
            if l["id"] not in vistas:
                vistas.add(l["id"])
                r["entradas"][l["quem"]] += 1
        if l["sistema"] and (sistema is None or l["sistema"] > sistema):
            sistema = l["sistema"]
        i = indice(l["conta"])
        if i is not None:
            c = r["contas"].setdefault(i, dict(quem=set(), linhas=0, debito=0.0, credito=0.0))
            c["quem"].add(l["quem"])
            c["linhas"] += 1
            c["debito"] += l["debito"]
            c["credito"] += l["credito"]
            if l["data"]:
                k = (l["quem"], i, l["data"].month)
                r["por_conta_mes"][k] = r["por_conta_mes"].get(k, 0) + 1
        if l["conta"].startswith(("71", "72")) and l["documento"]:
            d, v = l["documento"], l["credito"] - l["debito"]
            if d < inicio:
                r["fora_v"][0] += v
            elif d > fim:
                r["fora_v"][1] += v
            else:
                r["vendas"][(d.day, d.month)] = r["vendas"].get((d.day, d.month), 0.0) + v
    fechar()
    return r


def main():
    warnings.simplefilter("ignore")
    livro, saft_n, saft_n1 = sys.argv[1:4]
    linhas_n, ano, inicio, fim = ler(saft_n)
    linhas_n1, _, inicio1, fim1 = ler(saft_n1)
    n, n1 = contar(linhas_n, inicio, fim), contar(linhas_n1, inicio1, fim1)
    wb = openpyxl.load_workbook(livro)
    erros = []

    def igual(onde, lido, esperado, centimos=False):
        lido = lido or 0
        if (round(lido * 100) != round(esperado * 100)) if centimos else lido != esperado:
            erros.append(f"{onde}: {lido!r} em vez de {esperado!r}")

    if wb.active.title != "Índice":
        erros.append("abre em " + wb.active.title)
    u = wb["Análise Utilizadores"]
    quem = sorted(set(n["entradas"]) | set(n1["entradas"]))
    for k, sid in enumerate(quem, start=1):
        r = 10 + k
        igual(f"Análise Utilizadores!C{r}", u.cell(r, 3).value, sid)
        igual(f"Análise Utilizadores!E{r}", u.cell(r, 5).value, n["entradas"].get(sid, 0))
        igual(f"Análise Utilizadores!F{r}", u.cell(r, 6).value, n1["entradas"].get(sid, 0))
        folha = wb[str(k)]
        igual(f"{k}!C8", folha["C8"].value, sid)
        for desvio, periodo in ((0, n), (1, n1)):
            for i in range(len(CONTAS)):
                for mes in range(1, 13):
                    igual(f"{k}!{12 + 2 * i + desvio},{4 + mes}", folha.cell(12 + 2 * i + desvio, 4 + mes).value,
                          periodo["por_conta_mes"].get((sid, i, mes), 0))
    if u.cell(11 + len(quem), 3).value not in (None, ""):
        erros.append("Análise Utilizadores tem linhas a mais")
    c = wb["Análise Contas"]
    for desvio, periodo in ((0, n), (1, n1)):
        for i in range(len(CONTAS)):
            r = 12 + 2 * i + desvio
            e = periodo["contas"].get(i)
            lidos = [c.cell(r, k).value for k in range(5, 10)]
            if e is None:
                if any(v is not None for v in lidos):
                    erros.append(f"Análise Contas!{r}: {lidos} numa conta sem linhas")
                continue
            igual(f"Análise Contas!E{r}", lidos[0], len(e["quem"]))
            igual(f"Análise Contas!F{r}", lidos[1], e["linhas"])
            igual(f"Análise Contas!G{r}", lidos[2], e["debito"] - e["credito"], True)
            igual(f"Análise Contas!H{r}", lidos[3], e["debito"], True)
            igual(f"Análise Contas!I{r}", lidos[4], e["credito"], True)
    for nome, primeira, grelha, fora, linha_fora, moeda in (
            ("Valor vendas por dia", 11, n["vendas"], n["fora_v"], 44, True),
            ("Total lançamentos por dia", 12, n["lanc"], n["fora_l"], 45, False)):
        ws = wb[nome]
        igual(f"{nome}!B{primeira - 1}", ws.cell(primeira - 1, 2).value, ano)
        for dia in range(1, 32):
            for mes in range(1, 13):
                igual(f"{nome}!{dia}/{mes}", ws.cell(primeira + dia - 1, 3 + mes).value, grelha.get((dia, mes), 0), moeda)
        igual(f"{nome}!D{linha_fora}", ws.cell(linha_fora, 4).value, fora[0], moeda)
        igual(f"{nome}!D{linha_fora + 1}", ws.cell(linha_fora + 1, 4).value, fora[1], moeda)
    for e in erros[:40]:
        print(e)
    print(f"{len(quem)} utilizadores, {len(linhas_n)} + {len(linhas_n1)} linhas, fora do período: vendas {n['fora_v']}, "
          f"lançamentos {n['fora_l']}; {len(erros)} diferenças")
    sys.exit(1 if erros else 0)


# Importable: the planning's script reads the journal lines through ler().
if __name__ == "__main__":
    main()
