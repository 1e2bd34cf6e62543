// The transaction templates of each journal, and the year-end closing.
#include <array>
#include <charconv>
#include <stdexcept>

#include "lancamentos.hpp"
#include "terceiros.hpp"

namespace {

// The accounts the journals post to, looked up once.
struct Contas {
  // Each field is an index into PlanoContas::snc(), resolved by account code in contas().
  int caixa, fundo_maneio, deposito_prazo;
  std::array<int, 3> bancos;
  // One entry per customer or supplier, in list order; a customer whose account is Desconhecido
  // gets -1.
  std::vector<int> clientes, fornecedores;  // by index into clientes() / fornecedores()
  int rem_orgaos, rem_pessoal, ret_dependente, ret_independente, seguranca_social;
  int iva_existencias, iva_outros, iva_regularizacoes, iva_pagar, iva_recuperar;
  std::array<int, 3> iva_liquidado;  // normal, intermediate, reduced rate
  int emprestimo, acrescimos_gastos, outros_devedores;
  int compras, mercadorias, cmvmc;
  std::array<int, 4> gastos_depreciacao, depreciacoes;
  int resultados_transitados, reservas_legais, resultado_antes, resultado_liquido;
  int orgaos, pessoal, encargos, seguro_acidentes;
  int honorarios, seguros, deslocacoes, rendas, outros_servicos, impostos_indiretos, taxas, descontos_concedidos;
  int juros, juros_obtidos, descontos_obtidos;
  int vendas, devolucoes, servicos, formacao, descontos_servicos;
  // fse, despesas_caixa and acrescimos are pools the templates draw expense accounts from;
  // analiticas holds every chart index of category AM.
  std::vector<int> fse, despesas_caixa, acrescimos, analiticas;
  // Product indices grouped by their VAT-rate index, so an invoice at one rate only draws products
  // of that rate.
  std::array<std::vector<int>, 4> produtos_por_taxa;
};

// A function-local static, so the table is built once, on the first call, and every generator
// shares it afterwards.
const Contas& contas() {
  static const Contas c = [] {
    const auto& p = PlanoContas::snc();
    auto i = [&](const char* codigo) { return p.indice(codigo); };
    Contas c{};
    c.caixa = i("111");
    c.fundo_maneio = i("112");
    c.deposito_prazo = i("1301");
    c.bancos = {i("1201"), i("1202"), i("1203")};
    // _venda reads c.clientes only for non-simplified invoices, whose customer _sortear_fatura
    // draws from all but the last of the list. Simplified invoices post to cash instead.
    for (const auto& cliente : clientes()) c.clientes.push_back(cliente.conta == "Desconhecido" ? -1 : i(cliente.conta.c_str()));
    for (const auto& f : fornecedores()) c.fornecedores.push_back(i(f.conta.c_str()));
    c.rem_orgaos = i("2311");
    c.rem_pessoal = i("2312");
    c.ret_dependente = i("2421");
    c.ret_independente = i("2422");
    c.seguranca_social = i("245");
    c.iva_existencias = i("24321");
    c.iva_outros = i("24322");
    c.iva_liquidado = {i("24331"), i("24332"), i("24333")};
    c.iva_regularizacoes = i("2434");
    c.iva_pagar = i("2436");
    c.iva_recuperar = i("2437");
    c.emprestimo = i("25111");
    c.acrescimos_gastos = i("2722");
    c.outros_devedores = i("2781");
    c.compras = i("311");
    c.mercadorias = i("321");
    c.cmvmc = i("611");
    c.gastos_depreciacao = {i("6422"), i("6423"), i("6424"), i("6425")};
    c.depreciacoes = {i("4382"), i("4383"), i("4384"), i("4385")};
    c.resultados_transitados = i("561");
    c.reservas_legais = i("551");
    c.resultado_antes = i("811");
    c.resultado_liquido = i("818");
    c.orgaos = i("631");
    c.pessoal = i("632");
    c.encargos = i("635");
    c.seguro_acidentes = i("636");
    c.honorarios = i("6224");
    c.seguros = i("6263");
    c.deslocacoes = i("6251");
    c.rendas = i("6261");
    c.outros_servicos = i("6268");
    c.impostos_indiretos = i("6812");
    c.taxas = i("6813");
    c.descontos_concedidos = i("682");
    c.juros = i("6911");
    c.juros_obtidos = i("7911");
    c.descontos_obtidos = i("782");
    c.vendas = i("711");
    c.devolucoes = i("717");
    c.servicos = i("721");
    c.formacao = i("722");
    c.descontos_servicos = i("728");
    for (const char* codigo : {"6221", "6222", "6226", "6241", "6243", "6253", "6262", "6267", "6268"}) c.fse.push_back(i(codigo));
    for (const char* codigo : {"6233", "6242", "6251", "6262", "6267", "6226"}) c.despesas_caixa.push_back(i(codigo));
    for (const char* codigo : {"6241", "6242", "6262", "6911", "6224", "6221"}) c.acrescimos.push_back(i(codigo));
    for (int k = 0; k < p.tamanho(); ++k) {
      if (p[k].categoria == "AM") c.analiticas.push_back(k);
    }
    for (std::size_t k = 0; k < produtos().size(); ++k) {
      c.produtos_por_taxa[static_cast<std::size_t>(produtos()[k].taxa)].push_back(static_cast<int>(k));
    }
    return c;
  }();
  return c;
}

// Cycled over salary lines, so the first three go to production, commercial and administrative
// staff, in that order.
constexpr std::array<const char*, 3> DEPARTAMENTOS = {"produção", "comercial", "administrativos"};

// Appends a decimal integer; 24 bytes hold any int64 with its sign.
void anexar(std::string& s, std::int64_t numero) {
  char buffer[24];
  s.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, numero).ptr);
}

