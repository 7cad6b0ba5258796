// SSE2 row kernels: 16-byte stores, and runs of one palette index written as runs of one colour.

#include <emmintrin.h>

#include <cstring>

#include "ConvertLoops.h"
#include "Levels.h"
#include "SpanLoops.h"
#include "VectorLoops.h"

namespace gdi::simd {

namespace {

inline uint32_t colour565(uint32_t v) {
  const uint32_t r = (v >> 11) & 0x1F, g = (v >> 5) & 0x3F, b = v & 0x1F;
  return (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
}

inline void store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// Runs of one index are written as runs of its colour (the run's index and colour stay in
// registers); other stretches are looked up one pixel at a time.
void expand8(uint32_t* d, const uint8_t* s, size_t n, const uint32_t* table) {
  size_t i = 0;
  __m128i runIndex = _mm_set1_epi8(char(n ? s[0] : 0));
  __m128i runColour = _mm_set1_epi32(int(n ? table[s[0]] : 0));
  for (; i + 16 <= n; i += 16) {
    readAhead(d + i);
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, runIndex)) != 0xFFFF) {
      const __m128i first = _mm_set1_epi8(char(s[i]));
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, first)) != 0xFFFF) {
        for (size_t k = 0; k < 16; ++k) d[i + k] = table[s[i + k]];
        continue;
      }
      runIndex = first;
      runColour = _mm_set1_epi32(int(table[s[i]]));
    }
    store(d + i, runColour);
    store(d + i + 4, runColour);
    store(d + i + 8, runColour);
    store(d + i + 12, runColour);
  }
  for (; i < n; ++i) d[i] = table[s[i]];
}

// Eight pixels a step, each channel widened to 8 bits within the 16-bit lanes: red alone in the
// upper half of a pixel, green and blue in the lower, then interleaved into 32-bit pixels.
void expand16(uint32_t* d, const uint16_t* s, size_t n) {
  size_t i = 0;
  const __m128i f8 = _mm_set1_epi16(0xF8), fc = _mm_set1_epi16(0xFC), m3 = _mm_set1_epi16(3), m7 = _mm_set1_epi16(7);
  // Runs of one value (most of a frame) are written as runs of its colour, converted once: the
  // value of the current run and its colour stay in registers.
  __m128i runValue = _mm_set1_epi16(short(n ? s[0] : 0));
  __m128i runColour = _mm_set1_epi32(int(n ? colour565(s[0]) : 0));
  for (; i + 8 <= n; i += 8) {
    readAhead(d + i);
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(v, runValue)) == 0xFFFF) {
      store(d + i, runColour);
      store(d + i + 4, runColour);
      continue;
    }
    const __m128i first = _mm_set1_epi16(short(s[i]));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(v, first)) == 0xFFFF) {
      runValue = first;
      runColour = _mm_set1_epi32(int(colour565(s[i])));
      store(d + i, runColour);
      store(d + i + 4, runColour);
      continue;
    }
    const __m128i r = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, 8), f8), _mm_srli_epi16(v, 13));
    const __m128i g = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, 3), fc), _mm_and_si128(_mm_srli_epi16(v, 9), m3));
    const __m128i b = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(v, 3), f8), _mm_and_si128(_mm_srli_epi16(v, 2), m7));
    const __m128i gb = _mm_or_si128(_mm_slli_epi16(g, 8), b);
    store(d + i, _mm_unpacklo_epi16(gb, r));
    store(d + i + 4, _mm_unpackhi_epi16(gb, r));
  }
  for (; i < n; ++i) d[i] = colour565(s[i]);
}

// Four pixels (12 bytes) from three 32-bit loads, shifted into place.
void expand24(uint32_t* d, const uint8_t* s, size_t n) {
  size_t i = 0;
  for (; i + 4 <= n; i += 4, s += 12) {
    uint32_t w[3];
    std::memcpy(w, s, 12);
    const __m128i out = _mm_set_epi32(int(w[2] >> 8), int((w[1] >> 16) | ((w[2] & 0xFF) << 16)),
                                      int((w[0] >> 24) | ((w[1] & 0xFFFF) << 8)), int(w[0] & 0xFFFFFF));
    store(d + i, out);
  }
  for (; i < n; ++i, s += 3) d[i] = uint32_t(s[0]) | (uint32_t(s[1]) << 8) | (uint32_t(s[2]) << 16);
}

// Which lanes of a vector of `Size`-byte pixels a line of text's chunk sets (SpanLoops.h): each
// pixel's bit tested in its own lane. The constants are made once a call of the kernel.
template <size_t Size>
struct Lanes;
template <>
struct Lanes<1> {
  __m128i on(uint64_t m) const {
    const __m128i spread =
        _mm_set_epi64x(int64_t(((m >> 8) & 0xFF) * 0x0101010101010101u), int64_t((m & 0xFF) * 0x0101010101010101u));
    return _mm_cmpeq_epi8(_mm_and_si128(spread, bit), bit);
  }
  const __m128i bit = _mm_set1_epi64x(int64_t(0x8040201008040201u));
};
template <>
struct Lanes<2> {
  __m128i on(uint64_t m) const { return _mm_cmpeq_epi16(_mm_and_si128(_mm_set1_epi16(short(m)), bit), bit); }
  const __m128i bit = _mm_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128);
};
template <>
struct Lanes<4> {
  __m128i on(uint64_t m) const { return _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(int(m)), bit), bit); }
  const __m128i bit = _mm_setr_epi32(1, 2, 4, 8);
};

// The set lanes merged into what is there by masks (SSE2 has no blend).
template <size_t Size>
struct Chunk {
  static constexpr int kPixels = int(16 / Size);
  static constexpr size_t kSize = Size;
  explicit Chunk(uint32_t pattern) : v(_mm_set1_epi32(int(pattern))) {}
  void put(uint8_t* p, uint64_t m, bool full) const {
    if (full) return store(p, v);
    const __m128i on = lanes.on(m), old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    store(p, _mm_or_si128(_mm_and_si128(on, v), _mm_andnot_si128(on, old)));
  }
  // This chunk's value where the bits of m are set, the other's where they are clear.
  void paint(uint8_t* p, uint64_t m, const Chunk& other) const {
    const __m128i on = lanes.on(m);
    store(p, _mm_or_si128(_mm_and_si128(on, v), _mm_andnot_si128(on, other.v)));
  }
  __m128i v;
  Lanes<Size> lanes;
};

}  // namespace

// Every kernel but the byte fill: the plain loop's is the C library's memset, which these 16-byte
// stores did not beat (4 to 14 % slower, timed in turn on buffers of 0.3 to 1.2 MB filled in turn).
const Kernels kSse2{.fill16 = fillPixels<V128, uint16_t>,
                    .fill24 = fill24<V128>,
                    .fill32 = fillPixels<V128, uint32_t>,
                    .expand8 = expand8,
                    .expand16 = expand16,
                    .expand24 = expand24,
                    .expand15 = expand15Loop,
                    .expand30 = expand30Loop,
                    .pack16 = pack16Loop,
                    .copy32 = copy32<V128>,
                    .fillRows = fillRows<V128>,
                    .frameRows = frameRows<V128>,
                    .fillBits = fillBitsWith<Chunk>,
                    .paintBits = paintBitsWith<Chunk>,
                    .fillSpans = fillSpans<V128>,
                    .copySpans = copySpans<V128>};

}  // namespace gdi::simd
