// Surfaces: the windowed primary (the screen, seen through a clipper), flipping chains, off-screen
// plain surfaces and Z-buffers; their device contexts, locks, blits, flips and colour keys.

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

#include "ddraw/Blit.h"
#include "ddraw/Objects.h"
#include "gdi/DeviceContext.h"

namespace ddraw {

namespace {

// Uses the recorded size, not the memory, so it also works for the windowed primary, which has no
// pixels of its own.
RECT whole(const Surface& s) { return RECT{0, 0, s.pixels.width, s.pixels.height}; }

bool insideOf(const RECT& r, const RECT& bounds) {
  // Right and bottom are exclusive, so in a surface 640 wide a right edge of 640 is inside and 641
  // is not. Empty rectangles pass; reversed ones do not.
  return r.left >= bounds.left && r.top >= bounds.top && r.right <= bounds.right && r.bottom <= bounds.bottom &&
         r.left <= r.right && r.top <= r.bottom;
}

RECT intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  // Rectangles that do not meet give an empty result, not a negative size: spans 0 to 10 and 20 to
  // 30 give left 20 and right 10, and right is then raised to 20.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// An unchecked cast: the pointer must come from this implementation. Null stays null, and callers
// test for it.
Surface* surfaceOf(IDirectDrawSurface* s) { return static_cast<Surface*>(s); }

// The layout a pixel format asks for: the one of its masks; without masks, the screen's where it
// has that depth, or else the usual one of the depth.
std::optional<gdi::PixelLayout> askedLayout(const DDPIXELFORMAT& f, gdi::PixelLayout screen) {
  const int bits = int(f.dwRGBBitCount);
  if (f.dwRBitMask || f.dwGBitMask || f.dwBBitMask)
    return gdi::findLayout(bits, f.dwRBitMask, f.dwGBitMask, f.dwBBitMask);
  // The screen's own layout is preferred at its depth, so that an off-screen surface without masks
  // matches the screen and its channel order.
  if (bits == gdi::layoutInfo(screen).bitsPerPixel) return screen;
  return gdi::findLayout(bits);
}

}  // namespace

bool PixelBuffer::create(int w, int h, gdi::PixelLayout l) {
  // The first row on a cache line, as the hosts' framebuffers start, so that the row kernels'
  // vector stores are not split across lines.
  constexpr size_t kAlign = 64;
  // Row length rounded up to four bytes: 5 pixels of 3 bytes take 15 and get 16. Negative sizes
  // become 0 before the cast, which would turn them into huge numbers.
  const size_t rowBytes = (size_t(std::max(w, 0)) * size_t(gdi::layoutInfo(l).bytesPerPixel) + 3) / 4 * 4;
  // The memory starts zeroed, and a failed allocation gives null instead of throwing. The extra
  // kAlign - 1 bytes leave room to move the start up to a boundary.
  block_.reset(new (std::nothrow) uint8_t[rowBytes * size_t(std::max(h, 0)) + kAlign - 1]());
  if (!block_) return false;
  // Skips to the next multiple of 64: an address with remainder 16 moves on by 48. The outer
  // remainder turns a skip of 64 into 0 when the block is already aligned. block_ keeps the
  // original address for freeing.
  data = block_.get() + (kAlign - reinterpret_cast<uintptr_t>(block_.get()) % kAlign) % kAlign;
  pitch = int(rowBytes);
  layout = l;
  width = w;
  height = h;
  damage = gdi::Damage{};
  return true;
}

// The other source of pixels besides create: memory that belongs to a host buffer, with the host's
// pitch. On failure data, size and layout are left alone, and the caller falls back on create.
bool PixelBuffer::createShowable(host::WindowId window, int w, int h) {
  if (!host::current().createBuffer(window, w, h, &showable)) return false;
  data = showable.pixels.pixels;
  pitch = showable.pixels.pitch;
  layout = gdi::PixelLayout::Xrgb8888;  // a framebuffer's pixels
  width = w;
  height = h;
  damage = gdi::Damage{};
  return true;
}

// Frees whichever kind of memory is held and may be called again, since the pointer and the handle
// are cleared. A null data is what other methods take to mean that there are no pixels.
void PixelBuffer::destroy() {
  block_.reset();
  data = nullptr;
  pitch = 0;
  if (showable.handle) host::current().destroyBuffer(showable);
  showable = host::Buffer{};
}

gdi::Target PixelBuffer::target(const gdi::ColorTable* palette) const {
  gdi::Target t;
  // Without pixels the result is a default Target, not one with a size and a null pointer.
  if (!data) return t;
  t.pixels = data;
  t.pitch = pitch;
  t.width = width;
  t.height = height;
  t.layout = layout;
  t.palette = palette;
  // The target borrows the pixels, the palette and this buffer's damage record, so it must not
  // outlive them or be kept across a flip, which swaps the buffers.
  t.damage = &damage;
  return t;
}

// Makes one of three things: a windowed primary without memory, a front and back pair, or a plain
// or Z-buffer surface. Arguments are checked before the host may refuse, and *out is set only when
// all has succeeded.
HRESULT DirectDraw::CreateSurface(LPDDSURFACEDESC desc, LPDIRECTDRAWSURFACE* out, IUnknown* outer) {
  if (!out || !desc) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (desc->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
  const DWORD caps = (desc->dwFlags & DDSD_CAPS) ? desc->ddsCaps.dwCaps : 0;
  // Without video memory every surface lives in system memory; with it, wherever not asked otherwise.
  const bool video = host::current().videoMemory() && !(caps & DDSCAPS_SYSTEMMEMORY);
  // An explicit wish for video memory fails when there is none, or when system memory is asked for
  // in the same call.
  if ((caps & DDSCAPS_VIDEOMEMORY) && !video) return DDERR_OUTOFVIDEOMEMORY;
  const host::Mode screen = screenMode();
  const gdi::PixelLayout screenLayout = layoutOf(screen);
  Surface* s = nullptr;
  if (caps & DDSCAPS_PRIMARYSURFACE) {
    // A primary takes its size and format from the screen, so a description that names its own is
    // turned down.
    if ((desc->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT))) return DDERR_INVALIDPARAMS;
    const bool chain = (caps & DDSCAPS_FLIP) != 0;
    if (chain) {
      // A chain is exactly one front and one back buffer: the surface code has a single chainBack
      // pointer to hold it.
      if (!(caps & DDSCAPS_COMPLEX) || !(desc->dwFlags & DDSD_BACKBUFFERCOUNT) || desc->dwBackBufferCount != 1)
        return DDERR_INVALIDCAPS;
      if (!exclusive()) return DDERR_NOEXCLUSIVEMODE;
    }
    if (HRESULT r = refusal("IDirectDraw::CreateSurface")) return r;
    if (!chain) {
      s = new Surface(this, Surface::Kind::Screen);
      // Layout and size describe the screen, but no memory is made: data stays null, which is how
      // Lock, GetDC and the colour fill know to refuse.
      s->pixels.layout = screenLayout;
      s->pixels.width = screen.width;
      s->pixels.height = screen.height;
      s->caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_VISIBLE | (caps & DDSCAPS_3DDEVICE);
    } else {
      s = new Surface(this, Surface::Kind::Front);
      auto* back = new Surface(this, Surface::Kind::Back);
      // In the framebuffer's layout the chain lives in buffers the host shows as they are, so that
      // a flip copies nothing; without them, frames are copied into the window's framebuffer.
      WindowInfo info;
      bool made = false;
      if (screenLayout == gdi::PixelLayout::Xrgb8888 && windowHooks().describe &&
          windowHooks().describe(window_, &info)) {
        // Both buffers must be showable, because a flip swaps them and either can end up in front.
        made = s->pixels.createShowable(info.host, screen.width, screen.height) &&
               back->pixels.createShowable(info.host, screen.width, screen.height);
        if (!made) {
          // One of the two may have been made before the other failed; both are given back so that
          // create starts from empty buffers.
          s->pixels.destroy();
          back->pixels.destroy();
          host::current().trace("flipping by copying frames: the host has no buffers to show (" +
                                host::current().presentPath() + ")\n");
        }
      }
      if (!made)
        made = s->pixels.create(screen.width, screen.height, screenLayout) &&
               back->pixels.create(screen.width, screen.height, screenLayout);
      // Linked before the failure test on purpose: releasing the front then deletes the back as
      // well.
      back->chainFront = s;
      s->chainBack = back;
      if (!made) {
        s->Release();
        return DDERR_OUTOFMEMORY;
      }
      s->caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_FRONTBUFFER | DDSCAPS_VISIBLE |
                (caps & DDSCAPS_3DDEVICE);
      back->caps = DDSCAPS_BACKBUFFER | DDSCAPS_FLIP | DDSCAPS_COMPLEX | (caps & DDSCAPS_3DDEVICE);
    }
  } else {
    // Sizes run from 1 to 16384 each way. At 4 bytes a pixel the longest row is 65536 bytes, well
    // within the int that holds the pitch.
    if (!(desc->dwFlags & DDSD_WIDTH) || !(desc->dwFlags & DDSD_HEIGHT) || desc->dwWidth == 0 || desc->dwHeight == 0 ||
        desc->dwWidth > 16384 || desc->dwHeight > 16384)
      return DDERR_INVALIDPARAMS;
    const bool zbuffer = (caps & DDSCAPS_ZBUFFER) != 0;
    DWORD zDepth = 0;
    // The screen's layout, or the one the description asks for. A Z-buffer's values are kept in
    // pixels of their size.
    std::optional<gdi::PixelLayout> layout = screenLayout;
    if (zbuffer) {
      // The depth defaults to 16 bits. It also selects the layout, so a depth without one ends in
      // DDERR_INVALIDPIXELFORMAT below.
      zDepth = (desc->dwFlags & DDSD_ZBUFFERBITDEPTH) ? desc->dwZBufferBitDepth : 16;
      layout = gdi::findLayout(int(zDepth));
    } else if (desc->dwFlags & DDSD_PIXELFORMAT) {
      layout = askedLayout(desc->ddpfPixelFormat, screenLayout);
    }
    if (!layout) return DDERR_INVALIDPIXELFORMAT;
    if (HRESULT r = refusal("IDirectDraw::CreateSurface")) return r;
    s = new Surface(this, zbuffer ? Surface::Kind::ZBuffer : Surface::Kind::Plain);
    if (!s->pixels.create(int(desc->dwWidth), int(desc->dwHeight), *layout)) {
      // The new surface has a count of 1, so this deletes it and gives back its reference to the
      // DirectDraw object.
      s->Release();
      return DDERR_OUTOFMEMORY;
    }
    s->zDepth = zDepth;
    s->caps = (zbuffer ? DDSCAPS_ZBUFFER : DDSCAPS_OFFSCREENPLAIN) | (caps & DDSCAPS_3DDEVICE);
  }
  s->caps |= video ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY;
  // The back buffer reports the same kind of memory as its front, so that a search by caps in
  // GetAttachedSurface can find it.
  if (s->chainBack) s->chainBack->caps |= video ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY;
  *out = s;
  return DD_OK;
}

// Each surface keeps its DirectDraw object alive, so owner_ stays valid even if the caller
// releases that object first.
Surface::Surface(DirectDraw* owner, Kind k) : kind(k), owner_(owner) { owner_->AddRef(); }

// The device context goes before the pixels it draws on, and the owner is released last, since
// that may delete the DirectDraw object and restore the display mode.
Surface::~Surface() {
  if (dc_) gdi::deleteDC(dc_);
  if (palette_) {
    auto& v = palette_->visibleOn;
    // The palette may outlive this surface; left in the list, the pointer would be called by the
    // next SetEntries.
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    palette_->Release();
  }
  if (clipper_) clipper_->Release();
  for (Surface* a : attached_) a->Release();
  if (chainBack) {
    // The link is cut before the deletion, so nothing in the back buffer's teardown leads to the
    // front that is already being destroyed. It is deleted directly because its own count was
    // never used: AddRef and Release go to the front.
    chainBack->chainFront = nullptr;
    delete chainBack;  // the back buffer lives and dies with its front
  }
  pixels.destroy();
  shown_.destroy();
  owner_->Release();
}

// The back buffer of a chain is counted with its front.
ULONG Surface::AddRef() { return chainFront ? chainFront->AddRef() : Object::AddRef(); }
// Releasing the last reference through the back buffer thus deletes the front, and the back with
// it.
ULONG Surface::Release() { return chainFront ? chainFront->Release() : Object::Release(); }

HRESULT Surface::QueryInterface(REFIID iid, LPVOID* out) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (HRESULT r = refusal("IDirectDrawSurface::QueryInterface")) return r;
  if (iid == IID_IUnknown || iid == IID_IDirectDrawSurface) {
    AddRef();
    *out = static_cast<IDirectDrawSurface*>(this);
    return DD_OK;
  }
  // A Direct3D device renders to this surface, with the Z-buffer attached to it.
  return makeDevice(this, zBuffer(), iid, out);
}