// Zero-pads to two digits for values 0 to 99, as for months: 3 becomes 03.
void anexar_dois(std::string& s, int numero) {
  s += static_cast<char>('0' + numero / 10);
  s += static_cast<char>('0' + numero % 10);
}

// Rate in basis points, so 2300 is 23%, rounded half up for non-negative amounts: 10050 cents at
// 2300 gives (23115000 + 5000) / 10000 = 2312.
std::int64_t percentagem(std::int64_t centimos, std::int64_t pontos_base) {
  return (centimos * pontos_base + 5000) / 10000;
}

// Indexed by month minus one.
const char* const MESES[] = {"janeiro", "fevereiro", "março", "abril", "maio", "junho",
                             "julho", "agosto", "setembro", "outubro", "novembro", "dezembro"};

}  // namespace

// The sales document behind the entry: its type, VAT rate, items, number and customer.
void GeradorDiario::_sortear_fatura(Transacao& t, int n) {
  // One entre(0, 999) draw picks the type. 920 and above is a credit note, but only once at least
  // one FT exists. Below 120 is a simplified invoice. The rest are FT.
  const auto& c = contas();
  auto& f = t.fatura;
  const auto tipo = _aleatorio.entre(0, 999);
  const bool nota_credito = tipo >= 920 && _faturas[0] > 0;
  const bool simplificada = !nota_credito && tipo < 120;
  // Two-line entries are always exempt, since they have no room for a VAT line. Taxed ones take
  // rate index 0, 1 or 2, split at 70 and 85 of entre(0, 99).
  if (n == 2 || _aleatorio.chance(60)) {
    f.taxa = TAXA_ISENTA;
  } else {
    const auto taxa = _aleatorio.entre(0, 99);
    f.taxa = taxa < 70 ? 0 : taxa < 85 ? 1 : 2;
  }
  // The item count is n minus the counterpart line and, when taxed, the VAT line: n = 5 at a taxed
  // rate gives 3 items.
  const int itens = n - 1 - (f.taxa == TAXA_ISENTA ? 0 : 1);
  const auto& candidatos = c.produtos_por_taxa[static_cast<std::size_t>(f.taxa)];
  f.liquido = 0;
  for (int k = 0; k < itens; ++k) {
    ItemFatura item;
    item.produto = candidatos[_aleatorio.indice(candidatos.size())];
    item.quantidade = static_cast<int>(_aleatorio.chance(200) ? _aleatorio.entre(30, 300) : _aleatorio.entre(1, 30));
    item.liquido = item.quantidade * produtos()[static_cast<std::size_t>(item.produto)].preco_centimos;
    f.liquido += item.liquido;
    f.itens.push_back(item);
  }
  // The rate table holds whole percentages, so × 100 turns 23 into 2300 basis points.
  f.iva = percentagem(f.liquido, taxas_iva()[static_cast<std::size_t>(f.taxa)].percentagem * 100);

  // Each type numbers its own series from 1 in _faturas, so FT A/1, FS A/1 and NC A/1 can coexist.
  // A credit note refers to a random FT number already issued.
  const int serie = nota_credito ? 2 : simplificada ? 1 : 0;
  f.tipo = nota_credito ? "NC" : simplificada ? "FS" : "FT";
  f.numero = f.tipo + " A/";
  anexar(f.numero, ++_faturas[serie]);
  if (nota_credito) {
    f.referencia = "FT A/";
    anexar(f.referencia, _aleatorio.entre(1, _faturas[0]));
  }
  const auto& lista = clientes();
  // Simplified invoices go to the last customer of the list; the others are drawn from the rest.
  t.cliente = simplificada ? static_cast<int>(lista.size()) - 1 : static_cast<int>(_aleatorio.indice(lista.size() - 1));
  // Setting _documento here makes the sale's lines carry the invoice number.
  _documento = f.numero;
  t.descricao = nota_credito ? "Nota de crédito " : simplificada ? "Fatura simplificada " : "Fatura ";
  t.descricao += f.numero;
  t.descricao += " — ";
  t.descricao += lista[static_cast<std::size_t>(t.cliente)].nome;
}

