"""The reconciliation and current-account workbooks against this script's own reading of the SAF-T.

  gerar PASTA            writes n.xml (2024) and n1.xml (2023): seeded entities and planted cases
  conferir PASTA         checks the filled workbooks against the XML; prints the differences
  recalculados PASTA LO  checks LibreOffice's recalculated copies in LO (01_BL.xlsx recalculated
                         there too): the verdicts of the typed figures and every difference at 0
"""
import random
import re
import sys
import warnings
import xml.etree.ElementTree as ET
from pathlib import Path

warnings.simplefilter('ignore')
NS = '{urn:OECD:StandardAuditFile-Tax:PT_1.04_01}'
ABERTURA = 'Saldo de abertura'


# ----------------------------------------------------------------------------------------- writing
def saft(ano, aberturas, movimentos, nomes):
    """aberturas: {code: signed}; movimentos: [(code, signed amount)] pairs posted as balanced entries."""
    contas = sorted(set(aberturas) | {c for m in movimentos for c, _ in m} | set(nomes))
    s = ['<?xml version="1.0" encoding="UTF-8"?><AuditFile xmlns="urn:OECD:StandardAuditFile-Tax:PT_1.04_01">',
         f'<Header><TaxRegistrationNumber>500000000</TaxRegistrationNumber><CompanyName>Exemplo, Lda</CompanyName>'
         f'<FiscalYear>{ano}</FiscalYear><StartDate>{ano}-01-01</StartDate><EndDate>{ano}-12-31</EndDate></Header>',
         '<MasterFiles><GeneralLedgerAccounts><TaxonomyReference>S</TaxonomyReference>']
    for c in contas:
        a = aberturas.get(c, 0.0)
        s.append(f'<Account><AccountID>{c}</AccountID><AccountDescription>{nomes.get(c, "Conta " + c)}</AccountDescription>'
                 f'<OpeningDebitBalance>{max(a, 0):.2f}</OpeningDebitBalance><OpeningCreditBalance>{max(-a, 0):.2f}</OpeningCreditBalance>'
                 f'<ClosingDebitBalance>0</ClosingDebitBalance><ClosingCreditBalance>0</ClosingCreditBalance>'
                 f'<GroupingCategory>GM</GroupingCategory></Account>')
    total = sum(v for m in movimentos for _, v in m if v > 0)
    s.append(f'</GeneralLedgerAccounts></MasterFiles><GeneralLedgerEntries><NumberOfEntries>{len(movimentos)}</NumberOfEntries>'
             f'<TotalDebit>{total:.2f}</TotalDebit><TotalCredit>{total:.2f}</TotalCredit><Journal><JournalID>1</JournalID>'
             f'<Description>Diário</Description>')
    registo = 0
    for i, m in enumerate(movimentos, 1):
        data = f'{ano}-{1 + i % 12:02d}-{1 + i % 28:02d}'
        s.append(f'<Transaction><TransactionID>{ano}-{i}</TransactionID><Period>1</Period><TransactionDate>{data}</TransactionDate>'
                 f'<SourceID>a</SourceID><Description>Movimento {i}</Description><DocArchivalNumber>{i}</DocArchivalNumber>'
                 f'<TransactionType>N</TransactionType><GLPostingDate>{data}</GLPostingDate><Lines>')
        for c, v in m:
            registo += 1
            tipo = 'DebitLine' if v > 0 else 'CreditLine'
            montante = f'<DebitAmount>{v:.2f}</DebitAmount>' if v > 0 else f'<CreditAmount>{-v:.2f}</CreditAmount>'
            s.append(f'<{tipo}><RecordID>{registo}</RecordID><AccountID>{c}</AccountID><SourceDocumentID>D{i}</SourceDocumentID>'
                     f'<SystemEntryDate>{data}T10:00:00</SystemEntryDate><Description>Linha</Description>{montante}</{tipo}>')
        s.append('</Lines></Transaction>')
    s.append('</Journal></GeneralLedgerEntries></AuditFile>')
    return ''.join(s)


