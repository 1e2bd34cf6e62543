"""Checks of the generated data against what the program's readers rely on. Any failure stops the
generator before it writes a file."""

import random
import re

import simulacao
import tabelas_contas
import tabelas_ies
import tabelas_mapeamento
import tabelas_rubricas

NAO_SUBTRAIR = set(tabelas_contas.ACCOUNTS_TO_NOT_CONSIDER_FOR_DNA)


class Falha(Exception):
    pass


def exigir(condicao, mensagem):
    if not condicao:
        raise Falha(mensagem)


def verificar_tudo(plano, contas, linhas, balanco, dr, texto_ies, publicados):
    verificar_plano(plano)
    verificar_contas(linhas, plano, contas)
    verificar_arvores(linhas, balanco, dr)
    verificar_mapeamento(linhas)
    contas_teste = sorted(set(codigos_de_teste(plano, linhas)) | publicados)
    verificar_cobertura(linhas, balanco, dr, contas_teste)
    verificar_balancete_aleatorio(linhas, balanco, dr, contas_teste)
    verificar_formulas_ies(linhas, balanco, dr, contas, texto_ies)


def verificar_plano(plano):
    exigir(len(plano) > 600, "o plano oficial tem contas a menos")
    for codigo, nome in plano.items():
        exigir(codigo.isdigit() and codigo[0] in "12345678", f"plano: código inválido {codigo!r}")
        exigir(nome and nome == nome.strip(), f"plano: nome inválido para {codigo}")
    for classe in "12345678":
        exigir(classe in plano, f"plano: falta a classe {classe}")


def verificar_contas(linhas, plano, contas):
    codigos = [c for c, _, _ in linhas]
    exigir(len(codigos) == len(set(codigos)), "Contas SNC: códigos repetidos")
    for codigo, descricao, dc in linhas:
        exigir(re.fullmatch(r"(DNA)?[1-8]\d*", codigo), f"Contas SNC: código inválido {codigo!r}")
        exigir(dc in ("D", "C", ""), f"Contas SNC: natureza inválida em {codigo}")
        exigir(descricao and ";" not in descricao and '"' not in descricao, f"Contas SNC: nome de {codigo}")
        if codigo.startswith("DNA"):
            exigir(dc == "", f"{codigo}: um resíduo tem de mostrar os dois lados")
    reais = [c for c in codigos if not c.startswith("DNA")]
    agregadores = simulacao.codigos_agregadores(codigos)
    for codigo in reais:
        marcada = tabelas_contas.CONTAS[codigo] is tabelas_contas.AGREGADORA
        exigir(marcada == (codigo in agregadores), f"{codigo}: agregadora na tabela e não no cálculo, ou vice-versa")
        if codigo in agregadores:
            exigir(dict((c, d) for c, _, d in linhas)[codigo] == "", f"{codigo}: agregadora com natureza")
        pai = max((p for p in reais if p != codigo and codigo.startswith(p)), key=len, default=None)
        exigir(pai is not None or len(codigo) == 1, f"{codigo}: sem linha-mãe no mapa")
        if pai is not None:
            exigir(codigos.index(pai) < codigos.index(codigo), f"{codigo}: aparece antes da linha-mãe {pai}")
        exigir(codigo in plano or codigo in tabelas_contas.FORA_DO_PLANO, f"{codigo}: fora do plano oficial")
    for codigo in NAO_SUBTRAIR:
        exigir(codigo in codigos, f"{codigo} da lista de exclusão dos resíduos não é linha do mapa")
        filhos = [c for c in reais if c != codigo and c.startswith(codigo)]
        mae = max((p for p in reais if p != codigo and codigo.startswith(p)), key=len)
        exigir(filhos or mae not in agregadores,
               f"{codigo}: na lista de exclusão sem subcontas nem linha terminal que o contenha")
    _verificar_residuais(linhas, codigos, reais, agregadores, plano)
    terminais = simulacao.codigos_terminais(codigos)
    for conta in contas:
        exigir(any(conta.startswith(t) for t in terminais),
               f"a conta {conta} do plano de contas público não cai numa linha terminal")


