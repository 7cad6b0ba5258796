// The row kernels of each vector level against the plain loops, kernel by kernel, on rows long
// enough for every vector loop and its tail, at every start within a vector: a mismatch names the
// kernel and the level (fill16/avx2), the case and the first byte that differs. Every kernel writes
// into a buffer with guard bytes on either side, so a store past its row is a mismatch too.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "gdi/Simd.h"

namespace gdi::simd {
// A level in the tests' names and messages as VORBEL_CPU names it.
void PrintTo(Level level, std::ostream* out) { *out << shortName(level); }
}  // namespace gdi::simd

namespace {

namespace simd = gdi::simd;
using simd::Kernels;
using simd::Level;

using Bytes = std::vector<uint8_t>;

// Where a level's bytes first differ from the plain loops', or nothing when they are the same.
std::string difference(const Bytes& got, const Bytes& expected) {
  if (got == expected) return "";
  if (got.size() != expected.size()) return "a buffer of another size";
  const size_t i = size_t(std::mismatch(got.begin(), got.end(), expected.begin()).first - got.begin());
  char text[80];
  std::snprintf(text, sizeof text, "byte %zu is 0x%02X where the plain loops wrote 0x%02X", i, got[i], expected[i]);
  return text;
}

uint32_t patternOf(size_t size, uint32_t value) {
  return size == 1 ? (value & 0xFF) * 0x01010101u : size == 2 ? (value & 0xFFFF) * 0x00010001u : value;
}

// Each level this CPU runs above the plain loops, named as VORBEL_CPU names it.
class EveryLevel : public testing::TestWithParam<Level> {
 protected:
  void SetUp() override {
    if (GetParam() > simd::detected()) GTEST_SKIP() << simd::name(GetParam()) << " is not on this CPU";
  }
  const Kernels& kernels() const { return simd::kernelsOf(GetParam()); }
  std::string at(const char* kernel) const { return std::string(kernel) + "/" + simd::shortName(GetParam()); }
};

// One long row: n pixels, the first `offset` pixels into a vector, read from `source` (one run, a
// few runs, or noise).
struct Row {
  size_t n, offset;
  const Bytes& source;
  uint32_t value;
  const uint32_t* table;
};

constexpr size_t kGuard = 40;

// A buffer of guard bytes for a row of n 32-bit pixels, and where the row starts in it.
uint8_t* rowBuffer(Bytes& out, const Row& r) {
  out.assign(r.n * 4 + 2 * kGuard + 32, 0xA5);
  return out.data() + kGuard + r.offset * 4;
}
uint32_t* row32(Bytes& out, const Row& r) { return reinterpret_cast<uint32_t*>(rowBuffer(out, r)); }

// A narrow rectangle of three rows of n pixels of 1, 2 or 4 bytes, `pitch` apart, and where it
// starts: each row on another byte of a vector, or (aligned) each on the same one, as on a surface.
// The buffer is cut to start at a vector boundary once written (`trim`), so that two buffers compare
// whatever their addresses.
struct Rectangle {
  size_t size, bytes;
  ptrdiff_t pitch;
  uint8_t* first;
  uint32_t pattern;
  size_t pad;
  void trim(Bytes& out) const {
    out.erase(out.begin(), out.begin() + ptrdiff_t(pad));
    out.resize(3 * size_t(pitch) + 2 * kGuard);
  }
};
Rectangle rectangle(Bytes& out, const Row& r, bool aligned) {
  const size_t size = size_t(1) << (r.n % 3), bytes = r.n * size;
  const ptrdiff_t pitch = aligned ? ptrdiff_t(bytes + 31) / 32 * 32 : ptrdiff_t(bytes + 13);
  out.assign(3 * size_t(pitch) + 2 * kGuard + 32, 0xA5);
  const size_t pad = aligned ? (32 - reinterpret_cast<uintptr_t>(out.data()) % 32) % 32 : 0;
  return Rectangle{size, bytes, pitch, out.data() + pad + kGuard + r.offset * 4 + r.n % 4, patternOf(size, r.value),
                   pad};
}

using RowKernel = void (*)(const Kernels& k, const Row& r, Bytes& out);
const std::pair<const char*, RowKernel> kRowKernels[] = {
    {"expand8", [](const Kernels& k, const Row& r,
                   Bytes& out) { k.expand8(row32(out, r), r.source.data() + r.offset, r.n, r.table); }},
    {"expand16",
     [](const Kernels& k, const Row& r, Bytes& out) {
       k.expand16(row32(out, r), reinterpret_cast<const uint16_t*>(r.source.data()) + r.offset, r.n);
     }},
    {"expand24", [](const Kernels& k, const Row& r,
                    Bytes& out) { k.expand24(row32(out, r), r.source.data() + r.offset * 3, r.n); }},
    {"expand15",
     [](const Kernels& k, const Row& r, Bytes& out) {
       k.expand15(row32(out, r), reinterpret_cast<const uint16_t*>(r.source.data()) + r.offset, r.n);
     }},
    {"expand30",
     [](const Kernels& k, const Row& r, Bytes& out) {
       // 32-bit pixels: the source holds three bytes a pixel of n, as for copy32.
       k.expand30(row32(out, r), reinterpret_cast<const uint32_t*>(r.source.data()) + r.offset % 2, r.n * 3 / 4);
     }},
    {"pack16",
     [](const Kernels& k, const Row& r, Bytes& out) {
       k.pack16(reinterpret_cast<uint16_t*>(row32(out, r)),
                reinterpret_cast<const uint32_t*>(r.source.data()) + r.offset % 2, r.n * 3 / 4);
     }},
    // Bytes: every start within a vector as n and offset go round, lengths to about 900.
    {"fill8",
     [](const Kernels& k, const Row& r, Bytes& out) {
       rowBuffer(out, r);
       k.fill8(out.data() + kGuard + r.offset * 4 + r.n % 4, r.n * 3, uint8_t(r.value));
     }},
    {"fill16",
     [](const Kernels& k, const Row& r, Bytes& out) {
       rowBuffer(out, r);
       k.fill16(reinterpret_cast<uint16_t*>(out.data() + kGuard + r.offset * 2), r.n, uint16_t(r.value));
     }},
    {"fill24",
     [](const Kernels& k, const Row& r, Bytes& out) {
       rowBuffer(out, r);
       k.fill24(out.data() + kGuard + r.offset * 3, r.n, r.value);
     }},
    {"fill32", [](const Kernels& k, const Row& r, Bytes& out) { k.fill32(row32(out, r), r.n, r.value); }},
    {"copy32",
     [](const Kernels& k, const Row& r, Bytes& out) {
       k.copy32(row32(out, r), reinterpret_cast<const uint32_t*>(r.source.data()) + r.offset % 2, r.n * 3 / 4);
     }},
    {"fillRows",
     [](const Kernels& k, const Row& r, Bytes& out) {
       const Rectangle c = rectangle(out, r, false);
       k.fillRows(c.first, c.pitch, 3, c.bytes, c.pattern);
       c.trim(out);
     }},
    // The same rows with a side of another value at either end (a rectangle's rows).
    {"frameRows",
     [](const Kernels& k, const Row& r, Bytes& out) {
       const Rectangle c = rectangle(out, r, false);
       if (r.n >= 3) k.frameRows(c.first, c.pitch, 3, c.bytes, c.size, c.pattern, ~r.value);
       c.trim(out);
     }},
    {"frameRows (a pitch of whole vectors)",
     [](const Kernels& k, const Row& r, Bytes& out) {
       const Rectangle c = rectangle(out, r, true);
       if (r.n >= 3) k.frameRows(c.first, c.pitch, 3, c.bytes, c.size, c.pattern, ~r.value);
       c.trim(out);
     }},
};

TEST_P(EveryLevel, LongRowsMatchThePlainLoops) {
  std::mt19937 rng(7);
  uint32_t table[256];
  for (uint32_t& t : table) t = rng() & 0xFFFFFF;
  Bytes expected, got;
  for (size_t n = 0; n <= 300; n = n < 80 ? n + 1 : n + 37)
    for (size_t offset = 0; offset < 8; ++offset)  // in pixels: every place in a vector
      for (int kind = 0; kind < 3; ++kind) {
        Bytes source(n * 3 + 24);
        uint8_t v = uint8_t(rng());
        for (uint8_t& b : source) {
          if (kind == 2 || (kind == 1 && rng() % 29 == 0)) v = uint8_t(rng());
          b = v;
        }
        const Row r{n, offset, source, uint32_t(rng()), table};
        for (const auto& [kernel, run] : kRowKernels) {
          run(simd::kScalar, r, expected);
          run(kernels(), r, got);
          const std::string wrong = difference(got, expected);
          static const char* const kKinds[] = {"one run", "a few runs", "noise"};
          ASSERT_TRUE(wrong.empty()) << at(kernel) << ", a row of " << n << " at offset " << offset << " of "
                                     << kKinds[kind] << ": " << wrong;
        }
      }
}

// Spans on a few rows: every length up to a few vectors, at every start within a vector, clipped
// on either side or not, the plane's origin a few pixels to the left of the buffer (a shape partly
// off it); and rows of bits between the same columns, whole words set or clear among random ones.
struct SpanRows {
  static constexpr int kRows = 4, kWidth = 160;
  static constexpr size_t kWords = kWidth / 64 + 1;
  size_t size;
  ptrdiff_t pitch, shift;
  Bytes& source;  // read only
  std::vector<simd::Span> spans;
  std::vector<uint64_t> bits;
  int xmin, xmax;
  uint32_t pattern;

