#pragma once
// The system a run's figures came from: the machine (CPU, its frequency scaling, memory, kernel,
// OS), the display (the X server or Wayland compositor and their versions, SDL's video driver, the
// GL renderer where SDL draws through GL), the libraries, and this build of Vorbel. Kept with every
// stored run and in the JSON, so that two figures can be told apart by where they were made.
// What is not known is left empty.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bench {

struct System {
  struct Cpu {
    std::string model;
    unsigned cores = 0, threads = 0;  // physical cores; logical CPUs online
    std::string scalingDriver, governor;
    std::optional<double> minMhz, maxMhz;
    bool operator==(const Cpu&) const = default;
  } cpu;
  uint64_t memoryBytes = 0;
  std::string kernel;     // "Linux 6.1.0-18-amd64 x86_64"
  std::string osRelease;  // "Debian GNU/Linux 12 (bookworm)"
  struct Display {
    std::string server;       // "X.Org 21.1.7", "Xwayland 22.1.9", "Wayland", "none (memory host)"
    std::string program;      // the X server's process: "Xvfb", "Xorg", "Xwayland"
    std::string compositor;   // the Wayland compositor, where it can be known: "weston"
    std::string videoDriver;  // SDL's
    std::string glRenderer, glVersion;
    bool operator==(const Display&) const = default;
  } display;
  std::vector<std::string> libraries;  // "SDL 2.26.5", ...
  std::string version, commit;         // Vorbel's, and the commit it was built from
  bool operator==(const System&) const = default;
};

// What the machine is, this build and its libraries: no display needed.
System machineSystem();
// Adds what the display is, for a run on `host` ("sdl" or "memory") with SDL's `videoDriver`: the X
// server DISPLAY names (asked over a connection of its own), the compositor behind WAYLAND_DISPLAY
// or behind Xwayland, and on Wayland, where SDL presents through GL, the GL renderer.
void describeDisplay(System* system, const std::string& host, const std::string& videoDriver);

// One line for a listing: "AMD EPYC 7B13, 8 cores, 15 threads; X.Org 21.1.7 (Xvfb), x11".
std::string summary(const System& system);

nlohmann::json toJson(const System& system);
// A system as another program wrote it, checked field by field; false, with the field in `error`.
bool fromJson(const nlohmann::json& j, System* system, std::string* error);

// The readers of the kernel's and the X server's texts, apart for tests.
struct CpuInfo {
  std::string model;
  unsigned cores = 0, threads = 0;
};
CpuInfo parseCpuInfo(const std::string& text);
std::string parseOsRelease(const std::string& text);
// An X.Org server's release number as its version: 12101007 is 21.1.7, 11804000 1.18.4.
std::string xorgVersion(long release);
// Text another program gave (a process name, a vendor string) made safe to show and to write as
// JSON: control characters as blanks, what is not UTF-8 as '?', at most `limit` bytes of whole
// characters, no blanks at either end.
std::string safeText(const std::string& text, size_t limit = 200);

}  // namespace bench
