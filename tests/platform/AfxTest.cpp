// The class library: run-time class records, message tables chained to the base class, the final
// message hook, the debug allocator, the assertion report and the main routine.

#include <string>
#include <vector>

#include "Fixture.h"
#include "afxwin.h"

namespace {

// Checks the class library through small CObject and CWnd classes and an application object. The
// window handlers append to one list of strings that is compared as a whole, so order and
// repetition count as well as presence. AfxTest points g_calls at its own list once the platform
// is up and clears it before the platform goes down. The handlers write through that pointer
// without a null check, so a test must destroy its CBaseWnd windows before it returns.
class CFirst : public CObject {
  DECLARE_DYNAMIC(CFirst)
};
class CSecond : public CFirst {
  DECLARE_DYNAMIC(CSecond)
};
// The second argument becomes m_pBaseClass, the link IsKindOf climbs. The order of these two lines
// is the order in which the records are constructed, and the first test compares it.
IMPLEMENT_DYNAMIC(CFirst, CObject)
IMPLEMENT_DYNAMIC(CSecond, CFirst)

std::vector<std::string>* g_calls = nullptr;

// Deletes itself in PostNcDestroy, so it must be created with new and not touched once its window
// is destroyed.
class CBaseWnd : public CWnd {
 public:
  void OnTimer(UINT_PTR id) { g_calls->push_back("base timer " + std::to_string(id)); }
  void OnFive() { g_calls->push_back("five"); }
  void OnDestroy() {
    g_calls->push_back("destroy");
    CWnd::OnDestroy();
  }
  void PostNcDestroy() override {
    g_calls->push_back("final");
    delete this;
  }
  ~CBaseWnd() override { g_calls->push_back("deleted"); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBaseWnd, CWnd)
  ON_WM_TIMER()
  ON_WM_DESTROY()
  ON_BN_CLICKED(5, OnFive)
END_MESSAGE_MAP()

class CDerivedWnd : public CBaseWnd {
 public:
  void OnChar(UINT ch, UINT, UINT) { g_calls->push_back("char " + std::to_string(ch)); }
  BOOL OnEraseBkgnd(CDC* dc) {
    g_calls->push_back(dc && dc->m_hDC ? "erase with dc" : "erase without dc");
    return TRUE;
  }
  DECLARE_MESSAGE_MAP()
};

// Naming CBaseWnd as the second argument chains the tables: WM_TIMER, WM_DESTROY and the click of
// 5 are missing here and are found one level up.
BEGIN_MESSAGE_MAP(CDerivedWnd, CBaseWnd)
  ON_WM_CHAR()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

class AfxTest : public PlatformTest {
 protected:
  std::vector<std::string> calls;
  void SetUp() override {
    PlatformTest::SetUp();
    g_calls = &calls;
  }
  void TearDown() override {
    g_calls = nullptr;
    PlatformTest::TearDown();
  }
};

TEST_F(AfxTest, ClassRecordsAreListedInConstructionOrderWithTheirBases) {
  std::vector<std::string> names;
  // The comparison is exact, so any further class record in the list would fail it too.
  for (CRuntimeClass* c = AfxGetFirstClass(); c; c = c->m_pNextClass) names.push_back(c->m_lpszClassName);
  EXPECT_EQ(names, (std::vector<std::string>{"CFirst", "CSecond"}));
  const CRuntimeClass* second = RUNTIME_CLASS(CSecond);
  EXPECT_EQ(second->m_nObjectSize, int(sizeof(CSecond)));
  // 0xFFFF marks a class that cannot be serialized, and DECLARE_DYNAMIC supplies no creation
  // function, hence the null below.
  EXPECT_EQ(second->m_wSchema, 0xFFFFu);
  EXPECT_EQ(second->m_pfnCreateObject, nullptr);
  EXPECT_EQ(second->m_pBaseClass, RUNTIME_CLASS(CFirst));
  CSecond object;
  EXPECT_TRUE(object.IsKindOf(RUNTIME_CLASS(CFirst)));
  EXPECT_TRUE(object.IsKindOf(RUNTIME_CLASS(CObject)));
  CFirst first;
  // The search goes from the object's class towards CObject, so a base object is not of a derived
  // kind.
  EXPECT_FALSE(first.IsKindOf(RUNTIME_CLASS(CSecond)));
}

TEST_F(AfxTest, MessagesFollowTheTableChainAndTheFinalHookComesLast) {
  auto* w = new CDerivedWnd;
  LPCTSTR cls = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, nullptr, HBRUSH(GetStockObject(GRAY_BRUSH)));
  ASSERT_NE(cls, nullptr);
  EXPECT_STREQ(AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, nullptr, HBRUSH(GetStockObject(GRAY_BRUSH))), cls)
      << "the same attributes share one class";
  ASSERT_TRUE(w->CreateEx(0, cls, "w", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr, nullptr));
  HWND h = w->m_hWnd;
  EXPECT_EQ(CWnd::FromHandlePermanent(h), w);
  // Drains the queue first, so that the erase is logged before the messages sent below.
  pump();
  SendMessage(h, WM_TIMER, 3, 0);
  SendMessage(h, WM_CHAR, 'x', 1);
  // WM_COMMAND packs the control's id in the low word and the notification code in the high word.
  // The next line sends id 6, which no table lists, so it must add nothing to the log.
  SendMessage(h, WM_COMMAND, MAKELPARAM(5, BN_CLICKED), 0);
  SendMessage(h, WM_COMMAND, MAKELPARAM(6, BN_CLICKED), 0);
  DestroyWindow(h);
  EXPECT_EQ(calls, (std::vector<std::string>{"erase with dc", "base timer 3", "char 120", "five", "destroy", "final",
                                             "deleted"}));
  // The object behind w is deleted by now; just the handle may still be used, as a key that finds
  // nothing.
  EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
}