def _verificar_residuais(linhas, codigos, reais, agregadores, plano):
    for i, codigo in enumerate(codigos):
        if not codigo.startswith("DNA"):
            continue
        base = codigo[3:]
        exigir(len(base) == 2 and base in reais, f"{codigo}: a base tem de ser um grupo de dois dígitos do mapa")
        debaixo = [c for c in reais if c != base and c.startswith(base)]
        exigir(debaixo, f"{codigo}: grupo sem subcontas")
        exigir(codigos.index(debaixo[-1]) == i - 1, f"{codigo}: não fecha o seu grupo")
        for c in debaixo:
            exigir(c in NAO_SUBTRAIR or c not in agregadores,
                   f"{codigo}: {c} é agregadora e seria subtraída do resíduo duas vezes")
    for grupo in reais:
        if len(grupo) == 2 and grupo in agregadores:
            exigir("DNA" + grupo in codigos, f"o grupo {grupo} tem subcontas e não tem resíduo")
    for codigo in agregadores:
        if len(codigo) == 2:
            continue
        filhos = [c for c in reais if c != codigo and c.startswith(codigo)]
        for oficial in plano:
            if oficial.startswith(codigo) and oficial != codigo:
                exigir(any(oficial.startswith(f) or f.startswith(oficial) for f in filhos),
                       f"{oficial}: a agregadora {codigo} não tem resíduo e nenhuma subconta a cobre")


def _resolver(folha, ficheiro):
    """(chart code, side) of a leaf; side "D", "C" or None."""
    if ficheiro == "balanco":
        if folha.startswith("DNA"):
            return folha, None
        for prefixo, lado in (("-D", "D"), ("+C", "C"), ("D", "D"), ("C", "C")):
            if folha.startswith(prefixo):
                return folha[len(prefixo):], lado
        return folha, None
    return folha.lstrip("-"), None


def folhas(arvore):
    for nome, filho in arvore.items():
        if isinstance(filho, dict):
            yield from folhas(filho)
        else:
            for f in filho:
                yield nome, f


def nomes(arvore):
    for nome, filho in arvore.items():
        yield nome
        if isinstance(filho, dict):
            yield from nomes(filho)


def verificar_arvores(linhas, balanco, dr):
    natureza = {c: d for c, _, d in linhas}
    for ficheiro, arvore in (("balanco", balanco), ("dr", dr)):
        _verificar_forma(arvore, ficheiro)
        for rubrica, folha in folhas(arvore):
            exigir(isinstance(folha, str) and folha, f"{ficheiro}/{rubrica}: folha inválida {folha!r}")
            if folha == "RL_DR":
                exigir(ficheiro == "balanco", "RL_DR só no balanço")
                continue
            codigo, lado = _resolver(folha, ficheiro)
            exigir(codigo in natureza, f"{ficheiro}/{rubrica}: {folha} não é linha de 'Contas SNC.csv'")
            if lado is not None:
                exigir(natureza[codigo] == "", f"{ficheiro}/{rubrica}: {folha} lê um lado de uma linha de natureza fixa")
    for nome in tabelas_rubricas.NOMES_LIDOS_BALANCO:
        exigir(nome in set(nomes(balanco)), f"balanço: falta a rubrica {nome!r}")
    for nome in tabelas_rubricas.NOMES_LIDOS_DR:
        exigir(nome in set(nomes(dr)), f"demonstração de resultados: falta a rubrica {nome!r}")
    exigir(sum(f == "RL_DR" for _, f in folhas(balanco)) == 1, "o balanço tem de ler RL_DR uma vez")
    for codigo in tabelas_rubricas.CODIGOS_LIDOS_REVISAO:
        exigir((codigo in natureza) != (codigo in tabelas_rubricas.CODIGOS_LIDOS_FORA_DO_PLANO),
               f"a revisão analítica lê a linha {codigo}")
    exigir(natureza["24"] == "" and natureza["12"] == "" and natureza["13"] == "",
           "a revisão analítica lê os dois lados de 12, 13 e 24")


def _verificar_forma(no, caminho):
    exigir(isinstance(no, dict) and no, f"{caminho}: rubrica sem conteúdo")
    for nome, filho in no.items():
        exigir(isinstance(nome, str) and nome.strip() == nome and nome, f"{caminho}: nome inválido {nome!r}")
        if isinstance(filho, dict):
            _verificar_forma(filho, f"{caminho}/{nome}")
        else:
            exigir(isinstance(filho, list), f"{caminho}/{nome}: nem objeto nem lista")


