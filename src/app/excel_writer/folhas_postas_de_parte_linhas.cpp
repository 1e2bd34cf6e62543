#include "app/excel_writer/folhas_postas_de_parte_linhas.hpp"

#include "app/erros.hpp"

namespace corvalis {

namespace {

bool branco(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// What may follow an element name in a start tag.
bool fim_de_nome(char c) { return c == '>' || c == '/' || branco(c); }

bool digito(char c) { return c >= '0' && c <= '9'; }

// Dynamic-array markers and attributes of undeclared extension namespaces.
bool a_largar(std::string_view nome) {
  return nome == "cm" || nome == "vm" || nome.find(':') != std::string_view::npos;
}

// A start tag with the attributes `a_largar` names removed.
void etiqueta_sem_atributos_a_largar(std::string_view etiqueta, std::string& saida) {
  std::size_t pos = ooxml::after_element_name(etiqueta);
  saida.append(etiqueta.substr(0, pos));
  ooxml::TagAttribute atributo;
  std::size_t resto = pos;
  while (ooxml::next_attribute(etiqueta, pos, atributo)) {
    if (a_largar(atributo.name)) {
      saida.append(etiqueta.substr(resto, atributo.start - resto));
      resto = atributo.end;
    }
  }
  saida.append(etiqueta.substr(resto));
}

// A cell start tag holding a cm or vm attribute or any colon (a prefixed attribute).
bool etiqueta_a_limpar(std::string_view etiqueta) {
  return etiqueta.find(':') != std::string_view::npos || etiqueta.find(" cm=\"") != std::string_view::npos ||
         etiqueta.find(" vm=\"") != std::string_view::npos;
}

// The index of the one accepted shape of a shared-string cell: <c ... t="s" ...><v>n</v></c>.
std::optional<std::uint32_t> indice_de_texto_partilhado(std::string_view celula, std::size_t fim_da_etiqueta) {
  const std::string_view etiqueta = celula.substr(0, fim_da_etiqueta);
  const std::size_t t = etiqueta.find(" t=\"s\"");
  if (t == std::string_view::npos || etiqueta.find('/', t) != std::string_view::npos) return std::nullopt;
  std::string_view conteudo = celula.substr(fim_da_etiqueta);
  if (!conteudo.starts_with("<v>") || !conteudo.ends_with("</v></c>")) return std::nullopt;
  conteudo = conteudo.substr(3, conteudo.size() - 3 - 8);
  for (char c : conteudo) {
    if (!digito(c)) return std::nullopt;
  }
  return ooxml::decimal_number(conteudo);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Rows and cells

std::vector<ooxml::ScannedCell> _celulas_da_linha(std::string_view linha, std::uint32_t numero_da_linha) {
  std::vector<ooxml::ScannedCell> celulas;
  for (std::size_t pos = ooxml::find_cell(linha, ooxml::scan_row_tag(linha).end); pos != std::string_view::npos;
       pos = ooxml::find_cell(linha, pos)) {
    const std::optional<ooxml::ScannedCell> celula = ooxml::scan_cell(linha, pos);
    if (!celula) throw NaoSeparavel("célula sem referência à cabeça ou incompleta");
    if (celula->row != numero_da_linha) throw NaoSeparavel("célula fora da sua linha");
    celulas.push_back(*celula);
    pos = celula->end;
  }
  return celulas;
}

bool _alguma_celula_depois_de(std::string_view linha, std::uint32_t coluna) {
  // Cells stand in column order (the application refuses a row whose cells go back): the last
  // one tells, and it lies a few bytes from the row's end.
  const std::size_t ultima = ooxml::find_last_cell(linha);
  if (ultima == std::string_view::npos) return false;
  const std::optional<ooxml::ScannedCell> celula = ooxml::scan_cell(linha, ultima);
  if (!celula) throw NaoSeparavel("célula sem referência à cabeça ou incompleta");
  return celula->column > coluna;
}

void _analisar_celulas(std::string_view linha, const std::vector<ooxml::ScannedCell>& celulas, Analise& analise) {
  for (const ooxml::ScannedCell& celula : celulas) {
    const std::string_view xml = linha.substr(celula.start, celula.end - celula.start);
    const std::string_view etiqueta = xml.substr(0, celula.tag_end - celula.start);
    const std::optional<std::string_view> tipo = ooxml::tag_attribute(etiqueta, "t");
    if (tipo == "s" && !indice_de_texto_partilhado(xml, etiqueta.size())) {
      throw NaoSeparavel("célula de texto partilhado num formato inesperado");
    }
    // A dependent shared formula needs its master among the cells copied with it.
    for (std::size_t f = xml.find("<f", etiqueta.size()); f != std::string_view::npos; f = xml.find("<f", f + 2)) {
      if (f + 2 >= xml.size() || !fim_de_nome(xml[f + 2])) continue;
      const std::string_view etiqueta_f = xml.substr(f, xml.find('>', f) - f + 1);
      if (ooxml::tag_attribute(etiqueta_f, "t") != "shared") continue;
      const auto si = ooxml::tag_attribute(etiqueta_f, "si");
      const std::optional<std::uint32_t> indice = si ? ooxml::decimal_number(*si) : std::nullopt;
      if (!indice) throw NaoSeparavel("fórmula partilhada sem índice");
      if (ooxml::tag_attribute(etiqueta_f, "ref")) analise.mestres.insert(*indice);
      else if (!analise.mestres.contains(*indice)) throw NaoSeparavel("fórmula partilhada sem a sua célula mestra");
    }
    if (const auto estilo = ooxml::tag_attribute(etiqueta, "s")) {
      const auto indice = ooxml::decimal_number(*estilo);
      if (!indice) throw NaoSeparavel("estilo de célula inválido");
      analise.estilos.insert(*indice);
    }
    analise.ultima_coluna = std::max(analise.ultima_coluna, celula.column);
  }
}

// ---------------------------------------------------------------------------------------------
// The shared strings of the opened file

void TextosPartilhados::_carregar() {
  _carregado = true;
  _inicios.push_back(0);
  std::string pendente;
  _ler([&](std::string_view bloco) {
    pendente.append(bloco);
    // Up to where the buffer is done with: the start of an entry not yet whole, if any.
    std::size_t guardar = pendente.size() >= 3 ? pendente.size() - 3 : 0;
    std::size_t pos = 0;
    for (std::size_t si = pendente.find("<si"); si != std::string::npos; si = pendente.find("<si", pos)) {
      pos = si + 3;
      if (si + 3 >= pendente.size()) {
        guardar = si;
        break;
      }
      if (!fim_de_nome(pendente[si + 3])) continue;
      const std::size_t fim_da_etiqueta = pendente.find('>', si);
      const std::size_t fecho =
          fim_da_etiqueta == std::string::npos ? fim_da_etiqueta : pendente.find("</si>", fim_da_etiqueta);
      if (fim_da_etiqueta != std::string::npos && pendente[fim_da_etiqueta - 1] == '/') {
        _textos.append("<t></t>");  // an empty entry reads as an empty text
        pos = fim_da_etiqueta + 1;
      } else if (fecho != std::string::npos) {
        _textos.append(pendente, fim_da_etiqueta + 1, fecho - fim_da_etiqueta - 1);
        pos = fecho + 5;
      } else {
        guardar = si;
        break;
      }
      _inicios.push_back(_textos.size());
      guardar = std::max(guardar, pos);
    }
    pendente.erase(0, std::min(guardar, pendente.size()));
  });
}

std::string_view TextosPartilhados::interior(std::uint32_t indice) {
  if (!_carregado) _carregar();
  if (indice + std::size_t{1} >= _inicios.size()) {
    throw Erro("texto partilhado " + std::to_string(indice) + " inexistente no ficheiro original");
  }
  return std::string_view(_textos).substr(_inicios[indice], _inicios[indice + 1] - _inicios[indice]);
}

// ---------------------------------------------------------------------------------------------
// The three adjustments

void _etiqueta_de_linha_limpa(std::string_view etiqueta, std::string& saida) {
  etiqueta_sem_atributos_a_largar(etiqueta, saida);
}

void _celulas_copiaveis(std::string_view celulas, TextosPartilhados& textos, std::string& saida) {
  bool limpar = false;
  for (std::size_t c = ooxml::find_cell(celulas, 0); c != std::string_view::npos && !limpar;
       c = ooxml::find_cell(celulas, c + 2)) {
    const std::size_t fim = celulas.find('>', c);
    if (fim == std::string_view::npos) throw Erro("célula incompleta numa linha posta de parte");
    limpar = etiqueta_a_limpar(celulas.substr(c, fim - c));
  }
  std::size_t copiado = 0;
  for (std::size_t c = ooxml::find_cell(celulas, 0); c != std::string_view::npos; c = ooxml::find_cell(celulas, c)) {
    const std::size_t fim_da_etiqueta = celulas.find('>', c) + 1;  // found: checked above
    const std::string_view etiqueta = celulas.substr(c, fim_da_etiqueta - c);
    const bool partilhado = ooxml::tag_attribute(etiqueta, "t") == "s";
    if (!limpar && !partilhado) {
      c = fim_da_etiqueta;
      continue;
    }
    saida.append(celulas.substr(copiado, c - copiado));
    std::string limpa;
    if (limpar) etiqueta_sem_atributos_a_largar(etiqueta, limpa);
    else limpa = etiqueta;
    copiado = fim_da_etiqueta;
    if (partilhado) {
      const std::size_t fecho = celulas.find("</c>", fim_da_etiqueta);
      const std::size_t fim = fecho == std::string_view::npos ? celulas.size() : fecho + 4;
      const std::optional<std::uint32_t> indice =
          indice_de_texto_partilhado(celulas.substr(c, fim - c), fim_da_etiqueta - c);
      const std::size_t t = limpa.find(" t=\"s\"");
      if (!indice || t == std::string::npos) throw Erro("célula de texto partilhado num formato inesperado");
      limpa.replace(t, 6, " t=\"inlineStr\"");
      saida.append(limpa);
      saida.append("<is>");
      saida.append(textos.interior(*indice));
      saida.append("</is></c>");
      copiado = fim;
    } else {
      saida.append(limpa);
    }
    c = copiado;
  }
  saida.append(celulas.substr(copiado));
}

}  // namespace corvalis