// A credit note mirrors an invoice: the customer or cash line goes to credit, and revenue and VAT
// go to debit. The counterpart carries net plus VAT, so the entry balances against items totalling
// f.liquido and the VAT line f.iva.
void GeradorDiario::_venda(Transacao& t, int n) {
  const auto& c = contas();
  _sortear_fatura(t, n);
  const auto& f = t.fatura;
  const bool nota_credito = f.tipo == "NC";
  const bool simplificada = f.tipo == "FS";
  const int contraparte = simplificada ? c.caixa : c.clientes[static_cast<std::size_t>(t.cliente)];
  _linha(t, contraparte, !nota_credito, f.liquido + f.iva, t.descricao);
  for (const auto& item : f.itens) {
    const auto& produto = produtos()[static_cast<std::size_t>(item.produto)];
    int conta = nota_credito ? c.devolucoes : c.vendas;
    // Services post to 721, or to 722 for the Formação group, and their credit notes go to 728.
    // Goods use 711, and 717 for credit notes.
    if (produto.tipo == 'S') conta = nota_credito ? c.descontos_servicos : produto.grupo == "Formação" ? c.formacao : c.servicos;
    _linha(t, conta, nota_credito, item.liquido, produto.descricao);
  }
  if (f.taxa != TAXA_ISENTA) {
    std::string descricao = "IVA liquidado ";
    anexar(descricao, taxas_iva()[static_cast<std::size_t>(f.taxa)].percentagem);
    descricao += '%';
    _linha(t, c.iva_liquidado[static_cast<std::size_t>(f.taxa)], nota_credito, f.iva, descricao);
  }
}