def verificar_mapeamento(linhas):
    codigos = [c for c, _, _ in linhas]
    terminais = simulacao.codigos_terminais(codigos)
    fontes = set()
    for linha, (conta, simples, devedor, credor) in enumerate(tabelas_mapeamento.SUGESTOES, start=2):
        exigir(conta.isdigit() and conta not in fontes, f"sugestões, linha {linha}: conta {conta!r}")
        fontes.add(conta)
        exigir(bool(simples) != bool(devedor or credor), f"sugestões, linha {linha}: destino simples ou por saldo")
        for alvo in (simples, devedor, credor):
            exigir(not alvo or alvo in terminais, f"sugestões, linha {linha}: {alvo} não é terminal")
        exigir(not any(conta.startswith(t) for t in terminais),
               f"sugestões, linha {linha}: a conta {conta} já cai numa linha terminal")


def codigos_de_teste(plano, linhas):
    """Official codes and made-up codes next to each chart row, under the chart's two-digit groups."""
    grupos = [c for c, _, _ in linhas if len(c) == 2]
    base = set(plano) | {c for c, _, _ in linhas if not c.startswith("DNA")}
    contas = set()
    for c in base:
        for sufixo in ("", "0", "9", "99", "01"):
            contas.add(c + sufixo)
    return sorted(c for c in contas if len(c) >= 2 and any(c.startswith(g) for g in grupos))


def verificar_cobertura(linhas, balanco, dr, contas_teste):
    """Each account, posted alone on either side, lands on one counted row and once in the statements."""
    pares = [(c, d) for c, _, d in linhas]
    codigos = [c for c, _ in pares]
    contadas = [c for c in codigos if c not in simulacao.codigos_agregadores(codigos) and c not in NAO_SUBTRAIR]
    for conta in contas_teste:
        for valor in (12345, -6789):
            valores, bal, res = simulacao.demonstracoes(pares, {conta: valor}, balanco, dr)
            onde = [c for c in contadas if valores[c] != (0, 0)]
            exigir(len(onde) == 1 and valores[onde[0]][0] - valores[onde[0]][1] == valor,
                   f"a conta {conta} cai em {onde} e não numa só linha contada")
            _exigir_uma_rubrica(conta, valor, bal, res)


def _exigir_uma_rubrica(conta, valor, bal, res):
    rl = next(t for n, t, _ in res if n == "Resultado líquido do período")
    total_bal = sum(t for n, t, _ in bal if n in ("Total do ACTIVO", "Total do CAPITAL PRÓPRIO E DO PASSIVO"))
    exigir(total_bal == valor, f"a conta {conta} entra no balanço com {total_bal} e não {valor}")
    folhas_bal = [(n, t) for n, t, lista in bal if lista and t != 0 and n != "Resultado líquido do período"]
    folhas_res = [(n, t) for n, t, lista in res if lista and t != 0]
    rl_bal = next(t for n, t, lista in bal if n == "Resultado líquido do período") + rl
    if rl_bal:
        folhas_bal.append(("Resultado líquido do período", rl_bal))
    exigir(len(folhas_bal) + len(folhas_res) == 1, f"a conta {conta} entra em {folhas_bal + folhas_res}")
    if folhas_bal:
        exigir(folhas_bal[0][1] == valor, f"a conta {conta} entra no balanço com {folhas_bal[0][1]}")
    else:
        exigir(folhas_res[0][1] == -valor, f"a conta {conta} entra na demonstração com {folhas_res[0][1]}")


