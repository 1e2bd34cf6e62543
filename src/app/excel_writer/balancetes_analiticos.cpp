#include "app/excel_writer/balancetes_analiticos.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>

#include "app/demonstracoes_financeiras/extrato.hpp"
#include "app/erros.hpp"
#include "app/excel_writer/blocos_de_folha.hpp"
#include "app/excel_writer/diff_balancete.hpp"
#include "app/numeros.hpp"
#include "app/plataforma.hpp"
#include "app/texto_celula.hpp"
#include "ooxml/package.hpp"
#include "ooxml/part_lookup.hpp"
#include "ooxml/sheet_reader.hpp"
#include "ooxml/workbook.hpp"
#include "ooxml/worksheet.hpp"
#include "parsing/text.hpp"

namespace corvalis {

namespace {

namespace fs = std::filesystem;
using B = BalancetesAnaliticos;


std::string letra(std::uint32_t coluna) { return ooxml::column_name(coluna); }

// A cell's value in quotes, for the warnings.
std::string em_aspas(std::string texto) { return "'" + texto + "'"; }

// The current local date and time, once per fill: it stamps every log row of the fill.
ooxml::DateTime agora() {
  const std::tm local = plataforma::hora_local();
  ooxml::DateTime momento;
  momento.year = local.tm_year + 1900;
  momento.month = local.tm_mon + 1;
  momento.day = local.tm_mday;
  momento.hour = local.tm_hour;
  momento.minute = local.tm_min;
  momento.second = local.tm_sec;
  return momento;
}

// Thousands with ",", decimals with ".": the closing-balance warning's own notation.
std::string montante_com_milhares(double valor) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", std::fabs(valor));
  std::string digitos(buffer);
  const std::size_t ponto = digitos.find('.');
  // Built left to right, each digit once: no insertions into the middle of the text.
  std::string texto = valor < 0 && std::fabs(valor) >= 0.005 ? "-" : "";
  for (std::size_t i = 0; i < ponto; ++i) {
    if (i > 0 && (ponto - i) % 3 == 0) texto += ',';
    texto += digitos[i];
  }
  texto.append(digitos, ponto, std::string::npos);
  return texto;
}

}  // namespace

std::vector<FolhaGrande> BalancetesAnaliticos::_folhas_grandes() const {
  std::vector<FolhaGrande> folhas;
  for (const PeriodoDoPapel& p : PERIODOS_DO_PAPEL) folhas.push_back({std::string(p.folha_extrato), 3, std::nullopt});
  return folhas;
}

// What a fill does to one period's sheet, through the filler's tools.
class BalancetesAnaliticos::Folha {
 public:
  Folha(BalancetesAnaliticos& filler, ooxml::Worksheet& ws, std::string_view nome) : _f(filler), _ws(ws), _nome(nome) {}

  // Net opening and closing of each movement row now on the sheet, before the refill.
  diff_balancete::SaldosPorConta saldos_atuais(std::vector<std::string>& avisos) const {
    diff_balancete::SaldosPorConta saldos;
    for (std::uint32_t linha = B::PRIMEIRA_LINHA_DADOS;; ++linha) {
      const std::string codigo = texto_da_celula(_ws, {linha, B::COLUNA_CODIGO});
      if (codigo.empty()) break;
      const ooxml::CellValue tipo = _ws.value({linha, B::COLUNA_TIPO});
      if (tipo != ooxml::CellValue(std::string(TIPO_MOVIMENTO))) continue;
      const auto valor = [&](std::uint32_t coluna) {
        std::string erro;
        if (const std::optional<double> d = montante_da_celula(_ws, {linha, coluna}, erro)) return *d;
        avisos.push_back("Folha '" + _nome + "', linha " + std::to_string(linha) + ", coluna " + letra(coluna) +
                         ": valor não numérico (" + em_aspas(texto_da_celula(_ws, {linha, coluna})) +
                         ") - tratado como 0 no registo de alterações aos balancetes.");
        return 0.0;
      };
      const double abertura = arredondar_centimos(valor(B::COLUNA_ABERTURA_DEVEDORA) - valor(B::COLUNA_ABERTURA_CREDORA));
      const double fecho = arredondar_centimos(valor(B::COLUNA_SALDO_DEVEDOR) - valor(B::COLUNA_SALDO_CREDOR));
      saldos.insert_or_assign(codigo, diff_balancete::SaldosConta{abertura, fecho});
    }
    return saldos;
  }

