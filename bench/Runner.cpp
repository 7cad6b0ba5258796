#include "Runner.h"

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <numeric>
#include <thread>
#include <vector>

#include "Png.h"
#include "Stats.h"
#include "3dDirDrw.h"
#include "afx/afxdiag.h"
#include "ddraw/Objects.h"
#include "gdi/DeviceContext.h"
#include "gdi/Simd.h"
#include "TestWnd.h"
#include "user/Platform.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The CPU time of the whole process so far, every thread's (the display server's client library may
// run one), in seconds.
double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Presents of the batch being measured: when each began and ended.
struct Presents {
  bool recording = false;
  std::vector<Clock::time_point> begins, ends;
} g_presents;

void observe(bool begins) {
  if (!g_presents.recording) return;
  (begins ? g_presents.begins : g_presents.ends).push_back(Clock::now());
}

// What happened to the window while it was measured.
struct Events {
  bool recording = false;
  bool lostFocus = false, exposed = false, moved = false;
} g_events;

void watch(const host::Event& e) {
  if (!g_events.recording) return;
  if (e.kind == host::Event::Kind::FocusLost) g_events.lostFocus = true;
  if (e.kind == host::Event::Kind::Exposed) g_events.exposed = true;
  if (e.kind == host::Event::Kind::Moved) g_events.moved = true;
}

void pumpMessages() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

void runBatch(CTestWnd& w, const Test& test) { (w.*test.runBatch)(); }

}  // namespace

std::string Case::name() const {
  return std::string(test->name) + " " + modeText(mode) + (fullscreen ? " full screen" : " window");
}

std::string Case::fileName() const {
  return std::string(test->name) + "-" + modeText(mode) + (fullscreen ? "-fullscreen" : "-window");
}

namespace {

// The rates of one size, each the best of `trials` timings of at least `seconds`, in `block`
// (2 * apart + 4096 bytes, where apart is the size rounded up to pages). The copy is timed at each
// of `offsets` from a page boundary and the best taken: how far apart source and destination lie
// decides whether memcpy meets the slow case of addresses that alias in the cache (found here at
// 300 KiB, ten times slower).
Bandwidth measure(size_t bytes, uint8_t* block, size_t apart, int trials, double seconds,
                  const std::vector<size_t>& offsets) {
  const size_t size = std::max<size_t>(bytes, 4096);
  uint8_t* a = block;
  Bandwidth bw;
  bw.bytes = bytes;
  auto best = [&](auto&& once) {
    // Three rounds untimed first: the buffer back in the cache, and what the work before left to
    // write back (two frames, say) written, neither of which is the rate.
    for (int round = 0; round < 3; ++round) once(round);
    double rate = 0;
    for (int trial = 0; trial < trials; ++trial) {
      int rounds = 0;
      const auto t = Clock::now();
      do {
        once(rounds++);
      } while (rounds < 3 || secondsSince(t) < seconds);
      rate = std::max(rate, double(size) * rounds / secondsSince(t));
    }
    return rate;
  };
  // The fill rate is the better of memset and the platform's own 32-bit fill (vector stores, which
  // beat memset's string stores on some sizes here): a bound either could pass is none.
  const size_t words = size / 4;
  bw.fillBytesPerSecond =
      std::max(best([&](int round) { std::memset(a, round & 0xFF, size); }), best([&](int round) {
                 gdi::simd::kernels().fill32(reinterpret_cast<uint32_t*>(a), words, 0x00FFFFFFu - round);
               }));
  for (size_t offset : offsets) {
    uint8_t* b = a + apart + offset;
    // The better of memcpy and the platform's own 32-bit row copy, as for the fill.
    const double rate = std::max(
        best([&](int round) { std::memcpy(round & 1 ? a : b, round & 1 ? b : a, size); }), best([&](int round) {
          gdi::simd::kernels().copy32(reinterpret_cast<uint32_t*>(round & 1 ? a : b),
                                      reinterpret_cast<const uint32_t*>(round & 1 ? b : a), words);
        }));
    if (rate > bw.copyBytesPerSecond) {
      bw.copyBytesPerSecond = rate;
      bw.copyOffset = offset;
    }
  }
  return bw;
}

size_t pagesFor(size_t bytes) { return (std::max<size_t>(bytes, 4096) + 4095) / 4096 * 4096; }

// Measures afresh (no cache).
Bandwidth probeBandwidth(size_t bytes) {
  const size_t apart = pagesFor(bytes);
  std::vector<uint8_t> block(2 * apart + 4096, 1);
  // The best of several short trials: a bound is what the machine can do, not what it did while
  // something else ran.
  return measure(bytes, block.data(), apart, 9, 0.004, {0, 64, 2048});
}

std::map<size_t, Bandwidth> g_bandwidths;

}  // namespace