def gerar(pasta):
    r = random.Random(28)
    nomes = {'111': 'Caixa sede', '1201': 'Banco A', '1202': 'Banco B', '1301': 'Depósito a prazo', '1302': 'Depósito parado',
             '25111': 'Empréstimo bancário', '2531': 'Empréstimo do sócio', '2191': 'Imparidade de clientes',
             '2291': 'Imparidade de fornecedores', '2311': 'Remunerações a pagar', '2722': 'Acréscimos de gastos',
             '2781': 'Outros credores', '711': 'Vendas', '621': 'Compras', '56': 'Resultados transitados'}
    clientes = [f'2111{k:03d}' for k in range(1, 31)]
    fornecedores = [f'2211{k:03d}' for k in range(1, 26)]
    for c in clientes: nomes[c] = f'Cliente {c[-3:]}'
    for c in fornecedores: nomes[c] = f'Fornecedor {c[-3:]}'
    planted = {'2111900': 'Cliente em crédito', '2111901': 'Cliente parado', '2111902': 'Cliente só de N-1',
               '2111903': 'Cliente com pagamento estornado', '2211900': 'Fornecedor em débito'}
    nomes.update(planted)

    def ano(movs_extra, aberturas):
        movs = []
        for c in clientes:
            for _ in range(r.randint(1, 4)):
                v = round(r.uniform(10, 5000), 2)
                movs.append([(c, v), ('711', -v)])
            if r.random() < 0.6:
                v = round(r.uniform(5, 3000), 2)
                movs.append([('1201', v), (c, -v)])
        for f in fornecedores:
            v = round(r.uniform(10, 8000), 2)
            movs.append([('621', v), (f, -v)])
            if r.random() < 0.5:
                w = round(r.uniform(5, 4000), 2)
                movs.append([(f, w), ('1202', -w)])
        for c, v in (('2311', -r.uniform(100, 900)), ('2722', -r.uniform(50, 500)), ('2781', -r.uniform(10, 300))):
            v = round(v, 2)
            movs.append([('621', -v), (c, v)])
        movs.append([('111', 120.5), ('711', -120.5)])
        movs.append([('1301', 2500), ('1201', -2500)])
        return movs + movs_extra

    # N-1: the dormant customer and the reversed one move; the N-1-only customer exists.
    n1_extra = [[('2111901', 400), ('711', -400)], [('2111902', 90), ('711', -90)], [('2111903', 300), ('711', -300)],
                [('25111', -10000), ('1201', 10000)], [('1302', 5000), ('1201', -5000)], [('2191', -35), ('621', 35)]]
    n1_mov = ano(n1_extra, {})
    n1_aberturas = {'1201': 20000.0, '56': -20000.0}
    fecho = dict(n1_aberturas)
    for m in n1_mov:
        for c, v in m:
            fecho[c] = round(fecho.get(c, 0) + v, 2)
    # N opens where N-1 closed; the N-1-only customer is settled against 56 and dropped.
    aberturas_n = {c: v for c, v in fecho.items() if abs(v) > 0.004 and c[0] in '12' and c != '2111902'}
    aberturas_n['56'] = round(-sum(aberturas_n.values()), 2)
    n_extra = [[('2111900', -250), ('1201', 250)],            # a customer in credit
               [('2211900', 150), ('1202', -150)],            # a supplier in debit
               [('2111903', -100), ('1201', 100)], [('2111903', 100), ('1201', -100)],  # paid, reversed
               [('25111', 1200), ('1201', -1200)], [('2531', -3000), ('1201', 3000)], [('2291', -20), ('621', 20)]]
    n_mov = ano(n_extra, aberturas_n)
    Path(pasta, 'n1.xml').write_text(saft(2023, n1_aberturas, n1_mov, nomes), encoding='utf-8')
    Path(pasta, 'n.xml').write_text(saft(2024, aberturas_n, n_mov, nomes), encoding='utf-8')


# ----------------------------------------------------------------------------------------- reading
class Periodo:
    def __init__(self, caminho):
        raiz = ET.parse(caminho).getroot()
        self.nomes, self.abertura, self.mov_d, self.mov_c, self.linhas = {}, {}, {}, {}, {}
        for a in raiz.iter(NS + 'Account'):
            c = a.find(NS + 'AccountID').text
            self.nomes[c] = a.find(NS + 'AccountDescription').text
            v = float(a.find(NS + 'OpeningDebitBalance').text) - float(a.find(NS + 'OpeningCreditBalance').text)
            if abs(v) > 0.004:
                self.abertura[c] = v
        for tipo, sinal in (('DebitLine', 1), ('CreditLine', -1)):
            for l in raiz.iter(NS + tipo):
                c = l.find(NS + 'AccountID').text
                v = float((l.find(NS + 'DebitAmount') if sinal > 0 else l.find(NS + 'CreditAmount')).text)
                (self.mov_d if sinal > 0 else self.mov_c)[c] = round((self.mov_d if sinal > 0 else self.mov_c).get(c, 0) + v, 2)
                self.linhas.setdefault(c, []).append(sinal * v)

    def contas(self):
        return sorted(set(self.abertura) | set(self.mov_d) | set(self.mov_c))

    def debito(self, c):
        return round(max(self.abertura.get(c, 0), 0) + self.mov_d.get(c, 0), 2)

    def credito(self, c):
        return round(max(-self.abertura.get(c, 0), 0) + self.mov_c.get(c, 0), 2)

    def saldo(self, c):
        return round(self.debito(c) - self.credito(c), 2)

    def da(self, prefixos, excluir=()):
        vistas, saida = set(), []
        for p in prefixos:
            for c in self.contas():
                if c.startswith(p) and not any(c.startswith(e) for e in excluir) and c not in vistas:
                    vistas.add(c)
                    saida.append(c)
        return saida