// Gives a borrowed pointer to the first Z-buffer attached, or null; attached_ holds the reference.
Surface* Surface::zBuffer() const {
  for (Surface* a : attached_)
    if (a->kind == Kind::ZBuffer) return a;
  return nullptr;
}

const gdi::ColorTable* Surface::colors() const {
  if (palette_) return &palette_->table();
  // A back buffer without a palette of its own draws in its front's colours, so a frame looks the
  // same before and after the flip.
  if (chainFront && chainFront->palette_) return &chainFront->palette_->table();
  return nullptr;
}

HRESULT Surface::GetSurfaceDesc(LPDDSURFACEDESC d) {
  if (!d || d->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
  if (HRESULT r = refusal("IDirectDrawSurface::GetSurfaceDesc")) return r;
  std::memset(d, 0, sizeof(*d));
  d->dwSize = sizeof(DDSURFACEDESC);
  d->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  d->dwWidth = DWORD(pixels.width);
  d->dwHeight = DWORD(pixels.height);
  // The windowed primary has no memory, hence no pitch to report.
  if (pixels.data) {
    d->dwFlags |= DDSD_PITCH;
    d->lPitch = pixels.pitch;
  }
  if (kind == Kind::ZBuffer) {
    d->dwFlags |= DDSD_ZBUFFERBITDEPTH;
    d->dwZBufferBitDepth = zDepth;
    // A Z-buffer's format gives only its depth: the layout its values are stored in is not
    // reported as colour masks.
    d->ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    d->ddpfPixelFormat.dwFlags = DDPF_ZBUFFER;
    d->ddpfPixelFormat.dwZBufferBitDepth = zDepth;
  } else {
    d->ddpfPixelFormat = pixelFormat(pixels.layout);
  }
  if (kind == Kind::Front) {
    d->dwFlags |= DDSD_BACKBUFFERCOUNT;
    d->dwBackBufferCount = 1;
  }
  if (hasSourceKey_) {
    d->dwFlags |= DDSD_CKSRCBLT;
    d->ddckCKSrcBlt = sourceKey_;
  }
  d->ddsCaps.dwCaps = caps;
  return DD_OK;
}

HRESULT Surface::GetAttachedSurface(LPDDSCAPS want, LPDIRECTDRAWSURFACE* out) {
  if (!want || !out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (HRESULT r = refusal("IDirectDrawSurface::GetAttachedSurface")) return r;
  // The attachment lives with this surface: no reference is added for the caller.
  if (chainBack && (chainBack->caps & want->dwCaps) == want->dwCaps) {
    *out = chainBack;
    return DD_OK;
  }
  // An attachment matches when it has every bit asked for; extra bits do no harm. The back buffer
  // is tried before these, so a request for no bits at all finds it first.
  for (Surface* a : attached_)
    if ((a->caps & want->dwCaps) == want->dwCaps) {
      *out = a;
      return DD_OK;
    }
  return DDERR_NOTFOUND;
}

HRESULT Surface::AddAttachedSurface(LPDIRECTDRAWSURFACE surface) {
  Surface* s = surfaceOf(surface);
  if (!s || s == this) return DDERR_INVALIDPARAMS;
  // Only a Z-buffer can be attached, and only to a surface that has colour pixels in memory. The
  // size test further down keeps each pixel paired with a depth value.
  if (s->kind != Kind::ZBuffer || kind == Kind::Screen || kind == Kind::ZBuffer) return DDERR_CANNOTATTACHSURFACE;
  if (std::find(attached_.begin(), attached_.end(), s) != attached_.end()) return DDERR_SURFACEALREADYATTACHED;
  if (s->pixels.width != pixels.width || s->pixels.height != pixels.height) return DDERR_CANNOTATTACHSURFACE;
  if (HRESULT r = refusal("IDirectDrawSurface::AddAttachedSurface")) return r;
  // This reference is held until the destructor of this surface gives it back.
  s->AddRef();
  attached_.push_back(s);
  return DD_OK;
}

HRESULT Surface::SetClipper(LPDIRECTDRAWCLIPPER clipper) {
  if (HRESULT r = refusal("IDirectDrawSurface::SetClipper")) return r;
  auto* c = static_cast<Clipper*>(clipper);
  // The new clipper is referenced before the old one is released: when both are the same and this
  // surface holds the last reference, the other order would delete it. A null clipper just removes
  // the old one.
  if (c) c->AddRef();
  if (clipper_) clipper_->Release();
  clipper_ = c;
  return DD_OK;
}

HRESULT Surface::SetPalette(LPDIRECTDRAWPALETTE palette) {
  if (!gdi::layoutInfo(pixels.layout).indexed || kind == Kind::ZBuffer) return DDERR_INVALIDPIXELFORMAT;
  if (HRESULT r = refusal("IDirectDrawSurface::SetPalette")) return r;
  auto* p = static_cast<Palette*>(palette);
  // Setting the same palette again ends here, which keeps this surface from being listed twice in
  // visibleOn.
  if (p == palette_) return DD_OK;
  if (p) p->AddRef();
  if (palette_) {
    auto& v = palette_->visibleOn;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    palette_->Release();
  }
  palette_ = p;
  // Only surfaces that show on the screen are listed for redrawing. The kind stays with the
  // surface when a flip swaps the pixels, so the list needs no update then.
  if (p && (kind == Kind::Front || kind == Kind::Screen)) {
    p->visibleOn.push_back(this);
    paletteChanged();
  }
  return DD_OK;
}

HRESULT Surface::GetPalette(LPDIRECTDRAWPALETTE* out) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (HRESULT r = refusal("IDirectDrawSurface::GetPalette")) return r;
  // Only a palette set on this very surface is reported, not the front's that colors() falls back
  // on. The caller gets a reference of its own to release.
  if (!palette_) return DDERR_NOPALETTEATTACHED;
  palette_->AddRef();
  *out = palette_;
  return DD_OK;
}

HRESULT Surface::SetColorKey(DWORD flags, LPDDCOLORKEY key) {
  if (!(flags & DDCKEY_SRCBLT)) return DDERR_UNSUPPORTED;
  if (HRESULT r = refusal("IDirectDrawSurface::SetColorKey")) return r;
  // A null key switches the colour key off. The old value stays in sourceKey_, so hasSourceKey_
  // decides whether it counts.
  hasSourceKey_ = key != nullptr;
  if (key) sourceKey_ = *key;
  return DD_OK;
}

HRESULT Surface::GetDC(HDC* out) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  // One device context at a time, and none while the surface is locked; Lock refuses the reverse
  // case.
  if (dc_) return DDERR_DCALREADYCREATED;
  if (locked_) return DDERR_SURFACEBUSY;
  if (!pixels.data || kind == Kind::ZBuffer) return DDERR_CANTCREATEDC;
  if (HRESULT r = refusal("IDirectDrawSurface::GetDC")) return r;
  const gdi::Target t = pixels.target(colors());
  dc_ = gdi::createDC(t, 0, 0, gdi::raster::bounds(t), 0);
  // Drawing through the device context does not pass through this class, so the write is counted
  // as the context is handed out. This makes the key runs found earlier stale.
  ++writes_;
  *out = dc_;
  return DD_OK;
}