  void reescrever(const std::vector<LinhaBalanceteAnalitico>& linhas) {
    const bool com_variacao = _nome == B::FOLHA_COM_VARIACAO;
    limpar_linhas_de_dados(_ws, B::PRIMEIRA_LINHA_DADOS,
                           com_variacao ? B::COLUNA_VAR_N_MENOS_1_PERCENTUAL : B::ULTIMA_COLUNA);
    std::uint32_t r = B::PRIMEIRA_LINHA_DADOS;
    for (const LinhaBalanceteAnalitico& l : linhas) {
      const std::string n = std::to_string(r);
      _texto(r, B::COLUNA_CODIGO, l.codigo);
      _texto(r, B::COLUNA_DESCRICAO, l.descricao);
      _texto(r, B::COLUNA_TIPO, l.tipo);
      _montante(r, B::COLUNA_ABERTURA_DEVEDORA, l.abertura_devedora);
      _montante(r, B::COLUNA_ABERTURA_CREDORA, l.abertura_credora);
      _montante(r, B::COLUNA_MOVIMENTO_DEVEDOR, l.movimento_devedor);
      _montante(r, B::COLUNA_MOVIMENTO_CREDOR, l.movimento_credor);
      _montante(r, B::COLUNA_SALDO_DEVEDOR, l.saldo_devedor);
      _montante(r, B::COLUNA_SALDO_CREDOR, l.saldo_credor);
      _texto(r, B::COLUNA_RUBRICA, l.rubrica);
      _formula(r, B::COLUNA_LIQUIDO, "H" + n + "-I" + n, B::FORMATO_MONTANTE);
      _formula(r, B::COLUNA_PREFIXO_2, "LEFT(A" + n + ",2)");
      _formula(r, B::COLUNA_PREFIXO_3, "LEFT(A" + n + ",3)");
      _formula(r, B::COLUNA_PREFIXO_4, "LEFT(A" + n + ",4)");
      _formula(r, B::COLUNA_COMPRIMENTO, "LEN(A" + n + ")");
      if (com_variacao) {
        _formula(r, B::COLUNA_VAR_INTERINOS_LIQUIDO, "IFERROR(VLOOKUP(A" + n + ",Interinos!A:N,10,FALSE),\"\")",
                 B::FORMATO_MONTANTE);
        _formula(r, B::COLUNA_VAR_INTERINOS_ABSOLUTA, "IFERROR(J" + n + "-P" + n + ",\"\")", B::FORMATO_MONTANTE);
        _formula(r, B::COLUNA_VAR_INTERINOS_PERCENTUAL, "IFERROR((J" + n + "-P" + n + ")/P" + n + ",\"\")",
                 B::FORMATO_PERCENTAGEM);
        _formula(r, B::COLUNA_VAR_N_MENOS_1_LIQUIDO, "IFERROR(VLOOKUP(N!A" + n + ",'N-1'!A:J,10,FALSE),\"\")",
                 B::FORMATO_MONTANTE);
        _formula(r, B::COLUNA_VAR_N_MENOS_1_ABSOLUTA, "IFERROR(J" + n + "-S" + n + ",\"\")", B::FORMATO_MONTANTE);
        _formula(r, B::COLUNA_VAR_N_MENOS_1_PERCENTUAL, "IFERROR((J" + n + "-S" + n + ")/S" + n + ",\"\")",
                 B::FORMATO_PERCENTAGEM);
      }
      ++r;
    }
    if (linhas.empty()) return;
    const std::string ultima = std::to_string(r - 1);
    const std::uint32_t total = r;
    const std::string t = std::to_string(total);
    _texto(total, B::COLUNA_TIPO, std::string(B::ROTULO_TOTAL), true);
    for (const std::uint32_t coluna : {B::COLUNA_ABERTURA_DEVEDORA, B::COLUNA_ABERTURA_CREDORA, B::COLUNA_SALDO_DEVEDOR,
                                       B::COLUNA_SALDO_CREDOR}) {
      const std::string c = letra(coluna);
      _formula(total, coluna, "SUMIF($C$3:$C$" + ultima + ",\"M\"," + c + "3:" + c + ultima + ")", B::FORMATO_MONTANTE,
               true);
    }
    _texto(total + 1, B::COLUNA_TIPO, std::string(B::ROTULO_CONTROLO), true);
    _formula(total + 1, B::COLUNA_ABERTURA_CREDORA, "D" + t + "-E" + t, B::FORMATO_MONTANTE, true);
    _formula(total + 1, B::COLUNA_SALDO_CREDOR, "H" + t + "-I" + t, B::FORMATO_MONTANTE, true);
  }

