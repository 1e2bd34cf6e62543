#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string_view>

#include "calendario.hpp"

// How the file's text is encoded: UTF-8, or windows-1252 as many Portuguese accounting packages
// still write it.
enum class Codificacao { utf8, windows_1252 };

// Indented XML written through a large buffer, fast enough for files of a gigabyte. Text comes in
// as UTF-8 and goes out in the file's encoding; a character that encoding lacks becomes a
// character reference. With no destination it only counts the bytes it would write.
class EscritorXml {
 public:
  // Writes to `destino` (nullptr: counts only), ending lines with CRLF when `crlf`.
  EscritorXml(std::ostream* destino, Codificacao codificacao, bool crlf);
  EscritorXml(const EscritorXml&) = delete;
  EscritorXml& operator=(const EscritorXml&) = delete;

  // The XML declaration, naming the encoding.
  void declaracao();
  // The root element with its default namespace.
  void abrir_raiz(std::string_view nome, std::string_view espaco_nomes);
  // An element's start tag on its own line; its content goes one level deeper.
  void abrir(std::string_view nome);
  // The end tag of the element last opened.
  void fechar(std::string_view nome);

  // <nome>valor</nome>, the value escaped and encoded.
  void texto(std::string_view nome, std::string_view valor);
  // An amount in cents as a plain decimal with two places ("1234.05").
  void montante(std::string_view nome, std::int64_t centimos);
  // An integer in plain digits.
  void inteiro(std::string_view nome, std::int64_t valor);
  // yyyy-mm-dd
  void data(std::string_view nome, Data data);
  // yyyy-mm-ddThh:mm:ss
  void data_hora(std::string_view nome, Data data, int segundos_do_dia);

  // Writes out what is buffered; std::ios_base::failure when the destination refused it.
  void despejar();
  // Bytes produced so far, written or buffered.
  std::uint64_t bytes() const { return _despejados + _usado; }

 private:
  void _garantir(std::size_t n);
  void _bruto(std::string_view s);
  void _indentar();
  void _fim_linha();
  void _inicio(std::string_view nome);
  void _fim(std::string_view nome);
  void _texto_escapado(std::string_view valor);
  void _codigo(std::uint32_t ponto);

  std::ostream* _destino;
  Codificacao _codificacao;
  bool _crlf;
  int _nivel = 0;
  std::unique_ptr<char[]> _buffer;
  std::size_t _usado = 0;
  std::uint64_t _despejados = 0;
};

// Cents as a plain decimal with two places and a point ("-12.30").
std::string texto_centimos(std::int64_t centimos);
