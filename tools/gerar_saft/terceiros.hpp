#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The fictitious company's trading partners, products and VAT rates. They do not depend on the
// seed, so every file of the same company (the demo pair) shares them.

struct Morada {
  std::string rua;
  std::string cidade;
  std::string codigo_postal;
  std::string pais;  // ISO 3166 code
};

struct Terceiro {
  std::string id;          // CustomerID / SupplierID
  std::string conta;       // AccountID of its current account
  std::string nif;         // CustomerTaxID / SupplierTaxID
  std::string nome;
  Morada morada;
};

// A VAT rate of the tax table; `percentagem` 0 marks the exempt rate.
struct TaxaIva {
  std::string codigo;      // TaxCode
  std::string regiao;      // TaxCountryRegion
  std::string descricao;
  int percentagem = 0;
};

struct Produto {
  std::string codigo;
  char tipo = 'P';         // ProductType: P goods, S services
  std::string grupo;
  std::string descricao;
  std::string unidade;
  std::int64_t preco_centimos = 0;
  int taxa = 0;            // index into taxas_iva()
};

// Check digit of the first eight digits of a Portuguese NIF.
int digito_controlo_nif(std::string_view oito_digitos);

// Whether `nif` is nine digits with a valid check digit.
bool nif_valido(std::string_view nif);

// Customers, in the order of their accounts; the last one is the walk-in customer ("Consumidor
// final"), whose AccountID is "Desconhecido".
const std::vector<Terceiro>& clientes();

// Suppliers, in the order of their accounts.
const std::vector<Terceiro>& fornecedores();

// Goods and services sold, with their prices and VAT rates.
const std::vector<Produto>& produtos();

// The tax table; the first four entries are the mainland rates: normal, intermediate, reduced
// and exempt.
const std::vector<TaxaIva>& taxas_iva();

// Index of the exempt mainland rate in taxas_iva().
inline constexpr int TAXA_ISENTA = 3;

// Users who post entries (SourceID).
const std::vector<std::string>& utilizadores();
// How many users post when `pedidos` are asked for (0: the named ones).
std::size_t quantos_utilizadores(int pedidos);
// The SourceID of user `indice` out of `pedidos` (0: the named ones; else "utilizador.0001"...).
std::string nome_utilizador(int pedidos, int indice);