 private:
  void _negrito(const ooxml::CellRef& celula) {
    ooxml::Styles& estilos = _ws.workbook().styles();
    ooxml::Font fonte = estilos.resolve(_ws.style(celula)).font;
    fonte.bold = true;
    _ws.set_style(celula, estilos.with_font(_ws.style(celula), fonte));
  }
  void _formato(const ooxml::CellRef& celula, std::string_view formato) {
    _ws.set_style(celula, _ws.workbook().styles().with_number_format(_ws.style(celula), formato));
  }
  void _texto(std::uint32_t r, std::uint32_t c, const std::string& texto, bool negrito = false) {
    const ooxml::CellRef celula = _f._write(_ws, r, c, texto);
    if (negrito) _negrito(celula);
  }
  void _montante(std::uint32_t r, std::uint32_t c, double valor) {
    _formato(_f._write(_ws, r, c, valor), B::FORMATO_MONTANTE);
  }
  void _formula(std::uint32_t r, std::uint32_t c, const std::string& formula, std::string_view formato = {},
                bool negrito = false) {
    const ooxml::CellRef celula = _f._write(_ws, r, c, formula, true);
    if (!formato.empty()) _formato(celula, formato);
    if (negrito) _negrito(celula);
  }

  BalancetesAnaliticos& _f;
  ooxml::Worksheet& _ws;
  std::string _nome;
};

void BalancetesAnaliticos::fill_excel_file() {
  auto wb = _load_workbook();
  const ooxml::DateTime momento = agora();
  const std::string ficheiro = _ficheiro();
  const Avisar avisar = [this](const std::string& aviso) { _avisar(aviso); };

  for (const PeriodoDoPapel& periodo : PERIODOS_DO_PAPEL) {
    const std::string nome(periodo.nome);
    if (!wb->sheet_index(nome)) {
      _avisar(ficheiro + " não tem a folha do balancete analítico de " + nome + " (folha '" + nome +
              "') - este período não foi preenchido. Copie a folha de trabalho a partir do modelo mais recente.");
      continue;
    }
    std::vector<LinhaBalanceteAnalitico> linhas;
    const std::string& saft = this->*periodo.saft;
    if (!saft.empty()) {
      linhas = balancete_analitico_de_saft(saft, avisar);
    } else if (_algum_saft_carregado()) {
      continue;
    } else {
      const std::string folha_extrato(periodo.folha_extrato);
      if (!wb->sheet_index(folha_extrato)) {
        _avisar("Período '" + nome + "': sem SAF-T e a folha '" + folha_extrato + "' não existe em " + ficheiro +
                " - o balancete analítico deste período não foi preenchido.");
        continue;
      }
      const Extrato extrato = Extrato::from_ledger_sheet(file_name, folha_extrato);
      if (extrato.linhas().size() == 0) {
        _avisar("Período '" + nome + "': sem SAF-T e a folha '" + folha_extrato + "' de " + ficheiro +
                " está vazia - o balancete analítico deste período não foi preenchido.");
        continue;
      }
      linhas = balancete_analitico_de_extrato(extrato, avisar);
    }

    Folha folha(*this, wb->sheet(nome), nome);
    std::vector<std::string> avisos_leitura;
    const auto antigos = folha.saldos_atuais(avisos_leitura);
    for (std::string& aviso : avisos_leitura) _avisar(std::move(aviso));
    folha.reescrever(linhas);
    _registar_alteracoes(*wb, nome, antigos, linhas, momento, ficheiro);
  }
  _save(*wb);
}

