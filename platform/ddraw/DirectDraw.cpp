// Drivers, the DirectDraw object, display modes, capabilities and the cooperative level.

#include <algorithm>
#include <cstring>

#include "ddraw/Objects.h"
#include "gdi/Target.h"

const GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const GUID IID_IDirectDraw = {0x6C14DB80, 0xA733, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const GUID IID_IDirectDrawSurface = {0x6C14DB81, 0xA733, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const GUID IID_IDirectDrawPalette = {0x6C14DB84, 0xA733, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const GUID IID_IDirectDrawClipper = {0x6C14DB85, 0xA733, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const GUID IID_IDirect3D = {0x3BBA0080, 0x2421, 0x11CF, {0xA3, 0x1A, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56}};

// The fields of a GUID take 4 + 2 + 2 + 8 = 16 bytes with no padding between them, so comparing
// the raw bytes compares exactly the identifiers.
bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

namespace ddraw {

namespace {

// One count for each Pool, indexed by the value of the enumerator; countObject moves them and
// liveObjects reads them.
int g_live[2] = {0, 0};

// Drivers after the first are told apart by identifiers made from their place in the list.
GUID driverGuid(size_t index) {
  // Only the first field varies: index 1 gives 0x56E2B7A1, index 2 gives 0x56E2B7A2.
  // DirectDrawEnumerateA and DirectDrawCreate must both get their identifiers here, or a driver
  // picked from the list could not be created.
  return GUID{0x56E2B7A0u + uint32_t(index), 0x7642, 0x4C4B, {'V', 'o', 'r', 'b', 'e', 'l', 'D', 'D'}};
}

// The DDBD flag of a depth in bits; 0 for a depth DirectDraw has no flag for.
DWORD depthFlag(int bits) {
  switch (bits) {
    case 1: return DDBD_1;
    case 2: return DDBD_2;
    case 4: return DDBD_4;
    case 8: return DDBD_8;
    case 16: return DDBD_16;
    case 24: return DDBD_24;
    case 32: return DDBD_32;
    // A zero adds nothing when GetCaps ORs the flags together, so an unknown depth such as 15 just
    // drops out of the mask.
    default: return 0;
  }
}

DirectDraw* g_exclusive = nullptr;  // the one object that holds the screen exclusively
WindowHooks g_hooks;

}  // namespace

int liveObjects(Pool pool) { return g_live[int(pool)]; }

namespace {
PresentObserver g_presentObserver = nullptr;
}
void setPresentObserver(PresentObserver observer) { g_presentObserver = observer; }
// Called in pairs around work that reaches the screen, true before and false after. A path that
// returns between the two calls would leave the observer waiting for an end.
void observePresent(bool begins) {
  if (g_presentObserver) g_presentObserver(begins);
}
void setWindowHooks(const WindowHooks& hooks) { g_hooks = hooks; }
const WindowHooks& windowHooks() { return g_hooks; }

bool validWindow(HWND hwnd) {
  WindowInfo info;
  // The description itself is thrown away; what counts is that the hook can give one. Until
  // setWindowHooks has supplied a describe hook no window is valid, so exclusive mode and binding
  // a clipper are both refused.
  return hwnd && g_hooks.describe && g_hooks.describe(hwnd, &info);
}

DirectDraw::~DirectDraw() {
  // Once this object is gone g_exclusive must not hold its address: the pointer would dangle, and
  // SetCooperativeLevel on another object would keep answering DDERR_EXCLUSIVEMODEALREADYSET.
  if (g_exclusive == this) {
    RestoreDisplayMode();
    g_exclusive = nullptr;
  }
}

bool DirectDraw::exclusive() const { return g_exclusive == this; }

// mode_ means something only while modeChanged_ is set; otherwise the desktop's mode is asked for
// afresh, so a change made outside this object is seen.
host::Mode DirectDraw::screenMode() const { return modeChanged_ ? mode_ : host::current().desktopMode(); }

HRESULT DirectDraw::QueryInterface(REFIID iid, LPVOID* out) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (HRESULT r = refusal("IDirectDraw::QueryInterface")) return r;
  if (iid == IID_IUnknown || iid == IID_IDirectDraw) {
    AddRef();
    *out = static_cast<IDirectDraw*>(this);
    return DD_OK;
  }
  if (iid == IID_IDirect3D) {
    *out = makeDirect3D(this);
    return DD_OK;
  }
  return E_NOINTERFACE;
}

HRESULT DirectDraw::EnumDisplayModes(DWORD, LPDDSURFACEDESC filter, LPVOID context, LPDDENUMMODESCALLBACK callback) {
  if (!callback) return DDERR_INVALIDPARAMS;
  if (filter && filter->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
  if (HRESULT r = refusal("IDirectDraw::EnumDisplayModes")) return r;
  // The list is a local snapshot, so whatever the callback does to the display does not disturb
  // the loop.
  std::vector<host::Mode> modes;
  if (!host::current().listModes(&modes)) return DDERR_GENERIC;
  for (const host::Mode& m : modes) {
    // Only the fields flagged in the filter are compared. A filter with just DDSD_WIDTH and 640
    // lets through 640x400 and 640x480 at every depth.
    if (filter && (filter->dwFlags & DDSD_WIDTH) && filter->dwWidth != DWORD(m.width)) continue;
    if (filter && (filter->dwFlags & DDSD_HEIGHT) && filter->dwHeight != DWORD(m.height)) continue;
    if (filter && (filter->dwFlags & DDSD_PIXELFORMAT) &&
        filter->ddpfPixelFormat.dwRGBBitCount != DWORD(m.bitsPerPixel))
      continue;
    // A list can fail part-way: the host is asked before each mode.
    if (HRESULT r = refusal("IDirectDraw::EnumDisplayModes.mode")) return r;
    DDSURFACEDESC desc = describeMode(m);
    // The description is a local of this pass: the callback has to copy what it wants to keep.
    // Cancelling ends the loop early but still counts as success.
    if (callback(&desc, context) == DDENUMRET_CANCEL) break;
  }
  return DD_OK;
}

HRESULT DirectDraw::GetCaps(LPDDCAPS driver, LPDDCAPS emulation) {
  if (!driver && !emulation) return DDERR_INVALIDPARAMS;
  // Both sizes are checked before either structure is written, so a bad second one leaves the
  // first untouched.
  if ((driver && driver->dwSize != sizeof(DDCAPS)) || (emulation && emulation->dwSize != sizeof(DDCAPS)))
    return DDERR_INVALIDPARAMS;
  if (HRESULT r = refusal("IDirectDraw::GetCaps")) return r;
  // No hardware: every blit, key and palette is done in software on surfaces in system memory.
  if (driver) {
    std::memset(driver, 0, sizeof(DDCAPS));
    // The memset has just wiped the size the caller filled in, so it is put back.
    driver->dwSize = sizeof(DDCAPS);
    const bool video = host::current().videoMemory();
    driver->dwCaps = video ? DDCAPS_BLT : DDCAPS_NOHARDWARE;
    driver->ddsCaps.dwCaps = video ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY;
    // The host's depths are gathered into one mask: 16 and 24 give DDBD_16 | DDBD_24.
    for (int bits : host::current().depthBufferBits()) driver->dwZBufferBitDepths |= depthFlag(bits);
  }
  if (emulation) {
    std::memset(emulation, 0, sizeof(DDCAPS));
    emulation->dwSize = sizeof(DDCAPS);
    emulation->dwCaps = DDCAPS_BLT | DDCAPS_BLTCOLORFILL | DDCAPS_COLORKEY | DDCAPS_PALETTE;
    emulation->dwCKeyCaps = DDCKEYCAPS_SRCBLT;
    emulation->dwPalCaps = DDPCAPS_8BIT;
    emulation->dwZBufferBitDepths = DDBD_16;
    emulation->ddsCaps.dwCaps = DDSCAPS_SYSTEMMEMORY | DDSCAPS_OFFSCREENPLAIN | DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP |
                                DDSCAPS_PALETTE | DDSCAPS_ZBUFFER | DDSCAPS_3DDEVICE;
  }
  return DD_OK;
}

HRESULT DirectDraw::GetDisplayMode(LPDDSURFACEDESC desc) {
  if (!desc || desc->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
  *desc = describeMode(screenMode());
  return DD_OK;
}

HRESULT DirectDraw::SetCooperativeLevel(HWND hwnd, DWORD flags) {
  const bool exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
  const bool fullscreen = (flags & DDSCL_FULLSCREEN) != 0;
  // Two combinations pass: exclusive together with fullscreen and without normal, or normal with
  // neither of them. DDSCL_EXCLUSIVE alone fails the first test, and no flags at all fail the
  // second.
  if (exclusive != fullscreen || (!exclusive && !(flags & DDSCL_NORMAL)) || (exclusive && (flags & DDSCL_NORMAL)))
    return DDERR_INVALIDPARAMS;
  if (exclusive && !validWindow(hwnd)) return DDERR_INVALIDPARAMS;
  if (HRESULT r = refusal("IDirectDraw::SetCooperativeLevel")) return r;
  if (exclusive) {
    // The object that already holds the screen may call again, which only replaces its window.
    if (g_exclusive && g_exclusive != this) return DDERR_EXCLUSIVEMODEALREADYSET;
    g_exclusive = this;
    window_ = hwnd;
  } else if (g_exclusive == this) {
    // The restore comes first because it hands window_ to the uncoverScreen hook, and window_ is
    // cleared two steps later.
    RestoreDisplayMode();
    g_exclusive = nullptr;
    window_ = nullptr;
  }
  return DD_OK;
}

HRESULT DirectDraw::SetDisplayMode(DWORD width, DWORD height, DWORD bpp) {
  // The exclusive level must be set first; it also supplies the window_ that is described and
  // covered below.
  if (!exclusive()) return DDERR_NOEXCLUSIVEMODE;
  // A depth without a pixel layout could not be drawn to, so it is turned down before the host is
  // asked for its modes.
  if (!gdi::findLayout(int(bpp))) return DDERR_INVALIDMODE;
  std::vector<host::Mode> modes;
  if (!host::current().listModes(&modes)) return DDERR_GENERIC;
  // The first mode offered of that size and depth, with the channels the display says it has.
  auto offered = std::find_if(modes.begin(), modes.end(), [&](const host::Mode& m) {
    return m.width == int(width) && m.height == int(height) && m.bitsPerPixel == int(bpp);
  });
  if (offered == modes.end()) return DDERR_INVALIDMODE;
  const host::Mode wanted = *offered;
  if (HRESULT r = refusal("IDirectDraw::SetDisplayMode")) return r;
  WindowInfo info;
  if (!g_hooks.describe || !g_hooks.describe(window_, &info)) return DDERR_INVALIDPARAMS;
  if (!host::current().setMode(info.host, wanted)) return DDERR_INVALIDMODE;
  // Recorded only after the host has taken the mode. On any earlier return screenMode() goes on
  // reporting the mode that is really showing.
  mode_ = wanted;
  modeChanged_ = true;
  if (g_hooks.coverScreen) g_hooks.coverScreen(window_, wanted.width, wanted.height);
  return DD_OK;
}

HRESULT DirectDraw::RestoreDisplayMode() {
  // With no mode change pending this succeeds without touching the screen, so it may be called
  // repeatedly.
  if (!modeChanged_) return DD_OK;
  if (HRESULT r = refusal("IDirectDraw::RestoreDisplayMode")) return r;
  // A restore the screen refused is tried again when this object goes.
  if (!host::current().restoreMode()) return DDERR_GENERIC;
  // Cleared only once the host has restored the mode; until then screenMode() keeps answering with
  // mode_.
  modeChanged_ = false;
  // The window may have been destroyed since the mode was set, so it is checked again before the
  // hook gets it.
  if (g_hooks.uncoverScreen && validWindow(window_)) g_hooks.uncoverScreen(window_);
  return DD_OK;
}
void countObject(Pool pool, int delta) { g_live[int(pool)] += delta; }

// Methods call this after checking their arguments and before changing anything, so a refused call
// leaves the object as it was. Without an installed host nothing is refused.
HRESULT refusal(const char* call) { return host::installed() ? HRESULT(host::current().refusal(call)) : 0; }

DDPIXELFORMAT pixelFormat(gdi::PixelLayout layout) {
  const gdi::LayoutInfo& l = gdi::layoutInfo(layout);
  DDPIXELFORMAT pf{};
  pf.dwSize = sizeof(DDPIXELFORMAT);
  // The palette flag is added to DDPF_RGB, not put in its place; the masks come straight from the
  // layout table.
  pf.dwFlags = DDPF_RGB | (l.indexed ? DDPF_PALETTEINDEXED8 : 0);
  pf.dwRGBBitCount = DWORD(l.bitsPerPixel);
  pf.dwRBitMask = l.redMask;
  pf.dwGBitMask = l.greenMask;
  pf.dwBBitMask = l.blueMask;
  return pf;
}

gdi::PixelLayout layoutOf(const host::Mode& m) {
  if (auto l = gdi::findLayout(m.bitsPerPixel, m.redMask, m.greenMask, m.blueMask)) return *l;
  // Channels no layout has are drawn in the usual ones of the depth: the framebuffer is
  // 0x00RRGGBB whatever the display holds.
  if (auto l = gdi::findLayout(m.bitsPerPixel)) return *l;
  // The last resort for a depth with no layout at all. Callers thus get a usable layout in every
  // case and need not handle a missing one.
  return gdi::PixelLayout::Xrgb8888;
}

DDSURFACEDESC describeMode(const host::Mode& m) {
  DDSURFACEDESC d{};
  d.dwSize = sizeof(DDSURFACEDESC);
  d.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
  d.dwWidth = DWORD(m.width);
  d.dwHeight = DWORD(m.height);
  const gdi::PixelLayout layout = layoutOf(m);
  // Rows are rounded up to a multiple of four bytes: 1366 pixels of 3 bytes take 4098, and (4098 +
  // 3) / 4 * 4 gives 4100. PixelBuffer::create rounds the same way.
  d.lPitch = LONG((m.width * gdi::layoutInfo(layout).bytesPerPixel + 3) / 4 * 4);
  d.ddpfPixelFormat = pixelFormat(layout);
  return d;
}

}  // namespace ddraw

HRESULT DirectDrawEnumerateA(LPDDENUMCALLBACKA callback, LPVOID context) {
  if (!callback) return DDERR_INVALIDPARAMS;
  if (HRESULT r = ddraw::refusal("DirectDrawEnumerateA")) return r;
  std::vector<host::Driver> drivers;
  if (!host::current().listDrivers(&drivers)) return DDERR_GENERIC;
  for (size_t i = 0; i < drivers.size(); ++i) {
    // The primary display driver is reported without an identifier, as creation expects it.
    GUID guid = ddraw::driverGuid(i);
    // The callback takes pointers to writable characters, so it gets copies that last for this
    // pass only.
    std::string description = drivers[i].description, name = drivers[i].name;
    // A zero from the callback stops the list, and the function still returns DD_OK.
    if (!callback(i == 0 ? nullptr : &guid, description.data(), name.data(), context)) break;
  }
  return DD_OK;
}

HRESULT DirectDrawCreate(GUID* driver, LPDIRECTDRAW* out, IUnknown* outer) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (HRESULT r = ddraw::refusal("DirectDrawCreate")) return r;
  // A null identifier means the primary driver and needs no look at the list.
  if (driver) {
    std::vector<host::Driver> drivers;
    if (!host::current().listDrivers(&drivers)) return DDERR_GENERIC;
    bool found = false;
    // Starts at 1 because the first driver is reported with a null identifier: the one
    // driverGuid(0) would make is not accepted.
    for (size_t i = 1; i < drivers.size(); ++i) found = found || ddraw::driverGuid(i) == *driver;
    if (!found) return DDERR_INVALIDDIRECTDRAWGUID;
  }
  *out = new ddraw::DirectDraw;
  return DD_OK;
}
