// The message queue on the virtual clock: order of posted messages, painting and timers; timers
// that merge instead of piling up; characters made from keys; focus.

#include <vector>

#include "Fixture.h"

namespace {

// One recorded message, stamped with the clock reading when the window procedure ran, not when the
// message was posted.
struct Seen {
  UINT message;
  WPARAM wParam;
  uint32_t at;
};
// The window procedure is a plain function and can't reach the fixture, so it records through this
// pointer. It is null outside SetUp to TearDown, and the procedure then records nothing.
std::vector<Seen>* g_seen = nullptr;

// Only the listed messages are recorded, so a test that checks the size of the record counts these
// alone. Key releases are not among them.
LRESULT recordingProc(HWND h, UINT message, WPARAM wp, LPARAM lp) {
  if (g_seen && (message == WM_TIMER || message == WM_USER || message == WM_CHAR || message == WM_KEYDOWN ||
                 message == WM_SYSCHAR || message == WM_SYSKEYDOWN || message == WM_PAINT || message == WM_SETFOCUS ||
                 message == WM_KILLFOCUS))
    g_seen->push_back(Seen{message, wp, host::current().milliseconds()});
  // Recorded messages still get their default handling, which validates a painted window and turns
  // Alt+F4 into a close.
  return DefWindowProc(h, message, wp, lp);
}

class QueueTest : public PlatformTest {
 protected:
  std::vector<Seen> seen;
  HWND window = nullptr;

  void SetUp() override {
    PlatformTest::SetUp();
    g_seen = &seen;
    WNDCLASS wc{};
    wc.lpfnWndProc = recordingProc;
    wc.lpszClassName = "Recording";
    RegisterClass(&wc);
    window = CreateWindowEx(0, "Recording", "r", WS_POPUP | WS_VISIBLE, 10, 10, 100, 100, nullptr, nullptr, nullptr,
                            nullptr);
    ASSERT_NE(window, nullptr);
    // Delivers what creating and showing the window left pending, such as its first WM_PAINT, so
    // that clearing the record gives each test an empty start.
    pump();
    seen.clear();
  }
  void TearDown() override {
    // The window goes before its class, since a class with live windows can't be unregistered. The
    // record stays connected until both are gone, because destruction can still send messages.
    DestroyWindow(window);
    UnregisterClass("Recording", nullptr);
    g_seen = nullptr;
    PlatformTest::TearDown();
  }
  int count(UINT message) const {
    int n = 0;
    for (auto& s : seen) n += s.message == message ? 1 : 0;
    return n;
  }
};

TEST_F(QueueTest, TimerComesOnlyWhenTheQueueIsEmptyAndLateTicksMerge) {
  ASSERT_TRUE(SetTimer(window, 1, 100, nullptr));
  for (int i = 0; i < 3; ++i) PostMessage(window, WM_USER, WPARAM(i), 0);
  // Ticks fall due at 100, 200 and 300 ms, yet one WM_TIMER must arrive behind the three posted
  // messages, making four records.
  machine.advance(350);  // three periods and a half: still one tick
  pump();
  ASSERT_EQ(seen.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(seen[size_t(i)].message, UINT(WM_USER));
  EXPECT_EQ(seen[3].message, UINT(WM_TIMER));
  EXPECT_EQ(seen[3].wParam, 1u);
  // The merged tick came at 350, so the next is due at 450: nothing at 449, one at 450. Keeping to
  // the original schedule would give a tick at 400 and fail here.
  machine.advance(99);
  pump();
  EXPECT_EQ(count(WM_TIMER), 1) << "the next tick counts from the merged one";
  machine.advance(1);
  pump();
  EXPECT_EQ(count(WM_TIMER), 2);
  EXPECT_TRUE(KillTimer(window, 1));
  EXPECT_FALSE(KillTimer(window, 1));
}

TEST_F(QueueTest, PaintingComesBeforeADueTimer) {
  SetTimer(window, 1, 100, nullptr);
  machine.advance(100);
  // The timer is already due before the window is invalidated, so paint coming first shows
  // priority, not order of arrival.
  InvalidateRect(window, nullptr, TRUE);
  pump();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].message, UINT(WM_PAINT));
  EXPECT_EQ(seen[1].message, UINT(WM_TIMER));
}

TEST_F(QueueTest, GetMessageWaitsOnTheClockUntilTheNextTick) {
  // 16 ms before the wrap, a 100 ms timer falls due at 84, numerically below the current time. A
  // plain less-than comparison would fire it at once.
  machine.clock = 0xFFFFFFF0u;  // the counter wraps during the wait
  SetTimer(window, 7, 100, nullptr);
  MSG msg;
  // Nothing here advances the clock, so GetMessage itself must move it to the due time.
  ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, UINT(WM_TIMER));
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_EQ(machine.clock, 0xFFFFFFF0u + 100u);
  ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(machine.clock, 0xFFFFFFF0u + 200u);
}

TEST_F(QueueTest, TimersOfADestroyedWindowStop) {
  SetTimer(window, 1, 100, nullptr);
  EXPECT_EQ(user::timerCount(), 1);
  DestroyWindow(window);
  EXPECT_EQ(user::timerCount(), 0);
  // Keeps TearDown from destroying a stale handle.
  window = nullptr;
}

