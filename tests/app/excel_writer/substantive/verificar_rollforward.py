# The rollforward workbooks checked against their SAF-T by rules of this script's own.
#
#   verificar_rollforward.py cache 01_BL_RECALCULADO.xlsx LIVRO.xlsx SAIDA.xlsx
#       writes the values of the SNC sheet into the workbook's link to 01_BL.xlsx, as Excel keeps
#       them when it saves a workbook whose links it updated (LibreOffice headless does not update
#       links on its own).
#   verificar_rollforward.py verificar SAFT.xml CONFIG.json LIVRO_RECALCULADO.xlsx
#       every extrato row is a line of the SAF-T and every line of the class is there once; each
#       "Tipo" is the one this script expects; the details list exactly the rows of their type;
#       every "Diferença" of the summary is 0. Prints "OK" or the faults, one a line.
import datetime, json, sys, zipfile
import xml.etree.ElementTree as ET
from collections import Counter
from xml.sax.saxutils import escape
import openpyxl


def cache(bl, livro, saida):
    ws = openpyxl.load_workbook(bl, data_only=True)['SNC']
    linhas = []
    for row in ws.iter_rows(min_row=1, max_row=ws.max_row):
        celulas = []
        for c in row:
            v = c.value
            if v is None:
                continue
            if isinstance(v, datetime.datetime):
                v = (v - datetime.datetime(1899, 12, 30)).days
            if isinstance(v, (bool, int, float)):
                celulas.append(f'<cell r="{c.coordinate}"><v>{float(v)!r}</v></cell>')
            else:
                celulas.append(f'<cell r="{c.coordinate}" t="str"><v>{escape(str(v))}</v></cell>')
        if celulas:
            linhas.append(f'<row r="{row[0].row}">' + ''.join(celulas) + '</row>')
    dados = '<sheetDataSet><sheetData sheetId="0">' + ''.join(linhas) + '</sheetData></sheetDataSet>'
    with zipfile.ZipFile(livro) as zin, zipfile.ZipFile(saida, 'w', zipfile.ZIP_DEFLATED) as zout:
        for item in zin.infolist():
            parte = zin.read(item.filename)
            if item.filename.startswith('xl/externalLinks/externalLink') and item.filename.endswith('.xml'):
                texto = parte.decode('utf-8')
                if 'sheetName val="SNC"' in texto and '<sheetDataSet' not in texto:
                    texto = texto.replace('</sheetNames>', '</sheetNames>' + dados)
                parte = texto.encode('utf-8')
            zout.writestr(item, parte)


def centimos(v):
    return round(float(v) * 100)


def linhas_do_saft(caminho):
    raiz = ET.parse(caminho).getroot()
    ns = {'s': raiz.tag[1:].split('}')[0]}
    linhas = []
    for conta in raiz.iterfind('.//s:GeneralLedgerAccounts/s:Account', ns):
        saldo = float(conta.findtext('s:OpeningDebitBalance', '0', ns)) - float(conta.findtext('s:OpeningCreditBalance', '0', ns))
        # Only movement accounts open the ledger; a grouping account's opening repeats its children's.
        if saldo and conta.findtext('s:GroupingCategory', 'GM', ns) == 'GM':
            linhas.append(dict(conta=conta.findtext('s:AccountID', '', ns), saldo=saldo, diario='', movimento='',
                               descricao='Saldo de abertura'))
    for diario in raiz.iterfind('.//s:GeneralLedgerEntries/s:Journal', ns):
        jid = diario.findtext('s:JournalID', '', ns)
        for t in diario.iterfind('s:Transaction', ns):
            tid = t.findtext('s:TransactionID', '', ns)
            for l in t.find('s:Lines', ns):
                debito = float(l.findtext('s:DebitAmount', '0', ns))
                credito = float(l.findtext('s:CreditAmount', '0', ns))
                linhas.append(dict(conta=l.findtext('s:AccountID', '', ns), saldo=debito - credito, diario=jid,
                                   movimento=tid, descricao=l.findtext('s:Description', '', ns)))
    return linhas


def comeca(conta, prefixos):
    return any(conta.startswith(p) for p in prefixos)


def tipo_esperado(cfg, linha, contrapartidas):
    if linha['descricao'] == 'Saldo de abertura':
        return cfg['NOME_ABERTURA']
    conta, saldo = linha['conta'], linha['saldo']
    if 'MEP' not in cfg:
        if comeca(conta, [cfg['CONTA_DEPRECIACOES']] + cfg['CONTAS_PERDAS_IMPARIDADE']):
            return cfg['NOME_DEPRECIACOES'] if saldo < 0 else cfg['NOME_ALIENACOES']
        return cfg['NOME_ALIENACOES'] if saldo < 0 else cfg['NOME_AQUISICOES']
    imparidade = ['419', '4591']
    if comeca(conta, imparidade):
        if any(comeca(c, ['653', '657', '7623', '7627']) for c in contrapartidas):
            return cfg['NOME_PERDAS_IMPARIDADE']
        if any(comeca(c, imparidade) for c in contrapartidas):
            return cfg['NOME_TRANSFERENCIA']
        return cfg['NOME_ALIENACOES'] if saldo > 0 else cfg['NOME_PERDAS_IMPARIDADE']
    if any(comeca(c, ['7851', '6852']) for c in contrapartidas):
        return cfg['NOME_LUCROS_IMPUTADOS']
    if any(comeca(c, ['5711', '5713']) for c in contrapartidas):
        return cfg['NOME_OUTRAS_VARIACOES']
    if any(c != conta and comeca(c, ['41', '451', '4551']) and not comeca(c, imparidade) for c in contrapartidas):
        return cfg['NOME_TRANSFERENCIA']
    if saldo < 0 and comeca(conta, ['4111', '4121', '4131']) and contrapartidas and all(comeca(c, ['1', '2']) for c in contrapartidas):
        return cfg['NOME_DISTRIBUICAO']
    return cfg['NOME_ALIENACOES'] if saldo < 0 else cfg['NOME_AQUISICOES']


