#pragma once
// The fill and copy bodies of the vector levels, each written once over the width of a vector: a
// width is a type with the few operations they need (V128 for SSE2, V256 for AVX2, which exists only
// in files built for AVX2). Everything here is in an unnamed namespace, so that each level's file
// keeps its own copy built with its own instructions: one copy shared by the linker could be
// another level's, which this CPU may not have.

#include <emmintrin.h>
#include <xmmintrin.h>
#ifdef __AVX2__
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace gdi::simd {

namespace {

struct V128 {
  using Reg = __m128i;
  static constexpr size_t kBytes = 16;
  static Reg splat(uint8_t v) { return _mm_set1_epi8(char(v)); }
  static Reg splat(uint16_t v) { return _mm_set1_epi16(short(v)); }
  static Reg splat(uint32_t v) { return _mm_set1_epi32(int(v)); }
  static Reg load(const void* p) { return _mm_loadu_si128(static_cast<const Reg*>(p)); }
  static Reg loadAligned(const void* p) { return _mm_load_si128(static_cast<const Reg*>(p)); }
  static void store(void* p, Reg v) { _mm_storeu_si128(static_cast<Reg*>(p), v); }
  static void storeAligned(void* p, Reg v) { _mm_store_si128(static_cast<Reg*>(p), v); }
};

#ifdef __AVX2__
struct V256 {
  using Reg = __m256i;
  static constexpr size_t kBytes = 32;
  static Reg splat(uint8_t v) { return _mm256_set1_epi8(char(v)); }
  static Reg splat(uint16_t v) { return _mm256_set1_epi16(short(v)); }
  static Reg splat(uint32_t v) { return _mm256_set1_epi32(int(v)); }
  static Reg load(const void* p) { return _mm256_loadu_si256(static_cast<const Reg*>(p)); }
  static Reg loadAligned(const void* p) { return _mm256_load_si256(static_cast<const Reg*>(p)); }
  static void store(void* p, Reg v) { _mm256_storeu_si256(static_cast<Reg*>(p), v); }
  static void storeAligned(void* p, Reg v) { _mm256_store_si256(static_cast<Reg*>(p), v); }
};
#endif

// Long stores ask for the line this far ahead to be read into the cache before they reach it: a
// store to a line the core already holds needs no request of its own. Timed in turn with the plain
// loops on frames of 0.3 to 3 MB, fills ran 2 to 9 % faster with the line 2 KB ahead (1 KB: less;
// 4 KB, a page ahead: slower than none) and the palette present 2 to 4 %; copies gained nothing.
// A hint: it never faults, even past the end.
inline constexpr size_t kStoreAhead = 2048;
inline void readAhead(const void* p) { _mm_prefetch(static_cast<const char*>(p) + kStoreAhead, _MM_HINT_T0); }

// The lines of `bytes` at p (a whole number of lines, or less than one) asked for ahead.
template <size_t Bytes>
inline void readAheadLines(const uint8_t* p) {
  for (size_t line = 0; line < Bytes; line += 64) readAhead(p + line);
}

// Fills `bytes` (at least one vector) with the pattern `v`, which repeats every pixel: the first and
// the last vector unaligned, every one between on an aligned address (a store split across two
// cache lines costs about an eighth of the fill rate), four a step. Whole pixels a step, so every
// store is in phase.
template <typename V>
inline void fillBytes(uint8_t* d, size_t bytes, typename V::Reg v) {
  constexpr size_t w = V::kBytes;
  V::store(d, v);
  V::store(d + bytes - w, v);
  size_t i = w - (reinterpret_cast<uintptr_t>(d) & (w - 1));
  const size_t end = bytes - w;
  for (; i + 4 * w <= end; i += 4 * w) {
    readAheadLines<4 * w>(d + i);
    V::storeAligned(d + i, v);
    V::storeAligned(d + i + w, v);
    V::storeAligned(d + i + 2 * w, v);
    V::storeAligned(d + i + 3 * w, v);
  }
  for (; i < end; i += w) V::storeAligned(d + i, v);
}

// n pixels of one value: rows shorter than a vector one pixel at a time (bytes through the C
// library, which writes short runs as well as anything).
template <typename V, typename P>
void fillPixels(P* d, size_t n, P value) {
  if (n * sizeof(P) < V::kBytes) {
    if constexpr (sizeof(P) == 1) {
      std::memset(d, value, n);
    } else {
      for (size_t i = 0; i < n; ++i) d[i] = value;
    }
    return;
  }
  fillBytes<V>(reinterpret_cast<uint8_t*>(d), n * sizeof(P), V::splat(value));
}

// Three bytes a pixel repeat every three vectors: the bytes up to an aligned address one at a time,
// then three aligned stores of the pattern in the phase it has there, then the rest of it.
template <typename V>
void fill24(uint8_t* d, size_t n, uint32_t value) {
  constexpr size_t w = V::kBytes;
  const uint8_t channel[3] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16)};
  const size_t bytes = n * 3;
  size_t i = std::min(bytes, size_t(-reinterpret_cast<uintptr_t>(d) & (w - 1)));
  for (size_t k = 0; k < i; ++k) d[k] = channel[k % 3];
  alignas(w) uint8_t pattern[3 * w];
  for (size_t k = 0; k < 3 * w; ++k) pattern[k] = channel[(i + k) % 3];
  const typename V::Reg a = V::loadAligned(pattern), b = V::loadAligned(pattern + w),
                        c = V::loadAligned(pattern + 2 * w);
  for (; i + 3 * w <= bytes; i += 3 * w) {
    readAheadLines<3 * w>(d + i);
    V::storeAligned(d + i, a);
    V::storeAligned(d + i + w, b);
    V::storeAligned(d + i + 2 * w, c);
  }
  std::memcpy(d + i, pattern, bytes - i);
}