const Bandwidth& bandwidthFor(size_t bytes) {
  auto it = g_bandwidths.find(bytes);
  if (it == g_bandwidths.end()) it = g_bandwidths.emplace(bytes, probeBandwidth(bytes)).first;
  return it->second;
}

std::vector<Bandwidth> measuredBandwidths() {
  std::vector<Bandwidth> all;
  all.reserve(g_bandwidths.size());
  for (const auto& [bytes, bw] : g_bandwidths) all.push_back(bw);
  return all;
}

namespace {

bool converts(const Case& c) { return c.fullscreen && c.mode.bitsPerPixel != kFramebufferBitsPerPixel; }
size_t framePixels(const Case& c) { return size_t(c.mode.width) * size_t(c.mode.height); }
size_t frameBytes(const Case& c) { return framePixels(c) * size_t((c.mode.bitsPerPixel + 7) / 8); }

// The rates of a case's sizes measured again, briefly, between its batches.
class Rates {
 public:
  explicit Rates(const Case& c)
      : case_(c), apart_(pagesFor(std::max(frameBytes(c), framePixels(c) * 4))), block_(2 * apart_ + 4096, 1) {}
  // Measures now; the bound at the rates of this moment.
  double boundFpsNow() {
    for (size_t bytes : sizes()) {
      copyOffset_[0] = bandwidthFor(bytes).copyOffset;
      now_[bytes] = measure(bytes, block_.data(), apart_, 3, 0.0001, case_.fullscreen ? none_ : copyOffset_);
    }
    return boundOf(case_, [this](size_t bytes) -> const Bandwidth& { return now_[bytes]; }).fps;
  }

 private:
  std::vector<size_t> sizes() const {
    std::vector<size_t> s{frameBytes(case_)};
    if (converts(case_)) s.push_back(framePixels(case_) * 4);
    return s;
  }
  Case case_;
  size_t apart_;
  std::vector<uint8_t> block_;
  std::map<size_t, Bandwidth> now_;
  std::vector<size_t> copyOffset_{0}, none_;  // the copy is timed only for a case that copies
};

}  // namespace

Bound boundOf(const Case& c, const std::function<const Bandwidth&(size_t bytes)>& bandwidth) {
  Bound b;
  const size_t pixels = framePixels(c);
  const size_t frame = frameBytes(c);
  b.fillBytes = double(frame) * c.test->fills;
  double seconds = b.fillBytes / bandwidth(frame).fillBytesPerSecond;
  if (converts(c)) {
    b.convertBytes = double(pixels) * 4;
    seconds += b.convertBytes / bandwidth(pixels * 4).fillBytesPerSecond;
  } else if (!c.fullscreen) {
    b.copyBytes = double(frame);
    seconds += b.copyBytes / bandwidth(frame).copyBytesPerSecond;
  }
  b.fps = seconds > 0 ? 1.0 / seconds : 0;
  return b;
}