// Supplier invoice numbers are drawn at random, not in sequence, in the form FT year/number.
void GeradorDiario::_compra(Transacao& t, int n) {
  const auto& c = contas();
  t.fornecedor = static_cast<int>(_aleatorio.indice(fornecedores().size()));
  const auto& fornecedor = fornecedores()[static_cast<std::size_t>(t.fornecedor)];
  const int conta_fornecedor = c.fornecedores[static_cast<std::size_t>(t.fornecedor)];
  _documento = "FT ";
  anexar(_documento, _contexto.ano);
  _documento += '/';
  anexar(_documento, _aleatorio.entre(1, 99999));
  t.descricao = "Fatura " + _documento + " — " + fornecedor.nome;

  if (n == 2) {  // insurance and rents carry no VAT
    const bool seguro = _aleatorio.chance(500);
    const auto valor = _valor(5, 6);
    _linha(t, seguro ? c.seguros : c.rendas, true, valor, seguro ? "Prémio de seguro multirriscos" : "Renda do armazém");
    _linha(t, conta_fornecedor, false, valor, t.descricao);
    return;
  }
  if (n == 4 && _aleatorio.chance(300)) {  // fees of a self-employed worker, with withholding
    const auto liquido = _valor(5, 6);
    const auto iva = percentagem(liquido, 2300);
    // With a net of 100000 cents: VAT is 23000, withholding 25000, and the supplier is owed 98000.
    // Debits of 123000 equal credits of 25000 + 98000.
    const auto retencao = percentagem(liquido, 2500);
    _linha(t, c.honorarios, true, liquido, "Honorários — serviços de contabilidade");
    _linha(t, c.iva_outros, true, iva, "IVA dedutível 23%");
    _linha(t, c.ret_independente, false, retencao, "Retenção na fonte de IRS 25%");
    _linha(t, conta_fornecedor, false, liquido + iva - retencao, t.descricao);
    return;
  }
  // The remaining shape is n - 2 cost lines, one VAT line on their sum, and the supplier line. VAT
  // is taken on the total, not per line, so rounding happens once.
  const bool mercadorias = _aleatorio.chance(500);
  std::int64_t liquido = 0;
  for (int k = 0; k < n - 2; ++k) {
    const auto valor = mercadorias ? _valor(4, 6) : _valor(4, 5);
    liquido += valor;
    if (mercadorias) {
      _linha(t, c.compras, true, valor, "Compra de mercadorias");
    } else {
      const int conta = c.fse[_aleatorio.indice(c.fse.size())];
      _linha(t, conta, true, valor, PlanoContas::snc()[conta].descricao);
    }
  }
  const auto iva = percentagem(liquido, 2300);
  _linha(t, mercadorias ? c.iva_existencias : c.iva_outros, true, iva, "IVA dedutível 23%");
  _linha(t, conta_fornecedor, false, liquido + iva, t.descricao);
}

// Settlement of several customers' or suppliers' accounts through one bank movement.
void GeradorDiario::_recebimento_ou_pagamento(Transacao& t, int n, int banco, bool recebimento) {
  const auto& c = contas();
  const bool desconto = n >= 3 && _aleatorio.chance(200);
  const int terceiros = n - 1 - (desconto ? 1 : 0);
  std::int64_t total = 0;
  t.descricao = recebimento ? "Recebimento de clientes" : "Pagamento a fornecedores";
  for (int k = 0; k < terceiros; ++k) {
    const auto valor = _valor(4, 7);
    total += valor;
    if (recebimento) {
      // Customers are drawn from all but the last of the list, as for ordinary invoices.
      const auto i = _aleatorio.indice(clientes().size() - 1);
      _linha(t, c.clientes[i], false, valor, "Recebimento — " + clientes()[i].nome);
    } else {
      const auto i = _aleatorio.indice(fornecedores().size());
      _linha(t, c.fornecedores[i], true, valor, "Pagamento — " + fornecedores()[i].nome);
    }
  }
  const auto abatimento = desconto ? percentagem(total, 200) + 1 : 0;
  if (desconto) {
    // On a receipt, the discount granted is a debit and the bank receives less. On a payment, the
    // discount obtained is a credit and the bank pays less. Either way both sides still equal the
    // total.
    _linha(t, recebimento ? c.descontos_concedidos : c.descontos_obtidos, recebimento, abatimento,
           "Desconto de pronto pagamento 2%");
  }
  _linha(t, banco, recebimento, total - abatimento, t.descricao);
}