TEST_F(AfxTest, TheDebugAllocatorRecordsFileAndLine) {
  struct Record {
    int a[4];
  };
  const size_t before = afx::debugAllocationCount();
  // Counts on the allocation standing on the very next line; anything inserted between the two
  // breaks the check.
  const int line = __LINE__ + 1;
  Record* r = DEBUG_NEW Record;
  afx::Allocation a{};
  ASSERT_TRUE(afx::debugAllocation(r, &a));
  EXPECT_NE(std::string(a.file).find("AfxTest.cpp"), std::string::npos);
  EXPECT_EQ(a.line, line);
  EXPECT_EQ(a.size, sizeof(Record));
  delete r;  // plain deallocation forgets it
  EXPECT_EQ(afx::debugAllocationCount(), before);
  CFirst* object = DEBUG_NEW CFirst;
  // A null second argument asks whether the block is recorded without fetching its details.
  EXPECT_TRUE(afx::debugAllocation(object, nullptr));
  delete object;
  EXPECT_EQ(afx::debugAllocationCount(), before);
}

TEST_F(AfxTest, AnAssertionReportsFileAndLineAndExecutionGoesOn) {
  machine.debugger = false;
  // As with the allocator, the assertion must stay directly below this line. Reaching the checks
  // after it is the proof that execution went on.
  const int line = __LINE__ + 1;
  ASSERT(1 + 1 == 3);
  ASSERT_EQ(asserts.size(), 1u);
  // Compared for equality, so the report must hold the bare file name; the allocator's record
  // above may have a path in front.
  EXPECT_EQ(asserts[0].file, "AfxTest.cpp");
  EXPECT_EQ(asserts[0].line, line);
  TRACE("Failed to create %s object\n", "RL");
  ASSERT_EQ(machine.traces.size(), 1u);
  EXPECT_EQ(machine.traces[0], "Failed to create RL object\n");
}

class CQuickApp : public CWinApp {
 public:
  int started = 0;
  BOOL InitInstance() override {
    ++started;
    return FALSE;
  }
  // An unusual value, so that the result of AfxWinMain can be traced to this method although
  // InitInstance returned FALSE.
  int ExitInstance() override { return 7; }
};

TEST_F(AfxTest, TheMainRoutineSkipsTheLoopWhenStartUpReturnsFalse) {
  CQuickApp app;
  // Constructing the object is enough to make it the current application.
  EXPECT_EQ(AfxGetApp(), &app);
  EXPECT_STREQ(app.m_pszAppName, "Vorbel");
  // With an empty script a message loop would wait for input that never comes and stop the test.
  EXPECT_EQ(AfxWinMain(nullptr, nullptr, nullptr, SW_SHOWNORMAL), 7);
  EXPECT_EQ(app.started, 1);
}

}  // namespace