def linhas(ws, primeira, ultima, chave, inicio=10):
    out, r = [], inicio
    while ws.cell(r, chave).value not in (None, '', '.'):
        out.append([ws.cell(r, c).value for c in range(primeira, ultima + 1)])
        r += 1
    return out


def igual(a, b):
    if isinstance(b, float) or isinstance(a, float):
        return a is not None and b is not None and abs(float(a) - float(b)) < 0.005
    return a == b


def conferir(pasta):
    import openpyxl
    n, n1 = Periodo(Path(pasta, 'n.xml')), Periodo(Path(pasta, 'n1.xml'))
    erros = []

    def comparar(onde, obtidas, esperadas):
        if len(obtidas) != len(esperadas):
            erros.append(f'{onde}: {len(obtidas)} linhas, esperadas {len(esperadas)}')
        for i, (o, e) in enumerate(zip(obtidas, esperadas)):
            if len(o) != len(e) or not all(igual(a, b) for a, b in zip(o, e)):
                erros.append(f'{onde} linha {i + 10}: {o} != {e}')

    def abrir(nome):
        return openpyxl.load_workbook(Path(pasta, nome))

    cx = abrir('03_Ativo_Caixa e Depositos Bancarios.xlsx')
    for folha, prefixos in (('140.102.1', ['12', '13']), ('140.102.5', ['11'])):
        esperadas = [[c, n.nomes[c], n.mov_d.get(c, 0.0), n.mov_c.get(c, 0.0), n.saldo(c)] for c in n.da(prefixos)]
        comparar(folha, linhas(cx[folha], 2, 6, 2), esperadas)
    fin = abrir('04_Passivo_Financiamentos obtidos.xlsx')
    comparar('430.102.1', linhas(fin['430.102.1'], 2, 4, 2), [[c, n.nomes[c], -n.saldo(c)] for c in n.da(['251', '25'])])

    def rubrica(livro, p, prefixos, excluir, devedora, negar, conf, com_contrarios, tabelas):
        contas_n = n.da(prefixos, excluir)
        contas_n1 = n1.da(prefixos, excluir)
        contra = [c for c in contas_n if (n.saldo(c) < -0.01 if devedora else n.saldo(c) > 0.01)]
        parados = [c for c in contas_n1 if c in n.contas() and abs(n.saldo(c) - n1.saldo(c)) <= 0.01 and abs(n1.saldo(c)) > 0.01
                   and not any((v < 0 if n1.saldo(c) > 0 else v > 0) for v in n.linhas.get(c, []) + [n.abertura.get(c, 0)])]
        esperadas = []
        for c in sorted(set(contas_n) | set(contas_n1)):
            linha = []
            for per, cs, ano in ((n, contas_n, 'N'), (n1, contas_n1, 'N-1')):
                if c in cs:
                    s = per.saldo(c)
                    linha += [c, per.nomes[c], per.debito(c), per.credito(c), max(s, 0.0), max(-s, 0.0)]
                else:
                    linha += [f'{"O cliente" if p.startswith("130") else "O fornecedor" if p.startswith("425.1") else "O credor"}'
                              f' não existe em {ano}.', None, None, None, None, None]
                if ano == 'N':
                    flag = ('Saldo contra-natura e sem movimento' if c in contra and c in parados else 'Saldo contra-natura'
                            if c in contra else 'Saldo sem movimento' if c in parados else None)
                    linha.append(flag)
            esperadas.append(linha)
        comparar(f'{p}.2', [[livro[f'{p}.2'].cell(r, k).value for k in range(2, 15)] for r in range(10, 10 + len(esperadas))],
                 esperadas)
        if livro[f'{p}.2'].cell(10 + len(esperadas), 2).value not in (None, ''):
            erros.append(f'{p}.2: linhas a mais')
        pop = [[c, n.nomes[c], n.debito(c), n.credito(c), -n.saldo(c) if negar else n.saldo(c), 'Não'] for c in contas_n]
        comparar(conf, linhas(livro[conf], 2, 7, 2), pop)
        listas = livro[f'{p}.1']
        if com_contrarios:
            comparar(f'{p}.1 contra-natura', [l[:2] + [l[3]] for l in linhas(listas, 2, 6, 2)],
                     [[n.nomes[c], n.saldo(c), n1.saldo(c) if c in n1.contas() else 0.0] for c in contra])
        inicio = 8 if com_contrarios else 2
        comparar(f'{p}.1 sem movimento', [l[:2] + [l[3]] for l in linhas(listas, inicio, inicio + 4, inicio)],
                 [[n1.nomes[c], n.saldo(c), n1.saldo(c)] for c in parados])
        rep = livro[f'{p}.3']
        for linha1, pref, modo in tabelas:
            sinal = 1 if modo == 'DEVEDORES' else -1
            atuais = sorted([c for c in n.da(pref) if sinal * n.saldo(c) > 0], key=lambda c: -sinal * n.saldo(c))
            ant = {c: sinal * n1.saldo(c) for c in n1.da(pref) if sinal * n1.saldo(c) > 0}
            esperadas = [[n.nomes[c], sinal * n.saldo(c), ant.get(c, 0.0)] for c in atuais[:10]]
            esperadas.append(['Outros', sum(sinal * n.saldo(c) for c in atuais[10:]),
                              sum(ant.values()) - sum(ant.get(c, 0.0) for c in atuais[:10])])
            obtidas = [[rep.cell(r, k).value for k in (2, 3, 4)] for r in range(linha1, linha1 + len(esperadas) - 1)]
            obtidas.append([rep.cell(linha1 + 10, k).value for k in (2, 3, 4)])
            comparar(f'{p}.3 {modo}', obtidas, esperadas)
        return contra, parados

    cr = abrir('03_Ativo_Creditos a Receber.xlsx')
    contra, parados = rubrica(cr, '130.1.102', ['21'], ['219'], True, False, '130.1.102.11', True,
                              [(10, ['21'], 'DEVEDORES'), (25, ['21'], 'CREDORES')])
    if '2111900' not in contra or '2111901' not in parados or '2111903' in parados:
        erros.append(f'clientes plantados: contra-natura {contra}, sem movimento {parados}')
    dp = abrir('04_Passivo_Dividas a pagar.xlsx')
    contra, _ = rubrica(dp, '425.1.102', ['22'], ['229'], False, True, '425.1.102.8', True, [(10, ['22'], 'CREDORES')])
    if '2211900' not in contra:
        erros.append(f'fornecedor plantado: contra-natura {contra}')
    rubrica(dp, '425.2.102', ['23', '27'], [], False, True, '425.2.102.6', False, [(10, ['23', '27'], 'CREDORES')])
    print('\n'.join(erros) if erros else 'OK')