// Every bank entry cites the statement of its posting month, as in Extrato 03/2025. Four or more
// lines are always a settlement. Two or three lines are a settlement for draws below 70, and even
// draws make it a receipt.
void GeradorDiario::_banco(Transacao& t, int n) {
  const auto& c = contas();
  const auto indice_banco = _aleatorio.indice(c.bancos.size());
  const int banco = c.bancos[indice_banco];
  _documento = "Extrato ";
  anexar_dois(_documento, t.data_lancamento.mes);
  _documento += '/';
  anexar(_documento, _contexto.ano);
  const auto tipo = _aleatorio.entre(0, 99);
  if (n >= 4 || tipo < 70) {
    _recebimento_ou_pagamento(t, n, banco, tipo % 2 == 0);
    return;
  }
  // Three lines: either a loan instalment (capital and interest) or bank charges and stamp duty,
  // credited to the bank in one sum.
  if (n == 3) {
    const bool emprestimo = _aleatorio.chance(500);
    const auto principal = _valor(5, 7);
    const auto encargo = _valor(3, 5);
    t.descricao = emprestimo ? "Prestação do empréstimo bancário" : "Comissões bancárias e imposto do selo";
    _linha(t, emprestimo ? c.emprestimo : c.outros_servicos, true, principal, emprestimo ? "Amortização de capital" : "Comissões bancárias");
    _linha(t, emprestimo ? c.juros : c.impostos_indiretos, true, encargo, emprestimo ? "Juros do empréstimo" : "Imposto do selo");
    _linha(t, banco, false, principal + encargo, t.descricao);
    return;
  }
  struct Movimento {
    int conta;
    bool a_debito_do_banco;
    const char* descricao;
  };
  // The transfer target is the next of the three banks, wrapping round, so it never equals the
  // source. Interest received is the only movement that debits the bank.
  const Movimento movimentos[] = {
      {c.bancos[(indice_banco + 1) % c.bancos.size()], false, "Transferência entre contas bancárias"},
      {c.rem_pessoal, false, "Pagamento de remunerações"},
      {c.seguranca_social, false, "Pagamento de contribuições à Segurança Social"},
      {c.ret_dependente, false, "Pagamento de retenções de IRS"},
      {c.iva_pagar, false, "Pagamento de IVA"},
      {c.juros_obtidos, true, "Juros de depósitos a prazo"},
      {c.outros_servicos, false, "Comissão de manutenção de conta"},
      {c.deposito_prazo, false, "Constituição de depósito a prazo"},
  };
  const auto& m = movimentos[_aleatorio.indice(std::size(movimentos))];
  const auto valor = _valor(4, 7);
  t.descricao = m.descricao;
  _linha(t, m.conta, !m.a_debito_do_banco, valor, m.descricao);
  _linha(t, banco, m.a_debito_do_banco, valor, m.descricao);
}

// Receipt numbers follow the journal's transaction number. Two lines are a single cash movement
// with no VAT. Longer entries are n - 2 expenses, 23% VAT on their sum, and the cash line.
void GeradorDiario::_caixa(Transacao& t, int n) {
  const auto& c = contas();
  _documento = "Talão ";
  anexar(_documento, _numero);
  if (n == 2) {
    struct Movimento {
      int conta;
      const char* descricao;
    };
    const Movimento movimentos[] = {
        {c.deslocacoes, "Portagens e estacionamento"},
        {c.bancos[0], "Depósito de numerário"},
        {c.fundo_maneio, "Reforço do fundo de maneio"},
        {c.taxas, "Taxa municipal de ocupação da via pública"},
        {c.outros_servicos, "Portes < 50 € — correio registado"},
    };
    const auto& m = movimentos[_aleatorio.indice(std::size(movimentos))];
    const auto valor = _valor(3, 5);
    t.descricao = m.descricao;
    _linha(t, m.conta, true, valor, m.descricao);
    _linha(t, c.caixa, false, valor, m.descricao);
    return;
  }
  std::int64_t liquido = 0;
  t.descricao = "Despesas pagas em numerário";
  for (int k = 0; k < n - 2; ++k) {
    const int conta = c.despesas_caixa[_aleatorio.indice(c.despesas_caixa.size())];
    const auto valor = _valor(3, 5);
    liquido += valor;
    _linha(t, conta, true, valor, PlanoContas::snc()[conta].descricao);
  }
  const auto iva = percentagem(liquido, 2300);
  _linha(t, c.iva_outros, true, iva, "IVA dedutível 23%");
  _linha(t, c.caixa, false, liquido + iva, t.descricao);
}

