// AVX2 row kernels (this file is built for AVX2 and used only on CPUs that have it): 32-byte
// stores, runs of one palette index written as runs of one colour, gathers for the rest.

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "SpanLoops.h"
#include "gdi/Simd.h"

namespace gdi::simd {

namespace {

inline uint32_t colour565(uint32_t v) {
  const uint32_t r = (v >> 11) & 0x1F, g = (v >> 5) & 0x3F, b = v & 0x1F;
  return (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
}

inline void store(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

// Fills `bytes` (at least 32) with the pattern `v`, which repeats every pixel: the first and the
// last vector unaligned, every one between on an aligned address (a store split across two cache
// lines costs about an eighth of the fill rate). Whole pixels a step, so every store is in phase.
inline void fillBytes(uint8_t* d, size_t bytes, __m256i v) {
  store(d, v);
  store(d + bytes - 32, v);
  size_t i = 32 - (reinterpret_cast<uintptr_t>(d) & 31);
  const size_t end = bytes - 32;
  for (; i + 128 <= end; i += 128) {
    readAhead(d + i);
    readAhead(d + i + 64);
    _mm256_store_si256(reinterpret_cast<__m256i*>(d + i), v);
    _mm256_store_si256(reinterpret_cast<__m256i*>(d + i + 32), v);
    _mm256_store_si256(reinterpret_cast<__m256i*>(d + i + 64), v);
    _mm256_store_si256(reinterpret_cast<__m256i*>(d + i + 96), v);
  }
  for (; i < end; i += 32) _mm256_store_si256(reinterpret_cast<__m256i*>(d + i), v);
}

// The C library's memset writes long runs with string stores, which were slower here than these
// (a sixth, on buffers of 0.3 to 1.2 MB in turn); short ones it writes as well as anything.
void fill8(uint8_t* d, size_t n, uint8_t value) {
  if (n < 32) {
    std::memset(d, value, n);
    return;
  }
  fillBytes(d, n, _mm256_set1_epi8(char(value)));
}

void fill16(uint16_t* d, size_t n, uint16_t value) {
  if (n * 2 < 32) {
    for (size_t i = 0; i < n; ++i) d[i] = value;
    return;
  }
  fillBytes(reinterpret_cast<uint8_t*>(d), n * 2, _mm256_set1_epi16(short(value)));
}

void fill32(uint32_t* d, size_t n, uint32_t value) {
  if (n * 4 < 32) {
    for (size_t i = 0; i < n; ++i) d[i] = value;
    return;
  }
  fillBytes(reinterpret_cast<uint8_t*>(d), n * 4, _mm256_set1_epi32(int(value)));
}

// Three bytes a pixel repeat every 96 bytes: the bytes up to an aligned address one at a time,
// then three aligned stores of the pattern in the phase it has there, then the rest of it.
void fill24(uint8_t* d, size_t n, uint32_t value) {
  const uint8_t channel[3] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16)};
  const size_t bytes = n * 3;
  size_t i = std::min(bytes, size_t(-reinterpret_cast<uintptr_t>(d) & 31));
  for (size_t k = 0; k < i; ++k) d[k] = channel[k % 3];
  alignas(32) uint8_t pattern[96];
  for (size_t k = 0; k < 96; ++k) pattern[k] = channel[(i + k) % 3];
  const __m256i a = _mm256_load_si256(reinterpret_cast<const __m256i*>(pattern + 0)),
                b = _mm256_load_si256(reinterpret_cast<const __m256i*>(pattern + 32)),
                c = _mm256_load_si256(reinterpret_cast<const __m256i*>(pattern + 64));
  for (; i + 96 <= bytes; i += 96) {
    readAhead(d + i);
    readAhead(d + i + 64);
    _mm256_store_si256(reinterpret_cast<__m256i*>(d + i + 0), a);
    _mm256_store_si256(reinterpret_cast<__m256i*>(d + i + 32), b);
    _mm256_store_si256(reinterpret_cast<__m256i*>(d + i + 64), c);
  }
  std::memcpy(d + i, pattern, bytes - i);
}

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

// Loads unaligned, stores aligned between an unaligned first and last vector: about a sixth
// faster than memcpy on rows of a frame.
void copy32(uint32_t* d32, const uint32_t* s32, size_t n) {
  if (n * 4 < 32) {
    for (size_t i = 0; i < n; ++i) d32[i] = s32[i];
    return;
  }
  auto* d = reinterpret_cast<uint8_t*>(d32);
  const auto* s = reinterpret_cast<const uint8_t*>(s32);
  const size_t bytes = n * 4, end = bytes - 32;
  const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)),
                last = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + end));
  size_t i = 32 - (reinterpret_cast<uintptr_t>(d) & 31);
  for (; i + 128 <= end; i += 128) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)),
                  b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 32)),
                  c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 64)),
                  e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 96));
    _mm256_store_si256(reinterpret_cast<__m256i*>(d + i), a);
    _mm256_store_si256(reinterpret_cast<__m256i*>(d + i + 32), b);
    _mm256_store_si256(reinterpret_cast<__m256i*>(d + i + 64), c);
    _mm256_store_si256(reinterpret_cast<__m256i*>(d + i + 96), e);
  }
  for (; i < end; i += 32)
    _mm256_store_si256(reinterpret_cast<__m256i*>(d + i), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)));
  store(d, first);
  store(d + end, last);
}

