"""Works out the gross margins, the flagged transactions and the cut-off sheets of AnaliseRisco.xlsx
straight from the SAF-T XML, apart from the program, and compares them with the filled workbook
(read with openpyxl): every listed row, every merge inside the lists, nothing more.

    conferir_assinaladas_risco.py LIVRO TRIVIALIDADE SAFT_N SAFT_N_MENOS_1 [SAFT_N_MAIS_1]

Prints each difference and exits with 1 when there is any."""
import datetime
import sys
import warnings
from decimal import Decimal

import openpyxl

from saft_risco_xml import data, ler_saft


def centimos(texto):
    return int((Decimal(texto or "0") * 100).to_integral_value())


def ler(saft):
    """The transactions with an ID, each a list of lines in file order; the header's year and period."""
    ano, inicio, fim, lidas = ler_saft(saft)
    transacoes = []
    for t, ls in lidas:
        if not t.get("TransactionID") or not ls:
            continue
        linhas = [dict(conta=lc["AccountID"], d=centimos(lc.get("DebitAmount")), c=centimos(lc.get("CreditAmount")),
                       descricao=lc.get("Description", ""), sistema=data(lc.get("SystemEntryDate"))) for lc in ls]
        transacoes.append(dict(id=t["TransactionID"], data=data(t.get("GLPostingDate")),
                               documento=data(t.get("TransactionDate")), linhas=linhas))
    return transacoes, ano, inicio, fim


def comeca(conta, *prefixos):
    return any(conta.startswith(p) for p in prefixos)


def margens(transacoes, inicio, fim):
    s = {k: [0] * 12 for k in ("v", "c61", "cp", "mv")}
    for t in transacoes:
        for l in t["linhas"]:
            d = t["documento"]
            if d and not (inicio <= d <= fim):
                d = t["data"]
            if not d:
                continue
            m = d.month - 1
            if comeca(l["conta"], "71", "72"):
                s["v"][m] += l["c"] - l["d"]
            elif comeca(l["conta"], "61"):
                s["c61"][m] += l["d"] - l["c"]
            elif comeca(l["conta"], "31", "38"):
                s["cp"][m] += l["d"] - l["c"]
            elif comeca(l["conta"], "32", "33", "37"):
                s["mv"][m] += l["d"] - l["c"]
    est = [s["cp"][m] - s["mv"][m] for m in range(12)]
    meses = [m for m in range(12) if s["c61"][m] != 0]

    def sem_movimento(fora):
        return any(s["cp"]) and all(s["mv"][m] == 0 for m in range(12) if m != fora)

    if len(meses) >= 2:
        custo = [s["c61"][m] or est[m] for m in range(12)]
        nota = False
    elif len(meses) == 1:
        k = meses[0]
        custo = list(est)
        custo[k] = s["c61"][k] - sum(est[m] for m in range(12) if m != k)
        nota = sem_movimento(k)
    else:
        custo = list(est)
        nota = sem_movimento(None)
    return [None if s["v"][m] == 0 else (s["v"][m] - custo[m]) / s["v"][m] for m in range(12)], nota


def tipo(v, limite):
    if v <= limite:
        return None
    euros = v // 100
    r = euros % 1000
    return 0 if r == 0 and euros >= 1000 else 1 if r == 500 else 2 if r == 999 else None


