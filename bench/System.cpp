/*
 * Gathers facts about the machine, its display, its libraries and this build into one System, and
 * turns that into a one-line summary or into JSON and back. machineSystem fills all but the
 * display, from /proc, /sys, uname, version calls and build macros; describeDisplay then adds the
 * display to the same System by asking the sockets of the compositor and the X server who is at
 * the other end. Text from files, processes and the X server passes through safeText before it is
 * kept. A source that cannot be read leaves its field empty, zero or to a fallback; only fromJson
 * reports an error.
 */
#include "System.h"

#include <SDL.h>
#include <png.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "Commit.h"
#include "Store.h"
#include "SystemX11.h"
#include "Version.h"
#include "host/SdlHost.h"

namespace bench {

namespace {

using nlohmann::json;

// A file that cannot be opened gives an empty string, as the read then counts no bytes. Files
// under /proc report a size of 0, so the size is no guide: up to `limit` bytes are read and the
// string is cut to what came. Anything past `limit` is dropped without notice.
std::string readFile(const std::string& path, size_t limit = 1 << 20) {
  std::ifstream in(path, std::ios::binary);
  std::string text(limit, '\0');
  in.read(text.data(), std::streamsize(limit));
  text.resize(size_t(in.gcount()));
  return text;
}

// Without a newline, find gives npos and substr returns the whole text, so a file with no line
// ending works too.
std::string firstLine(const std::string& path) {
  std::string text = readFile(path, 4096);
  return text.substr(0, text.find('\n'));
}

// Text of blanks alone is answered before substr, which would throw when given npos as its start.
std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// The cpufreq files hold kHz: "3500000" gives 3500. Text without a number, zero, a negative or a
// non-finite value gives nullopt, which toJson writes as null.
std::optional<double> mhzOf(const std::string& path) {
  const std::string khz = firstLine(path);
  char* end = nullptr;
  const double v = std::strtod(khz.c_str(), &end);
  if (khz.empty() || end == khz.c_str() || !std::isfinite(v) || v <= 0) return std::nullopt;
  return v / 1000;
}

// The name of the process at the other end of a local socket, or empty.
std::string peerName(int fd, pid_t* peer = nullptr) {
  ucred cred{};
  socklen_t size = sizeof cred;
  // The kernel recorded these credentials for the socket, so nothing has to be asked in the
  // server's own protocol. A TCP connection has no such pid and gives an empty name. `*peer` is
  // written only past this check, so a caller's initial 0 still means unknown.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || cred.pid <= 0) return "";
  if (peer) *peer = cred.pid;
  return safeText(trim(firstLine("/proc/" + std::to_string(cred.pid) + "/comm")), 64);
}

// The name of a process's parent, or empty.
std::string parentName(pid_t pid) {
  // The command's name, in parentheses, may itself hold blanks and parentheses: the fields after
  // the last ')' are the state and then the parent's pid.
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat", 4096);
  // In "812 (a) b) S 640", the last ')' leaves " S 640": state S, parent 640. Parents 0 and 1 are
  // refused below, because init adopts orphans and so tells nothing of who started them.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return "";
  std::istringstream rest(stat.substr(close + 1));
  std::string state;
  long parent = 0;
  if (!(rest >> state >> parent) || parent <= 1) return "";
  return safeText(trim(firstLine("/proc/" + std::to_string(parent) + "/comm")), 64);
}

// The compositor listening on WAYLAND_DISPLAY, by the name of its process.
std::string waylandCompositor() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (!name || !*name) return "";
  std::string path = name;
  // A name without a leading slash is relative to the runtime folder: "wayland-0" with
  // /run/user/1000 becomes /run/user/1000/wayland-0.
  if (path[0] != '/') {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return "";
    path = std::string(runtime) + "/" + path;
  }
  sockaddr_un address{};
  // The closing zero has to fit as well, hence >=: the copy below takes size() + 1 bytes.
  if (path.size() >= sizeof address.sun_path) return "";
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "";
  std::string compositor;
  // Connecting is enough to learn the peer, and no Wayland message is sent. A refused connection
  // leaves the name empty, and the descriptor is closed either way.
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) compositor = peerName(fd);
  close(fd);
  return compositor;
}

