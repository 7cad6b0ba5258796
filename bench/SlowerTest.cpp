// The test made slower: none here. A test build compiles this file with VORBEL_BENCH_SLOWER_TEST.

#include "Runner.h"

#ifndef VORBEL_BENCH_SLOWER_TEST
#define VORBEL_BENCH_SLOWER_TEST 0
#endif

namespace bench {
const volatile int kSlowerTest = VORBEL_BENCH_SLOWER_TEST;
}