// Loads unaligned, stores aligned between an unaligned first and last vector: about a sixth
// faster than memcpy on rows of a frame.
template <typename V>
void copy32(uint32_t* d32, const uint32_t* s32, size_t n) {
  constexpr size_t w = V::kBytes;
  if (n * 4 < w) {
    for (size_t i = 0; i < n; ++i) d32[i] = s32[i];
    return;
  }
  auto* d = reinterpret_cast<uint8_t*>(d32);
  const auto* s = reinterpret_cast<const uint8_t*>(s32);
  const size_t bytes = n * 4, end = bytes - w;
  const typename V::Reg first = V::load(s), last = V::load(s + end);
  size_t i = w - (reinterpret_cast<uintptr_t>(d) & (w - 1));
  for (; i + 4 * w <= end; i += 4 * w) {
    const typename V::Reg a = V::load(s + i), b = V::load(s + i + w), c = V::load(s + i + 2 * w),
                          e = V::load(s + i + 3 * w);
    V::storeAligned(d + i, a);
    V::storeAligned(d + i + w, b);
    V::storeAligned(d + i + 2 * w, c);
    V::storeAligned(d + i + 3 * w, e);
  }
  for (; i < end; i += w) V::storeAligned(d + i, V::load(s + i));
  V::store(d, first);
  V::store(d + end, last);
}

// Spans are short (a glyph's strokes, a sprite's rows): each is written with a few stores that may
// overlap, the last one ending where the span ends. An overlapping store writes the same bytes again,
// as the pattern repeats every pixel and every offset is whole pixels. These take 1 to 15 bytes.
inline void fillUnder16(uint8_t* p, size_t bytes, uint32_t pattern) {
  if (bytes >= 8) {
    const uint64_t q = pattern * 0x100000001ull;
    std::memcpy(p, &q, 8);
    std::memcpy(p + bytes - 8, &q, 8);
  } else if (bytes >= 4) {
    std::memcpy(p, &pattern, 4);
    std::memcpy(p + bytes - 4, &pattern, 4);
  } else if (bytes >= 2) {
    const uint16_t h = uint16_t(pattern);
    std::memcpy(p, &h, 2);
    std::memcpy(p + bytes - 2, &h, 2);
  } else {
    *p = uint8_t(pattern);
  }
}