TEST_F(QueueTest, CharactersComeFromTextAndFromKeysThatGiveNone) {
  // Control with a letter gives the letter's code less 0x40: 'Z' is 0x5A and becomes 0x1A.
  struct Case {
    int vk;
    uint32_t modifiers;
    int character;  // 0: none
  } cases[] = {{VK_ESCAPE, 0, 0x1B},
               {VK_RETURN, 0, 0x0D},
               {VK_BACK, 0, 0x08},
               {VK_TAB, 0, 0x09},
               {'C', host::kControl, 0x03},
               {'A', host::kControl, 0x01},
               {'Z', host::kControl, 0x1A},
               {VK_LEFT, 0, 0},
               {VK_F1, 0, 0},
               {VK_SHIFT, host::kShift, 0}};
  SetFocus(window);
  for (const Case& c : cases) {
    seen.clear();
    // No text is sent with the key, so a WM_CHAR can only come from the key itself.
    key(c.vk, c.modifiers);
    pump();
    std::vector<WPARAM> chars;
    for (auto& s : seen)
      if (s.message == WM_CHAR) chars.push_back(s.wParam);
    if (c.character)
      EXPECT_EQ(chars, std::vector<WPARAM>{WPARAM(c.character)}) << "key " << c.vk;
    else
      EXPECT_TRUE(chars.empty()) << "key " << c.vk;
  }
  seen.clear();
  // The last two bytes are one UTF-8 character and must arrive as the single WM_CHAR 0xE9.
  text("a \xC3\xA9");  // "a", space, e acute
  pump();
  std::vector<WPARAM> chars;
  for (auto& s : seen)
    if (s.message == WM_CHAR) chars.push_back(s.wParam);
  EXPECT_EQ(chars, (std::vector<WPARAM>{'a', ' ', 0xE9}));
}

TEST_F(QueueTest, KeysWithAltHeldAreSystemKeysAndSystemCharacters) {
  // As a desktop host delivers them: the key, the text it typed, the key again; then Alt let go.
  auto type = [&](int vk, const char* typed, uint32_t modifiers) {
    host::Event e;
    e.kind = host::Event::Kind::KeyDown;
    e.key = vk;
    e.modifiers = modifiers;
    machine.inject(e);
    if (typed) text(typed);
    e.kind = host::Event::Kind::KeyUp;
    machine.inject(e);
    // Each case ends with Alt released, so no held state leaks into the next one.
    e.key = VK_MENU;
    e.modifiers = 0;
    machine.inject(e);
  };
  using Messages = std::vector<std::pair<UINT, WPARAM>>;
  // With Alt, the system character follows the key in lower case, not the typed text: Alt+Shift+X
  // types "X" but gives 'x'. Alt+F4 must stay last because it destroys the window the other cases
  // need.
  const struct {
    int vk;
    const char* typed;
    uint32_t modifiers;
    Messages want;
  } cases[] = {
      {'A', "a", host::kAlt, {{WM_SYSKEYDOWN, 'A'}, {WM_SYSCHAR, 'a'}}},
      {'X', "X", host::kAlt | host::kShift, {{WM_SYSKEYDOWN, 'X'}, {WM_SYSCHAR, 'x'}}},
      {'1', "1", host::kAlt, {{WM_SYSKEYDOWN, '1'}, {WM_SYSCHAR, '1'}}},
      // A window without a system menu ignores Alt+Space.
      {VK_SPACE, " ", host::kAlt, {{WM_SYSKEYDOWN, VK_SPACE}, {WM_SYSCHAR, ' '}}},
      {VK_ESCAPE, nullptr, host::kAlt, {{WM_SYSKEYDOWN, VK_ESCAPE}}},
      // Ctrl+Alt is a layout's third level where it types something: that is a character.
      {'Q', "@", host::kAlt | host::kControl, {{WM_SYSKEYDOWN, 'Q'}, {WM_SYSCHAR, 'q'}, {WM_CHAR, '@'}}},
      // Once Alt is let go, the same key types its character again.
      {'A', "a", 0, {{WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}}},
      // Alt+F4 closes the window, whatever its menu.
      {VK_F4, nullptr, host::kAlt, {{WM_SYSKEYDOWN, VK_F4}}},
  };
  SetFocus(window);
  for (const auto& c : cases) {
    ASSERT_TRUE(IsWindow(window)) << "before key " << c.vk;
    seen.clear();
    type(c.vk, c.typed, c.modifiers);
    pump();
    Messages got;
    for (auto& s : seen)
      if (s.message != WM_PAINT && s.wParam != VK_MENU) got.emplace_back(s.message, s.wParam);
    EXPECT_EQ(got, c.want) << "key " << c.vk << " with modifiers " << c.modifiers;
  }
  EXPECT_FALSE(IsWindow(window));
  window = nullptr;
}

TEST_F(QueueTest, FocusGoesBackToTheOwnerWhenAFocusedWindowGoes) {
  HWND owned =
      CreateWindowEx(0, "Recording", "o", WS_POPUP | WS_VISIBLE, 20, 20, 50, 50, window, nullptr, nullptr, nullptr);
  SetFocus(owned);
  EXPECT_EQ(GetFocus(), owned);
  EXPECT_EQ(machine.focused, user::hostWindowOf(owned));
  // Both windows share the recording procedure, so the focus messages from setting up are dropped
  // before counting the one that returns focus to the owner.
  seen.clear();
  DestroyWindow(owned);
  EXPECT_EQ(GetFocus(), window);
  EXPECT_EQ(machine.focused, user::hostWindowOf(window));
  EXPECT_EQ(count(WM_SETFOCUS), 1);
}

TEST_F(QueueTest, AClickFocusesTheWindowUnderThePointer) {
  // Has no owner and lies clear of the first window, so only the click can move focus to it.
  HWND other =
      CreateWindowEx(0, "Recording", "o", WS_POPUP | WS_VISIBLE, 300, 300, 50, 50, nullptr, nullptr, nullptr, nullptr);
  SetFocus(window);
  click(other, POINT{5, 5});
  pump();
  EXPECT_EQ(GetFocus(), other);
  EXPECT_EQ(GetActiveWindow(), other);
  DestroyWindow(other);
}

}  // namespace