// The shape depends on n. Two lines are insurance or employer charges. Three or four are the
// board's pay, with social security only at four. Five or more are n - 4 salary lines, employer
// charges, net pay, IRS and social security. Gross 300000 gives IRS 45000, employee contribution
// 33000, net 222000 and employer share 71250. Debits of 371250 then equal credits of 222000 +
// 45000 + 104250.
void GeradorDiario::_pessoal(Transacao& t, int n) {
  const auto& c = contas();
  const int mes = t.data_lancamento.mes;
  _documento = "Processamento ";
  anexar_dois(_documento, mes);
  _documento += '/';
  anexar(_documento, _contexto.ano);
  if (n == 2) {
    const bool seguro = _aleatorio.chance(400);
    const auto valor = _valor(4, 6);
    t.descricao = seguro ? "Seguro de acidentes de trabalho" : "Encargos sobre remunerações";
    _linha(t, seguro ? c.seguro_acidentes : c.encargos, true, valor, t.descricao);
    _linha(t, seguro ? c.outros_devedores : c.seguranca_social, false, valor, t.descricao);
    return;
  }
  std::int64_t bruto = 0;
  if (n <= 4) {  // the board's pay
    bruto = _valor(5, 6);
    t.descricao = "Remunerações dos órgãos sociais — ";
    t.descricao += MESES[mes - 1];
    _linha(t, c.orgaos, true, bruto, t.descricao);
  } else {
    t.descricao = "Processamento de salários — ";
    t.descricao += MESES[mes - 1];
    for (int k = 0; k < n - 4; ++k) {
      const auto valor = _valor(5, 6);
      bruto += valor;
      _linha(t, c.pessoal, true, valor, std::string("Vencimentos — ") + DEPARTAMENTOS[static_cast<std::size_t>(k) % DEPARTAMENTOS.size()]);
    }
    // Uses the same inputs and rounding as the employer share added to social security below,
    // which keeps the entry balanced.
    _linha(t, c.encargos, true, percentagem(bruto, 2375), "Encargos da entidade patronal 23,75%");
  }
  const auto irs = percentagem(bruto, 1500);
  const auto seguranca_social = n == 3 ? 0 : percentagem(bruto, 1100);
  _linha(t, n <= 4 ? c.rem_orgaos : c.rem_pessoal, false, bruto - irs - seguranca_social, "Remunerações líquidas a pagar");
  _linha(t, c.ret_dependente, false, irs, "Retenção de IRS");
  if (n >= 4) {
    const auto patronal = n >= 5 ? percentagem(bruto, 2375) : 0;
    _linha(t, c.seguranca_social, false, seguranca_social + patronal, "Contribuições para a Segurança Social");
  }
}

// Depreciation, one asset class per pair of lines.
void GeradorDiario::_depreciacoes(Transacao& t, int n) {
  const auto& c = contas();
  std::array<std::size_t, 4> classes = {0, 1, 2, 3};
  for (std::size_t i = 4; i > 1; --i) std::swap(classes[i - 1], classes[_aleatorio.indice(i)]);
  t.descricao = "Depreciações do período";
  for (int k = 0; k < n / 2; ++k) {
    const auto valor = _valor(4, 6);
    const auto classe = classes[static_cast<std::size_t>(k)];
    _linha(t, c.gastos_depreciacao[classe], true, valor, PlanoContas::snc()[c.gastos_depreciacao[classe]].descricao);
    _linha(t, c.depreciacoes[classe], false, valor, t.descricao);
  }
}

// VAT settlement: output and input VAT into the amount due or to recover.
void GeradorDiario::_apuramento_iva(Transacao& t, int n) {
  const auto& c = contas();
  const int liquidado = std::min(3, n - 2);
  const int dedutivel = n - 1 - liquidado;
  std::int64_t saldo = 0;
  t.descricao = "Apuramento do IVA do período";
  for (int k = 0; k < liquidado; ++k) {
    const auto valor = _valor(5, 7);
    saldo += valor;
    _linha(t, c.iva_liquidado[static_cast<std::size_t>(k)], true, valor, "Transferência do IVA liquidado");
  }
  for (int k = 0; k < dedutivel; ++k) {
    const auto valor = _valor(5, 7);
    saldo -= valor;
    _linha(t, k == 0 ? c.iva_outros : c.iva_existencias, false, valor, "Transferência do IVA dedutível");
  }
  // A zero difference would make a zero-amount line. So the first output line is raised by one
  // cent, and the difference becomes 1.
  if (saldo == 0) saldo = 1, t.linhas()[0].centimos += 1;
  _linha(t, saldo > 0 ? c.iva_pagar : c.iva_recuperar, saldo < 0, saldo > 0 ? saldo : -saldo, t.descricao);
}

