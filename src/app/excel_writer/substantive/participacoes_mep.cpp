#include "app/excel_writer/substantive/participacoes_mep.hpp"

#include <algorithm>
#include <filesystem>

#include "app/erros.hpp"
#include "app/excel_writer/substantive/diff_extrato.hpp"
#include "app/plataforma.hpp"
#include "app/texto_celula.hpp"
#include "ooxml/formula.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"

namespace corvalis::participacoes_mep {

std::vector<Conta> contas_mep(const Extrato& ledger, const std::vector<std::string>& prefixos) {
  std::map<std::string, Conta, std::less<>> por_codigo;
  for (const std::string& prefixo : prefixos) {
    for (const LinhaExtrato& l : ledger.get_subcontas(prefixo)) {
      Conta& c = por_codigo[std::string(l.conta)];
      if (c.numero.empty()) {
        c.numero = l.conta;
        c.descricao = l.descricao_conta;
      }
      (l.saldo >= 0 ? c.debito : c.credito) += l.saldo >= 0 ? l.saldo : -l.saldo;
    }
  }
  std::vector<Conta> contas;
  for (auto& [codigo, conta] : por_codigo) contas.push_back(std::move(conta));
  return contas;
}

std::map<std::uint32_t, std::string> formulas_do_modelo(const std::string& caminho_modelo, const ConfiguracaoSubstantiva& mep) {
  if (!std::filesystem::exists(plataforma::caminho_utf8(caminho_modelo))) {
    std::string erro = "Falta o modelo ";
    erro += caminho_modelo;
    erro += " na pasta do programa - reinstale o Corvalis.";
    throw ErroEsperado(erro);
  }
  ooxml::Workbook modelo(plataforma::caminho_utf8(caminho_modelo));
  std::map<std::uint32_t, std::string> formulas;
  const std::string folha = mep.texto("FOLHA");
  if (!modelo.sheet_index(folha)) return formulas;
  const ooxml::Worksheet& ws = modelo.sheet(folha);
  const std::uint32_t linha1 = mep.numero("LINHA1");
  for (std::uint32_t c = mep.numero("COLUNA_CONTA"); c <= mep.numero("COLUNA_ULTIMA"); ++c) {
    if (const auto f = ws.formula({linha1, c})) formulas[c] = "=" + f->text;
  }
  return formulas;
}

bool layout_confere(const ooxml::Worksheet& ws, const ConfiguracaoSubstantiva& mep) {
  // Exactly, spaces included: a header edited by hand is a layout the formulas may not fit.
  const std::uint32_t linha = mep.numero("LINHA_CABECALHO");
  const auto le = [&](std::uint32_t coluna, std::string_view esperado) {
    const ooxml::CellValue valor = ws.value({linha, coluna});
    const auto* texto = std::get_if<std::string>(&valor);
    return texto && *texto == esperado;
  };
  return le(mep.numero("COLUNA_CONTA"), CABECALHO_CONTA) && le(mep.numero("COLUNA_PARTICIPADA"), CABECALHO_PARTICIPADA);
}

void copiar_formulas(ooxml::Worksheet& ws, const std::map<std::uint32_t, std::string>& formulas, std::uint32_t origem,
                     std::uint32_t destino) {
  for (const auto& [coluna, texto] : formulas) {
    const ooxml::CellRef alvo{destino, coluna};
    if (ws.formula(alvo) || !texto_da_celula(ws, alvo).empty()) continue;
    ooxml::Formula f;
    f.text = ooxml::translate_formula(std::string_view(texto).substr(1), {origem, coluna}, alvo);
    ws.set_formula(alvo, f);
  }
}

void preencher(const Escrita& escrever, const Avisar& avisar, const std::string& ficheiro, ooxml::Workbook& wb,
               const Extrato& ledger_n, const ConfiguracaoSubstantiva& mep, const std::string& caminho_modelo) {
  const std::string folha = mep.texto("FOLHA");
  if (!wb.sheet_index(folha) || !layout_confere(wb.sheet(folha), mep)) {
    avisar(ficheiro + ": a folha " + folha +
           " não existe ou é de um modelo anterior - não foi preenchida; reponha o ficheiro (Editar ▸ Limpar Folha).");
    return;
  }
  const std::map<std::uint32_t, std::string> formulas = formulas_do_modelo(caminho_modelo, mep);
  const std::uint32_t linha1 = mep.numero("LINHA1");
  const std::uint32_t col_conta = mep.numero("COLUNA_CONTA");
  const std::uint32_t col_participada = mep.numero("COLUNA_PARTICIPADA");
  diff_extrato::EspecAgregado espec;
  espec.folha = folha;
  espec.linha1 = linha1;
  espec.coluna_conta = col_conta;
  espec.coluna_descricao = col_participada;
  espec.colunas_estilo = {col_conta, mep.numero("COLUNA_ULTIMA")};
  const diff_extrato::EscreverConta escrever_conta = [&](ooxml::Worksheet& ws, std::uint32_t r, const Conta& c) {
    escrever(ws, r, col_conta, c.numero);
    escrever(ws, r, col_participada, c.descricao);
    copiar_formulas(ws, formulas, linha1, r);
  };
  const diff_extrato::ResultadoAgregado resultado =
      diff_extrato::merge_agregado(escrever, wb, espec, contas_mep(ledger_n, mep.textos("CONTAS")), escrever_conta);

  ooxml::Worksheet& ws = wb.sheet(folha);
  const std::uint32_t linha_aviso = mep.numero("LINHA_AVISO");
  const std::uint32_t coluna_aviso = mep.numero("COLUNA_AVISO");
  if (resultado.removidas.empty()) {
    escrever(ws, linha_aviso, coluna_aviso, std::monostate{});
    return;
  }
  std::string contas;
  for (const std::string& c : resultado.removidas) {
    if (!contas.empty()) contas += ", ";
    contas += c;
  }
  std::string aviso = "Atenção: ";
  aviso += contas;
  aviso += " já não consta(m) do extrato de N (linhas a laranja) - confirmar o desreconhecimento da participação.";
  escrever(ws, linha_aviso, coluna_aviso, aviso);
}

}  // namespace corvalis::participacoes_mep
