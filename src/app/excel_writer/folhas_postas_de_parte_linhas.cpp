#include "app/excel_writer/folhas_postas_de_parte_linhas.hpp"

#include <charconv>

#include "app/erros.hpp"
#include "app/excel_writer/folhas_postas_de_parte.hpp"

namespace {

bool branco(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// What may follow an element name in a start tag.
bool fim_de_nome(char c) { return c == '>' || c == '/' || branco(c); }

bool maiuscula(char c) { return c >= 'A' && c <= 'Z'; }
// Past the last column a sheet holds (XFD).
constexpr std::uint32_t MAX_COLUNA = 16384;
bool digito(char c) { return c >= '0' && c <= '9'; }

std::optional<std::uint32_t> numero(std::string_view texto) {
  std::uint32_t valor = 0;
  const auto r = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
  if (texto.empty() || r.ec != std::errc() || r.ptr != texto.data() + texto.size()) return std::nullopt;
  return valor;
}

// One attribute of a start tag: `inicio` is the white space before its name, `fim` just past
// its closing quote.
struct Atributo {
  std::string_view nome;
  std::string_view valor;
  std::size_t inicio = 0;
  std::size_t fim = 0;
};

// The attribute at `pos` of `etiqueta`, moving `pos` past it; false at the end of the tag (or
// where it stops being well formed).
bool proximo_atributo(std::string_view etiqueta, std::size_t& pos, Atributo& atributo) {
  const std::size_t inicio = pos;
  while (pos < etiqueta.size() && branco(etiqueta[pos])) ++pos;
  const std::size_t nome = pos;
  while (pos < etiqueta.size() && etiqueta[pos] != '=' && !fim_de_nome(etiqueta[pos])) ++pos;
  if (pos == nome) return false;
  const std::size_t fim_do_nome = pos;
  while (pos < etiqueta.size() && branco(etiqueta[pos])) ++pos;
  if (pos >= etiqueta.size() || etiqueta[pos] != '=') return false;
  ++pos;
  while (pos < etiqueta.size() && branco(etiqueta[pos])) ++pos;
  if (pos >= etiqueta.size() || (etiqueta[pos] != '"' && etiqueta[pos] != '\'')) return false;
  const char aspa = etiqueta[pos];
  const std::size_t valor = ++pos;
  pos = etiqueta.find(aspa, valor);
  if (pos == std::string_view::npos) return false;
  atributo = {etiqueta.substr(nome, fim_do_nome - nome), etiqueta.substr(valor, pos - valor), inicio, ++pos};
  return true;
}

// Position just past an element's name in its start tag ("<c r=..." -> 2).
std::size_t apos_nome(std::string_view etiqueta) {
  std::size_t pos = 1;
  while (pos < etiqueta.size() && !fim_de_nome(etiqueta[pos])) ++pos;
  return pos;
}

// Dynamic-array markers and attributes of undeclared extension namespaces.
bool a_largar(std::string_view nome) {
  return nome == "cm" || nome == "vm" || nome.find(':') != std::string_view::npos;
}

// A start tag with the attributes `a_largar` names removed.
void etiqueta_sem_atributos_a_largar(std::string_view etiqueta, std::string& saida) {
  std::size_t pos = apos_nome(etiqueta);
  saida.append(etiqueta.substr(0, pos));
  Atributo atributo;
  std::size_t resto = pos;
  while (proximo_atributo(etiqueta, pos, atributo)) {
    if (a_largar(atributo.nome)) {
      saida.append(etiqueta.substr(resto, atributo.inicio - resto));
      resto = atributo.fim;
    }
  }
  saida.append(etiqueta.substr(resto));
}

// A cell start tag holding a cm or vm attribute or any colon (a prefixed attribute).
bool etiqueta_a_limpar(std::string_view etiqueta) {
  return etiqueta.find(':') != std::string_view::npos || etiqueta.find(" cm=\"") != std::string_view::npos ||
         etiqueta.find(" vm=\"") != std::string_view::npos;
}

std::optional<std::string_view> atributo(std::string_view etiqueta, std::string_view nome) {
  std::size_t pos = apos_nome(etiqueta);
  Atributo a;
  while (proximo_atributo(etiqueta, pos, a)) {
    if (a.nome == nome) return a.valor;
  }
  return std::nullopt;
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
  return numero(conteudo);
}

// Start of the next cell start tag (`<c` then white space, `>` or `/`) at or after `pos`.
std::size_t proxima_celula(std::string_view xml, std::size_t pos) {
  for (pos = xml.find("<c", pos); pos != std::string_view::npos; pos = xml.find("<c", pos + 2)) {
    if (pos + 2 < xml.size() && fim_de_nome(xml[pos + 2])) return pos;
  }
  return std::string_view::npos;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The walker

bool _LeitorDeFolha::_garantir(std::size_t n) {
  while (_buffer.size() - _pos < n && !_esgotada) {
    if (_pos > 0) {
      _buffer.erase(0, _pos);
      _pos = 0;
    }
    const std::string_view bloco = _fonte();
    if (bloco.empty()) _esgotada = true;
    else _buffer.append(bloco);
  }
  return _buffer.size() - _pos >= n;
}

std::string_view _LeitorDeFolha::_espiar_apos_brancos(std::size_t n) {
  std::size_t k = 0;
  while (_garantir(k + 1) && branco(_buffer[_pos + k])) ++k;
  _garantir(k + n);
  return std::string_view(_buffer).substr(_pos + k, n);
}

void _LeitorDeFolha::_saltar_brancos() {
  while (_garantir(1) && branco(_buffer[_pos])) ++_pos;
}

bool _LeitorDeFolha::_consumir_ate(std::string_view marca, std::string& saida) {
  for (;;) {
    const std::size_t achada = _buffer.find(marca, _pos);
    if (achada != std::string::npos) {
      saida.append(_buffer, _pos, achada + marca.size() - _pos);
      _pos = achada + marca.size();
      return true;
    }
    // Keep the bytes that might begin the marker; hand out the rest.
    const std::size_t guardar = std::min(_buffer.size() - _pos, marca.size() - 1);
    saida.append(_buffer, _pos, _buffer.size() - _pos - guardar);
    _pos = _buffer.size() - guardar;
    if (!_garantir(guardar + 1)) return false;
  }
}

void _LeitorDeFolha::_resto(std::string& saida) {
  while (_garantir(1)) {
    saida.append(_buffer, _pos, std::string::npos);
    _pos = _buffer.size();
  }
}

void _LeitorDeFolha::_inicio(std::string& xml) {
  const std::string_view bom = _espiar_apos_brancos(2);
  if (bom == "\xFF\xFE" || bom == "\xFE\xFF") throw _NaoSeparavel("parte em UTF-16");
  if (!_consumir_ate("<sheetData", xml)) throw _NaoSeparavel("sem <sheetData>");
  if (!_garantir(1) || !fim_de_nome(_buffer[_pos])) throw _NaoSeparavel("<sheetData> com prefixo ou em falta");
  if (!_consumir_ate(">", xml)) throw _NaoSeparavel("<sheetData> por fechar");
  if (xml.ends_with("/>")) {
    xml.resize(xml.size() - 2);
    while (branco(xml.back())) xml.pop_back();
    xml.push_back('>');
    _fim = "</sheetData>";
    _resto(_fim);
    _estado = Estado::fim_pendente;
  } else {
    _estado = Estado::linhas;
  }
}

void _LeitorDeFolha::_linha(std::string& xml) {
  if (!_consumir_ate(">", xml)) throw _NaoSeparavel("linha incompleta");
  if (xml.ends_with("/>")) return;
  if (!_consumir_ate("</row>", xml)) throw _NaoSeparavel("linha incompleta");
}

bool _LeitorDeFolha::proximo(_Pedaco& tipo, std::string& xml) {
  xml.clear();
  switch (_estado) {
    case Estado::antes:
      tipo = _Pedaco::inicio;
      _inicio(xml);
      return true;
    case Estado::fim_pendente:
      tipo = _Pedaco::fim;
      xml.swap(_fim);
      _estado = Estado::acabado;
      return true;
    case Estado::acabado: return false;
    case Estado::linhas: break;
  }
  _saltar_brancos();
  _garantir(_FIM_DOS_DADOS.size());
  const std::string_view adiante = std::string_view(_buffer).substr(_pos, _FIM_DOS_DADOS.size());
  if (adiante == _FIM_DOS_DADOS) {
    tipo = _Pedaco::fim;
    _resto(xml);
    _estado = Estado::acabado;
    return true;
  }
  if (adiante.size() < 5 || !adiante.starts_with("<row") || !fim_de_nome(adiante[4])) {
    throw _NaoSeparavel("elemento inesperado entre as linhas");
  }
  tipo = _Pedaco::linha;
  _linha(xml);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Rows and cells

_EtiquetaDeLinha _ler_etiqueta_de_linha(std::string_view linha) {
  _EtiquetaDeLinha etiqueta;
  const std::size_t fim = linha.find('>');
  if (fim == std::string_view::npos) return etiqueta;
  etiqueta.fim = fim + 1;
  etiqueta.fechada = fim > 0 && linha[fim - 1] == '/';
  const std::string_view texto = linha.substr(0, fim + 1);
  std::size_t pos = apos_nome(texto);
  Atributo a;
  while (proximo_atributo(texto, pos, a)) {
    if (a.nome == "r") etiqueta.numero = numero(a.valor);
    else if (a.nome == "s") etiqueta.estilo = numero(a.valor);
  }
  return etiqueta;
}

std::vector<_Celula> _celulas_da_linha(std::string_view linha, std::uint32_t numero_da_linha) {
  std::vector<_Celula> celulas;
  std::size_t pos = _ler_etiqueta_de_linha(linha).fim;
  for (pos = proxima_celula(linha, pos); pos != std::string_view::npos; pos = proxima_celula(linha, pos)) {
    _Celula celula;
    celula.inicio = pos;
    // The reference first: <c r="" 1 to 3 capitals, the row digits, "
    std::size_t at = pos + 2;
    if (linha.substr(at, 4) != " r=\"") throw _NaoSeparavel("célula sem referência à cabeça");
    at += 4;
    std::uint32_t coluna = 0;
    const std::size_t letras = at;
    while (at < linha.size() && maiuscula(linha[at]) && at - letras < 4) coluna = coluna * 26 + (linha[at++] - 'A' + 1);
    const std::size_t digitos = at;
    while (at < linha.size() && digito(linha[at])) ++at;
    if (digitos == letras || digitos - letras > 3 || at == digitos || at >= linha.size() || linha[at] != '"') {
      throw _NaoSeparavel("célula sem referência à cabeça");
    }
    if (numero(linha.substr(digitos, at - digitos)) != numero_da_linha) {
      throw _NaoSeparavel("célula fora da sua linha");
    }
    const std::size_t fim_da_etiqueta = linha.find('>', at);
    if (fim_da_etiqueta == std::string_view::npos) throw _NaoSeparavel("célula incompleta");
    celula.coluna = coluna;
    celula.fim_da_etiqueta = fim_da_etiqueta + 1;
    celula.fechada = linha[fim_da_etiqueta - 1] == '/';
    if (celula.fechada) {
      celula.fim = celula.fim_da_etiqueta;
    } else {
      const std::size_t fecho = linha.find("</c>", celula.fim_da_etiqueta);
      if (fecho == std::string_view::npos) throw _NaoSeparavel("célula incompleta");
      celula.fim = fecho + 4;
    }
    celulas.push_back(celula);
    pos = celula.fim;
  }
  return celulas;
}

bool _alguma_celula_depois_de(std::string_view linha, std::uint32_t coluna) {
  // Cells stand in column order (the application refuses a row whose cells go back): the last
  // one tells, and it lies a few bytes from the row's end.
  for (std::size_t pos = linha.size(); pos-- > 0;) {
    if (linha[pos] != '<' || pos + 2 >= linha.size() || linha[pos + 1] != 'c' || !fim_de_nome(linha[pos + 2])) {
      continue;
    }
    std::size_t at = pos + 2;
    if (linha.substr(at, 4) != " r=\"") throw _NaoSeparavel("célula sem referência à cabeça");
    at += 4;
    std::uint32_t esta = 0;
    for (; at < linha.size() && maiuscula(linha[at]) && esta <= MAX_COLUNA; ++at) esta = esta * 26 + (linha[at] - 'A' + 1);
    if (esta == 0) throw _NaoSeparavel("célula sem referência à cabeça");
    return esta > coluna;
  }
  return false;
}

void _analisar_celulas(std::string_view linha, const std::vector<_Celula>& celulas, _Analise& analise) {
  for (const _Celula& celula : celulas) {
    const std::string_view xml = linha.substr(celula.inicio, celula.fim - celula.inicio);
    const std::string_view etiqueta = xml.substr(0, celula.fim_da_etiqueta - celula.inicio);
    const std::optional<std::string_view> tipo = atributo(etiqueta, "t");
    if (tipo == "s" && !indice_de_texto_partilhado(xml, etiqueta.size())) {
      throw _NaoSeparavel("célula de texto partilhado num formato inesperado");
    }
    // A dependent shared formula needs its master among the cells copied with it.
    for (std::size_t f = xml.find("<f", etiqueta.size()); f != std::string_view::npos; f = xml.find("<f", f + 2)) {
      if (f + 2 >= xml.size() || !fim_de_nome(xml[f + 2])) continue;
      const std::string_view etiqueta_f = xml.substr(f, xml.find('>', f) - f + 1);
      if (atributo(etiqueta_f, "t") != "shared") continue;
      const auto si = atributo(etiqueta_f, "si");
      const std::optional<std::uint32_t> indice = si ? numero(*si) : std::nullopt;
      if (!indice) throw _NaoSeparavel("fórmula partilhada sem índice");
      if (atributo(etiqueta_f, "ref")) analise.mestres.insert(*indice);
      else if (!analise.mestres.contains(*indice)) throw _NaoSeparavel("fórmula partilhada sem a sua célula mestra");
    }
    if (const auto estilo = atributo(etiqueta, "s")) {
      const auto indice = numero(*estilo);
      if (!indice) throw _NaoSeparavel("estilo de célula inválido");
      analise.estilos.insert(*indice);
    }
    analise.ultima_coluna = std::max(analise.ultima_coluna, celula.coluna);
  }
}

// ---------------------------------------------------------------------------------------------
// The shared strings of the opened file

void _TextosPartilhados::_carregar() {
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

std::string_view _TextosPartilhados::interior(std::uint32_t indice) {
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

void _celulas_copiaveis(std::string_view celulas, _TextosPartilhados& textos, std::string& saida) {
  bool limpar = false;
  for (std::size_t c = proxima_celula(celulas, 0); c != std::string_view::npos && !limpar;
       c = proxima_celula(celulas, c + 2)) {
    const std::size_t fim = celulas.find('>', c);
    if (fim == std::string_view::npos) throw Erro("célula incompleta numa linha posta de parte");
    limpar = etiqueta_a_limpar(celulas.substr(c, fim - c));
  }
  std::size_t copiado = 0;
  for (std::size_t c = proxima_celula(celulas, 0); c != std::string_view::npos; c = proxima_celula(celulas, c)) {
    const std::size_t fim_da_etiqueta = celulas.find('>', c) + 1;  // found: checked above
    const std::string_view etiqueta = celulas.substr(c, fim_da_etiqueta - c);
    const bool partilhado = atributo(etiqueta, "t") == "s";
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
