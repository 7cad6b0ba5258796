#include "Guardian.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>

namespace host {

namespace {

// The guardian's name, as `ps` and `killall` see it (at most 15 characters), and the descriptor
// its end of the socket has in it.
const char kName[] = "vorbel-guardian";
const int kSocket = 3;

// One message of the program to the guardian: an operation and the longs that go with it, sent
// whole; the guardian answers each with one byte.
//   'H' the hold (x11::Hold): a mode is about to be asked for; on the program's end, leave and restore
//   'D' the decision (x11::Configuration): the mode is about to be given back; on the end, apply it
//   'R' the decision is on the screen: nothing more to do
const int64_t kMostLongs = 1 << 16;

// How long the guardian waits for the program's X connections to go after the program has ended,
// and how long it may take in all to put the mode back before it ends regardless.
const int kConnectionGoneMs = 2000;
const unsigned kLastWordsSeconds = 10;
// How long the program waits for an answer before it takes the guardian for gone: a guardian just
// started has its executable to load first.
const int kAnswerMs = 5000;

bool readWhole(int fd, void* data, size_t size) {
  auto* p = static_cast<char*>(data);
  while (size) {
    const ssize_t n = read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}

bool sendWhole(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size) {
    const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}

// Requests of the program that were on their way when it ended are the server's to carry out before
// it closes the program's connections, which takes the program's windows with them: the guardian
// puts the mode back after that, so that nothing of the program's comes after it.
void waitForWindowGone(Display* d, unsigned long window) {
  if (!window) return;
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  for (int waited = 0; waited < kConnectionGoneMs; waited += 10) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, window, &attributes)) return;
    usleep(10 * 1000);
  }
}

[[noreturn]] void guard(int program) {
  prctl(PR_SET_NAME, kName);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU}) std::signal(sig, SIG_IGN);
  Display* d = XOpenDisplay(nullptr);
  if (!d) _exit(0);
  x11::Hold hold;
  bool holding = false;
  x11::Configuration decided;
  bool hasDecided = false;
  for (;;) {
    int64_t head[2];
    if (!readWhole(program, head, sizeof head) || head[1] < 0 || head[1] > kMostLongs) break;
    std::vector<int64_t> raw(static_cast<size_t>(head[1]));
    if (!readWhole(program, raw.data(), raw.size() * sizeof(int64_t))) break;
    const std::vector<long> data(raw.begin(), raw.end());
    bool understood = true;
    size_t at = 0;
    switch (head[0]) {
      case 'H':
        understood = x11::Hold::parse(data, &hold);
        holding = understood;
        hasDecided = false;
        break;
      case 'D':
        understood = x11::Configuration::parse(data, &at, &decided);
        hasDecided = understood;
        holding = holding && !understood;
        break;
      case 'R': holding = hasDecided = false; break;
      default: understood = false; break;
    }
    const char answer = understood ? 'A' : 'N';
    if (send(program, &answer, 1, MSG_NOSIGNAL) != 1) break;
  }
  // The program has ended (or stopped listening to us): the mode comes back now, or never.
  alarm(kLastWordsSeconds);
  if (holding || hasDecided) {
    waitForWindowGone(d, hold.shown);
    waitForWindowGone(d, hold.holder);
    if (!hasDecided) decided = x11::leaveRecord(d, hold);
    x11::applyConfiguration(d, decided);
    XSync(d, False);
  }
  _exit(0);
}

}  // namespace

void Guardian::serveIfGuardian(int argc, char** argv) {
  struct stat st;
  if (argc != 1 || !argv[0] || std::strcmp(argv[0], kName) != 0 || fstat(kSocket, &st) != 0 || !S_ISSOCK(st.st_mode))
    return;
  guard(kSocket);
}

Guardian::Guardian(Display* display) : d_(display) {}

Guardian::~Guardian() {
  stop();
  holder_.reset();
}

bool Guardian::start() {
  if (!d_ || !wanted_) return false;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  // Everything the new process needs is ready before the fork: from there to the new executable
  // only calls that are safe in a copy of a process that may have had other threads.
  char name[sizeof kName];
  std::memcpy(name, kName, sizeof kName);
  char* argv[] = {name, nullptr};
  const long most = sysconf(_SC_OPEN_MAX);
  const int last = most > 0 && most < 65536 ? int(most) : 65536;
  // Forked twice, so that the guardian is nobody's child: init takes it at once, and no zombie is
  // left behind if it ends before the program does.
  const pid_t pid = fork();
  if (pid == 0) {
    if (fork() != 0) _exit(0);
    setsid();  // a session and process group of its own: a kill of the program's group misses it
    if (ends[1] == kSocket)
      fcntl(kSocket, F_SETFD, 0);
    else
      dup2(ends[1], kSocket);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    // Nothing else the program had open stays open there (a pipe a caller waits on, say).
    if (close_range(kSocket + 1, ~0U, 0) != 0)
      for (int fd = kSocket + 1; fd < last; ++fd) close(fd);
    execv("/proc/self/exe", argv);
    _exit(127);
  }
  close(ends[1]);
  if (pid < 0) {
    close(ends[0]);
    return false;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  fd_ = ends[0];
  return true;
}

void Guardian::stop() {
  wanted_ = false;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool Guardian::alive() const {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLRDHUP, 0};
  return poll(&p, 1, 0) <= 0 || (p.revents & (POLLHUP | POLLERR | POLLRDHUP | POLLNVAL)) == 0;
}

bool Guardian::tell(char op, const std::vector<long>& data) {
  if (fd_ < 0) return false;
  std::vector<int64_t> message{op, int64_t(data.size())};
  message.insert(message.end(), data.begin(), data.end());
  char answer = 0;
  pollfd p{fd_, POLLIN, 0};
  if (!sendWhole(fd_, message.data(), message.size() * sizeof(int64_t)) || poll(&p, 1, kAnswerMs) != 1 ||
      read(fd_, &answer, 1) != 1 || answer != 'A') {
    // A guardian that does not answer is no guardian: the program gives the mode back on its own.
    close(fd_);
    fd_ = -1;
    return false;
  }
  return true;
}

void Guardian::arm(x11::Size size, unsigned long shown, int x, int y) {
  if (!d_ || !wanted_) return;
  if (!holder_) holder_ = std::make_unique<x11::Holder>(d_);
  hold_.holder = holder_->window();
  hold_.shown = shown;
  if (!x11::enterRecord(d_, size, x, y, holding_, &hold_)) return;  // no RandR: no mode of ours to keep
  holding_ = true;
  hasDecided_ = false;
  if (!alive()) start();
  tell('H', hold_.serialise());
}

void Guardian::letGo() {
  if (!holding_) return;
  decided_ = x11::leaveRecord(d_, hold_);
  holding_ = false;
  hasDecided_ = true;
  tell('D', decided_.serialise());
}

void Guardian::restored() {
  if (!hasDecided_) return;
  x11::applyConfiguration(d_, decided_);
  XSync(d_, False);
  hasDecided_ = false;
  tell('R');
}

}  // namespace host
