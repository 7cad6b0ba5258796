#include "Guardian.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>

namespace host {

namespace {

// One message of the program to the guardian, sent whole; the guardian answers each with one byte.
struct Message {
  char op;  // 'C' a mode is about to change, 'P' about to be given back, 'R' given back by SDL
  int32_t width, height;
  uint32_t window;
};

// How long the guardian waits for the program's X connection to go after the program has ended,
// and how long it may take in all to put the mode back before it ends regardless.
const int kConnectionGoneMs = 2000;
const unsigned kLastWordsSeconds = 10;
// How long the program waits for an answer before it takes the guardian for gone.
const int kAnswerMs = 5000;

bool readWhole(int fd, void* data, size_t size) {
  auto* p = static_cast<char*>(data);
  while (size) {
    const ssize_t n = read(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}

// Requests of the program that were on their way when it ended are the server's to carry out before
// it closes the program's connection, which takes the program's windows with it: the guardian puts
// the mode back after that, so that nothing of the program's comes after it.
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
  setsid();  // a session and process group of its own: a kill of the program's group misses it
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
  }
  // Nothing the program had open stays open here (a pipe a caller waits on, say).
  const long most = sysconf(_SC_OPEN_MAX);
  for (int fd = 3; fd < (most > 0 && most < 65536 ? most : 65536); ++fd)
    if (fd != program) close(fd);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU}) std::signal(sig, SIG_IGN);
  Display* d = XOpenDisplay(nullptr);
  if (!d) _exit(0);
  x11::Record record(d);
  XSync(d, False);
  x11::Configuration decided;
  bool hasDecided = false;
  unsigned long window = 0;
  Message m;
  while (readWhole(program, &m, sizeof m)) {
    switch (m.op) {
      case 'C':
        record.enter({m.width, m.height});
        window = m.window;
        break;
      case 'P':
        decided = record.leave();
        hasDecided = true;
        break;
      case 'R':
        if (hasDecided) x11::applyConfiguration(d, decided);
        XSync(d, False);
        hasDecided = false;
        break;
      default: break;
    }
    const char answer = 'A';
    if (send(program, &answer, 1, MSG_NOSIGNAL) != 1) break;
  }
  // The program has ended (or stopped listening to us): the mode comes back now, or never.
  alarm(kLastWordsSeconds);
  if (record.holding() || hasDecided) {
    waitForWindowGone(d, window);
    if (!hasDecided) decided = record.leave();
    x11::applyConfiguration(d, decided);
    XSync(d, False);
  }
  _exit(0);
}

}  // namespace

bool Guardian::start() {
  if (!std::getenv("DISPLAY")) return false;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  // Forked twice, so that the guardian is nobody's child: init takes it at once, and no zombie is
  // left behind if it ends before the program does.
  const pid_t pid = fork();
  if (pid == 0) {
    close(ends[0]);
    if (fork() == 0) guard(ends[1]);
    _exit(0);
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
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool Guardian::ask(char op, x11::Size size, unsigned long window) {
  if (fd_ < 0) return false;
  const Message m{op, size.width, size.height, uint32_t(window)};
  char answer = 0;
  pollfd p{fd_, POLLIN, 0};
  if (send(fd_, &m, sizeof m, MSG_NOSIGNAL) != ssize_t(sizeof m) || poll(&p, 1, kAnswerMs) != 1 ||
      read(fd_, &answer, 1) != 1 || answer != 'A') {
    stop();  // a guardian that does not answer is no guardian: the program restores on its own
    return false;
  }
  return true;
}

void Guardian::arm(x11::Size size, unsigned long window) { ask('C', size, window); }
void Guardian::letGo() { ask('P'); }
void Guardian::restored() { ask('R'); }

}  // namespace host