def verificar(saft, config, livro):
    cfg = json.load(open(config, encoding='utf-8'))
    faltas = []
    todas = linhas_do_saft(saft)
    por_movimento = {}
    for l in todas:
        if l['movimento']:
            por_movimento.setdefault((l['diario'], l['movimento']), []).append(l['conta'])
    da_classe = [l for p in cfg['CONTAS_EXTRATO'] for l in todas if l['conta'].startswith(p)]
    wb = openpyxl.load_workbook(livro, data_only=True)
    ws = wb[cfg['FOLHA_EXTRATO']]
    col = lambda chave: cfg[chave]
    linhas_folha = []
    r = cfg['LINHA1']
    while ws.cell(r, col('CONTA')).value not in (None, '', '.'):
        v = lambda chave: ws.cell(r, col(chave)).value
        linhas_folha.append(dict(linha=int(v('LINHA')), conta=str(v('CONTA')), saldo=float(v('SALDO')), tipo=v('TIPO'),
                                 diario=str(v('DIARIO') or ''), movimento=str(v('MOVIMENTO') or ''),
                                 descricao=str(v('DESCRICAO') or '')))
        r += 1
    chave = lambda l: (l['conta'], centimos(l['saldo']), l['diario'], l['movimento'], l['descricao'])
    na_folha, no_saft = Counter(map(chave, linhas_folha)), Counter(map(chave, da_classe))
    if na_folha != no_saft:
        faltas.append(f'extrato: só na folha {list((na_folha - no_saft).elements())[:5]}, só no SAF-T {list((no_saft - na_folha).elements())[:5]}')
    for l in linhas_folha:
        outras = list(por_movimento.get((l['diario'], l['movimento']), [])) if l['movimento'] else []
        if l['conta'] in outras:
            outras.remove(l['conta'])
        esperado = tipo_esperado(cfg, l, outras)
        if l['tipo'] != esperado:
            faltas.append(f"linha {l['linha']} ({l['conta']} {l['saldo']}): tipo {l['tipo']}, esperado {esperado}")
    for folha, tipo, linha1, coluna in ((cfg['FOLHA_AQUISICOES'], cfg['NOME_AQUISICOES'], cfg['LINHA1_TABELA_AQUISICOES'], cfg['COLUNA_CONTA_TABELA_AQUISICOES']),
                                        (cfg['FOLHA_ALIENACOES'], cfg['NOME_ALIENACOES'], cfg['LINHA1_TABELA_ALIENACOES'], cfg['COLUNA_CONTA_TABELA_ALIENACOES'])):
        d = wb[folha]
        listadas = [d.cell(k, coluna).value for k in range(linha1, linha1 + 985)]
        listadas = [int(x) for x in listadas if x not in (None, '')]
        esperadas = sorted(l['linha'] for l in linhas_folha if l['tipo'] == tipo)[:985]
        if listadas != esperadas:
            faltas.append(f'{folha}: lista {listadas}, esperado {esperadas}')
        contas = [str(d.cell(linha1 + i, coluna + 1).value) for i in range(len(listadas))]
        por_linha = {l['linha']: l['conta'] for l in linhas_folha}
        if contas != [por_linha[x] for x in listadas]:
            faltas.append(f'{folha}: contas {contas}')
    resumo = wb[cfg['FOLHA_RESUMO']]
    cabecalho = [resumo.cell(cfg['LINHA_TIPOS_RESUMO'], c).value for c in range(1, resumo.max_column + 1)]
    dif = cabecalho.index('Diferença') + 1
    tipos = [t for t in cfg['TIPOS']]
    if [c for c in cabecalho if c in tipos] != tipos:
        faltas.append(f'resumo: colunas {cabecalho} sem os tipos {tipos}')
    r = cfg['LINHA_TIPOS_RESUMO'] + 1
    while resumo.cell(r, 2).value not in (None, ''):
        valor = resumo.cell(r, dif).value
        if not isinstance(valor, (int, float)) or abs(valor) > 0.005:
            faltas.append(f'resumo: {resumo.cell(r, 2).value} Diferença {valor}')
        r += 1
    print('\n'.join(faltas) if faltas else 'OK')


if __name__ == '__main__':
    if sys.argv[1] == 'cache':
        cache(*sys.argv[2:5])
    else:
        verificar(*sys.argv[2:5])
