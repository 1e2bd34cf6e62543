#pragma once

// One zlib deflate stream, for the zip writer and for the stores that compress rows into a
// temporary file: the compressor loop lives here once.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ooxml::detail {

// zlib's window-bits value for raw deflate (what a zip entry holds) and for a gzip wrapper.
inline constexpr int RAW_DEFLATE = -15;
inline constexpr int GZIP_DEFLATE = 15 + 16;

// A deflate stream handing its output to a sink a block at a time.
class Deflater {
 public:
  // `label` names the stream in errors.
  explicit Deflater(std::string label);
  ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // Starts a stream (ending any open one); throws Error when zlib refuses.
  void start(int level, int window_bits);
  // Compresses `bytes` with zlib's `flush` (Z_NO_FLUSH, Z_SYNC_FLUSH, Z_FINISH), the output to `sink`.
  void compress(std::string_view bytes, int flush, const std::function<void(std::string_view)>& sink);
  // Forgets the history, as after a sync flush whose following bytes were compressed elsewhere.
  void reset();
  // Ends the stream.
  void end();

 private:
  struct Stream;
  std::unique_ptr<Stream> _stream;
  std::string _label;
};

// An anonymous temporary file receiving the output of a deflate stream: the system removes it
// when it is closed, also after a crash.
class DeflatedTempFile {
 public:
  // Creates the file and starts the stream; throws Error naming `label` when it cannot.
  DeflatedTempFile(int window_bits, std::string label);
  ~DeflatedTempFile();
  DeflatedTempFile(const DeflatedTempFile&) = delete;
  DeflatedTempFile& operator=(const DeflatedTempFile&) = delete;

  // Compresses `bytes` into the file at the fast level (compression is what writing a big sheet
  // spends its time on).
  void compress(std::string_view bytes, int flush);
  // Ends the stream and flushes the file.
  void end();
  // Compressed bytes written so far.
  std::uint64_t compressed_size() const noexcept { return _written; }
  // The file, for reading back once ended.
  std::FILE* file() const noexcept { return _file; }

 private:
  std::FILE* _file = nullptr;
  Deflater _deflater;
  std::string _label;
  std::uint64_t _written = 0;
};

}  // namespace ooxml::detail