Result runCase(const Case& c, const Options& options, const std::function<void()>& afterBatch,
               std::string* frameError) {
  Result r;
  r.what = c;
  r.bound = boundOf(c);  // at the first rates of the process, measured before the window exists
  Rates rates(c);
  ddraw::setPresentObserver(observe);
  struct Observers {
    ~Observers() {
      ddraw::setPresentObserver(nullptr);
      user::setEventObserver(nullptr);
      gdi::setTextDrawing(true);
    }
  } observers;
  user::setEventObserver(watch);
  gdi::setTextDrawing(!options.noReadout);

  auto* record = DEBUG_NEW TESTINFO;
  std::memset(record, 0, sizeof(TESTINFO));
  record->bFullScreen = c.fullscreen ? 1 : 0;
  record->nTest = c.test->number;
  record->nWidth = c.mode.width;
  record->nHeight = c.mode.height;
  record->nBpp = c.mode.bitsPerPixel;
  // A set-up that fails (for lack of memory, say) is reported once, as the case's, not as the
  // assertion report of each step that found it failed. (A watch already in place, a test's,
  // is put back and still sees the reports.)
  bool wasQuiet = false;
  std::vector<afx::AssertReport>* watching = afx::watchedAssertions(&wasQuiet);
  std::vector<afx::AssertReport> reports;
  afx::watchAssertions(&reports, true);
  auto* w = DEBUG_NEW CTestWnd;
  const bool made = w->Create(record);
  afx::watchAssertions(watching, wasQuiet);
  if (watching) watching->insert(watching->end(), reports.begin(), reports.end());
  if (!made) {
    delete w;
    r.failed = "the test window could not be made";
    return r;
  }
  HWND hwnd = w->m_hWnd;
  w->KillTimer(1);  // batches are run here, back to back, instead of on the window's timer
  CDDSurface* back = w->m_pDD->GetBackSurface();
  if (!back || !back->GetInterface() || !w->m_pDD->GetPrimarySurface()) {
    r.failed = "the display could not be set up";
    ::DestroyWindow(hwnd);
    return r;
  }
  r.width = int(back->GetWidth());
  r.height = int(back->GetHeight());
  r.bitsPerPixel = back->GetColorDepth();
  r.modeChanged = c.fullscreen;
  r.emulated = c.fullscreen && host::current().modeEmulated();
  if (r.width != c.mode.width || r.height != c.mode.height) r.invalid.push_back("the size obtained differs");
  if (r.bitsPerPixel != c.mode.bitsPerPixel) r.invalid.push_back("the depth obtained differs");
  if (r.emulated) {
    const std::string why = host::current().whyEmulated();
    r.invalid.push_back("the mode change was emulated" + (why.empty() ? std::string() : ": " + why));
  }

  for (int i = 0; i < options.warmup; ++i) {
    runBatch(*w, *c.test);
    pumpMessages();
    if (afterBatch) afterBatch();
  }
  // What showing the window set off (its first exposure, its focus) arrives now, not during the
  // measured batches. Frames kept in memory set off nothing.
  for (const auto settle = Clock::now(); options.host != "memory" && secondsSince(settle) < 0.1;) {
    pumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  g_events = Events{};
  g_events.recording = true;
  double presentTotal = 0, waitTotal = 0;
  for (int b = 0; b < options.batches && IsWindow(hwnd); ++b) {
    g_presents = Presents{};
    g_presents.begins.reserve(128);
    g_presents.ends.reserve(128);
    g_presents.recording = true;
    rusage before;
    getrusage(RUSAGE_THREAD, &before);
    const double cpuStart = processCpuSeconds();
    const double waitedBefore = host::current().waitedMs();
    const auto start = Clock::now();
    runBatch(*w, *c.test);
    waitTotal += host::current().waitedMs() - waitedBefore;
    // Only in a test build: one test made 10 % slower (its rate times 0.9), to check that
    // comparisons find a known change and nothing else.
    if (c.test->number == kSlowerTest)
      for (const double spent = secondsSince(start); secondsSince(start) < spent / 0.9;) {}
    const double seconds = secondsSince(start);
    const double cpuSeconds = processCpuSeconds() - cpuStart;
    rusage after;
    getrusage(RUSAGE_THREAD, &after);
    g_presents.recording = false;
    r.batchFps.push_back(seconds > 0 ? 100.0 / seconds : 0);
    // Taken off the CPU for another process: the batch measured the machine's load, not the drawing.
    r.batchPreempted.push_back(int(after.ru_nivcsw - before.ru_nivcsw));
    r.batchCpuSeconds.push_back(cpuSeconds);
    r.batchBoundFps.push_back(rates.boundFpsNow());
    Clock::time_point previous = start;
    const size_t n = std::min(g_presents.begins.size(), g_presents.ends.size());
    for (size_t i = 0; i < n; ++i) {
      r.frameMs.push_back(std::chrono::duration<double, std::milli>(g_presents.ends[i] - previous).count());
      presentTotal += std::chrono::duration<double, std::milli>(g_presents.ends[i] - g_presents.begins[i]).count();
      previous = g_presents.ends[i];
    }
    pumpMessages();
    if (afterBatch) afterBatch();
  }
  g_events.recording = false;
  if (!r.batchBoundFps.empty()) r.bound.fps = median(r.batchBoundFps);
  if (g_events.lostFocus) r.invalid.push_back("the window lost focus");
  if (g_events.exposed) r.invalid.push_back("the window was occluded");
  if (g_events.moved) r.invalid.push_back("the window was moved");
  if (!r.frameMs.empty()) {
    const double total = std::accumulate(r.frameMs.begin(), r.frameMs.end(), 0.0);
    r.presentMs = presentTotal / double(r.frameMs.size());
    r.drawMs = total / double(r.frameMs.size()) - r.presentMs;
    r.waitMs = std::min(waitTotal / double(r.frameMs.size()), r.presentMs);
  }
  if (!options.frames.empty() && IsWindow(hwnd)) {
    const std::string path = options.frames + "/" + c.fileName() + ".png";
    std::string error;
    if (!writeFrame(path, *back, &error) && frameError) *frameError = error;
  }
  if (IsWindow(hwnd)) ::DestroyWindow(hwnd);
  return r;
}

}  // namespace bench
