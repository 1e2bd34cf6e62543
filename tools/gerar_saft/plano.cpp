/*
 * Builds the chart of accounts once, from two fixed tables plus one sub-account per customer and
 * supplier, and answers lookups by code. The constructor sorts all accounts by code and indexes
 * them. It then links each account to the longest code in the chart that is a proper prefix of its
 * own. Last, it derives each account's category from whether it has a parent and children. snc()
 * holds the single instance, and indice() maps a code back to a position in contas().
 */
#include "plano.hpp"

#include <algorithm>
#include <stdexcept>

#include "terceiros.hpp"

namespace {

// A row of the fixed tables, read only by the constructor. Its taxonomy must be non-zero exactly
// when the row ends up as a general-ledger movement account, or the constructor throws.
struct Entrada {
  const char* codigo;
  const char* descricao;
  int taxonomia;  // of the movement accounts (taxonomy "S"); 0 on aggregators
};

// The company's use of the SNC chart. Whether an account is a root, an aggregator or a movement
// account follows from the codes: roots have no parent, aggregators have children. The roots are
// the two-digit accounts, as in real exports: the schema wants codes of two characters at least.
const Entrada CONTAS_SNC[] = {
    {"11", "Caixa", 0},
    {"111", "Caixa — sede", 1},
    {"112", "Fundo de maneio", 1},
    {"12", "Depósitos à ordem", 0},
    {"1201", "Banco Lusitano — conta à ordem", 2},
    {"1202", "Caixa Agrícola do Sul — conta à ordem", 2},
    {"1203", "Banco do Minho — conta à ordem", 2},
    {"13", "Outros depósitos bancários", 0},
    {"1301", "Banco Lusitano — depósito a prazo", 3},
    {"21", "Clientes", 0},
    {"211", "Clientes c/c", 0},
    {"2111", "Clientes gerais", 0},
    {"22", "Fornecedores", 0},
    {"221", "Fornecedores c/c", 0},
    {"2211", "Fornecedores gerais", 0},
    {"23", "Pessoal", 0},
    {"231", "Remunerações a pagar", 0},
    {"2311", "Remunerações a pagar aos órgãos sociais", 53},
    {"2312", "Remunerações a pagar ao pessoal", 54},
    {"24", "Estado e outros entes públicos", 0},
    {"241", "Imposto sobre o rendimento", 71},
    {"242", "Retenção de impostos sobre rendimentos", 0},
    {"2421", "Retenções — trabalho dependente", 72},
    {"2422", "Retenções — trabalho independente", 72},
    {"243", "Imposto sobre o valor acrescentado (IVA)", 0},
    {"2432", "IVA — dedutível", 0},
    {"24321", "IVA dedutível — existências", 74},
    {"24322", "IVA dedutível — outros bens e serviços", 74},
    {"2433", "IVA — liquidado", 0},
    {"24331", "IVA liquidado — taxa normal", 75},
    {"24332", "IVA liquidado — taxa intermédia", 75},
    {"24333", "IVA liquidado — taxa reduzida", 75},
    {"2434", "IVA — regularizações", 76},
    {"2435", "IVA — apuramento", 77},
    {"2436", "IVA — a pagar", 78},
    {"2437", "IVA — a recuperar", 79},
    {"245", "Contribuições para a Segurança Social", 83},
    {"25", "Financiamentos obtidos", 0},
    {"251", "Instituições de crédito e sociedades financeiras", 0},
    {"2511", "Empréstimos bancários", 0},
    {"25111", "Empréstimos bancários — corrente", 86},
    {"25112", "Empréstimos bancários — não corrente", 87},
    {"27", "Outras contas a receber e a pagar", 0},
    {"272", "Devedores e credores por acréscimos", 0},
    {"2721", "Devedores por acréscimos de rendimentos", 130},
    {"2722", "Credores por acréscimos de gastos", 131},
    {"278", "Outros devedores e credores", 0},
    {"2781", "Outros devedores e credores — corrente", 138},
    {"31", "Compras", 0},
    {"311", "Compras de mercadorias", 156},
    {"32", "Mercadorias", 0},
    {"321", "Mercadorias em armazém", 165},
    {"43", "Ativos fixos tangíveis", 0},
    {"432", "Edifícios e outras construções", 269},
    {"433", "Equipamento básico", 270},
    {"434", "Equipamento de transporte", 271},
    {"435", "Equipamento administrativo", 272},
    {"438", "Depreciações acumuladas", 0},
    {"4382", "Depreciações acumuladas — edifícios e outras construções", 276},
    {"4383", "Depreciações acumuladas — equipamento básico", 277},
    {"4384", "Depreciações acumuladas — equipamento de transporte", 278},
    {"4385", "Depreciações acumuladas — equipamento administrativo", 279},
    {"51", "Capital subscrito", 0},
    {"511", "Capital subscrito — quotas", 331},
    {"55", "Reservas", 0},
    {"551", "Reservas legais", 336},
    {"552", "Outras reservas", 337},
    {"56", "Resultados transitados", 0},
    {"561", "Resultados transitados", 338},
    {"61", "Custo das mercadorias vendidas e das matérias consumidas", 0},
    {"611", "Custo das mercadorias vendidas", 353},
    {"62", "Fornecimentos e serviços externos", 0},
    {"622", "Serviços especializados", 0},
    {"6221", "Trabalhos especializados", 357},
    {"6222", "Publicidade e propaganda", 358},
    {"6224", "Honorários", 360},
    {"6226", "Conservação e reparação", 362},
    {"623", "Materiais", 0},
    {"6233", "Material de escritório", 366},
    {"624", "Energia e fluidos", 0},
    {"6241", "Eletricidade", 369},
    {"6242", "Combustíveis", 370},
    {"6243", "Água", 371},
    {"625", "Deslocações, estadas e transportes", 0},
    {"6251", "Deslocações e estadas", 373},
    {"6253", "Transportes de mercadorias", 375},
    {"626", "Serviços diversos", 0},
    {"6261", "Rendas e alugueres", 377},
    {"6262", "Comunicação", 378},
    {"6263", "Seguros", 379},
    {"6267", "Limpeza, higiene e conforto", 383},
    {"6268", "Outros serviços", 384},
    {"63", "Gastos com o pessoal", 0},
    {"631", "Remunerações dos órgãos sociais", 385},
    {"632", "Remunerações do pessoal", 386},
    {"635", "Encargos sobre remunerações", 390},
    {"636", "Seguros de acidentes no trabalho e doenças profissionais", 391},
    {"64", "Gastos de depreciação e de amortização", 0},
    {"642", "Ativos fixos tangíveis", 0},
    {"6422", "Depreciações — edifícios e outras construções", 398},
    {"6423", "Depreciações — equipamento básico", 399},
    {"6424", "Depreciações — equipamento de transporte", 400},
    {"6425", "Depreciações — equipamento administrativo", 401},
    {"68", "Outros gastos", 0},
    {"681", "Impostos", 0},
    {"6812", "Impostos indiretos", 472},
    {"6813", "Taxas", 473},
    {"682", "Descontos de pronto pagamento concedidos", 474},
    {"69", "Gastos de financiamento", 0},
    {"691", "Juros suportados", 0},
    {"6911", "Juros de financiamentos obtidos", 500},
    {"6918", "Outros juros", 501},
    {"71", "Vendas", 0},
    {"711", "Vendas de mercadorias", 506},
    {"717", "Devoluções de vendas", 511},
    {"718", "Descontos e abatimentos em vendas", 512},
    {"72", "Prestações de serviços", 0},
    {"721", "Serviços de instalação e assistência técnica", 513},
    {"722", "Serviços de formação", 514},
    {"728", "Descontos e abatimentos em serviços", 518},
    {"78", "Outros rendimentos", 0},
    {"781", "Rendimentos suplementares", 0},
    {"7816", "Outros rendimentos suplementares", 608},
    {"782", "Descontos de pronto pagamento obtidos", 609},
    {"79", "Juros, dividendos e outros rendimentos similares", 0},
    {"791", "Juros obtidos", 0},
    {"7911", "Juros de depósitos", 631},
    {"81", "Resultado líquido do período", 0},
    {"811", "Resultado antes de impostos", 643},
    {"812", "Imposto sobre o rendimento do período", 0},
    {"8121", "Imposto estimado para o período", 644},
    {"818", "Resultado líquido", 646},
};

// The cost-accounting chart (contabilidade analítica), kept apart from the general ledger.
const Entrada CONTAS_ANALITICAS[] = {
    {"91", "Centros de custo principais", 0},
    {"911", "Centro de custo — produção", 0},
    {"912", "Centro de custo — comercial", 0},
    {"913", "Centro de custo — administrativo e financeiro", 0},
    {"92", "Centros de custo auxiliares", 0},
    {"921", "Centro auxiliar — manutenção", 0},
    {"922", "Centro auxiliar — armazém e logística", 0},
    {"93", "Projetos", 0},
    {"9301", "Projeto Lisboa — remodelação de loja", 0},
    {"9302", "Projeto Porto — expansão do armazém", 0},
};

}  // namespace