def recalculados(pasta, lo):
    import openpyxl
    bl = openpyxl.load_workbook(Path(lo, '01_BL.xlsx'), data_only=True)['SNC']
    erros = []

    def resolver(formula):
        expr = re.sub(r"'\[1\]SNC'!\$([A-Z]+)\$(\d+)", lambda m: repr(bl[f'{m.group(1)}{m.group(2)}'].value or 0.0), formula[1:])
        return eval(expr)

    for nome in ('03_Ativo_Caixa e Depositos Bancarios.xlsx', '04_Passivo_Financiamentos obtidos.xlsx',
                 '03_Ativo_Creditos a Receber.xlsx', '04_Passivo_Dividas a pagar.xlsx'):
        formulas = openpyxl.load_workbook(Path(pasta, nome))
        valores = openpyxl.load_workbook(Path(lo, nome), data_only=True)
        for ws in formulas.worksheets:
            for linha in ws.iter_rows(min_row=4, max_row=6):
                for celula in linha:
                    if celula.value == 'Total em Balanço':
                        mapa = valores[ws.title].cell(celula.row - 1, celula.column + 1).value
                        balanco = resolver(ws.cell(celula.row, celula.column + 1).value)
                        if abs(mapa - balanco) > 0.005:
                            erros.append(f'{nome} {ws.title}: mapa {mapa} != balanço {balanco}')
    cx = openpyxl.load_workbook(Path(lo, '03_Ativo_Caixa e Depositos Bancarios.xlsx'), data_only=True)
    print(' '.join(str(cx[f].cell(r, c).value) for f, r, c in
                   (('140.102.1', 10, 13), ('140.102.1', 11, 13), ('140.102.1', 12, 13), ('140.102.1', 13, 13),
                    ('140.102.5', 10, 9))))
    print('\n'.join(erros) if erros else 'OK')


if __name__ == '__main__':
    {'gerar': lambda: gerar(sys.argv[2]), 'conferir': lambda: conferir(sys.argv[2]),
     'recalculados': lambda: recalculados(sys.argv[2], sys.argv[3])}[sys.argv[1]]()