// The pattern as it stands `offset` bytes into a span: the span's first pixel lies on any byte, so
// a store on an aligned address inside it takes the pattern turned to that byte.
inline uint32_t patternAt(uint32_t pattern, size_t offset) {
  const unsigned turn = 8 * unsigned(offset & 3);
  return turn ? (pattern >> turn) | (pattern << (32 - turn)) : pattern;
}

// `bytes` (at least sizeof(T), at most twice it) copied as a first and a last T.
template <typename T>
inline void move(uint8_t* d, const uint8_t* s, size_t bytes) {
  T a, b;
  std::memcpy(&a, s, sizeof a);
  std::memcpy(&b, s + bytes - sizeof b, sizeof b);
  std::memcpy(d, &a, sizeof a);
  std::memcpy(d + bytes - sizeof b, &b, sizeof b);
}

inline void copyUnder16(uint8_t* d, const uint8_t* s, size_t bytes) {
  if (bytes >= 8) {
    move<uint64_t>(d, s, bytes);
  } else if (bytes >= 4) {
    move<uint32_t>(d, s, bytes);
  } else if (bytes >= 2) {
    move<uint16_t>(d, s, bytes);
  } else {
    *d = *s;
  }
}

// The aligned vectors of a short fill of `bytes` at p, from `from` (p + from on a vector boundary)
// to the last one that starts before the fill's last vector, which an unaligned store covers. Four
// a step: a rectangle's rows are a few hundred bytes, where the loop's own count and test were a
// third of its instructions.
template <typename V>
inline void alignedStores(uint8_t* p, size_t from, size_t bytes, typename V::Reg a) {
  constexpr size_t w = V::kBytes;
  size_t i = from;
  for (; i + 4 * w < bytes; i += 4 * w) {
    V::storeAligned(p + i, a);
    V::storeAligned(p + i + w, a);
    V::storeAligned(p + i + 2 * w, a);
    V::storeAligned(p + i + 3 * w, a);
  }
  for (; i + w < bytes; i += w) V::storeAligned(p + i, a);
}

// A short run under one vector: two 16-byte stores where the vector is wider and the run that long.
template <typename V>
inline void fillBelow(uint8_t* p, size_t bytes, uint32_t pattern) {
  if constexpr (V::kBytes > 16) {
    if (bytes >= 16) {
      const __m128i v = _mm_set1_epi32(int(pattern));
      V128::store(p, v);
      V128::store(p + bytes - 16, v);
      return;
    }
  }
  fillUnder16(p, bytes, pattern);
}

// A short run (a glyph's stroke, a sprite's row) in a few stores that may overlap.
template <typename V>
inline void fillShort(uint8_t* p, size_t bytes, uint32_t pattern) {
  constexpr size_t w = V::kBytes;
  if (bytes > 2 * w) {
    const typename V::Reg v = V::splat(pattern);
    V::store(p, v);
    V::store(p + bytes - w, v);
    const size_t head = w - (reinterpret_cast<uintptr_t>(p) & (w - 1));
    alignedStores<V>(p, head, bytes, V::splat(patternAt(pattern, head)));
  } else if (bytes >= w) {
    const typename V::Reg v = V::splat(pattern);
    V::store(p, v);
    V::store(p + bytes - w, v);
  } else {
    fillBelow<V>(p, bytes, pattern);
  }
}

template <typename V>
inline void copyShort(uint8_t* d, const uint8_t* s, size_t bytes) {
  constexpr size_t w = V::kBytes;
  if (bytes >= w) {
    const typename V::Reg last = V::load(s + bytes - w);
    for (size_t i = 0; i + w < bytes; i += w) V::store(d + i, V::load(s + i));
    V::store(d + bytes - w, last);
    return;
  }
  if constexpr (w > 16) {
    if (bytes >= 16) return move<__m128i>(d, s, bytes);
  }
  copyUnder16(d, s, bytes);
}

}  // namespace

}  // namespace gdi::simd