// The chart is built on the first call, and the standard runs that initialisation once, even
// across threads. If the constructor throws, the exception leaves this call and the next call
// tries again.
const PlanoContas& PlanoContas::snc() {
  static const PlanoContas plano;
  return plano;
}

// Calls clientes() and fornecedores(), so building the chart also builds those lists if they don't
// exist yet.
PlanoContas::PlanoContas() {
  // The cost-accounting flag is paired with each account so that it travels with the account
  // through the sort, because the category is only set in the last loop.
  std::vector<std::pair<ContaPlano, bool>> todas;  // account, is cost accounting
  for (const auto& e : CONTAS_SNC) todas.push_back({{e.codigo, e.descricao, "", "", e.taxonomia, -1}, false});
  for (const auto& e : CONTAS_ANALITICAS) todas.push_back({{e.codigo, e.descricao, "", "", 0, -1}, true});
  // Customer sub-accounts take taxonomy 10 and supplier ones 37. A customer whose account is the
  // text "Desconhecido" gets no entry, so indice() throws for it.
  for (const auto& c : clientes()) {
    if (c.conta != "Desconhecido") todas.push_back({{c.conta, c.nome, "", "", 10, -1}, false});
  }
  for (const auto& f : fornecedores()) todas.push_back({{f.conta, f.nome, "", "", 37, -1}, false});
  // Plain string order puts each code before every code that extends it ("21" < "211" < "2111" <
  // "21110001"), so a parent always gets a smaller index than its children.
  std::sort(todas.begin(), todas.end(), [](const auto& a, const auto& b) { return a.first.codigo < b.first.codigo; });

  // Only the account is moved out. The flags stay in todas at the same positions, and the last
  // loop reads them by index i.
  for (auto& [conta, analitica] : todas) _contas.push_back(std::move(conta));
  // If a code appeared twice, emplace would keep the first index.
  for (int i = 0; i < tamanho(); ++i) _por_codigo.emplace(_contas[static_cast<std::size_t>(i)].codigo, i);

  // tem_filhos[i] is set when any account names account i as its parent; it decides between
  // aggregator and movement.
  std::vector<bool> tem_filhos(_contas.size(), false);
  for (auto& conta : _contas) {
    // Tries prefixes from the longest down, so the parent is the nearest existing ancestor. For
    // "21110001", the prefixes "2111000", "211100" and "21110" are missing and "2111" is found,
    // which sets pai and agregadora. A two-digit code only tries its first digit, which no entry
    // has, so it stays a root.
    for (auto n = conta.codigo.size() - 1; n > 0; --n) {
      const auto pai = _por_codigo.find(conta.codigo.substr(0, n));
      if (pai != _por_codigo.end()) {
        conta.pai = pai->second;
        conta.agregadora = pai->first;
        tem_filhos[static_cast<std::size_t>(pai->second)] = true;
        break;
      }
    }
  }
  for (std::size_t i = 0; i < _contas.size(); ++i) {
    auto& conta = _contas[i];
    const bool analitica = todas[i].second;
    // "2111" becomes GA once a customer account lies under it, "21110001" becomes GM, and "9301"
    // becomes AM.
    const char* nivel = conta.pai < 0 ? "R" : tem_filhos[i] ? "A" : "M";
    conta.categoria = std::string(analitica ? "A" : "G") + nivel;
    // "2434" (GM, 76) passes. If no customer account fell under "2111", it would become GM with
    // taxonomy 0, and the constructor would throw.
    if ((conta.categoria == "GM") != (conta.taxonomia != 0)) {
      throw std::logic_error("plano de contas: taxonomia incoerente na conta " + conta.codigo);
    }
  }
}

// The returned index is a position in contas() and can be passed to operator[].
int PlanoContas::indice(std::string_view codigo) const {
  const auto encontrada = _por_codigo.find(std::string(codigo));
  if (encontrada == _por_codigo.end()) throw std::logic_error("conta inexistente no plano: " + std::string(codigo));
  return encontrada->second;
}
