"""The two rubric trees and the official formulas they are checked against.

A tree node is (name, IES line or None, children) where children is a list of nodes or a list of leaf
codes of 'Contas SNC.csv'. Balance-sheet leaves: "D"/"C" + code take the code's debit / credit side,
"DDNA"/"CDNA" + group the residual's side, "RL_DR" the year's net result. Income-statement leaves: a
leading "-" subtracts. The IES line (field of the tax authority's IES Anexo A) ties each rubric to its
official formula.
"""

BALANCO = [
    ("Total do ACTIVO", None, [
        ("Activo não corrente", None, [
            ("Ativos fixos tangíveis", "A00101", ["43", "453", "4553", "4593", "4595", "DNA45"]),
            ("Propriedades de investimento", "A00102", ["42", "452", "4552", "4592"]),
            ("Goodwill", "A00103", ["416", "418", "441", "4481", "4491"]),
            ("Ativos intangíveis", "A00104", [
                "442", "443", "444", "446", "4482", "4483", "4484", "4485", "4492", "4493", "4494", "4495",
                "DNA44", "454", "4554", "4594"]),
            ("Ativos biológicos", "A00105", ["372", "3782", "3792", "DNA37"]),
            ("Participações financeiras - método da equivalência patrimonial", "A00106", [
                "411", "412", "413", "4191", "4192", "4193"]),
            ("Outros investimentos financeiros", "A00107", [
                "414", "415", "4194", "4195", "DNA41", "451", "4551", "4591"]),
            ("Créditos a receber", "A00108", ["266", "2696"]),
            ("Ativos por impostos diferidos", "A00109", ["2741", "2793"]),
        ]),
        ("Activo corrente", None, [
            ("Inventários", "A00113", ["31", "32", "33", "34", "35", "36", "38", "39"]),
            ("Ativos biológicos", "A00114", ["371", "3781", "3791"]),
            ("Clientes", "A00115", ["D211", "D212", "D213", "219", "DDNA21"]),
            ("Estado e outros entes públicos", "A00116", [
                "D241", "D243", "D244", "D245", "D246", "D248", "DDNA24"]),
            ("Capital subscrito e não realizado", "A00117", ["261", "262", "2691", "2692"]),
            ("Outros créditos a receber", "A00118", [
                "D221", "D222", "D223", "D225", "228", "229", "DDNA22",
                "232", "D233", "D238", "239", "DDNA23",
                "263", "D264", "D265", "D268", "2693", "2694", "2695", "2697", "DDNA26",
                "D2711", "D2712", "2713", "2721", "D278", "2791", "2792", "2794", "DDNA27"]),
            ("Diferimentos", "A00119", ["281", "DDNA28"]),
            ("Ativos financeiros detidos para negociação", "A00120", ["1411", "1421"]),
            ("Outros ativos financeiros", "A00121", ["1431", "DDNA14"]),
            ("Ativos não correntes detidos para venda", "A00122", [
                "461", "462", "463", "464", "465", "469", "DNA46"]),
            ("Caixa e depósitos bancários", "A00124", ["11", "D12", "D13"]),
        ]),
    ]),
    ("Total do CAPITAL PRÓPRIO E DO PASSIVO", None, [
        ("Total do CAPITAL PRÓPRIO", None, [
            ("Capital subscrito", "A00127", ["51"]),
            ("Ações (quotas) próprias", "A00128", ["52"]),
            ("Outros instrumentos de capital próprio", "A00129", ["53"]),
            ("Prémios de emissão", "A00130", ["54"]),
            ("Reservas legais", "A00131", ["551"]),
            ("Outras reservas", "A00132", ["552", "DNA55"]),
            ("Resultados transitados", "A00133", ["56"]),
            ("Excedentes de revalorização", "A00134", ["58"]),
            ("Ajustamentos / outras variações no capital próprio", "A00135", ["57", "59"]),
            ("Resultado líquido do período", "A00137", ["RL_DR", "811", "818"]),
            ("Dividendos antecipados", "A00138", ["89"]),
        ]),
        ("Total do PASSIVO", None, [
            ("Passivo não corrente", None, [
                ("Provisões", "A00140", ["29"]),
                ("Financiamentos obtidos", "A00141", ["25112", "25132", "252", "253", "254", "258"]),
                ("Responsabilidades por benefícios pós-emprego", "A00142", ["273"]),
                ("Passivos por impostos diferidos", "A00143", ["2742"]),
                ("Outras dívidas a pagar", "A00144", []),
            ]),
            ("Passivo corrente", None, [
                ("Fornecedores", "A00146", ["C221", "C222", "C223", "C225", "CDNA22"]),
                ("Adiantamentos de clientes", "A00147", ["C211", "C212", "C213", "218", "CDNA21", "276"]),
                ("Estado e outros entes públicos", "A00148", [
                    "C241", "242", "C243", "C244", "C245", "C246", "C248", "CDNA24"]),
                ("Financiamentos obtidos", "A00149", ["C12", "C13", "25111", "2512", "25131", "2514", "DNA25"]),
                ("Outras dívidas a pagar", "A00150", [
                    "231", "C233", "237", "C238", "CDNA23", "C264", "C265", "C268", "CDNA26",
                    "C2711", "C2712", "2722", "275", "C278", "CDNA27"]),
                ("Diferimentos", "A00151", ["282", "CDNA28"]),
                ("Passivos financeiros detidos para negociação", "A00152", ["1412", "1422"]),
                ("Outros passivos financeiros", "A00153", ["1432", "CDNA14"]),
                ("Passivos não correntes detidos para venda", "A00154", ["466"]),
            ]),
        ]),
    ]),
]

