// AVX2 row kernels (this file is built for AVX2 and used only on CPUs that have it): 32-byte
// stores, runs of one palette index written as runs of one colour, gathers for the rest.

#include <immintrin.h>

#include <cstring>

#include "Levels.h"
#include "SpanLoops.h"
#include "VectorLoops.h"

namespace gdi::simd {

namespace {

inline uint32_t colour565(uint32_t v) {
  const uint32_t r = (v >> 11) & 0x1F, g = (v >> 5) & 0x3F, b = v & 0x1F;
  return (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
}

inline void store(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

// Runs of one index are written as runs of its colour (the run's index and colour stay in
// registers); a stretch of two indices as a blend of their two colours (gathers cost several times
// as much on the lines of text and the edges of shapes that make most of these); others are
// gathered from the table.
void expand8(uint32_t* d, const uint8_t* s, size_t n, const uint32_t* table) {
  size_t i = 0;
  const int* t = reinterpret_cast<const int*>(table);
  __m256i runIndex = _mm256_set1_epi8(char(n ? s[0] : 0));
  __m256i runColour = _mm256_set1_epi32(n ? t[s[0]] : 0);
  for (; i + 32 <= n; i += 32) {
    readAhead(d + i);
    readAhead(d + i + 16);
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, runIndex)) != -1) {
      const __m256i first = _mm256_set1_epi8(char(s[i]));
      const __m256i isFirst = _mm256_cmpeq_epi8(v, first);
      const uint32_t others = ~uint32_t(_mm256_movemask_epi8(isFirst));
      if (others) {
        // Two indices (a glyph on its background, a shape's edge): each pixel one of two colours.
        const uint8_t second = s[i + size_t(__builtin_ctz(others))];
        if (_mm256_movemask_epi8(_mm256_or_si256(isFirst, _mm256_cmpeq_epi8(v, _mm256_set1_epi8(char(second))))) ==
            -1) {
          const __m256i a = _mm256_set1_epi32(t[s[i]]), b = _mm256_set1_epi32(t[second]);
          const __m128i low = _mm256_castsi256_si128(isFirst), high = _mm256_extracti128_si256(isFirst, 1);
          store(d + i, _mm256_blendv_epi8(b, a, _mm256_cvtepi8_epi32(low)));
          store(d + i + 8, _mm256_blendv_epi8(b, a, _mm256_cvtepi8_epi32(_mm_srli_si128(low, 8))));
          store(d + i + 16, _mm256_blendv_epi8(b, a, _mm256_cvtepi8_epi32(high)));
          store(d + i + 24, _mm256_blendv_epi8(b, a, _mm256_cvtepi8_epi32(_mm_srli_si128(high, 8))));
          continue;
        }
        for (size_t k = 0; k < 32; k += 8) {
          const __m256i index = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + i + k)));
          store(d + i + k, _mm256_i32gather_epi32(t, index, 4));
        }
        continue;
      }
      runIndex = first;
      runColour = _mm256_set1_epi32(t[s[i]]);
    }
    store(d + i, runColour);
    store(d + i + 8, runColour);
    store(d + i + 16, runColour);
    store(d + i + 24, runColour);
  }
  for (; i < n; ++i) d[i] = table[s[i]];
}

// Sixteen pixels converted at a time, each channel widened to 8 bits within the 16-bit lanes: red
// alone in the upper half of a pixel, green and blue in the lower, then interleaved into 32-bit pixels.
void expand16(uint32_t* d, const uint16_t* s, size_t n) {
  size_t i = 0;
  const __m256i f8 = _mm256_set1_epi16(0xF8), fc = _mm256_set1_epi16(0xFC), m3 = _mm256_set1_epi16(3),
                m7 = _mm256_set1_epi16(7);
  // Runs of one value (most of a frame) are written as runs of its colour, converted once: the
  // value of the current run and its colour stay in registers.
  __m256i runValue = _mm256_set1_epi16(short(n ? s[0] : 0));
  __m256i runColour = _mm256_set1_epi32(int(n ? colour565(s[0]) : 0));
  // Sixteen pixels at `at`, loaded as v: the current run, a new one, or each pixel converted.
  auto sixteen = [&](size_t at, __m256i v) {
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi16(v, runValue)) == -1) {
      store(d + at, runColour);
      store(d + at + 8, runColour);
      return;
    }
    const __m256i first = _mm256_set1_epi16(short(s[at]));
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi16(v, first)) == -1) {
      runValue = first;
      runColour = _mm256_set1_epi32(int(colour565(s[at])));
      store(d + at, runColour);
      store(d + at + 8, runColour);
      return;
    }
    const __m256i r = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(v, 8), f8), _mm256_srli_epi16(v, 13));
    const __m256i g =
        _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(v, 3), fc), _mm256_and_si256(_mm256_srli_epi16(v, 9), m3));
    const __m256i b =
        _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(v, 3), f8), _mm256_and_si256(_mm256_srli_epi16(v, 2), m7));
    const __m256i gb = _mm256_or_si256(_mm256_slli_epi16(g, 8), b);
    const __m256i lo = _mm256_unpacklo_epi16(gb, r), hi = _mm256_unpackhi_epi16(gb, r);  // by 128-bit lane
    store(d + at, _mm256_permute2x128_si256(lo, hi, 0x20));
    store(d + at + 8, _mm256_permute2x128_si256(lo, hi, 0x31));
  };
  // Thirty-two pixels a step while the run goes on, one test for both halves: timed here on rows of
  // one value, a fifth to two fifths faster than sixteen a step.
  for (; i + 32 <= n; i += 32) {
    readAhead(d + i);
    readAhead(d + i + 16);
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)),
                  w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 16));
    if (_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi16(v, runValue), _mm256_cmpeq_epi16(w, runValue))) ==
        -1) {
      store(d + i, runColour);
      store(d + i + 8, runColour);
      store(d + i + 16, runColour);
      store(d + i + 24, runColour);
      continue;
    }
    sixteen(i, v);
    sixteen(i + 16, w);
  }
  if (i + 16 <= n) {
    sixteen(i, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)));
    i += 16;
  }
  for (; i < n; ++i) d[i] = colour565(s[i]);
}

