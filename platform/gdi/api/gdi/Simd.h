#pragma once
// Row kernels for the pixel loops that move whole frames (fills, presents that convert), in three
// levels chosen once by what the CPU has: AVX2, SSE2 (every x86-64), and the plain loops that the
// others are tested against. The levels are a chain: each brings only the kernels it speeds up and
// takes the others from the level below. A level can be forced, so tests run every one of them on
// any machine.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gdi::simd {

enum class Level { Scalar, Sse2, Avx2 };

// The best level this CPU runs.
Level detected();
// The level in use: the detected one, or one forced by `force` or VORBEL_CPU=scalar|sse2|avx2.
Level level();
// Forces a level; false (and nothing changed) when this CPU cannot run it.
bool force(Level level);
// How a run's trace names the level ("AVX2", "the scalar loops"), and how VORBEL_CPU and the
// tests' names do ("avx2", "scalar").
const char* name(Level level);
const char* shortName(Level level);

// The pixels [left, right) of one row of a shape (a glyph, a sprite's opaque pixels), found once
// and drawn many times.
struct Span {
  int32_t row, left, right;
};

// Appends the spans of row `y` (pixels 0 to width - 1) where `ink(x)` holds, left to right.
template <typename Ink>
void appendSpans(int y, int width, Ink ink, std::vector<Span>* spans) {
  for (int x = 0; x < width;) {
    if (!ink(x)) {
      ++x;
      continue;
    }
    const int start = x++;
    while (x < width && ink(x)) ++x;
    spans->push_back(Span{y, start, x});
  }
}

// Where spans land: pixel x of span row y is at base + origin + y * pitch + x * pixel size. The
// origin may lie outside the buffer (a shape partly off it); only the clipped spans are touched.
struct Plane {
  uint8_t* base;
  ptrdiff_t origin, pitch;
};

// One level's kernels. A vector level's own table leaves empty the places it takes from the level
// below; kernels() and kernelsOf() give tables with every place filled.
struct Kernels {
  // n pixels of one value.
  void (*fill8)(uint8_t* d, size_t n, uint8_t value) = nullptr;
  void (*fill16)(uint16_t* d, size_t n, uint16_t value) = nullptr;
  void (*fill24)(uint8_t* d, size_t n, uint32_t value) = nullptr;  // the three low bytes, blue first
  void (*fill32)(uint32_t* d, size_t n, uint32_t value) = nullptr;
  // n pixels converted to 0x00RRGGBB: palette indices through a 256-entry table, 5-6-5 with the top
  // bits of each channel repeated, and three bytes blue first.
  void (*expand8)(uint32_t* d, const uint8_t* s, size_t n, const uint32_t* table) = nullptr;
  void (*expand16)(uint32_t* d, const uint16_t* s, size_t n) = nullptr;
  void (*expand24)(uint32_t* d, const uint8_t* s, size_t n) = nullptr;
  // The same from 5-5-5 (its top bits repeated) and from 10-10-10 (each channel's top 8 bits).
  void (*expand15)(uint32_t* d, const uint16_t* s, size_t n) = nullptr;
  void (*expand30)(uint32_t* d, const uint32_t* s, size_t n) = nullptr;
  // n 0x00RRGGBB pixels to 5-6-5, each channel's top bits (a present to a 16-bit framebuffer).
  void (*pack16)(uint16_t* d, const uint32_t* s, size_t n) = nullptr;
  // n 32-bit pixels copied between rows that do not overlap.
  void (*copy32)(uint32_t* d, const uint32_t* s, size_t n) = nullptr;
  // The same `bytes` of each of `rows` rows `pitch` apart (a narrow rectangle), filled with pixels of
  // 1, 2 or 4 bytes whose value `pattern` repeats to 32 bits.
  void (*fillRows)(uint8_t* d, ptrdiff_t pitch, size_t rows, size_t bytes, uint32_t pattern) = nullptr;
  // The same rows with their first and last pixel (of `pixelBytes` bytes) set to the low bytes of
  // `edge` instead: a rectangle's sides and its inside, each row once. `bytes` is at least three
  // pixels.
  void (*frameRows)(uint8_t* d, ptrdiff_t pitch, size_t rows, size_t bytes, size_t pixelBytes, uint32_t pattern,
                    uint32_t edge) = nullptr;
  // Rows of set bits (a line of text): of `rows` rows of `words` 64-bit words, each pixel x in
  // [xmin, xmax) whose bit (bit x % 64 of word x / 64) is set is filled with pixels of 1, 2 or 4
  // bytes whose value `pattern` repeats to 32 bits. The vector levels read and write back the
  // pixels in [xmin, xmax) whose bits are clear, so a caller widens the columns only over
  // pixels it may rewrite and bits it has cleared.
  void (*fillBits)(const Plane& d, size_t pixelBytes, const uint64_t* bits, size_t words, size_t rows, int xmin,
                   int xmax, uint32_t pattern) = nullptr;
  // The same rows of bits on a background (a line of text drawn opaque): every pixel in
  // [xmin, xmax) written, `pattern` where its bit is set and `background` where it is clear, and
  // nothing read.
  void (*paintBits)(const Plane& d, size_t pixelBytes, const uint64_t* bits, size_t words, size_t rows, int xmin,
                    int xmax, uint32_t pattern, uint32_t background) = nullptr;
  // n spans, each clipped to the columns [xmin, xmax), of short rows (a few to a few hundred bytes):
  // filled with pixels of 1, 2 or 4 bytes whose value `pattern` repeats to 32 bits, or copied
  // between planes that do not overlap, with pixels of 1 to 4 bytes.
  void (*fillSpans)(const Plane& d, size_t pixelBytes, const Span* s, size_t n, int xmin, int xmax,
                    uint32_t pattern) = nullptr;
  void (*copySpans)(const Plane& d, const Plane& s, size_t pixelBytes, const Span* spans, size_t n, int xmin,
                    int xmax) = nullptr;
};

// The kernels of the level in use.
const Kernels& kernels();
// A level's kernels: its own where it has them, and in every other place those of the level
// below, down to the plain loops; resolved once, at the first call. Every level has a table, but
// one above detected() is only for looking at, not for calling.
const Kernels& kernelsOf(Level level);

// The plain loops, every kernel a pixel at a time (the byte fill the C library's memset): the
// bottom of the chain, complete.
extern const Kernels kScalar;

}  // namespace gdi::simd
