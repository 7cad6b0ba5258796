// The retained-mode object and the objects it makes, each holding its arguments (and references to
// the objects among them).

#include <cmath>
#include <cstring>

#include "d3drm.h"
#include "ddraw/Objects.h"

// A const at namespace scope has internal linkage by default; the extern declaration in d3drm.h,
// seen first, is what lets other files link to this definition, so that include must stay above
// it.
const GUID IID_IDirect3DRM = {0x2BC49361, 0x8327, 0x11CF, {0xAC, 0x4A, 0x00, 0x00, 0xC0, 0x38, 0x25, 0xA1}};
// Static and not declared in d3drm.h, so a caller that queries a frame for this interface needs
// its own copy of the value.
static const GUID kFrameIid = {0xEB16CB03, 0xD271, 0x11CE, {0xAC, 0x48, 0x00, 0x00, 0xC0, 0x38, 0x25, 0xA1}};

namespace d3drm {

namespace {

// Supplies the AddRef and Release that the classes below leave undefined. The code here counts on
// a new object starting with one reference, which `make` passes to the caller or gives up.
template <typename I>
using Object = ddraw::Object<I, ddraw::Pool::RetainedMode>;

// Answers IUnknown and one further interface with the same pointer, adding a reference for the
// caller. Classes without an identifier of their own pass IID_IUnknown as `own`, so that is all
// they answer. On a mismatch `*out` is left null.
template <typename I>
HRESULT queryOnly(I* self, REFIID iid, const GUID& own, LPVOID* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == own) {
    self->AddRef();
    *out = self;
    return S_OK;
  }
  return E_NOINTERFACE;
}

// Takes a reference and returns the pointer, so that one expression serves both constructor
// initialisers, where the object keeps the reference, and getters, where the caller gets it. Null
// passes through; each kept reference is paired with a `drop` in the destructor.
template <typename T>
T* hold(T* p) {
  if (p) p->AddRef();
  return p;
}

template <typename T>
void drop(T* p) {
  if (p) p->Release();
}

// A child keeps its parent alive, but a parent has no record of its children, so the references
// run only upwards and a chain of frames unwinds as the last child is released.
class Frame : public Object<IDirect3DRMFrame> {
 public:
  explicit Frame(IDirect3DRMFrame* parent) : parent_(hold(parent)) {}
  ~Frame() override { drop(parent_); }
  HRESULT QueryInterface(REFIID iid, LPVOID* out) override { return queryOnly(this, iid, kFrameIid, out); }
  HRESULT GetParent(IDirect3DRMFrame** out) override {
    // A frame made without a parent still succeeds here and gives null, so callers must test the
    // pointer as well as the result.
    if (!out) return E_POINTER;
    *out = hold(parent_);
    return S_OK;
  }

 private:
  IDirect3DRMFrame* parent_;
};

// Holds both Direct3D objects, though only the device can be read back; the IDirect3D reference
// just keeps that object alive as long as this one. They are released in the reverse of the order
// they were taken.
class Device : public Object<IDirect3DRMDevice> {
 public:
  Device(IDirect3D* d3d, IDirect3DDevice* device) : d3d_(hold(d3d)), device_(hold(device)) {}
  ~Device() override {
    drop(device_);
    drop(d3d_);
  }
  HRESULT QueryInterface(REFIID iid, LPVOID* out) override { return queryOnly(this, iid, IID_IUnknown, out); }
  HRESULT GetDirect3DDevice(IDirect3DDevice** out) override {
    if (!out) return E_POINTER;
    *out = hold(device_);
    return S_OK;
  }

 private:
  IDirect3D* d3d_;
  IDirect3DDevice* device_;
};

// Holding the device also holds what that device holds, so one viewport keeps the Direct3D objects
// beneath it and its camera's parent frames alive.
class Viewport : public Object<IDirect3DRMViewport> {
 public:
  Viewport(IDirect3DRMDevice* device, IDirect3DRMFrame* camera, DWORD x, DWORD y, DWORD w, DWORD h)
      : device_(hold(device)), camera_(hold(camera)), x_(x), y_(y), w_(w), h_(h) {}
  ~Viewport() override {
    drop(camera_);
    drop(device_);
  }
  HRESULT QueryInterface(REFIID iid, LPVOID* out) override { return queryOnly(this, iid, IID_IUnknown, out); }
  HRESULT GetCamera(IDirect3DRMFrame** out) override {
    if (!out) return E_POINTER;
    *out = hold(camera_);
    return S_OK;
  }
  HRESULT GetDevice(IDirect3DRMDevice** out) override {
    if (!out) return E_POINTER;
    *out = hold(device_);
    return S_OK;
  }
  HRESULT GetRect(DWORD* x, DWORD* y, DWORD* w, DWORD* h) override {
    // Checked together before the first write, so a null among the four leaves the others
    // untouched.
    if (!x || !y || !w || !h) return E_POINTER;
    *x = x_;
    *y = y_;
    *w = w_;
    *h = h_;
    return S_OK;
  }