  simd::Plane plane(Bytes& out, uint8_t fill) const {
    out.assign(source.size() + 64, fill);
    return simd::Plane{out.data(), 32 - shift * ptrdiff_t(size), pitch};
  }
};

using SpanKernel = void (*)(const Kernels& k, const SpanRows& c, Bytes& out);
const std::pair<const char*, SpanKernel> kSpanKernels[] = {
    {"fillSpans",
     [](const Kernels& k, const SpanRows& c, Bytes& out) {
       const simd::Plane to = c.plane(out, 0x5A);
       if (c.size != 3) k.fillSpans(to, c.size, c.spans.data(), c.spans.size(), c.xmin, c.xmax, c.pattern);
     }},
    {"copySpans",
     [](const Kernels& k, const SpanRows& c, Bytes& out) {
       const simd::Plane to = c.plane(out, 0xA5);
       k.copySpans(to, simd::Plane{c.source.data(), 0, c.pitch}, c.size, c.spans.data(), c.spans.size(), c.xmin,
                   c.xmax);
     }},
    {"fillBits",
     [](const Kernels& k, const SpanRows& c, Bytes& out) {
       const simd::Plane to = c.plane(out, 0x3C);
       if (c.size != 3) k.fillBits(to, c.size, c.bits.data(), c.kWords, c.kRows, c.xmin, c.xmax, c.pattern);
     }},
    {"paintBits",
     [](const Kernels& k, const SpanRows& c, Bytes& out) {
       const simd::Plane to = c.plane(out, 0xC3);
       if (c.size != 3)
         k.paintBits(to, c.size, c.bits.data(), c.kWords, c.kRows, c.xmin, c.xmax, c.pattern, ~c.pattern);
     }},
};

TEST_P(EveryLevel, SpansAndBitsMatchThePlainLoops) {
  std::mt19937 rng(11);
  constexpr int kRows = SpanRows::kRows, kWidth = SpanRows::kWidth;
  Bytes expected, got;
  for (size_t size = 1; size <= 4; ++size) {
    const ptrdiff_t pitch = ptrdiff_t(kWidth * size + 16);
    Bytes source(size_t(pitch) * kRows);
    for (uint8_t& b : source) b = uint8_t(rng());
    for (int round = 0; round < 300; ++round) {
      SpanRows c{size, pitch, ptrdiff_t(rng() % 4), source, {}, {}, 0, 0, 0};
      for (int row = 0; row < kRows; ++row)
        for (int x = int(rng() % 9); x < kWidth - 8;) {
          const int length = 1 + int(rng() % (round % 3 == 0 ? 80 : 12));
          const int end = std::min(x + length, kWidth - 8);
          c.spans.push_back(simd::Span{row, x, end});
          x = end + 1 + int(rng() % 6);
        }
      c.xmin = ((rng() & 1) ? 0 : int(rng() % 40)) + int(c.shift);
      c.xmax = (rng() & 1) ? kWidth : kWidth - int(rng() % 40);
      c.pattern = patternOf(size, rng());
      c.bits.resize(kRows * SpanRows::kWords);
      for (uint64_t& b : c.bits) b = rng() % 5 == 0 ? (rng() & 1 ? ~uint64_t(0) : 0) : (uint64_t(rng()) << 32 | rng());
      for (const auto& [kernel, run] : kSpanKernels) {
        run(simd::kScalar, c, expected);
        run(kernels(), c, got);
        const std::string wrong = difference(got, expected);
        ASSERT_TRUE(wrong.empty()) << at(kernel) << ", " << size << "-byte pixels, round " << round << ", columns "
                                   << c.xmin << " to " << c.xmax << ": " << wrong;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(RowKernels, EveryLevel, testing::Values(Level::Sse2, Level::Avx2),
                         [](const testing::TestParamInfo<Level>& info) { return simd::shortName(info.param); });

// Every level's table has every kernel, its own or one of a level below, including a level this
// CPU cannot run: a place left empty would fail only on the machines that have that level.
TEST(RowKernels, EveryLevelHasEveryKernel) {
  for (Level level : {Level::Scalar, Level::Sse2, Level::Avx2}) {
    const Kernels& k = simd::kernelsOf(level);
    const std::pair<const char*, bool> places[] = {
        {"fill8", k.fill8 != nullptr},         {"fill16", k.fill16 != nullptr},
        {"fill24", k.fill24 != nullptr},       {"fill32", k.fill32 != nullptr},
        {"expand8", k.expand8 != nullptr},     {"expand16", k.expand16 != nullptr},
        {"expand24", k.expand24 != nullptr},   {"expand15", k.expand15 != nullptr},
        {"expand30", k.expand30 != nullptr},   {"pack16", k.pack16 != nullptr},
        {"copy32", k.copy32 != nullptr},       {"fillRows", k.fillRows != nullptr},
        {"frameRows", k.frameRows != nullptr}, {"fillBits", k.fillBits != nullptr},
        {"paintBits", k.paintBits != nullptr}, {"fillSpans", k.fillSpans != nullptr},
        {"copySpans", k.copySpans != nullptr},
    };
    for (const auto& [kernel, present] : places) EXPECT_TRUE(present) << kernel << "/" << simd::shortName(level);
  }
}

}  // namespace
