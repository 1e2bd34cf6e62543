"""Curated corrections and additions to the public SNC chart facts.

The facts (account.account-pt.csv and account.group-pt.csv) carry a few slips; each entry here says what
is changed and why, so that a reviewer can weigh it against the published chart.
"""

# Names of the source that are wrong or carry typing slips.
NOMES_CORRIGIDOS = {
    "5": "Capital, reservas e resultados transitados",
    "14": "Outros instrumentos financeiros",
    "141": "Derivados",  # the source names it "Subprodutos", a slip
    "23": "Pessoal",
    "41": "Investimentos financeiros",
    "248": "Outras tributações",  # the source repeats the name of 244
    "336": "Outras matérias-primas, subsidiárias e de consumo",
    "239212": "Aos órgãos sociais (NÃO CORRENTE)",
    "23712": "Dos órgãos sociais (NÃO CORRENTE)",
    "25131": "Locações financeiras (CORRENTE)",
    "25132": "Locações financeiras (NÃO CORRENTE)",
    "41952": "Outros",
    "461": "Investimentos financeiros",
    "4691": "Investimentos financeiros",
    "6581": "Investimentos financeiros",
    "7615": "Investimentos financeiros",
    "76281": "Investimentos financeiros",
    "7923": "De subsidiárias",  # the source names it "Matérias subsidiárias", a slip
}

# Codes of the source that are typing slips for another code.
CODIGOS_CORRIGIDOS = {
    "726262": "76262",  # under 7626 "Em ativos intangíveis", next to 76261 and 76263
}

# Official codes the source leaves out: the classes' first groups, parents that only their
# sub-accounts imply, and the accounts behind the taxonomy codes the source skips (1, 2, 97, 220,
# 225, 230, 233), named after their mirror accounts under 419 and 252.
ADICIONADOS = {
    "11": "Caixa",
    "12": "Depósitos à ordem",
    "32": "Mercadorias",
    "38": "Reclassificação e regularização de inventários e ativos biológicos",
    "58": "Excedentes de revalorização de ativos fixos tangíveis e intangíveis",
    "2512": "Descobertos bancários",
    "2513": "Locações financeiras",
    "2514": "Outros financiamentos",
    "25222": "Outros financiamentos - (NÃO CORRENTE)",
    "4114": "Outros investimentos financeiros",
    "4124": "Outros investimentos financeiros",
    "4131": "Participações de capital - método da equivalência patrimonial",
    "4134": "Outros investimentos financeiros",
    "4143": "Outros investimentos financeiros",
    "662": "Em investimentos financeiros",
    "685": "Gastos em subsidiárias, associadas e empreendimentos conjuntos",
    "785": "Rendimentos em subsidiárias, associadas e empreendimentos conjuntos",
}

# Taxonomy codes of the official forms whose account the source leaves out.
TAXONOMIA_ADICIONADA = {
    "1": "11", "2": "12", "97": "25222", "220": "4114", "225": "4124", "230": "4134", "233": "4143",
}