def assinaladas(transacoes, limite):
    """The rows each sheet of N must list, and its totals."""
    r = dict(doc=[], sis=[], vendas=0, sem_sis=0, linhas=[0] * 3, trans=[0] * 3, valor=[0] * 3, redondos=[],
             dc=0, cv=0, rec=0, nrec=0, esq=[], dir=[], dez=[], jan=[])
    for t in transacoes:
        ls = t["linhas"]
        primeira = ls[0]
        debitos = sum(l["d"] for l in ls)
        vendas = any(comeca(l["conta"], "71", "72") for l in ls)
        sistemas = [l["sistema"] for l in ls if l["sistema"]]
        sistema = max(sistemas) if sistemas else None
        if vendas:
            r["vendas"] += 1
            r["sem_sis"] += sistema is None
            if debitos > limite and t["data"]:
                for outra, tabela in ((t["documento"], "doc"), (sistema, "sis")):
                    if outra and abs((t["data"] - outra).days) > 30:
                        r[tabela].append((t["id"], outra, t["data"], primeira["descricao"], (t["data"] - outra).days, debitos))
        tipos = set()
        for l in ls:
            for v in (l["d"], l["c"]):
                k = tipo(v, limite)
                if k is not None:
                    r["linhas"][k] += 1
                    tipos.add(k)
        if tipos:
            for k in tipos:
                r["trans"][k] += 1
                r["valor"][k] += debitos
            ordem = [l for l in ls if l["d"] != 0] + [l for l in ls if l["d"] == 0]
            r["redondos"].append((t["id"], ordem[0]["descricao"], t["data"],
                                  [(l["conta"], l["d"] != 0, l["d"] if l["d"] != 0 else l["c"]) for l in ordem]))
        clientes = any(comeca(l["conta"], "21") for l in ls)
        caixa = any(comeca(l["conta"], "11", "12") for l in ls)
        cv = sum(l["c"] for l in ls if comeca(l["conta"], "71", "72"))
        r["dc"] += sum(l["d"] for l in ls if comeca(l["conta"], "21"))
        r["cv"] += cv
        if vendas and not clientes and cv > limite:
            r["esq"].append((t["id"], primeira["descricao"], t["documento"], cv))
        cc = sum(l["c"] for l in ls if comeca(l["conta"], "21"))
        rec = min(cc, sum(l["d"] for l in ls if comeca(l["conta"], "11", "12")))
        r["rec"] += rec
        r["nrec"] += cc - rec
        if not caixa and cc > limite:
            r["dir"].append((t["id"], primeira["descricao"], t["documento"], cc))
        d = t["data"]
        if vendas and d and debitos > limite:
            if d.month == 12 and d.day >= 21:
                r["dez"].append((d.day - 21, t["id"], primeira["descricao"], debitos))
            elif d.month == 1 and d.day <= 10:
                r["jan"].append((d.day + 10, t["id"], primeira["descricao"], debitos))
    return r


