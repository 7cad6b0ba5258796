// Direct3D reached through DirectDraw: the device list, and devices made on surfaces.

#include <cstring>
#include <string>
#include <vector>

#include "ddraw/Objects.h"
#include "d3d.h"

// Lists the machine's Direct3D devices and makes them on surfaces. A program reaches the list
// through the object that makeDirect3D returns, whose enumeration hands out an identifier per
// device. The identifier comes back through a surface's QueryInterface, which passes it to
// makeDevice. Both paths build the list anew and derive identifiers with deviceGuid, so an
// accelerator's identifier matches only while the host lists the accelerators in the same order.
// The objects made here hold references on the DirectDraw object or surfaces they use.
const GUID IID_IDirect3DRGBDevice = {0xA4665C60, 0x2673, 0x11CF, {0xA3, 0x1A, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56}};
const GUID IID_IDirect3DRampDevice = {0xF2086B20, 0x259F, 0x11CF, {0xA3, 0x1A, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56}};
const GUID IID_IDirect3DHALDevice = {0x84E63DE0, 0x46AA, 0x11CF, {0x81, 0x6F, 0x00, 0x00, 0xC0, 0x20, 0x15, 0x6E}};
const GUID IID_IDirect3DDevice = {0x64108800, 0x957D, 0x11D0, {0x89, 0xAB, 0x00, 0xA0, 0xC9, 0x05, 0x41, 0x29}};

namespace ddraw {

namespace {

// A Direct3D rendering device: the colour models of its hardware and emulation descriptions
// (0: none, 1: mono, 2: RGB).
struct DeviceEntry {
  std::string description;
  std::string name;
  int hardwareModel = 0;
  int emulationModel = 0;
};

// The devices there are: the adapter's accelerators, then the software renderers every machine has.
bool listDevices(std::vector<DeviceEntry>* out) {
  std::vector<host::Accelerator3D> accelerators;
  if (!host::current().listAccelerators(&accelerators)) return false;
  out->clear();
  for (const host::Accelerator3D& a : accelerators)
    out->push_back({a.description, a.name, a.colour == host::Accelerator3D::Colour::Rgb ? 2 : 1, 0});
  // The software entries come last, so they do not shift the places, and with them the
  // identifiers, of the accelerators.
  out->push_back({"Direct3D RGB Emulation", "RGB Emulation", 0, 2});
  out->push_back({"Direct3D Mono Emulation", "Ramp Emulation", 0, 1});
  return true;
}

// The software devices have their well-known identifiers; others are told apart by their place.
GUID deviceGuid(const DeviceEntry& d, size_t index) {
  if (d.name == "RGB Emulation") return IID_IDirect3DRGBDevice;
  if (d.name == "Ramp Emulation") return IID_IDirect3DRampDevice;
  // The place is added to the first field: the accelerator at index 2 gets 0xD3D0A002 there.
  return GUID{0xD3D0A000u + uint32_t(index), 0x7642, 0x4C4B, {'V', 'o', 'r', 'b', 'e', 'l', '3', 'D'}};
}

D3DDEVICEDESC describe(int model) {
  D3DDEVICEDESC d{};
  d.dwSize = sizeof(D3DDEVICEDESC);
  // Model 0 leaves everything but dwSize zero, which tells the program that this side of the
  // device, hardware or emulation, offers nothing.
  if (model) {
    d.dwFlags = D3DDD_COLORMODEL | D3DDD_DEVICEZBUFFERBITDEPTH;
    d.dcmColorModel = D3DCOLORMODEL(model);
    d.dwDeviceZBufferBitDepth = DDBD_16;
    d.dwDeviceRenderBitDepth = DDBD_8 | DDBD_16 | DDBD_24 | DDBD_32;
  }
  return d;
}

class Direct3D : public Object<IDirect3D> {
 public:
  // The reference keeps the DirectDraw object alive until the destructor gives it back.
  explicit Direct3D(DirectDraw* owner) : owner_(owner) { owner_->AddRef(); }
  ~Direct3D() override { owner_->Release(); }

