#!/usr/bin/python3
"""Writes the read-only data files of the accounting model from the public SNC facts.

Usage: /usr/bin/python3 tools/dados_snc/gerar_dados_snc.py <folder with account.account-pt.csv,
account.group-pt.csv and ies-anexo-a-formulas.txt> [output folder, default data/resources]

Builds the official chart, the lead-schedule chart, the two rubric trees and the account suggestions,
checks every invariant the program relies on (verificacoes.py) and writes the files only when all hold.
"""

import csv
import json
import os
import sys

sys.dont_write_bytecode = True  # leave no cache files in the source tree

import tabelas_contas  # noqa: E402
import tabelas_mapeamento  # noqa: E402
import tabelas_plano  # noqa: E402
import tabelas_rubricas  # noqa: E402
import verificacoes  # noqa: E402

# Account codes exactly as the chart data publishes them, slips included: each must still land somewhere.
CODIGOS_PUBLICADOS = set()

PASTA_SAIDA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "resources")


def ler_factos(pasta):
    """({code: (name, taxonomy code)} of the movement accounts, {code: name} of the groups)."""
    contas = {}
    with open(os.path.join(pasta, "account.account-pt.csv"), encoding="utf-8", newline="") as f:
        for linha in csv.DictReader(f):
            CODIGOS_PUBLICADOS.add(linha["code"])
            codigo = tabelas_plano.CODIGOS_CORRIGIDOS.get(linha["code"], linha["code"])
            contas[codigo] = (linha["name@pt"].strip(), linha["l10n_pt_taxonomy_code"].strip())
    grupos = {}
    with open(os.path.join(pasta, "account.group-pt.csv"), encoding="utf-8", newline="") as f:
        for linha in csv.DictReader(f):
            grupos[linha["code_prefix_start"]] = linha["name@pt"].strip()
    for taxonomia, codigo in tabelas_plano.TAXONOMIA_ADICIONADA.items():
        contas[codigo] = (tabelas_plano.ADICIONADOS[codigo], taxonomia)
    with open(os.path.join(pasta, "ies-anexo-a-formulas.txt"), encoding="utf-8") as f:
        texto_ies = f.read()
    return contas, grupos, texto_ies


def construir_plano(contas, grupos):
    plano = dict(grupos)
    plano.update({codigo: nome for codigo, (nome, _) in contas.items()})
    plano.update(tabelas_plano.ADICIONADOS)
    plano.update(tabelas_plano.NOMES_CORRIGIDOS)
    return dict(sorted((c, n) for c, n in plano.items() if c[:1] in "12345678"))


def construir_contas(plano):
    """[(codigo, descricao, dc)] in sheet order: plain text order, each group's residual last."""
    codigos = sorted(tabelas_contas.CONTAS)
    linhas = []
    for i, codigo in enumerate(codigos):
        dc = tabelas_contas.CONTAS[codigo]
        nome = tabelas_contas.NOMES.get(codigo) or plano.get(codigo)
        if not nome:
            raise verificacoes.Falha(f"a conta {codigo} não tem nome no plano oficial nem nas tabelas")
        linhas.append((codigo, nome, "" if dc is None else dc))
        for grupo in _grupos_que_fecham(codigo, codigos[i + 1:] if i + 1 < len(codigos) else []):
            linhas.append(("DNA" + grupo, tabelas_contas.DESCRICAO_DNA, ""))
    return linhas


def _grupos_que_fecham(codigo, seguintes):
    """Two-digit groups with sub-rows whose last row is codigo."""
    grupo = codigo[:2]
    if len(grupo) < 2 or (seguintes and seguintes[0].startswith(grupo)):
        return []
    tem_subcontas = any(c.startswith(grupo) and c != grupo for c in tabelas_contas.CONTAS)
    return [grupo] if tem_subcontas else []


def arvore_json(nos):
    return {nome: (arvore_json(filhos) if filhos and isinstance(filhos[0], tuple) else list(filhos))
            for nome, _, filhos in nos}


def escrever(pasta, plano, linhas, balanco, dr):
    os.makedirs(pasta, exist_ok=True)
    with open(os.path.join(pasta, "Plano de Contas Oficial.json"), "w", encoding="utf-8", newline="\n") as f:
        f.write("[\n")
        f.write(",\n".join(json.dumps({"number": c, "name": n}, ensure_ascii=False) for c, n in plano.items()))
        f.write("\n]\n")
    for nome, arvore in (("Rubricas Balanco.json", balanco), ("Rubricas DR.json", dr)):
        with open(os.path.join(pasta, nome), "w", encoding="utf-8", newline="\n") as f:
            f.write(_json_arvore(arvore, 0) + "\n")
    _escrever_csv(os.path.join(pasta, "Contas SNC.csv"), ("Codigo", "Descricao", "DC"), linhas)
    _escrever_csv(os.path.join(pasta, "Mapeamento de contas.csv"),
                  ("Conta", "Conta sugerida", "Conta sugerida se saldo Devedor", "Conta sugerida se saldo Credor"),
                  tabelas_mapeamento.SUGESTOES)


def _json_arvore(no, nivel):
    """Rubrics one per line, each list of leaves on its rubric's line."""
    if isinstance(no, list):
        return json.dumps(no, ensure_ascii=False)
    margem = "  " * (nivel + 1)
    itens = [f"{margem}{json.dumps(k, ensure_ascii=False)}: {_json_arvore(v, nivel + 1)}" for k, v in no.items()]
    return "{\n" + ",\n".join(itens) + "\n" + "  " * nivel + "}"


def _escrever_csv(caminho, cabecalho, linhas):
    with open(caminho, "w", encoding="utf-8", newline="\n") as f:
        for campos in [cabecalho, *linhas]:
            f.write(";".join(campos) + "\n")


def main(argumentos):
    if len(argumentos) not in (1, 2):
        print(__doc__, file=sys.stderr)
        return 2
    contas, grupos, texto_ies = ler_factos(argumentos[0])
    plano = construir_plano(contas, grupos)
    linhas = construir_contas(plano)
    balanco = arvore_json(tabelas_rubricas.BALANCO)
    dr = arvore_json(tabelas_rubricas.DEMONSTRACAO_RESULTADOS)
    try:
        verificacoes.verificar_tudo(plano, contas, linhas, balanco, dr, texto_ies, CODIGOS_PUBLICADOS)
    except verificacoes.Falha as falha:
        print(f"ERRO: {falha}", file=sys.stderr)
        return 1
    pasta = argumentos[1] if len(argumentos) == 2 else PASTA_SAIDA
    escrever(pasta, plano, linhas, balanco, dr)
    print(f"{len(plano)} contas no plano oficial, {len(linhas)} linhas em 'Contas SNC.csv', "
          f"{len(tabelas_mapeamento.SUGESTOES)} sugestões; ficheiros escritos em {os.path.normpath(pasta)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
