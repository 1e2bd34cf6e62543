/*
 * Hides one zlib stream behind Deflater: compress keeps calling deflate into a fixed 1 MiB buffer
 * and hands each filled portion to a sink. DeflatedTempFile joins a Deflater started at level 1 to
 * a tmpfile, writes every portion to it and counts the compressed bytes. start must come before
 * compress; end may be called more than once and the destructor calls it too.
 */
#include "ooxml/deflater.hpp"

#include <zlib.h>

#include "ooxml/error.hpp"

namespace ooxml::detail {

namespace {

constexpr std::size_t BLOCK = std::size_t{1} << 20;

}  // namespace

// Kept in the source file so that the header needs no zlib include.
struct Deflater::Stream {
  z_stream z{};
  bool open = false;
  std::string out = std::string(BLOCK, '\0');
};

Deflater::Deflater(std::string label) : _stream(std::make_unique<Stream>()), _label(std::move(label)) {}

Deflater::~Deflater() { end(); }

void Deflater::start(int level, int window_bits) {
  end();
  _stream->z = z_stream{};
  // Memory level 8 with the default strategy; `window_bits` chooses between raw deflate and a gzip
  // wrapper.
  if (deflateInit2(&_stream->z, level, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw Error("zlib: deflateInit2 falhou", _label);
  }
  _stream->open = true;
}

void Deflater::compress(std::string_view bytes, int flush, const std::function<void(std::string_view)>& sink) {
  z_stream& z = _stream->z;
  // zlib's input pointer is non-const, but deflate only reads through it.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  int status = Z_OK;
  do {
    z.next_out = reinterpret_cast<Bytef*>(_stream->out.data());
    z.avail_out = static_cast<uInt>(_stream->out.size());
    status = deflate(&z, flush);
    if (status == Z_STREAM_ERROR) throw Error("zlib: deflate falhou", _label);
    const std::size_t made = _stream->out.size() - z.avail_out;
    if (made) sink(std::string_view(_stream->out.data(), made));
  } while (z.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
}

void Deflater::reset() {
  if (deflateReset(&_stream->z) != Z_OK) throw Error("zlib: deflateReset falhou", _label);
}

void Deflater::end() {
  if (!_stream->open) return;
  deflateEnd(&_stream->z);
  _stream->open = false;
}

DeflatedTempFile::DeflatedTempFile(int window_bits, std::string label)
    : _file(std::tmpfile()), _deflater(label), _label(std::move(label)) {
  if (!_file) throw Error("não foi possível criar um ficheiro temporário", _label);
  _deflater.start(1, window_bits);
}

DeflatedTempFile::~DeflatedTempFile() {
  if (_file) std::fclose(_file);
}

void DeflatedTempFile::compress(std::string_view bytes, int flush) {
  _deflater.compress(bytes, flush, [&](std::string_view made) {
    // A short write throws, and `_written` counts only the bytes that reached the file.
    if (std::fwrite(made.data(), 1, made.size(), _file) != made.size()) {
      throw Error("falha a escrever o ficheiro temporário (disco cheio?)", _label);
    }
    _written += made.size();
  });
}

void DeflatedTempFile::end() {
  // Only the stream ends; the file stays open so the compressed bytes can be read back.
  _deflater.end();
  if (std::fflush(_file) != 0) throw Error("falha a escrever o ficheiro temporário (disco cheio?)", _label);
}

}  // namespace ooxml::detail
