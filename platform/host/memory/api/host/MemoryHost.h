#pragma once
// An in-memory host for tests: a scripted screen, display drivers and modes, framebuffers that
// tests read back, a clock that tests advance, injected input, and refusal of any chosen call.
// Its scriptability is data: tables, a queue and counters; the logic lives above the seam.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/Host.h"

namespace host {

class MemoryHost : public Host {
 public:
  struct Window {
    WindowPlacement placement;
    bool visible = false;
    std::vector<uint32_t> pixels;  // fb's memory (fb starts on a 64-byte boundary inside it)
    Framebuffer fb;
    const Buffer* shown = nullptr;  // a buffer shown in place of the framebuffer, until the next present
    struct {
      int x = 0, y = 0;
    } shownAt;
    int presents = 0;
    std::vector<uint32_t> icon;
  };
  struct Refusal {
    std::string call;
    int nth;         // 1: the next call of that name
    int64_t result;  // what the refused call returns
  };
  // An input event, or a test's own step, due at a virtual time.
  struct Scripted {
    uint32_t at;
    Event event;
    std::function<void()> step;
  };

  MemoryHost();

  // The scripted machine.
  Mode desktop{1024, 768, 32};
  std::vector<Driver> drivers{{"Primary Display Driver", "display"}};
  std::vector<Mode> modes{{640, 480, 8}, {640, 480, 16}, {640, 480, 32}};
  std::string fontPath;                     // empty: looked up through fontconfig
  std::vector<Accelerator3D> accelerators;  // none: only the software renderers
  bool hasVideoMemory = false;
  std::vector<int> adapterDepthBits;
  uint32_t clock = 0;
  bool debugger = false;
  std::vector<std::string> traces;
  std::vector<std::string> calls;  // every host operation and every refusable platform call, in order
  bool logCalls = true;
  uint32_t msPerPresent = 0;  // what presenting a frame costs on the clock, for a machine under load
  std::map<WindowId, Window> windows;
  Mode mode;  // the screen's current mode; `desktop` until a mode is set
  bool modeChanged = false;
  WindowId focused = 0;

  // Script.
  void refuse(const std::string& call, int nth = 1, int64_t result = -1);
  void inject(const Event& e, uint32_t delay = 0);
  void at(uint32_t delay, std::function<void()> step);  // run a test's step inside the loop
  void advance(uint32_t ms) { clock += ms; }
  Window* window(WindowId id);
  uint32_t pixel(WindowId id, int x, int y);  // 0x00RRGGBB, as shown
  bool buffers = true;                        // showable buffers offered; false: a host without them
  int countCalls(const std::string& call) const;

  // Host.
  Mode desktopMode() override;
  bool listDrivers(std::vector<Driver>* out) override;
  bool listModes(std::vector<Mode>* out) override;
  bool setMode(WindowId window, const Mode& m) override;
  bool restoreMode() override;
  WindowId createWindow(const WindowPlacement& placement) override;
  void destroyWindow(WindowId window) override;
  bool moveWindow(WindowId window, int x, int y, int width, int height) override;
  void showWindow(WindowId window, bool visible) override;
  void raiseWindow(WindowId window) override;
  void focusWindow(WindowId window) override { focused = window; }
  void setTitle(WindowId window, const std::string& title) override;
  void setIcon(WindowId window, const uint32_t* argb, int width, int height) override;
  Framebuffer* framebuffer(WindowId window) override;
  bool present(WindowId window, const int* rects, int count) override;
  bool createBuffer(WindowId window, int width, int height, Buffer* out) override;
  bool showBuffer(WindowId window, const Buffer& buffer, int x, int y) override;
  void destroyBuffer(const Buffer& buffer) override;
  std::string presentPath() override { return buffers ? "shown by a pointer swap" : Host::presentPath(); }
  int liveBuffers() const { return int(buffers_.size()); }
  bool nextEvent(Event* out, int timeoutMs) override;
  void startTextInput() override {}
  uint32_t milliseconds() override { return clock; }
  bool debuggerAttached() override { return debugger; }
  void trace(const std::string& line) override { traces.push_back(line); }
  std::string fontFile(const std::string& family) override;
  int64_t refusal(const char* call) override;
  bool listAccelerators(std::vector<Accelerator3D>* out) override {
    if (refused("Host::listAccelerators")) return false;
    *out = accelerators;
    return true;
  }
  bool videoMemory() override { return hasVideoMemory; }
  std::string driverName() override { return "memory"; }
  bool modeEmulated() override { return false; }
  std::vector<int> depthBufferBits() override { return adapterDepthBits; }

 private:
  bool refused(const char* call);
  void resize(Window& w, int width, int height);
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::vector<Refusal> refusals_;
  std::unordered_map<std::string, int, Hash, std::equal_to<>> counts_;
  // The counters by the address of the name a call passes (a literal, so the same every time):
  // hashing a pointer, not the name's characters, on every platform call of a frame.
  std::unordered_map<const char*, int*> byAddress_;
  struct Stored {
    Buffer buffer;
    std::vector<uint32_t> pixels;
  };
  std::map<uint64_t, Stored> buffers_;
  uint64_t nextBuffer_ = 1;
  std::deque<Scripted> script_;
  WindowId nextId_ = 1;
};

}  // namespace host