 private:
  IDirect3DRMDevice* device_;
  IDirect3DRMFrame* camera_;
  DWORD x_, y_, w_, h_;
};

// Clamps before scaling, since a value outside 0 to 1 would wrap in the cast to BYTE: 2.0 gives
// 255 and -1.0 gives 0. A NaN becomes 0, because fmax returns its other operand. lround rounds
// halves away from zero, so 0.5 becomes 127.5 and then 128.
BYTE channel(D3DVALUE v) { return BYTE(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f)); }

class Light : public Object<IDirect3DRMLight> {
 public:
  // Packs the colour once as opaque ARGB, so the original floats are not kept: r 1.0, g 0.5, b 0.0
  // is stored as 0xFFFF8000.
  Light(D3DRMLIGHTTYPE type, D3DVALUE r, D3DVALUE g, D3DVALUE b)
      : type_(type), color_(0xFF000000u | (DWORD(channel(r)) << 16) | (DWORD(channel(g)) << 8) | channel(b)) {}
  HRESULT QueryInterface(REFIID iid, LPVOID* out) override { return queryOnly(this, iid, IID_IUnknown, out); }
  D3DRMLIGHTTYPE GetType() override { return type_; }
  D3DCOLOR GetColor() override { return color_; }

 private:
  D3DRMLIGHTTYPE type_;
  D3DCOLOR color_;
};

class MeshBuilder : public Object<IDirect3DRMMeshBuilder> {
 public:
  HRESULT QueryInterface(REFIID iid, LPVOID* out) override { return queryOnly(this, iid, IID_IUnknown, out); }
};

class Texture : public Object<IDirect3DRMTexture> {
 public:
  explicit Texture(D3DRMIMAGE* image) : image_(image) {}
  HRESULT QueryInterface(REFIID iid, LPVOID* out) override { return queryOnly(this, iid, IID_IUnknown, out); }
  D3DRMIMAGE* GetImage() override { return image_; }

 private:
  D3DRMIMAGE* image_;  // the caller's image, which must outlive the texture
};

class Wrap : public Object<IDirect3DRMWrap> {
 public:
  // The array parameter is really a pointer, so the copy is sized by the member `values_`; `sizeof
  // values` would give the size of a pointer. The caller must supply all thirteen elements.
  Wrap(D3DRMWRAPTYPE type, IDirect3DRMFrame* reference, const D3DVALUE values[13])
      : type_(type), reference_(hold(reference)) {
    std::memcpy(values_, values, sizeof values_);
  }
  ~Wrap() override { drop(reference_); }
  HRESULT QueryInterface(REFIID iid, LPVOID* out) override { return queryOnly(this, iid, IID_IUnknown, out); }
  HRESULT GetValues(D3DRMWRAPTYPE* type, IDirect3DRMFrame** reference, D3DVALUE values[13]) override {
    // The reference frame may be null even on success, as CreateWrap accepts a null one. When it
    // is not null, the caller must release it.
    if (!type || !reference || !values) return E_POINTER;
    *type = type_;
    *reference = hold(reference_);
    std::memcpy(values, values_, sizeof values_);
    return S_OK;
  }

 private:
  D3DRMWRAPTYPE type_;
  IDirect3DRMFrame* reference_;
  D3DVALUE values_[13];
};

class Material : public Object<IDirect3DRMMaterial> {
 public:
  explicit Material(D3DVALUE power) : power_(power) {}
  HRESULT QueryInterface(REFIID iid, LPVOID* out) override { return queryOnly(this, iid, IID_IUnknown, out); }
  D3DVALUE GetPower() override { return power_; }

 private:
  D3DVALUE power_;
};

// Takes over the new object's first reference: on success it goes to the caller through `out`, and
// on either failure it is released, which lets the object's destructor drop what it held. Callers
// name T explicitly, because deducing it from both a Frame* and an IDirect3DRMFrame** would
// conflict.
template <typename T>
HRESULT make(const char* call, T* object, T** out) {
  if (!out) {
    object->Release();
    return E_POINTER;
  }
  *out = nullptr;
  // Any nonzero result counts as a refusal and is returned unchanged, with `*out` already null.
  if (HRESULT r = ddraw::refusal(call)) {
    object->Release();
    return r;
  }
  *out = object;
  return S_OK;
}

