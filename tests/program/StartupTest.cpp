// Start-up when the retained-mode object cannot be made: one trace line, no dialog or message for
// it, and the program goes on to its dialog.

#include <gtest/gtest.h>

#include <string>

#include "Vorbel.h"
#include "gdi/DeviceContext.h"
#include "host/MemoryHost.h"
#include "tessik.h"
#include "user/Platform.h"

extern host::MemoryHost* const g_startupHost;

namespace {

TEST(StartUpWithoutRetainedMode, TracesOneLineAndGoesOn) {
  host::MemoryHost& machine = *g_startupHost;
  ASSERT_EQ(machine.traces.size(), 1u);
  EXPECT_EQ(machine.traces[0], "Failed to create RL object\n");
  EXPECT_EQ(g_pRMObject, nullptr);
  EXPECT_FALSE(g_bRMObjectCreated);
  EXPECT_EQ(theRMEngine.m_pRM, nullptr) << "the engine holds no interface";
  EXPECT_TRUE(machine.windows.empty()) << "nothing shown for it";
  IDirect3DRMFrame* frame = nullptr;
  EXPECT_FALSE(theRMEngine.CreateFrame(nullptr, &frame));
  IDirect3DRMMaterial* material = nullptr;
  EXPECT_FALSE(theRMEngine.CreateMaterial(1.0, &material)) << "no start-up object to make it on";

  std::string error;
  ASSERT_TRUE(gdi::startFonts(96, &error)) << error;
  bool dialogShown = false;
  machine.at(10, [&] {
    dialogShown = AfxGetMainWnd() != nullptr && IsWindowVisible(AfxGetMainWnd()->m_hWnd);
    host::Event e;
    e.kind = host::Event::Kind::KeyDown;
    e.key = VK_ESCAPE;
    machine.inject(e);
  });
  EXPECT_FALSE(theApp.InitInstance());
  EXPECT_TRUE(dialogShown);
  gdi::stopFonts();
}

}  // namespace