def main():
    warnings.simplefilter("ignore")
    livro, limite_texto, saft_n, saft_n1 = sys.argv[1:5]
    saft_n2 = sys.argv[5] if len(sys.argv) > 5 else None
    limite = int((Decimal(limite_texto) * 100).quantize(Decimal(1)))
    n, ano, inicio, fim = ler(saft_n)
    n1, ano1, inicio1, fim1 = ler(saft_n1)
    wb = openpyxl.load_workbook(livro)
    erros = []
    contagem = dict(linhas=0)

    def igual(onde, lido, esperado):
        if isinstance(esperado, float) and isinstance(lido, (int, float)):
            ok = abs(lido - esperado) <= 1e-9
        elif isinstance(esperado, datetime.date):
            ok = isinstance(lido, datetime.datetime) and lido.date() == esperado
        else:
            ok = lido == esperado
        if not ok:
            erros.append(f"{onde}: {lido!r} em vez de {esperado!r}")

    def euros(onde, lido, cents):
        if not isinstance(lido, (int, float)) or round(lido * 100) != cents:
            erros.append(f"{onde}: {lido!r} em vez de {cents / 100}")

    def vazio(onde, lido):
        if lido not in (None, ""):
            erros.append(f"{onde}: {lido!r} numa célula que devia estar vazia")

    def fusoes(ws, linha0, col0, col1):
        return sorted(str(m) for m in ws.merged_cells.ranges if m.min_row >= linha0 and m.min_col >= col0 and m.max_col <= col1)

    nota_esperada = "Não existe nenhuma situação a reportar."

    # Análise Margem
    ws = wb["Análise Margem"]
    nota = False
    for linha, (ts, a, i, f) in ((13, (n, ano, inicio, fim)), (14, (n1, ano1, inicio1, fim1))):
        ms, nt = margens(ts, i, f)
        nota |= nt
        igual(f"Análise Margem!B{linha}", ws.cell(linha, 2).value, a)
        for m in range(12):
            lido = ws.cell(linha, 3 + m).value
            if ms[m] is None:
                vazio(f"Análise Margem!{linha},{3 + m}", lido)
            else:
                igual(f"Análise Margem!{linha},{3 + m}", lido, float(ms[m]))
    igual("Análise Margem!B11", ws["B11"].value,
          "Nota: a Entidade utiliza o Sistema de Inventário Intermitente, pelo que as Margens Brutas são estimadas com base nas Compras do mês."
          if nota else None)

    r = assinaladas(n, limite)

    # Comparação datas
    ws = wb["Comparação datas"]
    for col0, tabela in ((2, "doc"), (9, "sis")):
        linhas = r[tabela]
        for k, (i, outra, lanc, desc, dias, valor) in enumerate(linhas):
            row = 13 + k
            igual(f"Comparação datas!{row},{col0}", ws.cell(row, col0).value, i)
            igual(f"Comparação datas!{row},{col0 + 1}", ws.cell(row, col0 + 1).value, outra)
            igual(f"Comparação datas!{row},{col0 + 2}", ws.cell(row, col0 + 2).value, lanc)
            igual(f"Comparação datas!{row},{col0 + 3}", ws.cell(row, col0 + 3).value, desc)
            igual(f"Comparação datas!{row},{col0 + 4}", ws.cell(row, col0 + 4).value, dias)
            euros(f"Comparação datas!{row},{col0 + 5}", ws.cell(row, col0 + 5).value, valor)
        contagem["linhas"] += len(linhas)
        if linhas:
            vazio(f"Comparação datas!{13 + len(linhas)},{col0}", ws.cell(13 + len(linhas), col0).value)
        else:
            igual(f"Comparação datas!13,{col0}", ws.cell(13, col0).value, nota_esperada)
        esperadas = [] if linhas else [f"{openpyxl.utils.get_column_letter(col0)}13:{openpyxl.utils.get_column_letter(col0 + 5)}13"]
        igual(f"Comparação datas: fusões de {col0}", fusoes(ws, 13, col0, col0 + 5), esperadas)
    if r["sem_sis"] * 10 > r["vendas"]:
        igual("Comparação datas!I11", ws["I11"].value,
              f"Nota: {100 * r['sem_sis'] / r['vendas']:.2f}% das entradas referentes à data de lançamento são nulas.")
    else:
        vazio("Comparação datas!I11", ws["I11"].value)

    # Números Redondos
    ws = wb["Números Redondos"]
    for k in range(3):
        igual(f"Números Redondos!F{10 + k}", ws.cell(10 + k, 6).value, r["linhas"][k])
        igual(f"Números Redondos!G{10 + k}", ws.cell(10 + k, 7).value, r["trans"][k])
        euros(f"Números Redondos!H{10 + k}", ws.cell(10 + k, 8).value, r["valor"][k])
    row = 16
    esperadas = []
    for i, desc, d, linhas in r["redondos"]:
        igual(f"Números Redondos!D{row}", ws.cell(row, 4).value, i)
        igual(f"Números Redondos!E{row}", ws.cell(row, 5).value, desc)
        igual(f"Números Redondos!F{row}", ws.cell(row, 6).value, d)
        for k, (conta, debito, valor) in enumerate(linhas):
            igual(f"Números Redondos!{'G' if debito else 'H'}{row + k}", ws.cell(row + k, 7 if debito else 8).value, conta)
            vazio(f"Números Redondos!{'H' if debito else 'G'}{row + k}", ws.cell(row + k, 8 if debito else 7).value)
            euros(f"Números Redondos!I{row + k}", ws.cell(row + k, 9).value, valor)
        if len(linhas) > 1:
            esperadas += [f"{c}{row}:{c}{row + len(linhas) - 1}" for c in "DEF"]
        row += len(linhas)
        contagem["linhas"] += len(linhas)
    if r["redondos"]:
        for c in range(4, 10):
            vazio(f"Números Redondos!{row},{c}", ws.cell(row, c).value)
    else:
        igual("Números Redondos!D16", ws["D16"].value, nota_esperada)
        esperadas = ["D16:I16"]
    igual("Números Redondos: fusões", fusoes(ws, 16, 4, 9), sorted(esperadas))

    # Relação Clientes-Vendas-Bancos
    ws = wb["Relação Clientes-Vendas-Bancos"]
    for linha, chave in ((9, "dc"), (10, "cv"), (12, "rec"), (13, "nrec")):
        euros(f"Relação!F{linha}", ws.cell(linha, 6).value, r[chave])
    for cols, tabela in (((8, 10, 11, 12), "esq"), ((14, 16, 17, 18), "dir")):
        linhas = r[tabela]
        for k, (i, desc, d, valor) in enumerate(linhas):
            row = 13 + k
            igual(f"Relação!{row},{cols[0]}", ws.cell(row, cols[0]).value, i)
            igual(f"Relação!{row},{cols[1]}", ws.cell(row, cols[1]).value, desc)
            igual(f"Relação!{row},{cols[2]}", ws.cell(row, cols[2]).value, d)
            euros(f"Relação!{row},{cols[3]}", ws.cell(row, cols[3]).value, valor)
        contagem["linhas"] += len(linhas)
        if linhas:
            vazio(f"Relação!{13 + len(linhas)},{cols[0]}", ws.cell(13 + len(linhas), cols[0]).value)
        else:
            igual(f"Relação!13,{cols[0]}", ws.cell(13, cols[0]).value, nota_esperada)
        esperadas = [] if linhas else [f"{openpyxl.utils.get_column_letter(cols[0])}13:{openpyxl.utils.get_column_letter(cols[3])}13"]
        igual(f"Relação: fusões de {cols[0]}", fusoes(ws, 13, cols[0], cols[3]), esperadas)

    # Cut-off: December of one file, January of the next.
    n2 = ler(saft_n2)[0] if saft_n2 else None
    lados = {id(n): r, id(n1): assinaladas(n1, limite)}
    if n2 is not None:
        lados[id(n2)] = assinaladas(n2, limite)
    for nome, dez, jan in (("Cut-off entre N-1 e N", n1, n), ("Cut-off entre N e N+1", n, n2)):
        ws = wb[nome]
        por_dia = {}
        for lado, chave in ((dez, "dez"), (jan, "jan")):
            if lado is None:
                continue
            for p, i, desc, valor in lados[id(lado)][chave]:
                por_dia.setdefault(p, []).append((i, desc, valor))
        if not por_dia:
            igual(f"{nome}!D13", ws["D13"].value, nota_esperada)
            continue
        blocos = max(len(v) for v in por_dia.values())
        for p in range(21):
            vendas = por_dia.get(p, [])
            igual(f"{nome}!{p + 4},13", ws.cell(13, 4 + p).value, len(vendas))
            for k in range(blocos):
                topo = 14 + 3 * k
                if k < len(vendas):
                    i, desc, valor = vendas[k]
                    igual(f"{nome}!{topo},{p + 4}", ws.cell(topo, 4 + p).value, i)
                    igual(f"{nome}!{topo + 1},{p + 4}", ws.cell(topo + 1, 4 + p).value, desc)
                    euros(f"{nome}!{topo + 2},{p + 4}", ws.cell(topo + 2, 4 + p).value, valor)
                    contagem["linhas"] += 1
                else:
                    for d in range(3):
                        vazio(f"{nome}!{topo + d},{p + 4}", ws.cell(topo + d, 4 + p).value)
        for k in range(blocos):
            igual(f"{nome}!B{14 + 3 * k}", ws.cell(14 + 3 * k, 2).value, k + 1)
        # Blocks an earlier run needed keep their labels, never a sale.
        topo = 14 + 3 * blocos
        while ws.cell(topo, 2).value not in (None, ""):
            for d in range(3):
                for p in range(21):
                    vazio(f"{nome}!{topo + d},{p + 4}", ws.cell(topo + d, 4 + p).value)
            topo += 3

    for e in erros[:40]:
        print(e)
    print(f"{contagem['linhas']} linhas assinaladas; {len(erros)} diferenças")
    sys.exit(1 if erros else 0)


main()