// The X server DISPLAY names: vendor and release, the program that is the server, Xwayland's compositor.
void describeX(System::Display* d) {
  const XServer x = askXServer();
  if (!x.answered) return;
  const std::string vendor = safeText(x.vendor, 100);
  pid_t server = 0;
  // This has to come before closeXServer, which ends the connection that x.fd belongs to. `server`
  // stays 0 when the pid is unknown, and then no parent is looked up below.
  d->program = peerName(x.fd, &server);
  const bool xwayland = d->program == "Xwayland" || x.xwayland;
  // Only an X.Org release number is decoded, 12101007 becoming "X.Org 21.1.7". For another vendor
  // the raw number follows the vendor's name.
  if (vendor.find("X.Org") != std::string::npos)
    d->server = (xwayland ? "Xwayland " : "X.Org ") + xorgVersion(x.release);
  else
    d->server = vendor + " " + std::to_string(x.release);
  // If the peer is "weston" but the server shows itself to be Xwayland, weston becomes the
  // compositor, unless WAYLAND_DISPLAY already gave one, and the program is set to Xwayland.
  if (xwayland && d->program != "Xwayland") {
    // The socket is the compositor's, which starts Xwayland when a client comes.
    if (d->compositor.empty()) d->compositor = d->program;
    d->program = "Xwayland";
  } else if (xwayland && d->compositor.empty() && server > 0) {
    // Here Xwayland holds the socket itself, so its parent process is taken as the compositor.
    d->compositor = parentName(server);
  }
  closeXServer(x);
}

// The GL renderer of a context SDL makes, as SDL does for the windows it presents through GL.
void describeGl(System::Display* d) {
  // True only if SDL video was not running yet. Then this function starts it and also shuts it
  // down at the end; video that the host started keeps its hints and stays up.
  const bool started = SDL_WasInit(SDL_INIT_VIDEO) == 0;
  if (started) {
    // As the host asks for its windows: no decorations (libdecor would talk on standard error),
    // and SIGINT and SIGTERM left to end the program.
    SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
  }
  // A GL context needs a window, so a hidden one of 1 x 1 is made for it.
  SDL_Window* w = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
  if (w) {
    SDL_GLContext gl = SDL_GL_CreateContext(w);
    if (gl) {
      using GetString = const unsigned char* (*)(unsigned);
      constexpr unsigned kRenderer = 0x1F01, kVersion = 0x1F02;  // GL_RENDERER, GL_VERSION
      // glGetString answers only while a context is current, and SDL_GL_CreateContext has just
      // made this one current. It may return null, so each result is checked. GL owns the strings,
      // so they are copied before the context is deleted.
      auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
      if (getString) {
        const auto* renderer = getString(kRenderer);
        const auto* version = getString(kVersion);
        if (renderer) d->glRenderer = safeText(reinterpret_cast<const char*>(renderer));
        if (version) d->glVersion = safeText(reinterpret_cast<const char*>(version));
      }
      SDL_GL_DeleteContext(gl);
    }
    SDL_DestroyWindow(w);
  }
  if (started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// This is the version of the libpng in use at run time, not of its header; the call ignores its
// argument, so nullptr will do.
std::string pngVersion() { return std::string("libpng ") + png_get_libpng_ver(nullptr); }

}  // namespace

// Threads are counted by "processor" lines, cores by distinct pairs of physical id and core id.
// Two packages with core ids 0 and 1 and two threads per core give 8 threads but 4 pairs, so 4
// cores.
CpuInfo parseCpuInfo(const std::string& text) {
  CpuInfo info;
  std::set<std::pair<std::string, std::string>> cores;  // (physical id, core id)
  std::string physical = "0";
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = trim(line.substr(0, colon)), value = trim(line.substr(colon + 1));
    if (key == "processor") {
      ++info.threads;
      // Reset for each processor, so that a block without a "physical id" does not inherit the one
      // before. "physical id" has to precede "core id" within a block, since the pair is stored
      // when the core id is met.
      physical = "0";
    } else if (key == "physical id") {
      physical = value;
    } else if (key == "core id") {
      cores.insert({physical, value});
    } else if (info.model.empty() && (key == "model name" || key == "Hardware" || key == "cpu model")) {
      info.model = safeText(value);
    }
  }
  // Where no "core id" is listed, each thread counts as a core; empty text gives 0 for both.
  info.cores = cores.empty() ? info.threads : unsigned(cores.size());
  return info;
}

