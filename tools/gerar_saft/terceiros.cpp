/*
 * Builds the fixed parties, VAT rates, products and user names, and computes and checks the
 * Portuguese tax-number check digit. Customers and suppliers come from cycling through small name
 * and address tables with index arithmetic, so every run yields the same parties. Each party gets
 * a sequential id, an account code under 2111 or 2211 made from that id's digits, and a tax number
 * with a valid check digit. Every list is built on its first request and kept for the program's
 * life.
 */
#include "terceiros.hpp"

#include <array>

namespace {

// Ids are padded to four digits, so these counts must stay below 10000.
constexpr int NUMERO_CLIENTES = 40;
constexpr int NUMERO_FORNECEDORES = 25;

// Indexed by (i*5)%12 for customers and (i*7+2)%12 for suppliers. Because 5 and 7 share no factor
// with 12, any twelve consecutive parties use every address once.
const std::array<Morada, 12> MORADAS = {{
    {"Rua de São Bento, 12", "Lisboa", "1200-821", "PT"},
    {"Avenida da República, 45 - 3.º Esq.", "Lisboa", "1050-187", "PT"},
    {"Rua de Santa Catarina, 310", "Porto", "4000-447", "PT"},
    {"Largo da Sé, 3", "Braga", "4700-435", "PT"},
    {"Rua Ferreira Borges, 88", "Coimbra", "3000-180", "PT"},
    {"Travessa do Carmo, 7", "Évora", "7000-811", "PT"},
    {"Rua de Santo António, 51", "Faro", "8000-283", "PT"},
    {"Avenida Capitão Silva Pereira, 140", "Viseu", "3500-145", "PT"},
    {"Praça do Bocage, 9", "Setúbal", "2900-276", "PT"},
    {"Rua Dr. António José de Almeida, 128", "Guimarães", "4810-289", "PT"},
    {"Rua dos Mercadores, 22", "Ponta Delgada", "9500-090", "PT"},
    {"Rua da Carreira, 205", "Funchal", "9000-042", "PT"},
}};

const std::array<const char*, 10> ATIVIDADES = {
    "Construções", "Transportes", "Pastelaria", "Farmácia", "Metalúrgica",
    "Têxteis",     "Informática", "Restaurante", "Oficina", "Papelaria"};

const std::array<const char*, 9> APELIDOS = {
    "Gonçalves", "Magalhães", "Conceição", "Simões", "Antunes",
    "Brandão",   "Leitão",    "Falcão",    "Assunção"};

const std::array<const char*, 3> FORMAS = {"Lda.", "S.A.", "Unipessoal, Lda."};

const std::array<const char*, 8> RAMOS_FORNECEDORES = {
    "Armazéns",    "Distribuidora", "Energias", "Águas",
    "Comunicações", "Seguros",      "Gráfica",  "Serralharia"};

// Expects an eight-digit base. For base 50100000 the weighted sum is 52, giving check digit 3 and
// the result "501000003".
std::string com_controlo(std::uint32_t oito) {
  std::string nif = std::to_string(oito);
  nif += static_cast<char>('0' + digito_controlo_nif(nif));
  return nif;
}

// ('C', 7) gives "C0007".
std::string id_sequencial(char prefixo, int numero) {
  std::string id(1, prefixo);
  const std::string digitos = std::to_string(numero);
  id.append(4 - digitos.size(), '0');
  return id + digitos;
}

std::vector<Terceiro> criar_clientes() {
  std::vector<Terceiro> lista;
  for (int i = 0; i < NUMERO_CLIENTES; ++i) {
    Terceiro c;
    c.id = id_sequencial('C', i + 1);
    // Reuses the id's digits: C0012 gets "21110012", which the chart places under 2111.
    c.conta = "2111" + c.id.substr(1);
    c.nif = com_controlo(50'100'000u + static_cast<std::uint32_t>(i) * 7'919u);
    // Customers i = 3, 10, …, 38 get a family-firm name, with i = 3 giving "Simões & Filhos,
    // Lda.". The others combine three tables, with i = 1 giving "Transportes Antunes, S.A.".
    if (i % 7 == 3) {
      c.nome = std::string(APELIDOS[i % APELIDOS.size()]) + " & Filhos, Lda.";
    } else {
      c.nome = std::string(ATIVIDADES[i % ATIVIDADES.size()]) + ' ' + APELIDOS[(i * 4) % APELIDOS.size()] +
               ", " + FORMAS[i % FORMAS.size()];
    }
    c.morada = MORADAS[(i * 5) % MORADAS.size()];
    lista.push_back(std::move(c));
  }
  // Appended after the numbered customers, so the list holds NUMERO_CLIENTES + 1 entries.
  // "999999990" passes nif_valido: the weighted sum is 396, which leaves no remainder by 11.
  lista.push_back({"CF", "Desconhecido", "999999990", "Consumidor final",
                   {"Desconhecido", "Desconhecido", "Desconhecido", "Desconhecido"}});
  return lista;
}

std::vector<Terceiro> criar_fornecedores() {
  std::vector<Terceiro> lista;
  for (int i = 0; i < NUMERO_FORNECEDORES; ++i) {
    Terceiro f;
    f.id = id_sequencial('F', i + 1);
    f.conta = "2211" + f.id.substr(1);
    f.nif = com_controlo(51'300'000u + static_cast<std::uint32_t>(i) * 6'007u);
    // i = 0 gives "Armazéns Magalhães, S.A.".
    f.nome = std::string(RAMOS_FORNECEDORES[i % RAMOS_FORNECEDORES.size()]) + ' ' +
             APELIDOS[(i * 2 + 1) % APELIDOS.size()] + ", " + FORMAS[(i + 1) % FORMAS.size()];
    f.morada = MORADAS[(i * 7 + 2) % MORADAS.size()];
    lista.push_back(std::move(f));
  }
  // One supplier from abroad: its address and tax number follow its own country's rules.
  lista[NUMERO_FORNECEDORES - 1].nome = "Distribuciones Ibéricas, S.L.";
  // F0025 keeps its id and account "22110025", but nif_valido rejects this number because it is
  // not all digits.
  lista[NUMERO_FORNECEDORES - 1].nif = "B84736251";
  lista[NUMERO_FORNECEDORES - 1].morada = {"Calle de Alcalá, 120", "Madrid", "28009", "ES"};
  return lista;
}

}  // namespace

// Weights the first eight digits from 9 down to 2. Remainders 0 and 1 give 0, and any other
// remainder r gives 11 - r, so the result stays between 0 and 9.
int digito_controlo_nif(std::string_view oito_digitos) {
  int soma = 0;
  for (std::size_t i = 0; i < 8 && i < oito_digitos.size(); ++i) {
    soma += (oito_digitos[i] - '0') * static_cast<int>(9 - i);
  }
  const int resto = soma % 11;
  return resto < 2 ? 0 : 11 - resto;
}

// "501000003" passes and "501000004" fails.
bool nif_valido(std::string_view nif) {
  if (nif.size() != 9) return false;
  for (char c : nif) {
    if (c < '0' || c > '9') return false;
  }
  return nif.front() != '0' && nif[8] - '0' == digito_controlo_nif(nif.substr(0, 8));
}

// Built once, so every call returns the same customers in the same order.
const std::vector<Terceiro>& clientes() {
  static const std::vector<Terceiro> lista = criar_clientes();
  return lista;
}

const std::vector<Terceiro>& fornecedores() {
  static const std::vector<Terceiro> lista = criar_fornecedores();
  return lista;
}

// "NOR" appears for three regions, so a rate is told apart by its code together with its region.
const std::vector<TaxaIva>& taxas_iva() {
  static const std::vector<TaxaIva> lista = {
      {"NOR", "PT", "Taxa normal", 23},
      {"INT", "PT", "Taxa intermédia", 13},
      {"RED", "PT", "Taxa reduzida", 6},
      {"ISE", "PT", "Isento — artigo 9.º do CIVA", 0},
      {"NOR", "PT-AC", "Taxa normal — Região Autónoma dos Açores", 16},
      {"NOR", "PT-MA", "Taxa normal — Região Autónoma da Madeira", 22},
  };
  return lista;
}

// The character after each code repeats its first letter: 'P' for the twenty goods and 'S' for the
// seven services.
const std::vector<Produto>& produtos() {
  static const std::vector<Produto> lista = {
      {"P0001", 'P', "Ferragens", "Parafuso sextavado M8 × 40 (caixa de 100)", "CX", 890, 0},
      {"P0002", 'P', "Tintas", "Tinta plástica branca mate 15 L", "UN", 5450, 0},
      {"P0003", 'P', "Construção", "Cimento Portland 25 kg", "UN", 620, 0},
      {"P0004", 'P', "Cerâmica", "Azulejo 20×20 cm, branco brilhante", "M2", 1475, 0},
      {"P0005", 'P', "Ferramentas", "Berbequim com percussão 800 W", "UN", 8900, 0},
      {"P0006", 'P', "Eletricidade", "Cabo elétrico H07V-U 2,5 mm² (rolo de 100 m)", "UN", 4230, 0},
      {"P0007", 'P', "Canalização", "Torneira monocomando para lavatório", "UN", 3699, 0},
      {"P0008", 'P', "Ferragens", "Dobradiça em aço inoxidável 100 mm", "UN", 315, 0},
      {"P0009", 'P', "Jardim", "Mangueira de rega ½\" (25 m)", "UN", 2450, 0},
      {"P0010", 'P', "Iluminação", "Lâmpada LED E27 9 W — luz quente", "UN", 295, 0},
      {"P0011", 'P', "Madeiras", "Placa de contraplacado de pinho 18 mm", "UN", 3980, 0},
      {"P0012", 'P', "Ferramentas", "Jogo de chaves de fendas (12 peças)", "UN", 1999, 0},
      {"P0013", 'P', "Segurança", "Capacete de proteção com viseira", "UN", 2760, 0},
      {"P0014", 'P', "Climatização", "Aquecedor a óleo 2000 W", "UN", 11900, 0},
      {"P0015", 'P', "Construção", "Tijolo furado 30×20×11 (palete)", "UN", 18500, 0},
      {"P0016", 'P', "Livraria", "Manual técnico de instalações elétricas", "UN", 3500, 2},
      {"P0017", 'P', "Alimentação", "Água mineral natural 1,5 L (pack de 6)", "UN", 210, 2},
      {"P0018", 'P', "Alimentação", "Refeição pronta — bacalhau à Brás", "UN", 750, 1},
      {"P0019", 'P', "Alimentação", "Vinho tinto Douro DOC 0,75 L", "UN", 980, 1},
      {"P0020", 'P', "Alimentação", "Azeite virgem extra 0,75 L", "UN", 845, 2},
      {"S0001", 'S', "Serviços", "Instalação elétrica — hora de trabalho", "H", 2500, 0},
      {"S0002", 'S', "Serviços", "Assistência técnica ao domicílio", "UN", 4500, 0},
      {"S0003", 'S', "Serviços", "Deslocação de técnico (por km)", "KM", 40, 0},
      {"S0004", 'S', "Serviços", "Consultoria técnica — dia", "DIA", 48000, 0},
      {"S0005", 'S', "Serviços", "Manutenção preventiva de equipamentos", "UN", 15000, 0},
      {"S0006", 'S', "Formação", "Formação profissional certificada (por formando)", "UN", 12000, 3},
      {"S0007", 'S', "Formação", "Ação de sensibilização em segurança no trabalho", "UN", 9500, 3},
  };
  return lista;
}

// A count of zero or less falls back to the five built-in names.
std::size_t quantos_utilizadores(int pedidos) {
  return pedidos > 0 ? static_cast<std::size_t>(pedidos) : utilizadores().size();
}

// With the same pedidos, indices 0 to quantos_utilizadores(pedidos) - 1 each get a name. When none
// are requested, indice must be a position in utilizadores(). Otherwise indice 6 gives
// "utilizador.0007".
std::string nome_utilizador(int pedidos, int indice) {
  if (pedidos <= 0) return utilizadores()[static_cast<std::size_t>(indice)];
  std::string numero = std::to_string(indice + 1);
  if (numero.size() < 4) numero.insert(0, 4 - numero.size(), '0');
  return "utilizador." + numero;
}

const std::vector<std::string>& utilizadores() {
  static const std::vector<std::string> lista = {"ana.sousa", "joão.pereira", "maria.gonçalves", "rui.almeida",
                                                 "inês.conceição"};
  return lista;
}
