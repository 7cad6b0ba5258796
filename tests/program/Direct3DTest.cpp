// The Direct3D device object and the retained-mode layer on the memory host: the hardware and
// emulation routes, the depth flags, the device the platform lists last, the Z-buffer, the back
// surfaces of both set-ups as render targets; the engine, its own reference and its factory methods.

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Fixture.h"
#include "3dDirDrw.h"
#include "ddraw/Objects.h"
#include "tessik.h"

namespace {

// Opens Direct3D devices on a simulated machine and makes retained-mode objects through an engine,
// then checks what was chosen, what a failure leaves behind and which references remain. A device
// test describes the machine first, calls open() for a windowed display, and then runs Create and
// OpenDevice on a CDirect3D over that display. The retained-mode tests need no display: they work
// on g_pRMObject and theRMEngine, which outlive each test, so a test that swaps one of those
// pointers has to put it back. Both fixtures end by counting live objects, which turns a forgotten
// Release into a failure.
class Direct3DTest : public PlatformTest {
 protected:
  HWND window = nullptr;
  CDirectDraw* display = nullptr;
  void SetUp() override {
    PlatformTest::SetUp();
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "Plain";
    RegisterClass(&wc);
    window = CreateWindowEx(0, "Plain", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  }
  // Kept out of SetUp because the machine's accelerators, depths and video memory have to be set
  // before the display is made. A failed ASSERT here leaves this helper only; the calling test
  // goes on.
  void open() {
    display = new CDirectDraw;
    ASSERT_TRUE(display->Create());
    ASSERT_TRUE(display->OpenWindowedDisplay(window, 200, 100));
  }
  // The display goes before its window, and the count is taken after both. A CDirect3D local to a
  // test body is already destroyed by now, so anything still counted is a leaked reference.
  // Deleting a null display is harmless for tests that cleared it themselves.
  void TearDown() override {
    delete display;
    DestroyWindow(window);
    UnregisterClass("Plain", nullptr);
    EXPECT_EQ(ddraw::liveObjects(), 0);
    PlatformTest::TearDown();
  }
  // DirectDraw checks dwSize to know which structure it was handed, so it has to be set before the
  // call.
  static DDSURFACEDESC describe(CDDSurface* s) {
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    s->GetSurfaceDesc(&d);
    return d;
  }
  // Needs an open device: GetDevice() is null until OpenDevice has succeeded, and the pointer is
  // used here unchecked.
  static GUID deviceOf(CDirect3D& d3d) {
    GUID g{};
    d3d.GetDevice()->GetDeviceGuid(&g);
    return g;
  }
};

TEST_F(Direct3DTest, ABackSurfaceInSystemMemoryGetsTheEmulationDevice) {
  // A hardware device is on offer, yet the RGB emulation device is expected: where the back
  // surface lies decides the route, not the mere presence of an accelerator.
  machine.accelerators = {{"Hardware", "HAL"}};
  open();
  CDirect3D d3d;
  ASSERT_TRUE(d3d.Create(display));
  ASSERT_TRUE(d3d.OpenDevice(D3DCOLOR_RGB));
  EXPECT_TRUE(deviceOf(d3d) == IID_IDirect3DRGBDevice);
  const DDSURFACEDESC z = describe(d3d.GetDepthSurface());
  EXPECT_EQ(z.dwZBufferBitDepth, 16u);
  EXPECT_TRUE(z.ddsCaps.dwCaps & DDSCAPS_SYSTEMMEMORY);
  EXPECT_EQ(z.dwWidth, 200u) << "exactly the back surface's size";
  EXPECT_EQ(z.dwHeight, 100u);
  IDirectDrawSurface* target = nullptr;
  d3d.GetDevice()->GetRenderTarget(&target);
  EXPECT_EQ(target, display->GetBackSurface()->GetInterface());
  // GetRenderTarget hands out a reference of the caller's own. Without this Release the back
  // surface would still be counted in TearDown.
  target->Release();
  EXPECT_FALSE(d3d.OpenDevice(D3DCOLOR_MONO)) << "no device of that colour model";
}

TEST_F(Direct3DTest, TheHardwareRouteTakesTheDeepestZBufferInVideoMemory) {
  machine.hasVideoMemory = true;
  machine.accelerators = {{"First", "HAL 1"}, {"Second", "HAL 2"}};
  // The order of the list must not matter: 24 is found last in the first case and 32 first in the
  // third. An adapter that lists no depth at all still gets 16 bits.
  const struct {
    std::vector<int> depths;
    DWORD bits;
  } cases[] = {{{16, 24}, 24}, {{}, 16}, {{32, 8}, 32}};
  for (const auto& c : cases) {
    machine.adapterDepthBits = c.depths;
    open();
    EXPECT_FALSE(display->IsBackSurfaceInSystemMemory());
    CDirect3D d3d;
    ASSERT_TRUE(d3d.Create(display));
    ASSERT_TRUE(d3d.OpenDevice(D3DCOLOR_RGB));
    const DDSURFACEDESC z = describe(d3d.GetDepthSurface());
    EXPECT_EQ(z.dwZBufferBitDepth, c.bits);
    EXPECT_TRUE(z.ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY);
    GUID g = deviceOf(d3d);
    // The low four bits of Data1 tell the two accelerators apart; 1 stands for "Second", so the
    // search must not stop at the first match.
    EXPECT_EQ(g.Data1 & 0xF, 1u) << "the later of the two hardware devices";
    delete display;
    // Cleared so that the next round's open() starts afresh and TearDown does not delete the same
    // display twice.
    display = nullptr;
  }
  // The 32-bit case passes two flags at once: DDBD_32 with DDBD_1 has to give 32, so the deepest
  // flag wins. The other depths are passed alone.
  for (int bits : {32, 24, 16, 8, 4, 2, 1})
    EXPECT_EQ(CDirect3D::DepthFlagsToBits(bits == 32   ? DDBD_32 | DDBD_1
                                          : bits == 24 ? DDBD_24
                                          : bits == 16 ? DDBD_16
                                          : bits == 8  ? DDBD_8
                                          : bits == 4  ? DDBD_4
                                          : bits == 2  ? DDBD_2
                                                       : DDBD_1),
              bits);
  EXPECT_EQ(CDirect3D::DepthFlagsToBits(0), 0);
}

TEST_F(Direct3DTest, WithoutTheDeviceListThereIsNoDevice) {
  machine.accelerators = {{"Hardware", "HAL"}};
  open();
  // The refusal is set after open(), and Create still succeeds below. The missing list shows up in
  // OpenDevice, which must then leave neither a device nor a Z-buffer behind.
  machine.refuse("Host::listAccelerators", 1, 1);
  CDirect3D d3d;
  ASSERT_TRUE(d3d.Create(display));
  EXPECT_FALSE(d3d.OpenDevice(D3DCOLOR_RGB));
  EXPECT_EQ(d3d.GetDevice(), nullptr);
  EXPECT_EQ(d3d.GetDepthSurface(), nullptr);
}

TEST_F(Direct3DTest, ASecondCreateGivesBackWhatTheFirstHeld) {
  open();
  CDirect3D d3d;
  ASSERT_TRUE(d3d.Create(display));
  ASSERT_TRUE(d3d.OpenDevice(D3DCOLOR_MONO));
  const int held = ddraw::liveObjects();
  ASSERT_TRUE(d3d.Create(display));
  EXPECT_EQ(d3d.GetDevice(), nullptr);
  EXPECT_EQ(d3d.GetDepthSurface(), nullptr);
  // The device and the first Direct3D interface went, a new interface came; the Z-buffer stays attached.
  EXPECT_EQ(ddraw::liveObjects(), held - 1);
  // The refusal counts calls from here on, so it hits the third Create although two have already
  // run. The null interface checked below shows that the old one is given up before the new one is
  // asked for, not kept as a fallback.
  machine.refuse("IDirectDraw::QueryInterface", 1, E_NOINTERFACE);
  EXPECT_FALSE(d3d.Create(display));
  EXPECT_EQ(d3d.m_hrLast, E_NOINTERFACE);
  EXPECT_EQ(d3d.GetInterface(), nullptr);
}

// Both set-ups ask for a back surface a Direct3D device can render to: the full-screen chain is
// made with the 3D-device capability as the windowed back surface is, and a device opens on it.
TEST_F(Direct3DTest, BothSetUpsGiveABackSurfaceADeviceRendersTo) {
  // The full-screen round can set only a mode listed here; the windowed round keeps the desktop's.
  machine.modes = {{640, 480, 16}};
  for (bool fullScreen : {false, true}) {
    SCOPED_TRACE(fullScreen ? "full screen" : "windowed");
    display = new CDirectDraw;
    ASSERT_TRUE(display->Create());
    ASSERT_TRUE(fullScreen ? display->OpenFullScreenDisplay(window, 640, 480, 16)
                           : display->OpenWindowedDisplay(window, 200, 100));
    CDDSurface* back = display->GetBackSurface();
    EXPECT_TRUE(describe(back).ddsCaps.dwCaps & DDSCAPS_3DDEVICE);
    if (fullScreen) {
      EXPECT_TRUE(describe(display->GetPrimarySurface()).ddsCaps.dwCaps & DDSCAPS_3DDEVICE);
    }
    {
      // The inner block ends the CDirect3D, and with it the device's hold on the back surface,
      // before the display is deleted.
      CDirect3D d3d;
      ASSERT_TRUE(d3d.Create(display));
      ASSERT_TRUE(d3d.OpenDevice(D3DCOLOR_RGB)) << std::hex << d3d.m_hrLast;
      IDirectDrawSurface* target = nullptr;
      d3d.GetDevice()->GetRenderTarget(&target);
      EXPECT_EQ(target, back->GetInterface());
      target->Release();
    }
    delete display;
    display = nullptr;
  }
  EXPECT_TRUE(asserts.empty());
}

class RetainedModeTest : public PlatformTest {
 protected:
  // A baseline rather than zero, because the start-up object and the engine's hold on it exist
  // before the first test and stay after the last.
  int before = 0;
  void SetUp() override {
    PlatformTest::SetUp();
    before = ddraw::liveObjects(ddraw::Pool::RetainedMode);
  }
  void TearDown() override {
    EXPECT_EQ(ddraw::liveObjects(ddraw::Pool::RetainedMode), before) << "every reference given back";
    PlatformTest::TearDown();
  }
};

TEST_F(RetainedModeTest, StartUpMadeTheObjectAndTheEngineHoldsItsOwnInterface) {
  EXPECT_TRUE(g_bRMObjectCreated);
  EXPECT_NE(g_pRMObject, nullptr);
  EXPECT_NE(theRMEngine.m_pRM, nullptr);
  EXPECT_EQ(theRMEngine.m_hrLast, 0);
  EXPECT_FALSE(CreateRMObject()) << "made once only";
  // The refused second call must not have made an object and dropped it unreleased.
  EXPECT_EQ(ddraw::liveObjects(ddraw::Pool::RetainedMode), before);
  C3dVisual visual;
  EXPECT_TRUE(visual.m_strName == "3D Visual");
  EXPECT_EQ(visual.GetVisualInterface(), nullptr);
}

TEST_F(RetainedModeTest, FactoryObjectsKeepWhatTheyWereMadeWith) {
  IDirect3DRMFrame* root = nullptr;
  IDirect3DRMFrame* child = nullptr;
  ASSERT_TRUE(theRMEngine.CreateFrame(nullptr, &root));
  ASSERT_TRUE(theRMEngine.CreateFrame(root, &child));
  IDirect3DRMFrame* parent = nullptr;
  child->GetParent(&parent);
  EXPECT_EQ(parent, root);
  // GetParent added a reference to root; it is returned here, apart from the one CreateFrame gave.
  parent->Release();

  IDirect3DRMLight* light = nullptr;
  ASSERT_TRUE(theRMEngine.CreateLightRGB(D3DRMLIGHT_DIRECTIONAL, 1.0, 0.5, 0.0, &light));
  EXPECT_EQ(light->GetType(), D3DRMLIGHT_DIRECTIONAL);
  // Each part is scaled to a byte: 1.0 gives FF, 0.5 gives 127.5 and rounds up to 80, 0.0 gives
  // 00. The mask leaves the top byte out of the comparison.
  EXPECT_EQ(light->GetColor() & 0xFFFFFF, 0xFF8000u);

  IDirect3DRMWrap* wrap = nullptr;
  // The numbers 1 to 13 are all different, so two arguments passed on in the wrong order would
  // show in the loop below, where values[i] has to be i + 1.
  ASSERT_TRUE(theRMEngine.CreateWrap(D3DRMWRAP_CYLINDER, root, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, &wrap));
  D3DRMWRAPTYPE type;
  IDirect3DRMFrame* reference = nullptr;
  D3DVALUE values[13];
  wrap->GetValues(&type, &reference, values);
  EXPECT_EQ(type, D3DRMWRAP_CYLINDER);
  EXPECT_EQ(reference, root);
  reference->Release();
  for (int i = 0; i < 13; ++i) EXPECT_EQ(values[i], float(i + 1));

  D3DRMIMAGE image{};
  IDirect3DRMTexture* texture = nullptr;
  ASSERT_TRUE(theRMEngine.CreateTexture(&image, &texture));
  // The texture keeps the address, not a copy, so image has to live until the texture is released
  // at the end of the test.
  EXPECT_EQ(texture->GetImage(), &image);
  IDirect3DRMMaterial* material = nullptr;
  ASSERT_TRUE(theRMEngine.CreateMaterial(5.0, &material));
  EXPECT_EQ(material->GetPower(), 5.0f);
  IDirect3DRMMeshBuilder* builder = nullptr;
  ASSERT_TRUE(theRMEngine.CreateMeshBuilder(&builder));

  for (IUnknown* u : std::vector<IUnknown*>{builder, material, texture, wrap, light, child, root}) u->Release();
  EXPECT_TRUE(asserts.empty());
}

TEST_F(RetainedModeTest, RefusalsAndAMissingEngineInterfaceGiveFalse) {
  // A made-up non-null address that is never followed: with a null start value the check below
  // could not tell a cleared pointer from an untouched one.
  IDirect3DRMFrame* frame = reinterpret_cast<IDirect3DRMFrame*>(uintptr_t(1));
  machine.refuse("IDirect3DRM::CreateFrame", 1, E_OUTOFMEMORY);
  EXPECT_FALSE(theRMEngine.CreateFrame(nullptr, &frame));
  EXPECT_EQ(frame, nullptr) << "the caller's frame pointer is cleared";
  EXPECT_EQ(theRMEngine.m_hrLast, E_OUTOFMEMORY);

  // Takes the engine's interface away without releasing it, so the same reference can be put back.
  // No ASSERT may stand between here and the restoring line, since leaving early would strand
  // theRMEngine without its interface.
  IDirect3DRM* saved = std::exchange(theRMEngine.m_pRM, nullptr);
  IDirect3DRMMaterial* material = nullptr;
  EXPECT_TRUE(theRMEngine.CreateMaterial(1.0, &material)) << "made on the start-up object";
  EXPECT_TRUE(asserts.empty());
  material->Release();
  EXPECT_FALSE(theRMEngine.CreateFrame(nullptr, &frame));
  EXPECT_FALSE(asserts.empty()) << "a missing engine interface is reported";
  theRMEngine.m_pRM = saved;
  asserts.clear();
  EXPECT_FALSE(theRMEngine.CreateViewport(nullptr, nullptr, 0, 0, 1, 1, nullptr));
  // Three null pointers go in, two frames and the result, and three reports come out: checking
  // does not stop at the first.
  EXPECT_EQ(asserts.size(), 3u);
}

// The engine takes a reference of its own to the start-up object and gives it back when it goes.
// A refused query is reported, and the engine then holds nothing and gives nothing back; without
// a start-up object it is reported and nothing is asked.
TEST_F(RetainedModeTest, TheEngineHoldsOneReferenceOfItsOwnOrNone) {
  // Release returns the count that remains, so an AddRef and Release pair reads the count and
  // leaves it unchanged. It goes through g_pRMObject and cannot be used while that pointer is
  // null.
  const auto refs = [] {
    g_pRMObject->AddRef();
    return g_pRMObject->Release();
  };
  // Already includes the reference held by theRMEngine, so the local engines below are measured
  // against it.
  const ULONG held = refs();
  {
    C3dEngine engine;
    EXPECT_NE(engine.m_pRM, nullptr);
    EXPECT_EQ(engine.m_hrLast, S_OK);
    EXPECT_EQ(refs(), held + 1);
  }
  EXPECT_EQ(refs(), held) << "given back by the engine's destructor";
  EXPECT_TRUE(asserts.empty());

  machine.refuse("IDirect3DRM::QueryInterface", 1, E_NOINTERFACE);
  {
    C3dEngine engine;
    EXPECT_EQ(engine.m_pRM, nullptr);
    EXPECT_EQ(engine.m_hrLast, E_NOINTERFACE);
    // An ASSERT, because the next check but one reads asserts[0] and needs an entry there.
    ASSERT_FALSE(asserts.empty());
    EXPECT_EQ(asserts[0].file, "tessik.cpp");
    EXPECT_EQ(refs(), held);
    IDirect3DRMFrame* frame = nullptr;
    EXPECT_FALSE(engine.CreateFrame(nullptr, &frame));
  }
  // The destructor ran with a null m_pRM; a Release too many would show here as held - 1.
  EXPECT_EQ(refs(), held);

  asserts.clear();
  IDirect3DRM* saved = std::exchange(g_pRMObject, nullptr);
  // Read before the engine is made, so that an unchanged total afterwards proves no query was
  // sent. The reference count has to wait until g_pRMObject is back.
  const int queries = machine.countCalls("IDirect3DRM::QueryInterface");
  {
    C3dEngine engine;
    EXPECT_EQ(engine.m_pRM, nullptr);
    EXPECT_EQ(asserts.size(), 1u);
  }
  g_pRMObject = saved;
  EXPECT_EQ(machine.countCalls("IDirect3DRM::QueryInterface"), queries);
  EXPECT_EQ(refs(), held);
}

}  // namespace
