#include "app/actions_compromisso.hpp"

#include <algorithm>

#include "app/erros.hpp"
#include "app/plataforma.hpp"
#include "app/update/versao.hpp"
#include "parsing/text.hpp"

namespace corvalis {

namespace fs = std::filesystem;

const std::vector<std::pair<std::string_view, std::string_view>> FOLHAS_TESTE = {
    {"Análise de Risco", "AnaliseRisco.xlsx"},
    {"Planeamento", "Planeamento.xlsx"},
    {"01", "01_BL.xlsx"},
    {"02", "02_RA_M_PL.xlsx"},
    {"Ativos Fixos Tangíveis", "03_Ativo_Ativos Fixos Tangiveis.xlsx"},
    {"Ativos Intangíveis", "03_Ativo_Ativos Intangiveis.xlsx"},
    {"Ativos Não Correntes Detidos para Venda", "03_Ativo_Ativos não correntes detidos para venda.xlsx"},
    {"Caixa e Depósitos Bancários", "03_Ativo_Caixa e Depositos Bancarios.xlsx"},
    {"Créditos a Receber", "03_Ativo_Creditos a Receber.xlsx"},
    {"Créditos a Receber - Confirmações Externas", "03_Ativo_Creditos a receber_Confirmacoes externas.xlsx"},
    {"Estado", "03_Ativo_Estado.xlsx"},
    {"Gastos a reconhecer", "03_Ativo_Gastos a reconhecer.xlsx"},
    {"Instrumentos Financeiros", "03_Ativo_Instrumentos financeiros.xlsx"},
    {"Inventários", "03_Ativo_Inventarios.xlsx"},
    {"Investimentos Financeiros", "03_Ativo_Investimentos financeiros.xlsx"},
    {"Propriedades de Investimento", "03_Ativo_Propriedades de Investimento.xlsx"},
    {"Dívidas a Pagar", "04_Passivo_Dividas a pagar.xlsx"},
    {"Dívidas a Pagar - Confirmações Externas", "04_Passivo_Dividas a pagar_Confirmacao externa.xlsx"},
    {"Financiamentos Obtidos", "04_Passivo_Financiamentos obtidos.xlsx"},
    {"Impostos diferidos", "04_Passivo_Impostos diferidos.xlsx"},
    {"Provisões", "04_Passivo_Provisoes.xlsx"},
    {"Rendimentos a Reconhecer", "04_Passivo_Rendimentos a Reconhecer.xlsx"},
    {"Capital", "05_Capital.xlsx"},
    {"Gastos", "06_Resultados_Gastos.xlsx"},
    {"Rendimentos", "06_Resultados_Rendimentos.xlsx"},
    {"IRC", "07_IRC_2026.xlsx"},
    {"Form Divulgações Obrigatórias", "Form Divulgacoes Obrigatorias.xlsx"},
};

const std::vector<std::string_view> FOLHAS_DF = {"DF's NCRF.xlsx", "DF's NCRF ME.xlsx", "DF's NCRF PE.xlsx",
                                                 "DF's SNC AP.xlsx"};

const std::vector<std::string_view> TEMPLATES_COMPROMISSO = [] {
  std::vector<std::string_view> nomes;
  for (const auto& [chave, ficheiro] : FOLHAS_TESTE) nomes.push_back(ficheiro);
  nomes.insert(nomes.end(), FOLHAS_DF.begin(), FOLHAS_DF.end());
  return nomes;
}();

const std::vector<std::string_view> CORE_COMPROMISSO = {"01_BL.xlsx", "02_RA_M_PL.xlsx", "AnaliseRisco.xlsx",
                                                        "Planeamento.xlsx"};

const std::string_view URL_MANUAL = "https://www.corvalis.example/manual";

namespace {

fs::path caminho(std::string_view texto) { return plataforma::caminho_utf8(texto); }

std::string texto(const fs::path& caminho) { return plataforma::texto_utf8(caminho); }

std::string_view ficheiro_da_chave(std::string_view chave) {
  const auto encontrada =
      std::find_if(FOLHAS_TESTE.begin(), FOLHAS_TESTE.end(), [&](const auto& par) { return par.first == chave; });
  if (encontrada == FOLHAS_TESTE.end()) throw ErroDeValor("Folha desconhecida: '" + std::string(chave) + "'.");
  return encontrada->second;
}

bool existe_ficheiro(const fs::path& caminho) {
  std::error_code erro;
  return fs::is_regular_file(caminho, erro);
}

// One template over its working copy: the bytes go to a file beside the target first, so the
// target is either the old file or the whole template, never a truncated mix.
void copiar_por_cima(const fs::path& modelo, const fs::path& alvo) {
  fs::path temporario = alvo;
  temporario += ".novo";
  try {
    fs::copy_file(modelo, temporario, fs::copy_options::overwrite_existing);
    // A template in a protected install folder may be read-only; the working copy is the auditor's.
    fs::permissions(temporario, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
    fs::rename(temporario, alvo);
  } catch (...) {
    std::error_code ignorado;
    fs::remove(temporario, ignorado);
    throw;
  }
}

}  // namespace

void exigir_modelos(const std::vector<std::string_view>& nomes, const fs::path& modelos) {
  for (std::string_view nome : nomes) {
    if (!existe_ficheiro(modelos / caminho(nome))) {
      std::string mensagem = "O modelo '";
      mensagem.append(nome).append("' não existe na pasta de instalação (").append(texto(modelos)).append(").");
      throw ErroEsperado(mensagem);
    }
  }
}

std::vector<std::string> _copiar_templates(const fs::path& destino, const std::vector<std::string_view>& nomes,
                                           const fs::path& modelos) {
  std::vector<std::string> copiados;
  for (std::string_view nome : nomes) {
    exigir_modelos({nome}, modelos);
    copiar_por_cima(modelos / caminho(nome), destino / caminho(nome));
    copiados.emplace_back(nome);
  }
  return copiados;
}

void abrir_caminho(std::string_view caminho) { plataforma::abrir_com_predefinido(caminho); }

void abrir_ficheiro(std::string_view pasta_trabalho, std::string_view nome_folha) {
  abrir_caminho(texto(caminho(pasta_trabalho) / caminho(ficheiro_da_chave(nome_folha))));
}

void abrir_pasta_trabalho(std::string_view pasta_trabalho) { abrir_caminho(pasta_trabalho); }

void abrir_manual() { abrir_caminho(URL_MANUAL); }

std::optional<std::string> encontrar_ficheiro_caseware(std::string_view pasta_trabalho) {
  std::error_code erro;
  for (fs::directory_iterator entrada(caminho(pasta_trabalho), erro), fim; !erro && entrada != fim;
       entrada.increment(erro)) {
    if (texto(entrada->path().filename()).ends_with(".ac")) return texto(entrada->path());
  }
  return std::nullopt;
}

std::vector<std::string> limpar_folha(std::string_view pasta_trabalho, const std::optional<std::string>& nome_folha,
                                      const fs::path& modelos) {
  std::vector<std::string_view> nomes;
  if (nome_folha) {
    nomes.push_back(ficheiro_da_chave(*nome_folha));
  } else {
    for (const auto& [chave, ficheiro] : FOLHAS_TESTE) nomes.push_back(ficheiro);
  }
  return _copiar_templates(caminho(pasta_trabalho), nomes, modelos);
}

void validar_nome_compromisso(std::string_view nome) {
  // Joined onto the chosen folder, a separator, a drive or a dot name would land elsewhere.
  const bool invalido = parsing::trim(nome).empty() || nome == "." || nome == ".." ||
                        nome.find_first_of("/\\:*?\"<>|") != std::string_view::npos;
  if (invalido) throw ErroDeDados("Nome de compromisso inválido: '" + std::string(nome) + "'.");
}

std::string criar_compromisso(std::string_view pasta_pai, std::string_view nome, const fs::path& modelos) {
  validar_nome_compromisso(nome);
  const fs::path destino = caminho(pasta_pai) / caminho(nome);
  if (fs::exists(destino) && fs::is_directory(destino) && !fs::is_empty(destino)) {
    throw ErroDeDados("A pasta '" + texto(destino) + "' já existe e não está vazia.");
  }
  exigir_modelos(TEMPLATES_COMPROMISSO, modelos);
  // A file of that name is refused here by the system.
  fs::create_directories(destino);
  _copiar_templates(destino, TEMPLATES_COMPROMISSO, modelos);
  return texto(destino);
}

std::vector<std::string> popular_compromisso_no_local(std::string_view pasta, const fs::path& modelos) {
  exigir_modelos(TEMPLATES_COMPROMISSO, modelos);
  return _copiar_templates(caminho(pasta), TEMPLATES_COMPROMISSO, modelos);
}

ResultadoAberturaCompromisso abrir_compromisso(std::string_view pasta, const fs::path& modelos) {
  const fs::path raiz = caminho(pasta);
  ResultadoAberturaCompromisso resultado;
  resultado.vazio = std::none_of(TEMPLATES_COMPROMISSO.begin(), TEMPLATES_COMPROMISSO.end(),
                                 [&](std::string_view nome) { return fs::exists(raiz / caminho(nome)); });
  if (resultado.vazio) return resultado;
  std::vector<std::string_view> faltam;
  for (std::string_view nome : CORE_COMPROMISSO) {
    if (!fs::exists(raiz / caminho(nome))) faltam.push_back(nome);
  }
  exigir_modelos(faltam, modelos);
  resultado.core_criados = _copiar_templates(raiz, faltam, modelos);
  return resultado;
}

std::vector<std::pair<std::string, std::string>> acerca(const std::optional<std::string>& pasta_trabalho) {
  std::vector<std::pair<std::string, std::string>> pares = {{"Versão", VERSAO},
                                                            {"Pasta de instalação", texto(diretorio_instalacao())}};
  if (pasta_trabalho) pares.emplace_back("Pasta do compromisso", *pasta_trabalho);
  return pares;
}

}  // namespace corvalis
