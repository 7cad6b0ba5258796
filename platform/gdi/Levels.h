#pragma once
// The chain of levels: the vector levels' own tables, each holding only the kernels that level
// speeds up and leaving the other places empty, and every place of a table named once, so that
// Simd.cpp fills those places from the level below and the plain loops are checked to have them all.

#include "gdi/Simd.h"

namespace gdi::simd {

extern const Kernels kSse2;
// Built for AVX2: its kernels run only on a CPU that has it.
extern const Kernels kAvx2;

template <auto... Kernel>
struct KernelList {
  static_assert(sizeof...(Kernel) * sizeof(void (*)()) == sizeof(Kernels), "every kernel of Kernels in the list");
  // The places `k` leaves empty, taken from `below`.
  static constexpr void fallBack(Kernels& k, const Kernels& below) {
    ((k.*Kernel = k.*Kernel ? k.*Kernel : below.*Kernel), ...);
  }
  static constexpr bool complete(const Kernels& k) { return ((k.*Kernel != nullptr) && ...); }
};
using EveryKernel = KernelList<&Kernels::fill8, &Kernels::fill16, &Kernels::fill24, &Kernels::fill32, &Kernels::expand8,
                               &Kernels::expand16, &Kernels::expand24, &Kernels::expand15, &Kernels::expand30,
                               &Kernels::pack16, &Kernels::copy32, &Kernels::fillRows, &Kernels::frameRows,
                               &Kernels::fillBits, &Kernels::paintBits, &Kernels::fillSpans, &Kernels::copySpans>;

}  // namespace gdi::simd