// PRETTY_NAME wins wherever it stands, and NAME serves when it is missing or empty. If a key is
// repeated, its last line counts.
std::string parseOsRelease(const std::string& text) {
  std::string name, pretty;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos || line[0] == '#') continue;
    const std::string key = line.substr(0, eq);
    std::string value = trim(line.substr(eq + 1));
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
      std::string unquoted;
      for (size_t i = 1; i + 1 < value.size(); ++i) {
        // A backslash is dropped and the character after it kept, so \" gives a plain quote. The
        // bound keeps the closing quote from being taken as the escaped character: a backslash
        // right before it stays as it is.
        if (value[i] == '\\' && i + 2 < value.size()) ++i;
        unquoted += value[i];
      }
      value = unquoted;
    }
    if (key == "PRETTY_NAME") pretty = value;
    if (key == "NAME") name = value;
  }
  return safeText(pretty.empty() ? name : pretty);
}

std::string xorgVersion(long release) {
  if (release <= 0) return "";
  const long major = release / 10000000, minor = release / 100000 % 100, patch = release / 1000 % 100,
             snap = release % 1000;
  // From 21.1 on the server is numbered by its minor version: 1.21.1.7 is 21.1.7.
  std::string v = major == 1 && minor >= 21
                      ? std::to_string(minor) + "." + std::to_string(patch) + "." + std::to_string(snap)
                      : std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!(major == 1 && minor >= 21) && snap) v += "." + std::to_string(snap);
  return v;
}

std::string safeText(const std::string& text, size_t limit) {
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    // The length of a well-formed UTF-8 character starting here, and the range of its second byte.
    size_t length = 1;
    // The narrowed second byte shuts out overlong forms (after e0 and f0), surrogates (after ed)
    // and values above U+10FFFF (after f4).
    unsigned char low = 0x80, high = 0xbf;
    if (c >= 0xc2 && c <= 0xdf)
      length = 2;
    else if (c >= 0xe0 && c <= 0xef)
      length = 3, low = c == 0xe0 ? 0xa0 : 0x80, high = c == 0xed ? 0x9f : 0xbf;
    else if (c >= 0xf0 && c <= 0xf4)
      length = 4, low = c == 0xf0 ? 0x90 : 0x80, high = c == 0xf4 ? 0x8f : 0xbf;
    bool ok = c < 0x80 || length > 1;
    for (size_t k = 1; ok && k < length; ++k)
      ok = i + k < n && p[i + k] >= (k == 1 ? low : 0x80) && p[i + k] <= (k == 1 ? high : 0xbf);
    if (!ok) length = 1;
    // Checked before appending, so a character is never split: with a limit of 4, "abc" followed
    // by a three-byte character ends as "abc".
    if (out.size() + (ok ? length : 1) > limit) break;
    if (!ok)
      out += '?';  // not UTF-8
    else if (c < 0x20 || c == 0x7f)
      out += ' ';  // a control character
    else
      out.append(text, i, length);
    i += length;
  }
  return trim(out);
}