void BalancetesAnaliticos::_registar_alteracoes(ooxml::Workbook& wb, const std::string& periodo,
                                                const diff_balancete::SaldosPorConta& antigos,
                                                const std::vector<LinhaBalanceteAnalitico>& linhas,
                                                const ooxml::DateTime& momento, const std::string& ficheiro) {
  if (antigos.empty()) return;  // a first fill has nothing to compare
  if (!wb.sheet_index(diff_balancete::FOLHA_ALTERACOES)) {
    _avisar(ficheiro + " não tem a folha 'Alterações' - as alterações aos balancetes de '" + periodo +
            "' não foram registadas. Copie a folha de trabalho a partir do modelo mais recente.");
    return;
  }
  const std::vector<diff_balancete::EntradaAlteracao> entradas =
      diff_balancete::planear_alteracoes(antigos, diff_balancete::saldos_das_linhas(linhas), periodo);
  const std::size_t escritas = diff_balancete::escrever_alteracoes(_escrita(), wb.sheet(diff_balancete::FOLHA_ALTERACOES), entradas, momento);
  if (escritas > 0) {
    std::cout << "'" << periodo << "': " << escritas << " alteração(ões) de saldo registada(s) na folha 'Alterações'."
              << std::endl;
  }
  std::vector<std::string> desaparecidas;
  for (const diff_balancete::EntradaAlteracao& e : entradas) {
    if (e.conta_desapareceu()) desaparecidas.push_back(e.conta);
  }
  if (desaparecidas.empty()) return;
  std::string contas;
  for (std::size_t i = 0; i < desaparecidas.size() && i < MAXIMO_CONTAS_NOMEADAS; ++i) {
    if (i > 0) contas += ", ";
    contas += desaparecidas[i];
  }
  if (desaparecidas.size() > MAXIMO_CONTAS_NOMEADAS) contas += "...";
  _avisar("'" + periodo + "': " + std::to_string(desaparecidas.size()) +
          " conta(s) de movimento deixaram de aparecer no balancete analítico (" + contas + ") - ver a folha 'Alterações'.");
}

// ---------------------------------------------------------------------------------------------
// Reading a filled sheet back

