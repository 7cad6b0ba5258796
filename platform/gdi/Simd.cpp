/*
 * Settles which table of drawing kernels is in use and keeps that choice with its level in two
 * globals. The first call to level() or kernels() makes the choice from the CPU and an environment
 * variable, unless force() has already set it.
 */
#include "gdi/Simd.h"

#include <cstdlib>
#include <cstring>

#include "host/Host.h"

namespace gdi::simd {

namespace {

// Null means no choice yet, so g_level holds only a placeholder until this is set.
const Kernels* g_kernels = nullptr;
Level g_level = Level::Scalar;

const Kernels& tableOf(Level l) {
  switch (l) {
    case Level::Avx2: return kAvx2;
    case Level::Sse2: return kSse2;
    default: return kScalar;
  }
}

void choose() {
  const Level best = detected();
  Level want = best;
  if (const char* forced = std::getenv("VORBEL_CPU")) {
    if (std::strcmp(forced, "scalar") == 0) want = Level::Scalar;
    if (std::strcmp(forced, "sse2") == 0) want = Level::Sse2;
    if (std::strcmp(forced, "avx2") == 0) want = Level::Avx2;
  }
  // Relies on Level's order: avx2 asked for where detected() gives Sse2 comes down to Sse2. An
  // unrecognised value leaves the best level.
  if (want > best) want = best;
  g_level = want;
  g_kernels = &tableOf(want);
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
  g_kernels = &tableOf(l);
  return true;
}

const char* name(Level l) {
  switch (l) {
    case Level::Avx2: return "AVX2";
    case Level::Sse2: return "SSE2";
    default: return "the scalar loops";
  }
}

const Kernels& kernels() {
  if (!g_kernels) choose();
  return *g_kernels;
}

}  // namespace gdi::simd