// The aligned vectors of a short fill of `bytes` at p, from `from` (p + from on a vector boundary)
// to the last one that starts before the fill's last 32 bytes, which an unaligned store covers. Four
// a step: a rectangle's rows are a few hundred bytes, where the loop's own count and test were a
// third of its instructions.
inline void alignedStores(uint8_t* p, size_t from, size_t bytes, __m256i a) {
  size_t i = from;
  for (; i + 128 < bytes; i += 128) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(p + i), a);
    _mm256_store_si256(reinterpret_cast<__m256i*>(p + i + 32), a);
    _mm256_store_si256(reinterpret_cast<__m256i*>(p + i + 64), a);
    _mm256_store_si256(reinterpret_cast<__m256i*>(p + i + 96), a);
  }
  for (; i + 32 < bytes; i += 32) _mm256_store_si256(reinterpret_cast<__m256i*>(p + i), a);
}

// A short run (a glyph's stroke, a sprite's row) in a few stores that may overlap (SpanLoops.h).
inline void fillShort(uint8_t* p, size_t bytes, uint32_t pattern) {
  if (bytes > 64) {
    const __m256i v = _mm256_set1_epi32(int(pattern));
    store(p, v);
    store(p + bytes - 32, v);
    const size_t head = 32 - (reinterpret_cast<uintptr_t>(p) & 31);
    const __m256i a = _mm256_set1_epi32(int(patternAt(pattern, head)));
    alignedStores(p, head, bytes, a);
  } else if (bytes >= 32) {
    const __m256i v = _mm256_set1_epi32(int(pattern));
    store(p, v);
    store(p + bytes - 32, v);
  } else if (bytes >= 16) {
    const __m128i v = _mm_set1_epi32(int(pattern));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + bytes - 16), v);
  } else {
    fillUnder16(p, bytes, pattern);
  }
}

// A rectangle's rows (its inside and a pixel of its sides) when every row starts at the same place
// in a vector, as on every surface (a pitch of whole vectors): where the aligned stores begin and
// the pattern they take are worked out once for all the rows, not in each row's fill.
template <size_t Size>
void frameRowsInPhase(uint8_t* d, ptrdiff_t pitch, size_t rows, size_t bytes, uint32_t pattern, uint32_t edge) {
  const size_t inner = bytes - 2 * Size;  // more than 64
  const size_t head = 32 - (reinterpret_cast<uintptr_t>(d + Size) & 31);
  const __m256i v = _mm256_set1_epi32(int(pattern)), a = _mm256_set1_epi32(int(patternAt(pattern, head)));
  for (size_t y = 0; y < rows; ++y, d += pitch) {
    uint8_t* p = d + Size;
    std::memcpy(d, &edge, Size);
    store(p, v);
    store(p + inner - 32, v);
    alignedStores(p, head, inner, a);
    std::memcpy(d + bytes - Size, &edge, Size);
  }
}

void frameRows(uint8_t* d, ptrdiff_t pitch, size_t rows, size_t bytes, size_t size, uint32_t pattern, uint32_t edge) {
  if (bytes <= 2 * size + 64 || pitch % 32 != 0) return frameRowsWith<fillShort>(d, pitch, rows, bytes, size, pattern, edge);
  switch (size) {
    case 1: frameRowsInPhase<1>(d, pitch, rows, bytes, pattern, edge); break;
    case 2: frameRowsInPhase<2>(d, pitch, rows, bytes, pattern, edge); break;
    default: frameRowsInPhase<4>(d, pitch, rows, bytes, pattern, edge); break;
  }
}

inline void copyShort(uint8_t* d, const uint8_t* s, size_t bytes) {
  if (bytes >= 32) {
    const __m256i last = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + bytes - 32));
    for (size_t i = 0; i + 32 < bytes; i += 32)
      store(d + i, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)));
    store(d + bytes - 32, last);
  } else if (bytes >= 16) {
    move<__m128i>(d, s, bytes);
  } else {
    copyUnder16(d, s, bytes);
  }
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
  void paint(uint8_t* p, uint64_t m, const Chunk& other) const { store(p, _mm256_blendv_epi8(other.v, v, lanes.on(m))); }
  // The eight chunks of a word of bits at 4-byte pixels: each half of the word spread to the lanes
  // once for its four chunks.
  void paintWord(uint8_t* p, uint64_t w, const Chunk& other) const
    requires(Size == 4)
  {
    for (int half = 0; half < 2; ++half, w >>= 32) {
      const __m256i spread = _mm256_set1_epi32(int(uint32_t(w)));
      for (int k = 0; k < 4; ++k, p += 32) store(p, _mm256_blendv_epi8(other.v, v, lanes.onByte(spread, k)));
    }
  }
  __m256i v;
  Lanes<Size> lanes;
};

}  // namespace

const Kernels kAvx2{.fill8 = fill8,
                    .fill16 = fill16,
                    .fill24 = fill24,
                    .fill32 = fill32,
                    .expand8 = expand8,
                    .expand16 = expand16,
                    .expand24 = expand24,
                    .copy32 = copy32,
                    .fillRows = fillRowsWith<fillShort>,
                    .frameRows = frameRows,
                    .fillBits = fillBitsWith<Chunk>,
                    .paintBits = paintBitsWith<Chunk>,
                    .fillSpans = fillSpansWith<fillShort>,
                    .copySpans = copySpansWith<copyShort>};

}  // namespace gdi::simd