// escolha is tested in order. Even n below 35 takes depreciation. n of 3 to 6 below 70 takes the
// VAT settlement. Two lines below 90 take a simple movement. Everything else becomes accrued
// expenses, including every seven-line entry drawn at 35 or more.
void GeradorDiario::_diversos(Transacao& t, int n) {
  const auto& c = contas();
  _documento = "Documento interno ";
  anexar(_documento, _numero);
  const bool iva_possivel = n >= 3 && n <= 6;
  const auto escolha = _aleatorio.entre(0, 99);
  if (n % 2 == 0 && escolha < 35) {
    _depreciacoes(t, n);
    return;
  }
  if (iva_possivel && escolha < 70) {
    _apuramento_iva(t, n);
    return;
  }
  if (n == 2 && escolha < 90) {
    struct Movimento {
      int debito, credito;
      char tipo;
      const char* descricao;
    };
    const Movimento movimentos[] = {
        {c.mercadorias, c.compras, 'N', "Transferência de compras para armazém"},
        {c.cmvmc, c.mercadorias, 'N', "Custo das mercadorias vendidas no mês"},
        {c.iva_regularizacoes, c.outros_devedores, 'R', "Regularização de IVA a favor da empresa"},
        {c.impostos_indiretos, c.iva_regularizacoes, 'R', "Regularização de IVA a favor do Estado"},
    };
    const auto& m = movimentos[_aleatorio.indice(std::size(movimentos))];
    // Cost of goods sold uses 6 to 7 digits of cents, larger than the other transfers.
    const auto valor = m.debito == c.cmvmc ? _valor(6, 7) : _valor(4, 6);
    t.tipo = m.tipo;
    t.descricao = m.descricao;
    _linha(t, m.debito, true, valor, m.descricao);
    _linha(t, m.credito, false, valor, m.descricao);
    return;
  }
  // Accrued expenses, an adjustment entry.
  t.tipo = 'J';
  t.descricao = "Especialização de gastos do período";
  std::int64_t total = 0;
  // n - 1 expense lines, balanced by one credit to 2722 for their sum.
  for (int k = 0; k < n - 1; ++k) {
    const int conta = c.acrescimos[_aleatorio.indice(c.acrescimos.size())];
    const auto valor = _valor(4, 6);
    total += valor;
    _linha(t, conta, true, valor, PlanoContas::snc()[conta].descricao);
  }
  _linha(t, c.acrescimos_gastos, false, total, t.descricao);
}

// Dated 31 March, whatever _datas drew. resultado_anterior is debit minus credit, so a negative
// value is a profit. A profit of 1000000 cents debits 818, credits 5% (50000) to the legal reserve
// and credits 950000 to retained earnings. A loss debits 561 and credits 818. The reserve line is
// skipped when 5% rounds to zero, so the entry has two or three lines.
void GeradorDiario::_aplicacao_resultado(Transacao& t) {
  const auto& c = contas();
  t.data_documento = t.data_lancamento = {_contexto.ano, 3, 31};
  _documento = "Ata da assembleia geral n.º 1/";
  anexar(_documento, _contexto.ano);
  t.descricao = "Aplicação do resultado de ";
  anexar(t.descricao, _contexto.ano - 1);
  const auto resultado = _contexto.resultado_anterior;
  if (resultado < 0) {  // a profit, held on the credit side
    const auto lucro = -resultado;
    const auto reserva = percentagem(lucro, 500);
    _linha(t, c.resultado_liquido, true, lucro, t.descricao);
    if (reserva > 0) _linha(t, c.reservas_legais, false, reserva, "Reforço da reserva legal (5%)");
    _linha(t, c.resultados_transitados, false, lucro - reserva, "Transferência para resultados transitados");
  } else {
    _linha(t, c.resultados_transitados, true, resultado, "Cobertura do prejuízo por resultados transitados");
    _linha(t, c.resultado_liquido, false, resultado, t.descricao);
  }
}