System machineSystem() {
  System s;
  const CpuInfo info = parseCpuInfo(readFile("/proc/cpuinfo"));
  s.cpu.model = info.model;
  s.cpu.cores = info.cores;
  // sysconf gives -1 when it fails, which is raised to 0 so that the fallbacks below are tried:
  // first the count from cpuinfo, then the standard library's.
  s.cpu.threads = unsigned(std::max(0L, sysconf(_SC_NPROCESSORS_ONLN)));
  if (s.cpu.threads == 0) s.cpu.threads = info.threads ? info.threads : std::thread::hardware_concurrency();
  const std::string cpufreq = "/sys/devices/system/cpu/cpu0/cpufreq/";
  s.cpu.scalingDriver = safeText(trim(firstLine(cpufreq + "scaling_driver")), 64);
  s.cpu.governor = safeText(trim(firstLine(cpufreq + "scaling_governor")), 64);
  s.cpu.minMhz = mhzOf(cpufreq + "cpuinfo_min_freq");
  s.cpu.maxMhz = mhzOf(cpufreq + "cpuinfo_max_freq");
  std::istringstream meminfo(readFile("/proc/meminfo", 65536));
  // The 9 skips "MemTotal:", strtoull passes over the blanks, and the figure is in units of 1024
  // bytes: 2048 kB gives 2097152.
  for (std::string line; std::getline(meminfo, line);)
    if (line.rfind("MemTotal:", 0) == 0) s.memoryBytes = std::strtoull(line.c_str() + 9, nullptr, 10) * 1024;
  utsname u{};
  if (uname(&u) == 0) s.kernel = safeText(std::string(u.sysname) + " " + u.release + " " + u.machine);
  std::string os = readFile("/etc/os-release", 65536);
  if (os.empty()) os = readFile("/usr/lib/os-release", 65536);
  s.osRelease = parseOsRelease(os);
  std::istringstream sdl(host::SdlHost::libraryVersions());
  for (std::string l; std::getline(sdl, l);) s.libraries.push_back(l);
  s.libraries.push_back(pngVersion());
  // The X and Wayland libraries as the build found them: none says its version when it runs.
  s.libraries.push_back("libX11 " VORBEL_X11_VERSION " (built with)");
  s.libraries.push_back("libXrandr " VORBEL_XRANDR_VERSION " (built with)");
  s.libraries.push_back("libXext " VORBEL_XEXT_VERSION " (built with)");
  s.libraries.push_back("libwayland-client " VORBEL_WAYLAND_VERSION " (built with)");
  for (const std::string& l : store::libraryVersions()) s.libraries.push_back(l);
  s.version = VORBEL_VERSION;
  s.commit = VORBEL_COMMIT;
  return s;
}

// Expects a System whose display is still empty: describeX fills in the compositor only where none
// is set.
void describeDisplay(System* s, const std::string& host, const std::string& videoDriver) {
  System::Display& d = s->display;
  if (host == "memory") {
    d.server = "none (memory host)";
    return;
  }
  d.videoDriver = safeText(videoDriver, 64);
  // Comes before describeX, so that the process behind WAYLAND_DISPLAY is preferred to one
  // inferred from Xwayland.
  d.compositor = waylandCompositor();
  describeX(&d);
  if (videoDriver == "wayland") {
    // With SDL on Wayland, the X server's description is kept only when that server is Xwayland.
    if (d.server.empty() || d.program != "Xwayland") d.server = "Wayland";
    describeGl(&d);
  }
}

std::string summary(const System& s) {
  std::string line = s.cpu.model.empty() ? "unknown CPU" : s.cpu.model;
  if (s.cpu.cores) line += ", " + std::to_string(s.cpu.cores) + " cores";
  if (s.cpu.threads) line += ", " + std::to_string(s.cpu.threads) + " threads";
  line += "; " + (s.display.server.empty() ? std::string("unknown display") : s.display.server);
  // The program is named only if the server's text lacks it: "X.Org 21.1.7 (Xvfb)", but plain
  // "Xwayland 22.1.9".
  if (!s.display.program.empty() && s.display.server.find(s.display.program) == std::string::npos)
    line += " (" + s.display.program + ")";
  if (!s.display.compositor.empty()) line += " under " + s.display.compositor;
  if (!s.display.videoDriver.empty()) line += ", " + s.display.videoDriver;
  return line;
}

namespace {

json orNull(const std::optional<double>& v) { return v ? json(*v) : json(nullptr); }

}  // namespace