  HRESULT QueryInterface(REFIID iid, LPVOID* out) override {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDirect3D) {
      AddRef();
      *out = static_cast<IDirect3D*>(this);
      return DD_OK;
    }
    return E_NOINTERFACE;
  }

  HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK callback, LPVOID context) override {
    if (!callback) return DDERR_INVALIDPARAMS;
    if (HRESULT r = refusal("IDirect3D::EnumDevices")) return r;
    std::vector<DeviceEntry> devices;
    if (!listDevices(&devices)) return DDERR_GENERIC;
    for (size_t i = 0; i < devices.size(); ++i) {
      GUID guid = deviceGuid(devices[i], i);
      D3DDEVICEDESC hardware = describe(devices[i].hardwareModel), emulation = describe(devices[i].emulationModel);
      // The callback takes writable text, so it gets copies. They, the identifier and the two
      // descriptions last only for this turn of the loop.
      std::string description = devices[i].description, name = devices[i].name;
      if (callback(&guid, description.data(), name.data(), &hardware, &emulation, context) == D3DENUMRET_CANCEL) break;
    }
    return DD_OK;
  }

 private:
  DirectDraw* owner_;
};

class Device : public Object<IDirect3DDevice> {
 public:
  // Both surfaces stay referenced for the device's life. The target may be a back buffer, whose
  // AddRef counts on its front, so a device there keeps the whole chain alive.
  Device(Surface* target, Surface* depth, const GUID& guid) : target_(target), depth_(depth), guid_(guid) {
    target_->AddRef();
    if (depth_) depth_->AddRef();
  }
  ~Device() override {
    if (depth_) depth_->Release();
    target_->Release();
  }
  HRESULT QueryInterface(REFIID iid, LPVOID* out) override {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDirect3DDevice) {
      AddRef();
      *out = static_cast<IDirect3DDevice*>(this);
      return DD_OK;
    }
    return E_NOINTERFACE;
  }
  HRESULT GetRenderTarget(LPDIRECTDRAWSURFACE* out) override {
    if (!out) return DDERR_INVALIDPARAMS;
    target_->AddRef();
    *out = target_;
    return DD_OK;
  }
  HRESULT GetDeviceGuid(GUID* out) override {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = guid_;
    return DD_OK;
  }

 private:
  Surface* target_;
  Surface* depth_;
  GUID guid_;
};

}  // namespace

IDirect3D* makeDirect3D(DirectDraw* owner) { return new Direct3D(owner); }

// Finds the device by comparing iid with the identifier derived for each entry, and writes to out
// only on success. The new object starts with one reference, which becomes the caller's. A null
// depth makes a device without a Z-buffer.
HRESULT makeDevice(Surface* target, Surface* depth, REFIID iid, LPVOID* out) {
  std::vector<DeviceEntry> devices;
  if (!listDevices(&devices)) return DDERR_GENERIC;
  for (size_t i = 0; i < devices.size(); ++i) {
    if (!(deviceGuid(devices[i], i) == iid)) continue;
    // Capabilities are judged only after a match, so an unknown identifier gives E_NOINTERFACE
    // whatever the surface can do.
    if (!(target->caps & DDSCAPS_3DDEVICE)) return DDERR_INVALIDCAPS;
    // A hardware-only device renders to video memory, which a surface in system memory is not.
    if (!devices[i].emulationModel && !(target->caps & DDSCAPS_VIDEOMEMORY)) return DDERR_INVALIDCAPS;
    if (HRESULT r = refusal("IDirectDrawSurface::QueryInterface.device")) return r;
    *out = static_cast<IDirect3DDevice*>(new Device(target, depth, iid));
    return DD_OK;
  }
  return E_NOINTERFACE;
}

}  // namespace ddraw
