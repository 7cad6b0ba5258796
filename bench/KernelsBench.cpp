// The row kernels one at a time, at each CPU level this machine runs, on the rows a 640 x 480 frame
// gives them: a benchmark is named kernel/level (fill32/avx2; paintBits/4/sse2 at 4-byte pixels),
// so `--benchmark_filter=/avx2` takes one level. It reaches the kernels only through forcing a level
// and asking for the level's table, as the drawing code does.

#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "gdi/Simd.h"

namespace {

namespace simd = gdi::simd;

constexpr size_t kWidth = 640, kHeight = 480, kPixels = kWidth * kHeight;

// Source rows as a drawn frame holds them: runs of one value from a few to a few hundred pixels
// (a background, shapes) between stretches of noise (a line of text, an edge).
std::vector<uint8_t> frameBytes(size_t bytes) {
  std::mt19937 rng(3);
  std::vector<uint8_t> out(bytes + 64);
  for (size_t i = 0; i < out.size();) {
    const size_t run = rng() % 4 == 0 ? 1 + rng() % 24 : 8 + rng() % 400;
    const uint8_t v = uint8_t(rng() % 4);
    for (size_t k = 0; k < run && i < out.size(); ++k, ++i) out[i] = run < 25 ? uint8_t(rng()) : v;
  }
  return out;
}

// The buffers every benchmark writes into, made once: a frame at 32 bits, one as its source.
struct Buffers {
  std::vector<uint32_t> frame = std::vector<uint32_t>(kPixels + 64);
  std::vector<uint8_t> source = frameBytes(kPixels * 4);
  uint32_t table[256];
  Buffers() {
    std::mt19937 rng(5);
    for (uint32_t& t : table) t = rng() & 0xFFFFFF;
  }
  uint8_t* bytes() { return reinterpret_cast<uint8_t*>(frame.data()); }
};

Buffers& buffers() {
  static Buffers b;
  return b;
}

// A line of text's spans: strokes of 1 to 12 pixels on 16 rows, clipped to the frame's width.
std::vector<simd::Span> textSpans() {
  std::mt19937 rng(7);
  std::vector<simd::Span> spans;
  for (int row = 0; row < 16; ++row)
    for (int x = int(rng() % 6); x < int(kWidth) - 12; x += 3 + int(rng() % 10)) {
      const int end = x + 1 + int(rng() % 12);
      spans.push_back(simd::Span{row, x, end});
      x = end;
    }
  return spans;
}

// The same line as rows of bits, 16 rows of ten words.
std::vector<uint64_t> textBits() {
  std::mt19937_64 rng(9);
  std::vector<uint64_t> bits(16 * (kWidth / 64));
  for (uint64_t& b : bits) {
    const uint64_t a = rng();
    b = a & rng();  // a quarter of the pixels set, as in text
  }
  return bits;
}

uint32_t patternOf(size_t size, uint32_t v) {
  return size == 1 ? (v & 0xFF) * 0x01010101u : size == 2 ? (v & 0xFFFF) * 0x00010001u : v;
}

using Body = std::function<void(const simd::Kernels&)>;

void add(const std::string& kernel, simd::Level level, size_t bytesPerCall, const Body& body) {
  std::string levelName = simd::name(level);
  if (level == simd::Level::Scalar) levelName = "scalar";
  for (char& c : levelName) c = char(std::tolower(static_cast<unsigned char>(c)));
  benchmark::RegisterBenchmark((kernel + "/" + levelName).c_str(), [=](benchmark::State& state) {
    simd::force(level);
    const simd::Kernels& k = simd::kernels();
    for (auto _ : state) {
      body(k);
      benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytesPerCall));
  });
}

