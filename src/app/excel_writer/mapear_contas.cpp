#include "app/excel_writer/mapear_contas.hpp"

#include <algorithm>
#include <map>
#include <optional>

#include "app/excel_writer/blocos_de_folha.hpp"
#include "app/texto_celula.hpp"
#include "ooxml/worksheet.hpp"
#include "parsing/text.hpp"

namespace corvalis::mapear_contas {

namespace {

// One text for every read of the sheet, so that a filler warns once.
constexpr std::string_view O_QUE_FAZ = "a leitura das designações";

const std::vector<std::uint32_t>& colunas_da_tabela() {
  static const std::vector<std::uint32_t> colunas = {COLUNA_CONTA, COLUNA_NOME_CONTA, COLUNA_CONTA_SUGERIDA,
                                                     COLUNA_CONTA_DESIGNADA};
  return colunas;
}

struct LinhaDaTabela {
  std::uint32_t linha;
  std::string conta;
  std::string designada;  // "" when none
};

struct Tabela {
  std::vector<LinhaDaTabela> linhas;
  std::optional<std::string> aviso;  // rows below the blank code that ended it
};

Tabela ler_tabela(const ooxml::Worksheet& ws) {
  Tabela tabela;
  for (std::uint32_t linha = PRIMEIRA_LINHA_DADOS;; ++linha) {
    std::string conta = texto_da_celula(ws, {linha, COLUNA_CONTA});
    if (conta.empty() || conta == ".") {
      tabela.aviso = aviso_de_dados_abaixo(ws, linha, colunas_da_tabela(), O_QUE_FAZ);
      return tabela;
    }
    tabela.linhas.push_back({linha, std::move(conta), texto_da_celula(ws, {linha, COLUNA_CONTA_DESIGNADA})});
  }
}

void avisar_se_houver(const Avisar& avisar, const std::optional<std::string>& aviso) {
  if (avisar && aviso) avisar(*aviso);
}

}  // namespace

ConjuntoCodigos contas_ja_listadas(const ooxml::Worksheet& ws, const Avisar& avisar) {
  avisar_se_houver(avisar, ler_tabela(ws).aviso);
  // The rows below an emptied one are appended after: listing them again would repeat them at
  // every fill.
  ConjuntoCodigos contas;
  const std::uint32_t fim = linha_depois_dos_dados(ws, PRIMEIRA_LINHA_DADOS, colunas_da_tabela());
  for (std::uint32_t linha = PRIMEIRA_LINHA_DADOS; linha < fim; ++linha) {
    std::string conta = texto_da_celula(ws, {linha, COLUNA_CONTA});
    if (!conta.empty() && conta != ".") contas.insert(std::move(conta));
  }
  return contas;
}

LeituraDesignacoes ler_designacoes(const ooxml::Worksheet& ws, const ConjuntoCodigos& codigos_terminais) {
  const Tabela tabela = ler_tabela(ws);
  LeituraDesignacoes leitura;
  std::map<std::string, std::uint32_t, std::less<>> primeira_linha;
  for (const LinhaDaTabela& l : tabela.linhas) {
    const auto [vista, nova] = primeira_linha.try_emplace(l.conta, l.linha);
    if (!nova) {
      leitura.avisos.push_back("Folha 'Mapear Contas': a conta '" + l.conta + "' aparece em mais do que uma linha (linhas " +
                               std::to_string(vista->second) + " e " + std::to_string(l.linha) +
                               ") - só a última é considerada.");
    }
    if (l.designada.empty()) continue;
    const std::string_view codigo = parsing::trim(std::string_view(l.designada).substr(0, l.designada.find(" - ")));
    if (codigos_terminais.contains(codigo)) {
      leitura.designacoes.insert_or_assign(l.conta, std::string(codigo));
    } else {
      leitura.avisos.push_back("Folha 'Mapear Contas', linha " + std::to_string(l.linha) + ": a Conta Designada '" +
                               l.designada + "' da conta '" + l.conta +
                               "' não corresponde a nenhuma conta SNC válida e foi ignorada.");
    }
  }
  if (tabela.aviso) leitura.avisos.push_back(*tabela.aviso);
  return leitura;
}

std::size_t contar_por_designar(const ooxml::Worksheet& ws, const Avisar& avisar) {
  const Tabela tabela = ler_tabela(ws);
  avisar_se_houver(avisar, tabela.aviso);
  return static_cast<std::size_t>(std::count_if(tabela.linhas.begin(), tabela.linhas.end(),
                                                [](const LinhaDaTabela& l) { return l.designada.empty(); }));
}

std::size_t escrever_novas_contas(const Escrita& escrever, ooxml::Worksheet& ws,
                                  const std::vector<ContaPorMapear>& entradas) {
  if (entradas.empty()) return 0;
  std::vector<const ContaPorMapear*> por_codigo;
  for (const ContaPorMapear& entrada : entradas) por_codigo.push_back(&entrada);
  std::sort(por_codigo.begin(), por_codigo.end(),
            [](const ContaPorMapear* a, const ContaPorMapear* b) { return a->codigo < b->codigo; });
  std::uint32_t linha = linha_depois_dos_dados(ws, PRIMEIRA_LINHA_DADOS, colunas_da_tabela());
  for (const ContaPorMapear* entrada : por_codigo) {
    escrever(ws, linha, COLUNA_CONTA, entrada->codigo);
    escrever(ws, linha, COLUNA_NOME_CONTA, entrada->nome);
    if (entrada->sugestao) escrever(ws, linha, COLUNA_CONTA_SUGERIDA, *entrada->sugestao);
    ++linha;
  }
  return entradas.size();
}

}  // namespace corvalis::mapear_contas