// Eight pixels (24 bytes) a step: the 32-bit words spread over the two lanes, then each lane's
// bytes shuffled into four pixels. A step reads 32 bytes, so it runs while that many are left.
void expand24(uint32_t* d, const uint8_t* s, size_t n) {
  size_t i = 0;
  const __m256i spread = _mm256_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0);
  const __m256i shuffle = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                           0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  for (; i + 11 <= n; i += 8, s += 24) {
    readAhead(d + i);
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
    store(d + i, _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(v, spread), shuffle));
  }
  for (; i < n; ++i, s += 3) d[i] = uint32_t(s[0]) | (uint32_t(s[1]) << 8) | (uint32_t(s[2]) << 16);
}

// Which lanes of a vector of `Size`-byte pixels a line of text's chunk sets (SpanLoops.h): each
// pixel's bit tested in its own lane. The constants are made once a call of the kernel.
template <size_t Size>
struct Lanes;
template <>
struct Lanes<1> {
  __m256i on(uint64_t m) const {
    return _mm256_cmpeq_epi8(_mm256_and_si256(_mm256_shuffle_epi8(_mm256_set1_epi32(int(m)), order), bit), bit);
  }
  const __m256i order =
      _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
  const __m256i bit = _mm256_set1_epi64x(int64_t(0x8040201008040201u));
};
template <>
struct Lanes<2> {
  __m256i on(uint64_t m) const { return _mm256_cmpeq_epi16(_mm256_and_si256(_mm256_set1_epi16(short(m)), bit), bit); }
  const __m256i bit =
      _mm256_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, short(0x8000));
};
template <>
struct Lanes<4> {
  __m256i on(uint64_t m) const { return _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(int(m)), bit), bit); }
  // Lanes of the k-th byte of 32 bits spread to every lane: lane i tests bit 8k + i.
  __m256i onByte(__m256i spread, int k) const { return _mm256_cmpeq_epi32(_mm256_and_si256(spread, at[k]), at[k]); }
  const __m256i bit = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
  const __m256i at[4] = {bit, _mm256_slli_epi32(bit, 8), _mm256_slli_epi32(bit, 16), _mm256_slli_epi32(bit, 24)};
};

template <size_t Size>
struct Chunk {
  static constexpr int kPixels = int(32 / Size);
  static constexpr size_t kSize = Size;
  explicit Chunk(uint32_t pattern) : v(_mm256_set1_epi32(int(pattern))) {}
  void put(uint8_t* p, uint64_t m, bool full) const {
    if (full) return store(p, v);
    store(p, _mm256_blendv_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), v, lanes.on(m)));
  }
  // This chunk's value where the bits of m are set, the other's where they are clear.
  void paint(uint8_t* p, uint64_t m, const Chunk& other) const {
    store(p, _mm256_blendv_epi8(other.v, v, lanes.on(m)));
  }
  // The eight chunks of a word of bits at 4-byte pixels: each half of the word spread to the lanes
  // once for its four chunks.
  void paintWord(uint8_t* p, uint64_t w, const Chunk& other) const requires(Size == 4) {
    for (int half = 0; half < 2; ++half, w >>= 32) {
      const __m256i spread = _mm256_set1_epi32(int(uint32_t(w)));
      for (int k = 0; k < 4; ++k, p += 32) store(p, _mm256_blendv_epi8(other.v, v, lanes.onByte(spread, k)));
    }
  }
  __m256i v;
  Lanes<Size> lanes;
};

}  // namespace

// Every kernel, the byte fill too: the C library's memset, which SSE2 takes from the plain loops,
// writes long runs with string stores, slower here than these 32-byte stores (a sixth, on buffers of
// 0.3 to 1.2 MB in turn); short ones it writes as well as anything, and the byte fill leaves those
// to it.
const Kernels kAvx2{.fill8 = fillPixels<V256, uint8_t>,
                    .fill16 = fillPixels<V256, uint16_t>,
                    .fill24 = fill24<V256>,
                    .fill32 = fillPixels<V256, uint32_t>,
                    .expand8 = expand8,
                    .expand16 = expand16,
                    .expand24 = expand24,
                    .copy32 = copy32<V256>,
                    .fillRows = fillRows<V256>,
                    .frameRows = frameRows<V256>,
                    .fillBits = fillBitsWith<Chunk>,
                    .paintBits = paintBitsWith<Chunk>,
                    .fillSpans = fillSpans<V256>,
                    .copySpans = copySpans<V256>};

}  // namespace gdi::simd