void addLevel(simd::Level level) {
  Buffers& b = buffers();
  // A whole frame in one call, as a fill of a surface without padding is.
  add("fill8", level, kPixels, [&b](const simd::Kernels& k) { k.fill8(b.bytes(), kPixels, 0x5A); });
  add("fill16", level, kPixels * 2,
      [&b](const simd::Kernels& k) { k.fill16(reinterpret_cast<uint16_t*>(b.bytes()), kPixels, 0x1234); });
  add("fill24", level, kPixels * 3, [&b](const simd::Kernels& k) { k.fill24(b.bytes(), kPixels, 0x123456); });
  add("fill32", level, kPixels * 4, [&b](const simd::Kernels& k) { k.fill32(b.frame.data(), kPixels, 0x123456); });
  // A present: each row of a frame converted into a 32-bit one.
  add("expand8", level, kPixels * 4, [&b](const simd::Kernels& k) {
    for (size_t y = 0; y < kHeight; ++y)
      k.expand8(b.frame.data() + y * kWidth, b.source.data() + y * kWidth, kWidth, b.table);
  });
  add("expand16", level, kPixels * 4, [&b](const simd::Kernels& k) {
    for (size_t y = 0; y < kHeight; ++y)
      k.expand16(b.frame.data() + y * kWidth, reinterpret_cast<const uint16_t*>(b.source.data()) + y * kWidth, kWidth);
  });
  add("expand24", level, kPixels * 4, [&b](const simd::Kernels& k) {
    for (size_t y = 0; y < kHeight; ++y)
      k.expand24(b.frame.data() + y * kWidth, b.source.data() + y * kWidth * 3, kWidth);
  });
  add("copy32", level, kPixels * 4, [&b](const simd::Kernels& k) {
    for (size_t y = 0; y < kHeight; ++y)
      k.copy32(b.frame.data() + y * kWidth, reinterpret_cast<const uint32_t*>(b.source.data()) + y * kWidth, kWidth);
  });
  // Rectangles of the drawing test: 60 pixels of 4 bytes by 100 rows, inside and framed, on a
  // frame's pitch.
  constexpr size_t kRectBytes = 240, kRectRows = 100;
  const ptrdiff_t pitch = kWidth * 4;
  add("fillRows", level, kRectBytes * kRectRows,
      [&b, pitch](const simd::Kernels& k) { k.fillRows(b.bytes() + 4 * 37, pitch, kRectRows, kRectBytes, 0x123456); });
  add("frameRows", level, kRectBytes * kRectRows, [&b, pitch](const simd::Kernels& k) {
    k.frameRows(b.bytes() + 4 * 37, pitch, kRectRows, kRectBytes, 4, 0x123456, 0x654321);
  });
  // A line of text at each pixel size: its glyphs' spans, a sprite's rows copied, its bits.
  static const std::vector<simd::Span> spans = textSpans();
  static const std::vector<uint64_t> bits = textBits();
  for (size_t size : {1, 2, 4}) {
    const std::string at = "/" + std::to_string(size);
    const simd::Plane to{b.bytes(), 0, ptrdiff_t(kWidth * size)};
    const simd::Plane from{b.source.data(), 0, ptrdiff_t(kWidth * size)};
    const uint32_t pattern = patternOf(size, 0x123456), background = patternOf(size, 0xFEDCBA);
    const size_t lineBytes = 16 * kWidth * size;
    add("fillSpans" + at, level, lineBytes,
        [=](const simd::Kernels& k) { k.fillSpans(to, size, spans.data(), spans.size(), 0, int(kWidth), pattern); });
    add("copySpans" + at, level, lineBytes,
        [=](const simd::Kernels& k) { k.copySpans(to, from, size, spans.data(), spans.size(), 0, int(kWidth)); });
    add("fillBits" + at, level, lineBytes, [=](const simd::Kernels& k) {
      k.fillBits(to, size, bits.data(), kWidth / 64, 16, 3, int(kWidth) - 5, pattern);
    });
    add("paintBits" + at, level, lineBytes, [=](const simd::Kernels& k) {
      k.paintBits(to, size, bits.data(), kWidth / 64, 16, 3, int(kWidth) - 5, pattern, background);
    });
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (auto level : {simd::Level::Scalar, simd::Level::Sse2, simd::Level::Avx2})
    if (level <= simd::detected()) addLevel(level);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