// Each factory method checks its arguments before `new`, then lets `make` ask about a refusal
// under the call's name. The objects are given no pointer back to this one, so they do not keep it
// alive.
class RetainedMode : public Object<IDirect3DRM> {
 public:
  HRESULT QueryInterface(REFIID iid, LPVOID* out) override {
    // Asked before `out` is checked, so a refusal wins over E_POINTER when `out` is null; hence
    // the test before clearing it.
    if (HRESULT r = ddraw::refusal("IDirect3DRM::QueryInterface")) {
      if (out) *out = nullptr;
      return r;
    }
    return queryOnly(this, iid, IID_IDirect3DRM, out);
  }
  HRESULT CreateFrame(LPDIRECT3DRMFRAME parent, LPDIRECT3DRMFRAME* out) override {
    if (!out) return E_POINTER;
    return make<IDirect3DRMFrame>("IDirect3DRM::CreateFrame", new Frame(parent), out);
  }
  HRESULT CreateViewport(LPDIRECT3DRMDEVICE device, LPDIRECT3DRMFRAME camera, DWORD x, DWORD y, DWORD w, DWORD h,
                         LPDIRECT3DRMVIEWPORT* out) override {
    if (!out) return E_POINTER;
    // Rejected here because Viewport would accept nulls: `hold` lets them through. The rectangle
    // is stored as given, without a check against the device.
    if (!device || !camera) return E_INVALIDARG;
    return make<IDirect3DRMViewport>("IDirect3DRM::CreateViewport", new Viewport(device, camera, x, y, w, h), out);
  }
  HRESULT CreateLightRGB(D3DRMLIGHTTYPE type, D3DVALUE r, D3DVALUE g, D3DVALUE b, LPDIRECT3DRMLIGHT* out) override {
    if (!out) return E_POINTER;
    return make<IDirect3DRMLight>("IDirect3DRM::CreateLightRGB", new Light(type, r, g, b), out);
  }
  HRESULT CreateMeshBuilder(LPDIRECT3DRMMESHBUILDER* out) override {
    if (!out) return E_POINTER;
    return make<IDirect3DRMMeshBuilder>("IDirect3DRM::CreateMeshBuilder", new MeshBuilder, out);
  }
  HRESULT CreateTexture(LPD3DRMIMAGE image, LPDIRECT3DRMTEXTURE* out) override {
    if (!out) return E_POINTER;
    if (!image) return E_INVALIDARG;
    return make<IDirect3DRMTexture>("IDirect3DRM::CreateTexture", new Texture(image), out);
  }
  HRESULT CreateWrap(D3DRMWRAPTYPE type, LPDIRECT3DRMFRAME reference, D3DVALUE ox, D3DVALUE oy, D3DVALUE oz,
                     D3DVALUE dx, D3DVALUE dy, D3DVALUE dz, D3DVALUE ux, D3DVALUE uy, D3DVALUE uz, D3DVALUE ou,
                     D3DVALUE ov, D3DVALUE su, D3DVALUE sv, LPDIRECT3DRMWRAP* out) override {
    if (!out) return E_POINTER;
    // This order is what GetValues hands back: origin at 0 to 2, z axis at 3 to 5, y axis at 6 to
    // 8, texture origin at 9 and 10, scale at 11 and 12.
    const D3DVALUE values[13] = {ox, oy, oz, dx, dy, dz, ux, uy, uz, ou, ov, su, sv};
    return make<IDirect3DRMWrap>("IDirect3DRM::CreateWrap", new Wrap(type, reference, values), out);
  }
  HRESULT CreateMaterial(D3DVALUE power, LPDIRECT3DRMMATERIAL* out) override {
    if (!out) return E_POINTER;
    return make<IDirect3DRMMaterial>("IDirect3DRM::CreateMaterial", new Material(power), out);
  }
  HRESULT CreateDeviceFromD3D(IDirect3D* d3d, IDirect3DDevice* device, LPDIRECT3DRMDEVICE* out) override {
    if (!out) return E_POINTER;
    if (!d3d || !device) return E_INVALIDARG;
    return make<IDirect3DRMDevice>("IDirect3DRM::CreateDeviceFromD3D", new Device(d3d, device), out);
  }
};

}  // namespace

}  // namespace d3drm

// Each call makes a separate object, whose first reference belongs to the caller. `*out` is
// cleared first, so a refusal leaves null there.
HRESULT Direct3DRMCreate(LPDIRECT3DRM* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Made during static initialisation, possibly before any host: a refusal needs one to ask.
  if (HRESULT r = ddraw::refusal("Direct3DRMCreate")) return r;
  *out = new d3drm::RetainedMode;
  return S_OK;
}
