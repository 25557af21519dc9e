/*
 * Converts between bytes and padded Base64 through one alphabet: encode indexes it directly, and
 * decode uses a reverse table built from it at compile time, so the two cannot disagree. Both work
 * on groups of three bytes and four characters, held in the low 24 bits of an integer.
 */
#include "codec/base64.h"

#include <array>
#include <cstdint>

namespace codec::base64 {
namespace {

constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps a character to its six bits: 'A' to 0, '/' to 63. Everything else, '=' included, stays -1,
// which is how decode refuses padding in the wrong place.
constexpr std::array<int8_t, 256> kValues = [] {
  std::array<int8_t, 256> v{};
  v.fill(-1);
  for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  return v;
}();

}  // namespace

std::string encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Goes through unsigned char because a negative char would be sign-extended and spoil the
  // neighbouring bits.
  auto at = [&](std::size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t n = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += kAlphabet[n >> 6 & 63];
    out += kAlphabet[n & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    uint32_t n = at(i) << 16;
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += "==";
  } else if (rest == 2) {
    // "fo" gives 0x666F00, whose first three sextets 25, 38 and 60 are written "Zm8", then "=".
    uint32_t n = at(i) << 16 | at(i + 1) << 8;
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += kAlphabet[n >> 6 & 63];
    out += '=';
  }
  return out;
}

std::optional<std::string> decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t pad = 0;
  if (!text.empty() && text.back() == '=') pad = text[text.size() - 2] == '=' ? 2 : 1;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    std::size_t used = last ? 4 - pad : 4;
    uint32_t n = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      int v = 0;
      if (k < used) {
        v = kValues[static_cast<unsigned char>(text[i + k])];
        if (v < 0) return std::nullopt;
      }
      n = n << 6 | static_cast<uint32_t>(v);
    }
    out += static_cast<char>(n >> 16 & 0xFF);
    if (used >= 3) out += static_cast<char>(n >> 8 & 0xFF);
    if (used == 4) out += static_cast<char>(n & 0xFF);
    // Bits that padding drops must be zero, or two texts would decode alike.
    if (used == 2 && (n & 0xFFFF) != 0) return std::nullopt;
    if (used == 3 && (n & 0xFF) != 0) return std::nullopt;
  }
  return out;
}

}  // namespace codec::base64
