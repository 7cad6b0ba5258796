// Palettes of 256 entries, and clippers bound to a window.

#include <cstring>

#include "ddraw/Objects.h"

namespace ddraw {

HRESULT DirectDraw::CreatePalette(DWORD flags, LPPALETTEENTRY entries, LPDIRECTDRAWPALETTE* out, IUnknown* outer) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!(flags & DDPCAPS_8BIT)) return DDERR_UNSUPPORTED;  // only 256-entry palettes
  // The entries matter only with DDPCAPS_INITIALIZE; without that flag they are ignored, even when
  // given.
  if ((flags & DDPCAPS_INITIALIZE) && !entries) return DDERR_INVALIDPARAMS;
  if (HRESULT r = refusal("IDirectDraw::CreatePalette")) return r;
  *out = new Palette((flags & DDPCAPS_INITIALIZE) ? entries : nullptr);
  return DD_OK;
}

HRESULT DirectDraw::CreateClipper(DWORD flags, LPDIRECTDRAWCLIPPER* out, IUnknown* outer) {
  if (!out || flags != 0) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (HRESULT r = refusal("IDirectDraw::CreateClipper")) return r;
  *out = new Clipper;
  return DD_OK;
}

Palette::Palette(const PALETTEENTRY* entries) {
  // Copies the whole table, so the caller's array must hold all 256 entries. A null pointer leaves
  // table_ as its own initialisation made it.
  if (entries) std::memcpy(table_.entries, entries, sizeof(table_.entries));
}

HRESULT Palette::QueryInterface(REFIID iid, LPVOID* out) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IDirectDrawPalette) {
    AddRef();
    *out = static_cast<IDirectDrawPalette*>(this);
    return DD_OK;
  }
  return E_NOINTERFACE;
}

HRESULT Palette::GetCaps(LPDWORD caps) {
  if (!caps) return DDERR_INVALIDPARAMS;
  *caps = DDPCAPS_8BIT;
  return DD_OK;
}

HRESULT Palette::GetEntries(DWORD flags, DWORD first, DWORD count, LPPALETTEENTRY entries) {
  // The order of the range tests matters: first is bounded before the unsigned subtraction, which
  // could otherwise wrap. From 250 a count of 6 passes and 7 fails; 256 with a count of 0 is
  // accepted and copies nothing.
  if (flags != 0 || !entries || first > 256 || count > 256 - first) return DDERR_INVALIDPARAMS;
  if (HRESULT r = refusal("IDirectDrawPalette::GetEntries")) return r;
  std::memcpy(entries, table_.entries + first, count * sizeof(PALETTEENTRY));
  return DD_OK;
}

HRESULT Palette::SetEntries(DWORD flags, DWORD first, DWORD count, LPPALETTEENTRY entries) {
  if (flags != 0 || !entries || first > 256 || count > 256 - first) return DDERR_INVALIDPARAMS;
  if (HRESULT r = refusal("IDirectDrawPalette::SetEntries")) return r;
  std::memcpy(table_.entries + first, entries, count * sizeof(PALETTEENTRY));
  // Has to follow the copy and precede the redraw below, so that the surfaces are shown with the
  // table already marked as changed. visibleOn holds plain pointers without references;
  // Surface::SetPalette adds and removes them, and the surface's destructor takes out its own.
  table_.changed();
  // On the screen's palette the change shows at once.
  for (Surface* s : visibleOn) s->paletteChanged();
  return DD_OK;
}

HRESULT Clipper::QueryInterface(REFIID iid, LPVOID* out) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IDirectDrawClipper) {
    AddRef();
    *out = static_cast<IDirectDrawClipper*>(this);
    return DD_OK;
  }
  return E_NOINTERFACE;
}

bool validWindow(HWND hwnd);

HRESULT Clipper::SetHWnd(DWORD flags, HWND hwnd) {
  // A null window fails validWindow, so a clipper cannot be unbound through this call.
  if (flags != 0 || !validWindow(hwnd)) return DDERR_INVALIDPARAMS;
  if (HRESULT r = refusal("IDirectDrawClipper::SetHWnd")) return r;
  // Only the handle is kept. Where the window lies is asked again at each blit, so moving it needs
  // no new call.
  hwnd_ = hwnd;
  return DD_OK;
}

}  // namespace ddraw