def verificar_balancete_aleatorio(linhas, balanco, dr, contas_teste):
    pares = [(c, d) for c, _, d in linhas]
    codigos = [c for c in (p[0] for p in pares)]
    contadas = [c for c in codigos if c not in simulacao.codigos_agregadores(codigos) and c not in NAO_SUBTRAIR]
    gerador = random.Random(20240531)
    for _ in range(5):
        amostra = gerador.sample(contas_teste, 400)
        saldos = {c: gerador.randint(-10 ** 7, 10 ** 7) for c in amostra}
        saldos[amostra[0]] -= sum(saldos.values())
        valores, bal, _ = simulacao.demonstracoes(pares, saldos, balanco, dr)
        for classe in "12345678":
            linhas_classe = [c for c in contadas if c.lstrip("DNA").startswith(classe)]
            soma = sum(valores[c][0] - valores[c][1] for c in linhas_classe)
            liquido = sum(s for conta, s in saldos.items() if conta.startswith(classe))
            exigir(soma == liquido, f"classe {classe}: as linhas somam {soma} e o saldo da classe é {liquido}")
        ativo = next(t for n, t, _ in bal if n == "Total do ACTIVO")
        cp = next(t for n, t, _ in bal if n == "Total do CAPITAL PRÓPRIO")
        passivo = next(t for n, t, _ in bal if n == "Total do PASSIVO")
        exigir(ativo + cp + passivo == 0, f"balanço desequilibrado: {ativo} {cp} {passivo}")


def _formulas():
    """{(taxonomy code, side): IES line} over both statements; each pair in one line only."""
    linhas = {}
    for formulas in (tabelas_ies.FORMULAS_DR, tabelas_ies.FORMULAS_BALANCO):
        for linha, (lado, texto) in formulas.items():
            for token in texto.split():
                if ".." in token:
                    inicio, fim = token.split("..")
                    codigos = [(str(n), False) for n in range(int(inicio), int(fim) + 1)]
                else:
                    codigos = [(token.rstrip("*"), token.endswith("*"))]
                for codigo, marcado in codigos:
                    for l in ((lado,) if marcado else ("D", "C")):
                        exigir((codigo, l) not in linhas, f"IES: {codigo}/{l} em {linhas.get((codigo, l))} e {linha}")
                        linhas[(codigo, l)] = linha
    return linhas


def _linha_da_arvore(nos, valor_folha):
    """IES line of the one list rubric with a non-zero total (RL_DR left out)."""
    achadas = []

    def percorrer(lista):
        for _, linha, filhos in lista:
            if filhos and isinstance(filhos[0], tuple):
                percorrer(filhos)
            elif sum(valor_folha(f) for f in filhos if f != "RL_DR"):
                achadas.append(linha)

    percorrer(nos)
    return achadas


def verificar_formulas_ies(linhas, balanco, dr, contas, texto_ies):
    """Each account of the chart data sits where the official formulas put it, but for the listed parts."""
    for formulas in (tabelas_ies.FORMULAS_DR, tabelas_ies.FORMULAS_BALANCO):
        for linha in formulas:
            exigir(linha in texto_ies, f"IES: a linha {linha} não está no formulário")
    ies = _formulas()
    pares = [(c, d) for c, _, d in linhas]
    usadas = set()
    for conta, (_, taxonomia) in sorted(contas.items()):
        for lado, valor in (("D", 12345), ("C", -6789)):
            valores = simulacao.balancete_snc(pares, {conta: valor})
            nossas = _linha_da_arvore(tabelas_rubricas.BALANCO, lambda f: simulacao.folha_balanco(f, valores, 0))
            nossas += _linha_da_arvore(tabelas_rubricas.DEMONSTRACAO_RESULTADOS,
                                       lambda f: simulacao.folha_dr(f, valores))
            nossas = [n for n in nossas if n not in ("A00018", "A00021", "A00024", "A00026")]
            exigir(len(nossas) == 1, f"a conta {conta} ({lado}) cai nas linhas {nossas}")
            oficial = ies.get((taxonomia, lado))
            if oficial is None:
                fora = [p for p in tabelas_ies.FORA_DAS_FORMULAS if conta.startswith(p)]
                exigir(fora and tabelas_ies.FORA_DAS_FORMULAS[fora[0]] == nossas[0],
                       f"a conta {conta} ({lado}) não está nas fórmulas e cai em {nossas[0]}")
                continue
            if oficial == nossas[0]:
                continue
            regras = [i for i, (prefixo, l, o, n, _) in enumerate(tabelas_ies.APROXIMACOES)
                      if conta.startswith(prefixo) and l in (lado, "*") and o == oficial and n == nossas[0]]
            exigir(regras, f"a conta {conta} ({lado}): a fórmula diz {oficial}, a árvore dá {nossas[0]}")
            usadas.update(regras)
    for i, regra in enumerate(tabelas_ies.APROXIMACOES):
        exigir(i in usadas, f"aproximação sem efeito: {regra}")