DEMONSTRACAO_RESULTADOS = [
    ("Resultado líquido do período", "A00026", [
        ("Resultado antes de impostos", "A00024", [
            ("Resultado operacional (antes de gastos de financiamento e impostos)", "A00021", [
                ("Resultado antes de depreciações, gastos de financiamento e impostos", "A00018", [
                    ("Vendas e serviços prestados", "A00001", ["71", "72"]),
                    ("Subsídios à exploração", "A00002", ["75"]),
                    ("Ganhos / perdas imputados de subsidiárias, associadas e empreendimentos conjuntos",
                     "A00003", ["785", "685"]),
                    ("Variação nos inventários da produção", "A00004", ["73"]),
                    ("Trabalhos para a própria entidade", "A00005", ["74"]),
                    ("Custo das mercadorias vendidas e das matérias consumidas", "A00006", ["61"]),
                    ("Fornecimentos e serviços externos", "A00007", ["62"]),
                    ("Gastos com o pessoal", "A00008", ["63"]),
                    ("Imparidade / ajustamentos de inventários (perdas / reversões)", "A00010",
                     ["652", "7622"]),
                    ("Imparidade de dívidas a receber (perdas / reversões)", "A00011", ["651", "7621"]),
                    ("Provisões (aumentos / reduções)", "A00012", ["67", "763"]),
                    ("Imparidade de investimentos não depreciáveis / amortizáveis (perdas / reversões)",
                     "A00013", ["653", "657", "658", "DNA65", "7623", "7627", "7628", "DNA76"]),
                    ("Aumentos / reduções de justo valor", "A00015", ["77", "66"]),
                    ("Outros rendimentos", "A00016", [
                        "781", "782", "783", "784", "786", "787", "788", "DNA78",
                        "791", "-7915", "792", "798", "DNA79"]),
                    ("Outros gastos", "A00017", ["681", "682", "683", "684", "686", "687", "688", "DNA68"]),
                ]),
                ("Gastos / reversões de depreciação e de amortização", "A00019", ["64", "761"]),
                ("Imparidade de investimentos depreciáveis / amortizáveis (perdas / reversões)", "A00020",
                 ["654", "655", "656", "7624", "7625", "7626"]),
            ]),
            ("Juros e rendimentos similares obtidos", "A00022", ["7915", "793"]),
            ("Juros e gastos similares suportados", "A00023", ["69"]),
        ]),
        ("Imposto sobre o rendimento do período", "A00025", ["8121", "8122", "DNA81"]),
    ]),
]

# Names the analytical review reads from each statement.
NOMES_LIDOS_BALANCO = (
    "Activo corrente", "Clientes", "Fornecedores", "Inventários", "Passivo corrente", "Total do ACTIVO",
    "Total do CAPITAL PRÓPRIO", "Total do PASSIVO",
)
NOMES_LIDOS_DR = (
    "Custo das mercadorias vendidas e das matérias consumidas", "Fornecimentos e serviços externos",
    "Juros e gastos similares suportados", "Juros e rendimentos similares obtidos",
    "Resultado antes de impostos", "Resultado líquido do período",
    "Resultado operacional (antes de gastos de financiamento e impostos)", "Vendas e serviços prestados",
)

# Chart codes the analytical review reads straight off the trial balance (markers dropped).
CODIGOS_LIDOS_REVISAO = (
    "11", "12", "13", "24", "29", "31", "32", "33", "34", "35", "36", "37", "38", "39", "371",
    "411", "412", "413", "414", "415", "421", "422", "426", "4281", "4282", "4286",
    "431", "432", "433", "434", "435", "436", "437", "4381", "4382", "4383", "4384", "4385", "4386", "4387",
    "441", "442", "443", "444", "446", "4481", "4482", "4483", "4484", "4486",
    "51", "52", "53", "54", "55", "56", "57", "58", "59", "242", "243", "244", "245", "2711", "2712",
    "2721", "2722", "278", "25111", "25112", "2512", "25131", "25132", "252", "253", "254", "258",
    "281", "282", "2741", "2742",
    "61", "62", "63", "64", "65", "66", "67", "68", "69", "71", "72", "73", "74", "75", "76", "77", "78", "79",
)
# Of those, the ones the official numbering does not have (it uses 4283 and 4485 for "other" items).
CODIGOS_LIDOS_FORA_DO_PLANO = {"4286", "4486"}
