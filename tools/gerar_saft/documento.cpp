// The SAF-T document itself, element by element in schema order.
#include <stdexcept>
#include <string>

#include "aleatorio.hpp"
#include "app/update/versao.hpp"
#include "gerador.hpp"
#include "terceiros.hpp"

using namespace corvalis;

namespace {

constexpr const char* COMENTARIO = "Ficheiro sintético para testes — não corresponde a nenhuma empresa real";

struct Documento {
  EscritorXml& e;
  const Opcoes& opcoes;
  const Resumo& resumo;
  bool linhas_separadas;  // 1.04_01 splits posting lines into DebitLine and CreditLine under Lines
};

std::size_t i(int k) { return static_cast<std::size_t>(k); }

std::size_t caracteres(std::string_view utf8) {
  std::size_t n = 0;
  for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

void morada(EscritorXml& e, const char* elemento, const Morada& m) {
  e.abrir(elemento);
  e.texto("AddressDetail", m.rua);
  e.texto("City", m.cidade);
  e.texto("PostalCode", m.codigo_postal);
  e.texto("Country", m.pais);
  e.fechar(elemento);
}

void cabecalho(const Documento& d) {
  auto& e = d.e;
  const int ano = d.opcoes.ano;
  e.abrir("Header");
  e.texto("AuditFileVersion", d.opcoes.versao);
  e.texto("CompanyID", d.opcoes.nif);
  e.texto("TaxRegistrationNumber", d.opcoes.nif);
  e.texto("TaxAccountingBasis", "I");
  e.texto("CompanyName", d.opcoes.empresa);
  if (caracteres(d.opcoes.empresa) <= 60) e.texto("BusinessName", d.opcoes.empresa);
  e.abrir("CompanyAddress");
  e.texto("StreetName", "Rua do Comércio");
  e.texto("AddressDetail", "Rua do Comércio, 100 - 2.º");
  e.texto("City", "Lisboa");
  e.texto("PostalCode", "1100-150");
  e.texto("Country", "PT");
  e.fechar("CompanyAddress");
  e.inteiro("FiscalYear", ano);
  e.data("StartDate", {ano, 1, 1});
  e.data("EndDate", {ano, 12, 31});
  e.texto("CurrencyCode", "EUR");
  e.data("DateCreated", {ano + 1, 2, 15});
  e.texto("TaxEntity", "Global");
  e.texto("ProductCompanyTaxID", d.opcoes.nif);
  e.inteiro("SoftwareCertificateNumber", 0);
  e.texto("ProductID", "gerar_saft/Corvalis");
  e.texto("ProductVersion", VERSAO);
  e.texto("HeaderComment", COMENTARIO);
  e.fechar("Header");
}

void plano_contas(const Documento& d) {
  auto& e = d.e;
  const auto& plano = PlanoContas::snc();
  e.abrir("GeneralLedgerAccounts");
  e.texto("TaxonomyReference", "S");
  for (int k = 0; k < plano.tamanho(); ++k) {
    const auto& conta = plano[k];
    e.abrir("Account");
    e.texto("AccountID", conta.codigo);
    e.texto("AccountDescription", conta.descricao);
    e.montante("OpeningDebitBalance", d.resumo.aberturas[i(k)].debito);
    e.montante("OpeningCreditBalance", d.resumo.aberturas[i(k)].credito);
    e.montante("ClosingDebitBalance", d.resumo.fechos[i(k)].debito);
    e.montante("ClosingCreditBalance", d.resumo.fechos[i(k)].credito);
    e.texto("GroupingCategory", conta.categoria);
    if (!conta.agregadora.empty()) e.texto("GroupingCode", conta.agregadora);
    if (conta.taxonomia != 0) e.inteiro("TaxonomyCode", conta.taxonomia);
    e.fechar("Account");
  }
  e.fechar("GeneralLedgerAccounts");
}

void registos_mestre(const Documento& d) {
  auto& e = d.e;
  for (const auto& c : clientes()) {
    e.abrir("Customer");
    e.texto("CustomerID", c.id);
    e.texto("AccountID", c.conta);
    e.texto("CustomerTaxID", c.nif);
    e.texto("CompanyName", c.nome);
    morada(e, "BillingAddress", c.morada);
    e.inteiro("SelfBillingIndicator", 0);
    e.fechar("Customer");
  }
  for (const auto& f : fornecedores()) {
    e.abrir("Supplier");
    e.texto("SupplierID", f.id);
    e.texto("AccountID", f.conta);
    e.texto("SupplierTaxID", f.nif);
    e.texto("CompanyName", f.nome);
    morada(e, "BillingAddress", f.morada);
    e.inteiro("SelfBillingIndicator", 0);
    e.fechar("Supplier");
  }
  for (const auto& p : produtos()) {
    e.abrir("Product");
    e.texto("ProductType", std::string(1, p.tipo));
    e.texto("ProductCode", p.codigo);
    e.texto("ProductGroup", p.grupo);
    e.texto("ProductDescription", p.descricao);
    e.texto("ProductNumberCode", p.codigo);
    e.fechar("Product");
  }
  e.abrir("TaxTable");
  for (const auto& t : taxas_iva()) {
    e.abrir("TaxTableEntry");
    e.texto("TaxType", "IVA");
    e.texto("TaxCountryRegion", t.regiao);
    e.texto("TaxCode", t.codigo);
    e.texto("Description", t.descricao);
    e.montante("TaxPercentage", t.percentagem * 100);
    e.fechar("TaxTableEntry");
  }
  e.fechar("TaxTable");
}

// "yyyy-mm-dd JOURNAL number", the form the schema requires.
std::string id_transacao(const Transacao& t) {
  const auto& data = t.data_documento;
  std::string id = "0000-00-00 ";
  for (int k = 3, ano = data.ano; k >= 0; --k, ano /= 10) id[i(k)] = static_cast<char>('0' + ano % 10);
  id[5] = static_cast<char>('0' + data.mes / 10);
  id[6] = static_cast<char>('0' + data.mes % 10);
  id[8] = static_cast<char>('0' + data.dia / 10);
  id[9] = static_cast<char>('0' + data.dia % 10);
  return id + id_diario(t.diario) + ' ' + std::to_string(t.numero);
}

void transacao(const Documento& d, const Transacao& t) {
  auto& e = d.e;
  e.abrir("Transaction");
  e.texto("TransactionID", id_transacao(t));
  e.inteiro("Period", t.data_lancamento.mes);
  e.data("TransactionDate", t.data_documento);
  e.texto("SourceID", nome_utilizador(d.opcoes.utilizadores, t.utilizador));
  e.texto("Description", t.descricao);
  e.inteiro("DocArchivalNumber", t.numero);
  e.texto("TransactionType", std::string_view(&t.tipo, 1));
  e.data("GLPostingDate", t.data_lancamento);
  if (t.cliente >= 0) e.texto("CustomerID", clientes()[i(t.cliente)].id);
  if (t.fornecedor >= 0) e.texto("SupplierID", fornecedores()[i(t.fornecedor)].id);
  if (d.linhas_separadas) e.abrir("Lines");
  int registo = 0;
  for (const auto& l : t.linhas()) {
    const char* elemento = !d.linhas_separadas ? "Line" : l.debito ? "DebitLine" : "CreditLine";
    e.abrir(elemento);
    e.inteiro("RecordID", ++registo);
    e.texto("AccountID", PlanoContas::snc()[l.conta].codigo);
    if (!l.documento.empty()) e.texto("SourceDocumentID", l.documento);
    e.data_hora("SystemEntryDate", t.data_lancamento, t.segundos);
    e.texto("Description", l.descricao);
    e.montante(l.debito ? "DebitAmount" : "CreditAmount", l.centimos);
    e.fechar(elemento);
  }
  if (d.linhas_separadas) e.fechar("Lines");
  e.fechar("Transaction");
}

void lancamentos(const Documento& d) {
  auto& e = d.e;
  const auto& r = d.resumo;
  e.abrir("GeneralLedgerEntries");
  e.inteiro("NumberOfEntries", r.transacoes);
  e.montante("TotalDebit", r.total_debito);
  e.montante("TotalCredit", r.total_credito);
  std::int64_t transacoes = 0, linhas = 0, debito = 0, credito = 0;
  auto escrever = [&](const Transacao& t) {
    transacao(d, t);
    ++transacoes;
    for (const auto& l : t.linhas()) {
      ++linhas;
      (l.debito ? debito : credito) += l.centimos;
    }
  };
  Transacao t;
  for (int k = 0; k < NUMERO_DIARIOS; ++k) {
    const auto diario = static_cast<Diario>(k);
    e.abrir("Journal");
    e.texto("JournalID", id_diario(diario));
    e.texto("Description", descricao_diario(diario));
    if (diario == Diario::apuramento) {
      for (const auto& a : r.apuramento) escrever(a);
    } else {
      GeradorDiario gerador(diario, r.contexto, semente_diario(d.opcoes, diario), r.orcamentos[i(k)]);
      while (gerador.proxima(t)) escrever(t);
    }
    e.fechar("Journal");
  }
  e.fechar("GeneralLedgerEntries");
  if (transacoes != r.transacoes || linhas != r.linhas || debito != r.total_debito || credito != r.total_credito) {
    throw std::logic_error("os lançamentos escritos não coincidem com os planeados");
  }
}

// A stand-in for the document's signature: 172 characters of base 64, as an RSA-1024 one has.
std::string assinatura(std::uint64_t semente, const std::string& numero) {
  static constexpr char BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::uint64_t h = 1469598103934665603ULL;
  for (char c : numero) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  Aleatorio a(semente ^ h);
  std::string texto(172, '=');
  for (std::size_t k = 0; k < 171; ++k) texto[k] = BASE64[a.proximo() % 64];
  return texto;
}

void linha_fatura(const Documento& d, const Transacao& t, const ItemFatura& item, int numero) {
  auto& e = d.e;
  const auto& f = t.fatura;
  const auto& taxa = taxas_iva()[i(f.taxa)];
  const auto& p = produtos()[i(item.produto)];
  e.abrir("Line");
  e.inteiro("LineNumber", numero);
  e.texto("ProductCode", p.codigo);
  e.texto("ProductDescription", p.descricao);
  e.inteiro("Quantity", item.quantidade);
  e.texto("UnitOfMeasure", p.unidade);
  e.montante("UnitPrice", p.preco_centimos);
  e.data("TaxPointDate", t.data_documento);
  if (!f.referencia.empty()) {
    e.abrir("References");
    e.texto("Reference", f.referencia);
    e.texto("Reason", "Devolução de mercadoria");
    e.fechar("References");
  }
  e.texto("Description", p.descricao);
  // Credit notes debit the customer's revenue: these are the lines a ledger reader must skip.
  e.montante(f.tipo == "NC" ? "DebitAmount" : "CreditAmount", item.liquido);
  e.abrir("Tax");
  e.texto("TaxType", "IVA");
  e.texto("TaxCountryRegion", taxa.regiao);
  e.texto("TaxCode", taxa.codigo);
  e.montante("TaxPercentage", taxa.percentagem * 100);
  e.fechar("Tax");
  if (taxa.percentagem == 0) {
    e.texto("TaxExemptionReason", "Isento artigo 9.º do CIVA");
    e.texto("TaxExemptionCode", "M07");
  }
  e.fechar("Line");
}

void fatura(const Documento& d, const Transacao& t) {
  auto& e = d.e;
  const auto& f = t.fatura;
  const std::string utilizador = nome_utilizador(d.opcoes.utilizadores, t.utilizador);
  e.abrir("Invoice");
  e.texto("InvoiceNo", f.numero);
  e.texto("ATCUD", (f.tipo == "FT" ? "JFX4KQ7M-" : f.tipo == "FS" ? "JFX4KQ8N-" : "JFX4KQ9P-") + f.numero.substr(5));
  e.abrir("DocumentStatus");
  e.texto("InvoiceStatus", "N");
  e.data_hora("InvoiceStatusDate", t.data_documento, t.segundos);
  e.texto("SourceID", utilizador);
  e.texto("SourceBilling", "P");
  e.fechar("DocumentStatus");
  e.texto("Hash", assinatura(d.opcoes.semente, f.numero));
  e.texto("HashControl", "1");
  e.inteiro("Period", t.data_documento.mes);
  e.data("InvoiceDate", t.data_documento);
  e.texto("InvoiceType", f.tipo);
  e.abrir("SpecialRegimes");
  e.inteiro("SelfBillingIndicator", 0);
  e.inteiro("CashVATSchemeIndicator", 0);
  e.inteiro("ThirdPartiesBillingIndicator", 0);
  e.fechar("SpecialRegimes");
  e.texto("SourceID", utilizador);
  e.data_hora("SystemEntryDate", t.data_documento, t.segundos);
  e.texto("TransactionID", id_transacao(t));
  e.texto("CustomerID", clientes()[i(t.cliente)].id);
  int numero = 0;
  for (const auto& item : f.itens) linha_fatura(d, t, item, ++numero);
  e.abrir("DocumentTotals");
  e.montante("TaxPayable", f.iva);
  e.montante("NetTotal", f.liquido);
  e.montante("GrossTotal", f.liquido + f.iva);
  e.fechar("DocumentTotals");
  e.fechar("Invoice");
}

// The sales documents behind the sales journal, drawn again from the journal's seed.
void documentos_comerciais(const Documento& d) {
  auto& e = d.e;
  const auto& r = d.resumo;
  e.abrir("SourceDocuments");
  e.abrir("SalesInvoices");
  e.inteiro("NumberOfEntries", r.faturas);
  e.montante("TotalDebit", r.faturas_debito);
  e.montante("TotalCredit", r.faturas_credito);
  GeradorDiario vendas(Diario::vendas, r.contexto, semente_diario(d.opcoes, Diario::vendas),
                       r.orcamentos[static_cast<std::size_t>(Diario::vendas)]);
  Transacao t;
  while (vendas.proxima(t)) {
    if (!t.fatura.tipo.empty()) fatura(d, t);
  }
  e.fechar("SalesInvoices");
  e.fechar("SourceDocuments");
}

}  // namespace

void escrever_saft(EscritorXml& escritor, const Opcoes& opcoes, const Resumo& resumo) {
  const Documento d{escritor, opcoes, resumo, opcoes.versao == "1.04_01"};
  escritor.declaracao();
  escritor.abrir_raiz("AuditFile", "urn:OECD:StandardAuditFile-Tax:PT_" + opcoes.versao);
  cabecalho(d);
  escritor.abrir("MasterFiles");
  plano_contas(d);
  registos_mestre(d);
  escritor.fechar("MasterFiles");
  lancamentos(d);
  documentos_comerciais(d);
  escritor.fechar("AuditFile");
  escritor.despejar();
}
