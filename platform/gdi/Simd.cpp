/*
 * Chooses the table of drawing kernels for this CPU and hands it out. The first call to kernels()
 * or level() runs choose(), which takes the detected level or the one named in VORBEL_CPU; force()
 * can replace it at any time. The level and its table are kept in two globals that are set
 * together.
 */
#include "gdi/Simd.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "Levels.h"
#include "host/Host.h"

namespace gdi::simd {

namespace {

// The levels from the bottom of the chain up, in the order of Level.
struct LevelEntry {
  Level level;
  const char* shortName;
  const char* name;
  const Kernels* own;
};
constexpr LevelEntry kLevels[] = {
    {Level::Scalar, "scalar", "the scalar loops", &kScalar},
    {Level::Sse2, "sse2", "SSE2", &kSse2},
    {Level::Avx2, "avx2", "AVX2", &kAvx2},
};
constexpr size_t kLevelCount = std::size(kLevels);
static_assert(
    [] {
      for (size_t i = 0; i < kLevelCount; ++i)
        if (kLevels[i].level != Level(i)) return false;
      return true;
    }(),
    "each level's entry at its place in Level");

const std::array<Kernels, kLevelCount>& chain() {
  static const std::array<Kernels, kLevelCount> tables = [] {
    std::array<Kernels, kLevelCount> t{*kLevels[0].own};
    // Goes from the bottom up, since the level below must be complete before it fills gaps: a
    // kernel that neither AVX2 nor SSE2 has comes from the scalar loops.
    for (size_t i = 1; i < kLevelCount; ++i) {
      t[i] = *kLevels[i].own;
      EveryKernel::fallBack(t[i], t[i - 1]);
    }
    return t;
  }();
  return tables;
}

// Null until a level has been chosen or forced.
const Kernels* g_kernels = nullptr;
Level g_level = Level::Scalar;

void choose() {
  const Level best = detected();
  Level want = best;
  if (const char* forced = std::getenv("VORBEL_CPU"))
    for (const LevelEntry& e : kLevels)
      if (std::strcmp(forced, e.shortName) == 0) want = e.level;
  // A name above what the CPU has is lowered to the detected level; an unknown name changes
  // nothing.
  if (want > best) want = best;
  g_level = want;
  g_kernels = &kernelsOf(want);
  // Said once, and only when a run draws on a lower level than the fastest there is.
  if (want != Level::Avx2 && host::installed())
    host::current().trace(std::string("drawing with ") + name(want) +
                          (best == Level::Avx2 ? " (forced)" : " (no AVX2 on this CPU)") + "\n");
}

}  // namespace

Level detected() {
  static const Level l = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return Level::Avx2;
    return Level::Sse2;  // every x86-64 has SSE2
  }();
  return l;
}

Level level() {
  if (!g_kernels) choose();
  return g_level;
}

// A refused level leaves the current choice as it was.
bool force(Level l) {
  if (l > detected()) return false;
  g_level = l;
  g_kernels = &kernelsOf(l);
  return true;
}

const char* name(Level l) { return kLevels[size_t(l)].name; }
const char* shortName(Level l) { return kLevels[size_t(l)].shortName; }

const Kernels& kernels() {
  if (!g_kernels) choose();
  return *g_kernels;
}

const Kernels& kernelsOf(Level l) { return chain()[size_t(l)]; }

}  // namespace gdi::simd
