#pragma once
// The DirectDraw objects behind the interfaces, and what they share.

#include <string>
#include <vector>

#include "ddraw/ddraw.h"
#include "host/Host.h"

namespace ddraw {

// Objects alive now, of every kind: tests check that every reference was given back.
int liveObjects();

// A refusal the in-memory host was told to make for this call, or 0.
HRESULT refusal(const char* call);

// Reference counting shared by every object; the last Release deletes it.
template <typename Interface>
class Object : public Interface {
 public:
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  ULONG references() const { return refs_; }

 protected:
  Object();
  ~Object() override;

 private:
  ULONG refs_ = 1;
};

void countObject(int delta);
template <typename Interface>
Object<Interface>::Object() {
  countObject(1);
}
template <typename Interface>
Object<Interface>::~Object() {
  countObject(-1);
}

// The description of a display mode as the enumeration reports it.
DDSURFACEDESC describeMode(const host::Mode& mode);
// The pixel format of a depth: palette indices at 8, 5-6-5 at 16, 8-8-8 at 24 and 32.
DDPIXELFORMAT pixelFormat(int bitsPerPixel);

}  // namespace ddraw