// The keys have to match those fromJson asks for, which refuses a system with one missing; a new
// field belongs in both.
json toJson(const System& s) {
  return {
      {"cpu",
       {{"model", s.cpu.model},
        {"cores", s.cpu.cores},
        {"threads", s.cpu.threads},
        {"scaling_driver", s.cpu.scalingDriver},
        {"governor", s.cpu.governor},
        {"min_mhz", orNull(s.cpu.minMhz)},
        {"max_mhz", orNull(s.cpu.maxMhz)}}},
      {"memory_bytes", s.memoryBytes},
      {"kernel", s.kernel},
      {"os_release", s.osRelease},
      {"display",
       {{"server", s.display.server},
        {"program", s.display.program},
        {"compositor", s.display.compositor},
        {"video_driver", s.display.videoDriver},
        {"gl_renderer", s.display.glRenderer},
        {"gl_version", s.display.glVersion}}},
      {"libraries", s.libraries},
      {"version", s.version},
      {"commit", s.commit},
  };
}

// The first field found wrong is remembered in `bad` and makes the later readers do nothing, so
// the error names that one. On failure `*s` may be partly filled; `*error` is written only then.
bool fromJson(const json& j, System* s, std::string* error) {
  *s = System{};
  std::string bad;
  auto text = [&](const json& o, const char* key, std::string* v) {
    if (!bad.empty()) return;
    if (!o.is_object() || !o.contains(key) || !o[key].is_string()) return void(bad = key);
    *v = safeText(o[key].get<std::string>(), 1000);
  };
  auto whole = [&](const json& o, const char* key, auto* v) {
    if (!bad.empty()) return;
    using T = std::remove_pointer_t<decltype(v)>;
    // Negative numbers and fractions are refused, as are values too large for the field:
    // 4294967296 does not fit a 32-bit unsigned. `contains` goes first because a const json must
    // not be indexed by a key it lacks.
    if (!o.is_object() || !o.contains(key) || !o[key].is_number_unsigned() ||
        o[key].get<uint64_t>() > uint64_t(std::numeric_limits<T>::max()))
      return void(bad = key);
    *v = T(o[key].get<uint64_t>());
  };
  auto mhz = [&](const json& o, const char* key, std::optional<double>* v) {
    if (!bad.empty()) return;
    if (!o.is_object() || !o.contains(key)) return void(bad = key);
    // Null is valid and leaves the field empty, the counterpart of orNull; a missing key is an
    // error.
    if (o[key].is_null()) return;
    if (!o[key].is_number() || !std::isfinite(o[key].get<double>())) return void(bad = key);
    *v = o[key].get<double>();
  };
  // Stands in for a missing section, so the readers need no case for it: without "cpu", the error
  // names "model". Being static, it outlives the references bound to it.
  static const json none = json::object();
  const json& cpu = j.is_object() && j.contains("cpu") ? j["cpu"] : none;
  const json& display = j.is_object() && j.contains("display") ? j["display"] : none;
  text(cpu, "model", &s->cpu.model);
  whole(cpu, "cores", &s->cpu.cores);
  whole(cpu, "threads", &s->cpu.threads);
  text(cpu, "scaling_driver", &s->cpu.scalingDriver);
  text(cpu, "governor", &s->cpu.governor);
  mhz(cpu, "min_mhz", &s->cpu.minMhz);
  mhz(cpu, "max_mhz", &s->cpu.maxMhz);
  whole(j, "memory_bytes", &s->memoryBytes);
  text(j, "kernel", &s->kernel);
  text(j, "os_release", &s->osRelease);
  text(display, "server", &s->display.server);
  text(display, "program", &s->display.program);
  text(display, "compositor", &s->display.compositor);
  text(display, "video_driver", &s->display.videoDriver);
  text(display, "gl_renderer", &s->display.glRenderer);
  text(display, "gl_version", &s->display.glVersion);
  if (bad.empty() && (!j.contains("libraries") || !j["libraries"].is_array())) bad = "libraries";
  if (bad.empty())
    for (const json& l : j["libraries"]) {
      // Up to 100 entries are accepted; a further one fails the whole system instead of being
      // dropped.
      if (!l.is_string() || s->libraries.size() >= 100) {
        bad = "libraries";
        break;
      }
      s->libraries.push_back(safeText(l.get<std::string>()));
    }
  text(j, "version", &s->version);
  text(j, "commit", &s->commit);
  if (!bad.empty()) *error = "the system's \"" + bad + "\" is missing or not what it should be";
  return bad.empty();
}

}  // namespace bench
