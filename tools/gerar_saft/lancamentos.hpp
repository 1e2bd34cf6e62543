#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "aleatorio.hpp"
#include "calendario.hpp"
#include "plano.hpp"

// The company's journals and the balanced transactions each one holds. A journal is drawn from
// its own seed and its own budget of lines, so that the same transactions can be drawn again,
// first to work out the file's totals and then to write them.

enum class Diario { vendas, compras, bancos, caixa, pessoal, diversos, analitica, apuramento };
inline constexpr int NUMERO_DIARIOS = 8;

// JournalID and Description of a journal.
const char* id_diario(Diario diario);
const char* descricao_diario(Diario diario);

// One posting line (DebitLine or CreditLine).
struct Linha {
  int conta = -1;
  bool debito = true;
  std::int64_t centimos = 0;
  std::string descricao;
  std::string documento;  // SourceDocumentID; empty when the line has none
};

// One line of a sales document.
struct ItemFatura {
  int produto = 0;
  int quantidade = 0;
  std::int64_t liquido = 0;
};

// The sales document behind a sales transaction (SourceDocuments/SalesInvoices).
struct Fatura {
  std::string tipo;        // InvoiceType: FT, FS or NC; empty when there is none
  std::string numero;      // InvoiceNo
  std::string referencia;  // the invoice a credit note corrects; may be empty
  int taxa = 0;            // index into taxas_iva()
  std::vector<ItemFatura> itens;
  std::int64_t liquido = 0;
  std::int64_t iva = 0;
};

// One transaction of a journal, with its lines and, for sales, its document.
struct Transacao {
  Diario diario = Diario::diversos;
  int numero = 0;          // DocArchivalNumber, from 1 within its journal
  Data data_documento;     // TransactionDate
  Data data_lancamento;    // GLPostingDate
  int segundos = 0;        // time of day of SystemEntryDate
  char tipo = 'N';         // TransactionType
  std::string descricao;
  int utilizador = 0;      // index into utilizadores()
  int cliente = -1;        // index into clientes(), or -1
  int fornecedor = -1;     // index into fornecedores(), or -1
  Fatura fatura;

  std::span<const Linha> linhas() const { return {_linhas.data(), _usadas}; }
  std::span<Linha> linhas() { return {_linhas.data(), _usadas}; }
  // A blank line appended to the transaction (storage is reused between transactions).
  Linha& nova_linha();
  // Empties the transaction for the next one, keeping its storage.
  void limpar();

 private:
  std::vector<Linha> _linhas;
  std::size_t _usadas = 0;
};

// What the journals need to know about the company and the year.
struct Contexto {
  int ano = 2025;
  // Opening balance of the net result account, debit minus credit: a non-zero one is applied to
  // reserves and retained earnings early in the year.
  std::int64_t resultado_anterior = 0;
  // How many users post entries: 0 for the five named ones.
  int utilizadores = 0;
};

// Draws one journal's transactions until its budget of lines is used up exactly.
class GeradorDiario {
 public:
  // `orcamento` is the number of lines to draw: at least 2 (1 for cost accounting).
  GeradorDiario(Diario diario, const Contexto& contexto, std::uint64_t semente, std::int64_t orcamento);

  // Fills `t` with the next transaction; false once the budget is used.
  bool proxima(Transacao& t);

 private:
  int _numero_linhas();
  void _datas(Transacao& t);
  std::int64_t _valor(int digitos_min, int digitos_max);
  void _dividir(std::int64_t total, int partes, std::vector<std::int64_t>& saida);
  Linha& _linha(Transacao& t, int conta, bool debito, std::int64_t centimos, std::string_view descricao);
  void _baralhar(Transacao& t);

  void _sortear_fatura(Transacao& t, int n);
  void _venda(Transacao& t, int n);
  void _compra(Transacao& t, int n);
  void _banco(Transacao& t, int n);
  void _recebimento_ou_pagamento(Transacao& t, int n, int banco, bool recebimento);
  void _caixa(Transacao& t, int n);
  void _pessoal(Transacao& t, int n);
  void _diversos(Transacao& t, int n);
  void _depreciacoes(Transacao& t, int n);
  void _apuramento_iva(Transacao& t, int n);
  void _aplicacao_resultado(Transacao& t);
  void _analitica(Transacao& t, int n);

  Diario _diario;
  Contexto _contexto;
  Aleatorio _aleatorio;
  std::int64_t _orcamento;
  std::int64_t _usadas = 0;
  int _numero = 0;
  int _faturas[3] = {0, 0, 0};  // last FT, FS and NC numbers
  std::string _documento;       // SourceDocumentID of the transaction being drawn
  std::vector<std::int64_t> _partes;
};

// The year-end closing transactions (type "A"): classes 6 and 7 into 811, then the rest of 81
// into 818. `saldos` holds each account's balance, debit minus credit, before the closing.
std::vector<Transacao> transacoes_apuramento(const Contexto& contexto, const std::vector<std::int64_t>& saldos);

// Most lines the closing can take: one per movement account of classes 6, 7 and 81, plus the
// two result accounts.
int maximo_linhas_apuramento();