std::optional<std::vector<LinhaBalanceteAnalitico>> ler_balancete_analitico(const std::string& caminho_excel,
                                                                            const std::string& folha,
                                                                            const Avisar& avisar) {
  const auto aviso = [&](const std::string& texto) {
    if (avisar) avisar(texto);
  };
  const fs::path caminho = plataforma::caminho_utf8(caminho_excel);
  const std::string ficheiro = plataforma::texto_utf8(caminho.filename());
  std::error_code erro;
  if (!fs::exists(caminho, erro)) {
    aviso(ficheiro + " não existe - não foi possível ler o balancete analítico de '" + folha + "'.");
    return std::nullopt;
  }
  {
    const std::vector<ooxml::SheetPart> folhas = ooxml::sheet_parts(ooxml::ZipReader::on_disk(caminho));
    if (std::none_of(folhas.begin(), folhas.end(), [&](const ooxml::SheetPart& f) { return f.name == folha; })) {
      aviso(ficheiro + " não tem a folha do balancete analítico '" + folha + "' - este período não foi lido a partir dela.");
      return std::nullopt;
    }
  }
  auto leitor = std::make_unique<ooxml::SheetReader>(caminho, folha, ooxml::SheetReadOptions{});

  std::vector<LinhaBalanceteAnalitico> linhas;
  std::uint32_t linha_em_branco = 0;
  std::optional<std::uint32_t> com_dados_abaixo;
  while (const ooxml::SheetRow* row = leitor->next()) {
    if (row->number < B::PRIMEIRA_LINHA_DADOS) continue;
    // A row missing from the part is a blank code cell too.
    const std::uint32_t esperada = B::PRIMEIRA_LINHA_DADOS + static_cast<std::uint32_t>(linhas.size());
    const std::string codigo = texto_da_celula(*leitor, row->find(B::COLUNA_CODIGO));
    if (row->number != esperada || codigo.empty()) {
      linha_em_branco = esperada;
      if (row->number != esperada && !codigo.empty()) com_dados_abaixo = row->number;
      break;
    }
    LinhaBalanceteAnalitico l;
    l.codigo = codigo;
    const ooxml::SheetCell* descricao = row->find(B::COLUNA_DESCRICAO);
    const ooxml::SheetCell* tipo = row->find(B::COLUNA_TIPO);
    l.descricao = texto_da_celula(*leitor, descricao);
    // The type is compared as typed: not trimmed.
    if (tipo != nullptr) {
      if (const auto* t = std::get_if<std::string>(&tipo->value)) l.tipo = *t;
      else l.tipo = texto_da_celula(*leitor, tipo);
    }
    const auto valor = [&](std::uint32_t coluna) {
      const ooxml::SheetCell* celula = row->find(coluna);
      std::string motivo;
      if (const std::optional<double> d = montante_da_celula(celula, motivo)) return *d;
      aviso("Folha '" + folha + "', linha " + std::to_string(row->number) + ", coluna " + letra(coluna) +
            ": valor não numérico (" + em_aspas(texto_da_celula(*leitor, celula)) + ") - tratado como 0.");
      return 0.0;
    };
    l.abertura_devedora = valor(B::COLUNA_ABERTURA_DEVEDORA);
    l.abertura_credora = valor(B::COLUNA_ABERTURA_CREDORA);
    l.movimento_devedor = valor(B::COLUNA_MOVIMENTO_DEVEDOR);
    l.movimento_credor = valor(B::COLUNA_MOVIMENTO_CREDOR);
    l.saldo_devedor = valor(B::COLUNA_SALDO_DEVEDOR);
    l.saldo_credor = valor(B::COLUNA_SALDO_CREDOR);
    const auto preenchida = [&](std::uint32_t coluna) {
      const ooxml::SheetCell* c = row->find(coluna);
      return c != nullptr && !std::holds_alternative<std::monostate>(c->value);
    };
    l.fecho_lido = preenchida(B::COLUNA_SALDO_DEVEDOR) && preenchida(B::COLUNA_SALDO_CREDOR);
    l.linha_na_folha = static_cast<int>(row->number);
    linhas.push_back(std::move(l));
  }
  if (linha_em_branco != 0) {
    if (!com_dados_abaixo) com_dados_abaixo = primeira_linha_com_dados_abaixo(*leitor, linha_em_branco, {B::COLUNA_CODIGO});
    if (com_dados_abaixo) {
      aviso(mensagem_de_dados_abaixo(folha, linha_em_branco, *com_dados_abaixo, "a leitura do balancete analítico"));
    }
  }
  leitor.reset();
  if (linhas.empty()) return std::nullopt;

  // Types left empty: "A" when another code starts with this one, else "M".
  std::set<std::string, std::less<>> codigos;
  for (const LinhaBalanceteAnalitico& l : linhas) codigos.insert(l.codigo);
  std::size_t inferidos = 0;
  for (LinhaBalanceteAnalitico& l : linhas) {
    if (!l.tipo.empty()) continue;
    // Codes that start with this one sort right after it.
    const auto seguinte = codigos.upper_bound(l.codigo);
    const bool tem_filhos = seguinte != codigos.end() && seguinte->starts_with(l.codigo);
    l.tipo = std::string(tem_filhos ? TIPO_AGREGADORA : TIPO_MOVIMENTO);
    l.tipo_inferido = true;
    ++inferidos;
  }
  if (inferidos > 0) {
    aviso("Folha '" + folha + "': " + std::to_string(inferidos) +
          " linha(s) sem Tipo - inferido a partir dos códigos (A se existir outra conta que comece por esse código, "
          "senão M). Se alguma linha inferida estiver errada, altere o Tipo na folha e volte a importar.");
  }

  // Typed closing balances that disagree with opening plus movement.
  std::vector<std::string> exemplos;
  std::size_t divergentes = 0;
  for (const LinhaBalanceteAnalitico& l : linhas) {
    if (l.tipo != TIPO_MOVIMENTO || !l.fecho_lido) continue;
    if (l.movimento_devedor == 0 && l.movimento_credor == 0) continue;
    const double na_folha = l.saldo_devedor - l.saldo_credor;
    const double calculado = l.abertura_devedora + l.movimento_devedor - l.abertura_credora - l.movimento_credor;
    if (std::fabs(na_folha - calculado) <= TOLERANCIA_DO_FECHO) continue;
    ++divergentes;
    if (exemplos.size() < MAXIMO_CONTAS_NOMEADAS) {
      exemplos.push_back(l.codigo + " (folha " + montante_com_milhares(na_folha) + " / calculado " +
                         montante_com_milhares(calculado) + ")");
    }
  }
  if (divergentes > 0) {
    std::string texto = "Folha '" + folha + "': o saldo final de " + std::to_string(divergentes) +
                        " conta(s) não é igual a abertura + movimento (diferença superior a 1 euro) - o balancete "
                        "não fecha. Foi usado o saldo final da folha: ";
    for (std::size_t i = 0; i < exemplos.size(); ++i) {
      if (i > 0) texto += "; ";
      texto += exemplos[i];
    }
    texto += divergentes > exemplos.size() ? " e mais " + std::to_string(divergentes - exemplos.size()) + "." : ".";
    aviso(texto);
  }
  return linhas;
}

}  // namespace corvalis
