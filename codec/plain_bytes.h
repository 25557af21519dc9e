// Runs of bytes that a JSON string holds as they are, found many at a time:
// what the scanner passes over and the escaper copies without a look at each.
// Inline, since both take them for every string, most of them short.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace codec::plain_bytes {

namespace detail {

// Sixteen bytes are tried at once where SSE2 is there, then eight, then one
// by one; a step that meets a special byte ends at the first one. In the
// eight-byte step a byte's high bit is set in `special` when the byte is
// special; subtracting can borrow into the next byte only from a byte that
// is itself special, so the lowest bit set is the first special byte.
static_assert(std::endian::native == std::endian::little, "the first byte of a word is its lowest");

template <bool Ascii>
inline const unsigned char* run(const unsigned char* p, const unsigned char* end) {
#ifdef __SSE2__
  const __m128i below = _mm_set1_epi8(0x1F), quotes = _mm_set1_epi8('"'), backslashes = _mm_set1_epi8('\\');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // As signed bytes, those of 0x80 and above are below 0x20 too.
    const __m128i control = Ascii ? _mm_cmplt_epi8(v, _mm_set1_epi8(0x20)) : _mm_cmpeq_epi8(_mm_min_epu8(v, below), v);
    const __m128i special = _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(v, quotes), _mm_cmpeq_epi8(v, backslashes)));
    if (const int marked = _mm_movemask_epi8(special)) return p + std::countr_zero(static_cast<unsigned>(marked));
    p += 16;
  }
#endif
  constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
  while (end - p >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    const std::uint64_t quote = w ^ (ones * '"'), backslash = w ^ (ones * '\\');
    const std::uint64_t special =
        Ascii ? w | (w - ones * 0x20) | (quote - ones) | (backslash - ones)
              : ((w - ones * 0x20) & ~w) | ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash);
    if (const std::uint64_t marked = special & highs) return p + std::countr_zero(marked) / 8;
    p += 8;
  }
  while (p < end && *p >= 0x20 && (!Ascii || *p < 0x80) && *p != '"' && *p != '\\') ++p;
  return p;
}

}  // namespace detail

// The end of the run at `p` of bytes that need no escape: none below 0x20,
// no '"' and no '\\'.
inline const unsigned char* unescaped_run(const unsigned char* p, const unsigned char* end) {
  return detail::run<false>(p, end);
}

// The end of the run at `p` of printable ASCII other than '"' and '\\' (what
// needs neither an escape nor a UTF-8 check).
inline const unsigned char* ascii_run(const unsigned char* p, const unsigned char* end) {
  return detail::run<true>(p, end);
}

}  // namespace codec::plain_bytes
