/*
 * Draws the logo by sampling a colour function over the unit square and encodes the result by hand
 * as a PNG: RGBA scanlines are compressed with zlib and wrapped in IHDR, IDAT and IEND chunks,
 * each with a length and a CRC. logotipo_ico renders four sizes and packs those PNG streams into
 * an icon file behind a little-endian directory. Big-endian writes serve the PNG and little-endian
 * writes serve the icon.
 */
#include "logotipo.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>
#include <vector>

#include <zlib.h>

namespace {

// Channels are doubles so that supersampled values can be summed and averaged before rounding.
struct Cor {
  double r, g, b, a;
};

constexpr Cor AZUL{0x1F, 0x38, 0x64, 255};
constexpr Cor BRANCO{255, 255, 255, 255};
constexpr Cor DOURADO{0xC9, 0xA2, 0x27, 255};
constexpr Cor TRANSPARENTE{0, 0, 0, 0};

// The colour at a point of the unit square (0..1 on both axes).
Cor cor_em(double x, double y) {
  const double raio_canto = 0.18;
  const double cx = std::clamp(x, raio_canto, 1 - raio_canto);
  const double cy = std::clamp(y, raio_canto, 1 - raio_canto);
  if (std::hypot(x - cx, y - cy) > raio_canto) return TRANSPARENTE;
  const double dx = x - 0.5;
  const double dy = y - 0.5;
  const double distancia = std::hypot(dx, dy);
  const double angulo = std::atan2(dy, dx) * 180 / std::numbers::pi;
  if (std::hypot(x - 0.70, y - 0.5) < 0.085) return DOURADO;
  if (distancia > 0.22 && distancia < 0.34 && std::abs(angulo) > 38) return BRANCO;
  return AZUL;
}

// Most significant byte first, as PNG integers are stored.
void acrescentar_u32(std::string& saida, std::uint32_t valor) {
  for (int deslocamento = 24; deslocamento >= 0; deslocamento -= 8) saida += static_cast<char>((valor >> deslocamento) & 0xFF);
}

// The length counts only the data, while the CRC covers the four type bytes plus the data, so the
// type is prefixed to the body before hashing.
void acrescentar_bloco(std::string& saida, const char* tipo, const std::string& dados) {
  acrescentar_u32(saida, static_cast<std::uint32_t>(dados.size()));
  std::string corpo = std::string(tipo, 4) + dados;
  saida += corpo;
  acrescentar_u32(saida, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(corpo.data()),
                                                          static_cast<uInt>(corpo.size()))));
}

// Least significant byte first, as the icon header and directory are stored.
void acrescentar_le(std::string& saida, std::uint32_t valor, int bytes) {
  for (int i = 0; i < bytes; ++i) saida += static_cast<char>((valor >> (8 * i)) & 0xFF);
}

}  // namespace

// Each pixel takes 4×4 samples at sub-pixel centres. Colours are weighted by alpha, so transparent
// samples do not darken the edges. Each channel is the weighted sum divided by total alpha, and
// alpha is the mean. Example: 8 navy samples and 8 transparent ones give navy RGB with alpha
// lround(127.5) = 128.
std::string logotipo_png(int lado) {
  constexpr int AMOSTRAS = 4;  // supersampling per axis, for smooth edges
  std::string linhas;
  for (int y = 0; y < lado; ++y) {
    // Each scanline begins with its filter byte, so a row is lado*4+1 bytes.
    linhas += '\0';  // filter: none
    for (int x = 0; x < lado; ++x) {
      Cor soma{0, 0, 0, 0};
      for (int sy = 0; sy < AMOSTRAS; ++sy) {
        for (int sx = 0; sx < AMOSTRAS; ++sx) {
          const Cor c = cor_em((x + (sx + 0.5) / AMOSTRAS) / lado, (y + (sy + 0.5) / AMOSTRAS) / lado);
          soma = {soma.r + c.r * c.a, soma.g + c.g * c.a, soma.b + c.b * c.a, soma.a + c.a};
        }
      }
      const double alfa = soma.a / (AMOSTRAS * AMOSTRAS);
      for (double canal : {soma.r, soma.g, soma.b}) {
        linhas += static_cast<char>(soma.a > 0 ? std::lround(canal / soma.a) : 0);
      }
      linhas += static_cast<char>(std::lround(alfa));
    }
  }
  // compressBound sizes the buffer for the worst case. compress2 writes the real size back into
  // tamanho, and the buffer is trimmed to it.
  uLongf tamanho = compressBound(static_cast<uLong>(linhas.size()));
  std::string comprimido(tamanho, '\0');
  if (compress2(reinterpret_cast<Bytef*>(comprimido.data()), &tamanho, reinterpret_cast<const Bytef*>(linhas.data()),
                static_cast<uLong>(linhas.size()), 9) != Z_OK) {
    throw std::runtime_error("falha ao comprimir o logótipo");
  }
  comprimido.resize(tamanho);

  std::string png = "\x89PNG\r\n\x1a\n";
  std::string cabecalho;
  acrescentar_u32(cabecalho, static_cast<std::uint32_t>(lado));
  acrescentar_u32(cabecalho, static_cast<std::uint32_t>(lado));
  cabecalho += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter, no interlace
  acrescentar_bloco(png, "IHDR", cabecalho);
  acrescentar_bloco(png, "IDAT", comprimido);
  acrescentar_bloco(png, "IEND", "");
  return png;
}

// The header is 6 bytes and is followed by one 16-byte entry per size, so the first image starts
// at 6+16*4 = 70. Each later offset adds the previous PNG's length, and the images are appended in
// the same order as the entries.
std::string logotipo_ico() {
  constexpr std::array<int, 4> LADOS = {256, 48, 32, 16};
  std::vector<std::string> imagens;
  for (int lado : LADOS) imagens.push_back(logotipo_png(lado));
  std::string ico;
  acrescentar_le(ico, 0, 2);
  acrescentar_le(ico, 1, 2);  // icon
  acrescentar_le(ico, LADOS.size(), 2);
  std::uint32_t deslocamento = 6 + 16 * LADOS.size();
  for (std::size_t i = 0; i < LADOS.size(); ++i) {
    acrescentar_le(ico, LADOS[i] % 256, 1);  // 256 is written as 0
    acrescentar_le(ico, LADOS[i] % 256, 1);
    acrescentar_le(ico, 0, 2);  // no palette, reserved
    acrescentar_le(ico, 1, 2);  // planes
    acrescentar_le(ico, 32, 2);  // bits per pixel
    acrescentar_le(ico, static_cast<std::uint32_t>(imagens[i].size()), 4);
    acrescentar_le(ico, deslocamento, 4);
    deslocamento += static_cast<std::uint32_t>(imagens[i].size());
  }
  for (const std::string& imagem : imagens) ico += imagem;
  return ico;
}
