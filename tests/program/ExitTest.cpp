// At exit the retained-mode engine gives back the reference it took to the start-up object: after
// the program's global objects are destroyed, only the start-up object's own reference is left.
// Linked before the program's own code, so that the check below is registered before the engine
// exists and runs after its destructor.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tessik.h"

namespace {

ULONG references(IUnknown* p) {
  p->AddRef();
  return p->Release();
}

const int kRegistered = std::atexit([] {
  if (!g_pRMObject) {
    std::fprintf(stderr, "no retained-mode object at exit\n");
    std::_Exit(1);
  }
  const ULONG left = references(g_pRMObject);
  if (left != 1) {
    std::fprintf(stderr, "the retained-mode object holds %lu references at exit, not 1\n",
                 static_cast<unsigned long>(left));
    std::_Exit(1);
  }
});

TEST(ExitWithRetainedMode, TheEngineHoldsItsOwnReferenceUntilExit) {
  ASSERT_EQ(kRegistered, 0);
  ASSERT_NE(g_pRMObject, nullptr);
  ASSERT_NE(theRMEngine.m_pRM, nullptr);
  EXPECT_EQ(references(g_pRMObject), 2u) << "the start-up object's and the engine's";
}

}  // namespace