HRESULT Surface::ReleaseDC(HDC dc) {
  if (!dc_ || dc != dc_) return DDERR_NODC;
  if (HRESULT r = refusal("IDirectDrawSurface::ReleaseDC")) return r;
  gdi::deleteDC(dc_);
  dc_ = nullptr;
  return DD_OK;
}

HRESULT Surface::Lock(LPRECT rect, LPDDSURFACEDESC desc, DWORD, void*) {
  if (!desc || desc->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
  if (!pixels.data) return DDERR_UNSUPPORTED;  // the windowed primary is the screen, not memory of ours
  if (dc_ || locked_) return DDERR_SURFACEBUSY;
  if (rect && !insideOf(*rect, whole(*this))) return DDERR_INVALIDRECT;
  if (HRESULT r = refusal("IDirectDrawSurface::Lock")) return r;
  GetSurfaceDesc(desc);
  uint8_t* base = pixels.data;
  // Start of the locked rectangle: left 10 and top 2 with a pitch of 2560 and 4-byte pixels lie 2
  // * 2560 + 10 * 4 = 5160 bytes in.
  if (rect)
    base += ptrdiff_t(rect->top) * pixels.pitch + ptrdiff_t(rect->left) * gdi::layoutInfo(pixels.layout).bytesPerPixel;
  desc->dwFlags |= DDSD_LPSURFACE;
  desc->lpSurface = base;
  // Writes through the raw pointer cannot be followed, so the record of changed areas is marked as
  // unknown.
  pixels.damage.unknown();
  locked_ = true;
  ++writes_;
  return DD_OK;
}

HRESULT Surface::Unlock(LPVOID) {
  if (!locked_) return DDERR_NOTLOCKED;
  if (HRESULT r = refusal("IDirectDrawSurface::Unlock")) return r;
  locked_ = false;
  // The front buffer is what the screen shows, so what was written under the lock is presented as
  // soon as it ends.
  if (kind == Kind::Front) presentFront();
  return DD_OK;
}

// Three paths: a colour fill, a copy to the windowed primary through bltToScreen, and a copy
// between surfaces in memory. Writing to a front buffer presents it at once.
HRESULT Surface::Blt(LPRECT destRect, LPDIRECTDRAWSURFACE source, LPRECT sourceRect, DWORD flags, LPDDBLTFX fx) {
  if (busy()) return DDERR_SURFACEBUSY;
  RECT dest = destRect ? *destRect : whole(*this);
  if (flags & DDBLT_COLORFILL) {
    // A fill needs pixels in memory, so the windowed primary is refused here.
    if (!fx || fx->dwSize != sizeof(DDBLTFX) || !pixels.data) return DDERR_INVALIDPARAMS;
    if (HRESULT r = refusal("IDirectDrawSurface::Blt")) return r;
    ++writes_;
    const gdi::Target t = pixels.target(colors());
    gdi::raster::fillRect(t, gdi::raster::bounds(t), gdi::raster::Rect{dest.left, dest.top, dest.right, dest.bottom},
                          fx->dwFillColor);
    if (kind == Kind::Front) presentFront();
    return DD_OK;
  }
  Surface* src = surfaceOf(source);
  if (!src || !src->pixels.data) return DDERR_INVALIDPARAMS;
  if (src->busy()) return DDERR_SURFACEBUSY;
  RECT from = sourceRect ? *sourceRect : whole(*src);
  // The source has to lie wholly inside its surface, while the destination may hang over the edge
  // and is clipped later.
  if (!insideOf(from, whole(*src))) return DDERR_INVALIDRECT;
  if (dest.right - dest.left != from.right - from.left || dest.bottom - dest.top != from.bottom - from.top)
    return DDERR_UNSUPPORTED;  // no stretching
  if ((flags & DDBLT_KEYSRC) && !src->hasSourceKey_) return DDERR_NOCOLORKEY;
  if (HRESULT r = refusal("IDirectDrawSurface::Blt")) return r;
  if (kind == Kind::Screen) {
    // The result is held until the observer has been told of the end, so a failed copy also closes
    // the pair.
    observePresent(true);
    const HRESULT r = bltToScreen(dest, *src, from, flags);
    observePresent(false);
    return r;
  }
  if (!pixels.data) return DDERR_INVALIDPARAMS;
  // Clip the destination to this surface, moving the source with it.
  const RECT clipped = intersect(dest, whole(*this));
  // What clipping took off the left and top is added to the source: a destination starting at -10
  // is cut to 0, and the copy then begins 10 pixels further into the source.
  const int sx = from.left + (clipped.left - dest.left), sy = from.top + (clipped.top - dest.top);
  const blit::Key key{src->sourceKey_.dwColorSpaceLowValue, src->sourceKey_.dwColorSpaceHighValue};
  const bool keyed = (flags & DDBLT_KEYSRC) != 0;
  // The stored runs serve only keyed copies from another surface. A copy within one surface
  // changes the very pixels they were found in, so it goes without them.
  const blit::Runs* runs = keyed && src != this ? &src->keyedRuns() : nullptr;
  ++writes_;
  blit::copy(pixels.target(colors()), clipped.left, clipped.top, src->pixels.target(src->colors()), sx, sy,
             clipped.right - clipped.left, clipped.bottom - clipped.top, keyed ? &key : nullptr, runs);
  if (kind == Kind::Front) presentFront();
  return DD_OK;
}

// The screen is every window's framebuffer; with a clipper, only the clip window's client area.
HRESULT Surface::bltToScreen(RECT dest, Surface& src, RECT from, DWORD flags) {
  if (!clipper_ || !clipper_->hwnd()) return DDERR_NOCLIPLIST;
  WindowInfo info;
  if (!windowHooks().describe || !windowHooks().describe(clipper_->hwnd(), &info)) return DDERR_INVALIDOBJECT;
  // Still in screen coordinates: the part of the destination inside both the clip window's client
  // area and the screen.
  RECT visible = intersect(intersect(dest, info.clientOnScreen), whole(*this));
  // Framebuffer coordinates of the visible part, bounded by the framebuffer itself. Every pixel
  // there is replaced, unless the copy is keyed: the host need not keep what was shown there.
  const int offsetX = info.clientInFramebuffer.x - info.clientOnScreen.left;
  // Adding the offsets turns screen into framebuffer coordinates. A client area at (100, 80) on
  // screen and (0, 20) in the framebuffer gives -100 and -60, so the screen point (130, 90)
  // becomes (30, 30).
  const int offsetY = info.clientInFramebuffer.y - info.clientOnScreen.top;
  const int replaced[4] = {visible.left + offsetX, visible.top + offsetY, visible.right - visible.left,
                           visible.bottom - visible.top};
  host::Framebuffer* fb = (flags & DDBLT_KEYSRC) ? host::current().framebuffer(info.host)
                                                 : host::current().framebufferToReplace(info.host, replaced);
  if (!fb) return DDERR_INVALIDOBJECT;
  // The framebuffer's bounds are brought back to screen coordinates to match visible: with an
  // offset of -100 and a width of 640 they run from 100 to 740.
  visible = intersect(visible, RECT{-offsetX, -offsetY, fb->width - offsetX, fb->height - offsetY});
  const int w = visible.right - visible.left, h = visible.bottom - visible.top;
  // A window that is covered by none of the destination is no error: there is just nothing to
  // draw.
  if (w <= 0 || h <= 0) return DD_OK;
  const int sx = from.left + (visible.left - dest.left), sy = from.top + (visible.top - dest.top);
  const int fx = visible.left + offsetX, fy = visible.top + offsetY;
  const gdi::Target source = src.pixels.target(src.colors());
  const blit::Key key{src.sourceKey_.dwColorSpaceLowValue, src.sourceKey_.dwColorSpaceHighValue};
  const bool indexed = gdi::layoutInfo(pixels.layout).indexed && gdi::layoutInfo(source.layout).indexed;
  if (!indexed) shownRect_ = RECT{};  // colours, not indices, may be shown there now
  if (indexed) {
    // An 8-bit screen holds indices: they are kept, and shown in the screen's colours.
    if (!shown_.data || shownOn_ != info.host || shown_.width != fb->width || shown_.height != fb->height) {
      shown_.destroy();
      shownRect_ = RECT{};
      if (!shown_.create(fb->width, fb->height, gdi::PixelLayout::Indexed8)) return DDERR_OUTOFMEMORY;
      shownOn_ = info.host;
    }
    blit::copy(shown_.target(nullptr), fx, fy, source, sx, sy, w, h, (flags & DDBLT_KEYSRC) ? &key : nullptr);
    // Drawn from the kept indices, not from the source, so pixels left out by a keyed copy show
    // the index from before. The screen's palette comes first, the source's only when the screen
    // has none.
    blit::present(*fb, fx, fy, shown_.target(palette_ ? &palette_->table() : src.colors()), fx, fy, w, h);
    const RECT drawn{fx, fy, fx + w, fy + h};
    // Grows to the box around all that was drawn: spans 0 to 50 and 80 to 100 become 0 to 100, gap
    // included. An empty rectangle is replaced, since joining with it would stretch the box to the
    // origin.
    shownRect_ = shownRect_.right > shownRect_.left
                     ? RECT{std::min(shownRect_.left, drawn.left), std::min(shownRect_.top, drawn.top),
                            std::max(shownRect_.right, drawn.right), std::max(shownRect_.bottom, drawn.bottom)}
                     : drawn;
  } else if (flags & DDBLT_KEYSRC) {
    // A keyed copy onto the screen: through a view of the window's framebuffer.
    blit::copy(blit::framebufferTarget(*fb), fx, fy, source, sx, sy, w, h, &key);
  } else {
    blit::present(*fb, fx, fy, source, sx, sy, w, h);
  }
  const int r[4] = {fx, fy, w, h};
  // The rectangle goes to the host as left, top, width and height, not as two corners.
  host::current().present(info.host, r, 1);
  return DD_OK;
}

HRESULT Surface::Flip(LPDIRECTDRAWSURFACE target, DWORD) {
  if (kind != Kind::Front || !chainBack) return DDERR_NOTFLIPPABLE;
  if (target && surfaceOf(target) != chainBack) return DDERR_INVALIDPARAMS;
  if (busy() || chainBack->busy()) return DDERR_SURFACEBUSY;
  if (HRESULT r = refusal("IDirectDrawSurface::Flip")) return r;
  observePresent(true);
  // The pixels change places: the back holds what the front showed, as a flip promises.
  std::swap(pixels, chainBack->pixels);
  // Both surfaces have new pixels after the swap, so both counts move and neither keeps using key
  // runs found in the other's image.
  ++writes_;
  ++chainBack->writes_;
  const bool shown = presentFront();
  // Swapping back needs no correction of the counts: the higher numbers only cause the runs to be
  // searched again.
  if (!shown) std::swap(pixels, chainBack->pixels);  // the screen stays as it was, and so do the buffers
  observePresent(false);
  return shown ? DD_OK : DDERR_GENERIC;
}

void Surface::paletteChanged() {
  // A front buffer is presented whole from its own indices; the windowed primary has only what
  // earlier blits left in shown_. Other kinds have nothing on the screen.
  if (kind == Kind::Front) presentFront();
  if (kind == Kind::Screen) presentShown();
}

// Shows again, in the palette's colours now, what blits left in the clip window's client area.
void Surface::presentShown() {
  // shown_ has pixels only after an indexed blit to the screen, so before the first one there is
  // nothing to repeat.
  if (!shown_.data || !palette_ || !clipper_ || !clipper_->hwnd()) return;
  WindowInfo info;
  if (!windowHooks().describe || !windowHooks().describe(clipper_->hwnd(), &info) || info.host != shownOn_) return;
  host::Framebuffer* fb = host::current().framebuffer(info.host);
  // The kept indices sit at framebuffer positions, so after a resize they would land in the wrong
  // place; nothing is drawn until the next blit rebuilds them.
  if (!fb || fb->width != shown_.width || fb->height != shown_.height) return;
  const RECT client{info.clientInFramebuffer.x, info.clientInFramebuffer.y,
                    info.clientInFramebuffer.x + (info.clientOnScreen.right - info.clientOnScreen.left),
                    info.clientInFramebuffer.y + (info.clientOnScreen.bottom - info.clientOnScreen.top)};
  // The client area is taken as it is now, which keeps the redraw off the rest of the framebuffer.
  const RECT r = intersect(shownRect_, client);
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  blit::present(*fb, r.left, r.top, shown_.target(&palette_->table()), r.left, r.top, w, h);
  const int rect[4] = {r.left, r.top, w, h};
  host::current().present(info.host, rect, 1);
}

// The runs are found again only when the pixels or the key changed since they were last found.
const blit::Runs& Surface::keyedRuns() {
  // writes_ stands for the state of the pixels, so any new way of writing to them must raise it,
  // or keyed copies would use old runs. The returned reference is to a member that the next search
  // overwrites.
  if (runsAt_ != writes_ || runsKey_.dwColorSpaceLowValue != sourceKey_.dwColorSpaceLowValue ||
      runsKey_.dwColorSpaceHighValue != sourceKey_.dwColorSpaceHighValue) {
    runs_.find(pixels.target(colors()), blit::Key{sourceKey_.dwColorSpaceLowValue, sourceKey_.dwColorSpaceHighValue});
    runsAt_ = writes_;
    runsKey_ = sourceKey_;
  }
  return runs_;
}

bool Surface::presentFront() {
  // No window or no framebuffer counts as success, because there is nothing on the screen to
  // disagree with. Only a refusal from showBuffer gives false, and Flip then swaps the buffers
  // back.
  if (kind != Kind::Front || !owner_->window()) return true;
  WindowInfo info;
  if (!windowHooks().describe || !windowHooks().describe(owner_->window(), &info)) return true;
  // A showable buffer is handed to the host as it is, at the client area's position; the copying
  // below is for chains in ordinary memory.
  if (pixels.showable.handle)
    return host::current().showBuffer(info.host, pixels.showable, info.clientInFramebuffer.x,
                                      info.clientInFramebuffer.y);
  const int replaced[4] = {info.clientInFramebuffer.x, info.clientInFramebuffer.y, pixels.width, pixels.height};
  host::Framebuffer* fb = host::current().framebufferToReplace(info.host, replaced);
  if (!fb) return true;
  // Cut to what fits right of the client area's origin: 640 pixels at x = 200 in a framebuffer 800
  // wide leave 600.
  const int w = std::min(pixels.width, fb->width - info.clientInFramebuffer.x);
  const int h = std::min(pixels.height, fb->height - info.clientInFramebuffer.y);
  if (w <= 0 || h <= 0) return true;
  blit::present(*fb, info.clientInFramebuffer.x, info.clientInFramebuffer.y, pixels.target(colors()), 0, 0, w, h);
  const int r[4] = {info.clientInFramebuffer.x, info.clientInFramebuffer.y, w, h};
  host::current().present(info.host, r, 1);  // as before: a refused copy leaves the old frame showing
  return true;
}

}  // namespace ddraw
