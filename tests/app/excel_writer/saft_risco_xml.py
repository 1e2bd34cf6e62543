"""The SAF-T XML as the risk-analysis checks read it, apart from the program: the header's period
and the transactions a general ledger keeps (no closing "A" ones, no cost-accounting accounts)."""
import datetime
import xml.etree.ElementTree as ET


def local(tag):
    return tag.rsplit("}", 1)[-1]


def data(texto):
    texto = (texto or "").strip()
    try:
        return datetime.date.fromisoformat(texto[:10]) if len(texto) >= 10 else None
    except ValueError:
        return None


def campos(elemento):
    return {local(e.tag): (e.text or "").strip() for e in elemento}


def ler_saft(saft):
    """(fiscal year, start, end, transactions); a transaction is (its fields, its lines' fields)."""
    raiz = ET.parse(saft).getroot()
    cab = campos(next(e for e in raiz if local(e.tag) == "Header"))
    analiticas = set()
    for conta in raiz.iter():
        if local(conta.tag) == "Account":
            c = campos(conta)
            if c.get("GroupingCategory") in ("AA", "AM", "AR"):
                analiticas.add(c["AccountID"])
    transacoes = []
    for t in raiz.iter():
        if local(t.tag) != "Transaction":
            continue
        ct = campos(t)
        if ct.get("TransactionType") == "A":
            continue
        linhas = [campos(l) for l in t.iter() if local(l.tag) in ("DebitLine", "CreditLine", "Line")]
        transacoes.append((ct, [l for l in linhas if l["AccountID"] not in analiticas]))
    ano = int(cab["FiscalYear"])
    inicio = data(cab.get("StartDate")) or datetime.date(ano, 1, 1)
    fim = data(cab.get("EndDate")) or datetime.date(ano, 12, 31)
    return ano, inicio, fim, transacoes