// Every line is a debit to a randomly chosen AM account with no counterpart, so this journal's
// debits have no matching credits.
void GeradorDiario::_analitica(Transacao& t, int n) {
  const auto& c = contas();
  const auto& plano = PlanoContas::snc();
  _documento = "Mapa de imputação ";
  anexar_dois(_documento, t.data_lancamento.mes);
  t.descricao = "Imputação de gastos aos centros de custo — ";
  t.descricao += MESES[t.data_lancamento.mes - 1];
  for (int k = 0; k < n; ++k) {
    const int conta = c.analiticas[_aleatorio.indice(c.analiticas.size())];
    _linha(t, conta, true, _valor(4, 6), "Imputação — " + plano[conta].descricao);
  }
}

// An upper bound only: the closing adds a line just for accounts with a non-zero balance, and
// skips the destination account in its own sweep.
int maximo_linhas_apuramento() {
  const auto& plano = PlanoContas::snc();
  int maximo = 2;  // 811 in the first closing entry, 818 in the second
  for (const auto& conta : plano.contas()) {
    const bool resultados = conta.codigo.starts_with("81") && conta.codigo != "818";
    if (conta.categoria == "GM" && (conta.classe() == '6' || conta.classe() == '7' || resultados)) ++maximo;
  }
  return maximo;
}

// Works on a copy of the balances so that the second closing sees the first closing's effect on
// 811. Each included GM account with a balance gets one line that zeroes it: a debit balance of
// 500 becomes a credit of 500, and a balance of -800 becomes a debit of 800. liquido is then 300,
// and the destination takes a credit of 300. That leaves 811 with a credit balance, which the
// second closing moves into 818.
std::vector<Transacao> transacoes_apuramento(const Contexto& contexto, const std::vector<std::int64_t>& saldos) {
  const auto& plano = PlanoContas::snc();
  const auto& c = contas();
  std::vector<std::int64_t> depois = saldos;
  std::vector<Transacao> resultado;
  auto fechar = [&](const char* descricao, auto&& incluir, int destino) {
    Transacao t;
    t.diario = Diario::apuramento;
    t.numero = static_cast<int>(resultado.size()) + 1;
    t.data_documento = t.data_lancamento = {contexto.ano, 12, 31};
    // Posted at 18:30 on 31 December.
    t.segundos = 18 * 3600 + 30 * 60;
    t.tipo = 'A';
    t.descricao = descricao;
    std::int64_t liquido = 0;  // debit minus credit of the lines so far
    auto linha = [&](int conta, std::int64_t saldo) {
      Linha& l = t.nova_linha();
      l.conta = conta;
      l.debito = saldo < 0;
      l.centimos = saldo < 0 ? -saldo : saldo;
      l.descricao = descricao;
      l.documento = "Apuramento ";
      anexar(l.documento, contexto.ano);
      liquido += saldo < 0 ? l.centimos : -l.centimos;
      depois[static_cast<std::size_t>(conta)] += saldo < 0 ? l.centimos : -l.centimos;
    };
    for (int k = 0; k < plano.tamanho(); ++k) {
      const auto saldo = depois[static_cast<std::size_t>(k)];
      if (plano[k].categoria == "GM" && k != destino && incluir(plano[k]) && saldo != 0) linha(k, saldo);
    }
    // A closing with no non-zero balance yields no transaction. Numbers come from the result
    // list's size, so the second closing is numbered 1 when the first is skipped.
    if (t.linhas().empty()) return;
    if (liquido != 0) linha(destino, liquido);
    resultado.push_back(std::move(t));
  };
  fechar("Apuramento de resultados do período",
         [](const ContaPlano& conta) { return conta.classe() == '6' || conta.classe() == '7'; }, c.resultado_antes);
  fechar("Apuramento do resultado líquido do período",
         [](const ContaPlano& conta) { return conta.codigo.starts_with("81") && conta.codigo != "818"; },
         c.resultado_liquido);
  return resultado;
}
