/*
 * Starts a child, collects its standard output through a pipe and turns its end into one status
 * number. The handler that catchSignals installs shares g_signal and g_child with runProcess: it
 * notes the signal and tells the child to stop, and the caller can ask caughtSignal afterwards and
 * finish with endBySignal.
 */
#include "Process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace bench {

namespace {

// What the run is doing, for its signal handler: the repetition's process to end with it.
volatile sig_atomic_t g_signal = 0;
volatile pid_t g_child = -1;

void onSignal(int sig) {
  g_signal = sig;
  if (g_child > 0) kill(g_child, SIGTERM);
}

sigset_t endingSignals() {
  sigset_t all;
  sigemptyset(&all);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&all, sig);
  return all;
}

}  // namespace

int say(int status, const std::string& message) {
  std::fprintf(stderr, "vorbel-bench: %s\n", message.c_str());
  return status;
}

Finished runProcess(const std::string& program, const std::vector<std::string>& args) {
  Finished r;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    r.status = 1;
    r.error = std::string("cannot start a repetition: ") + std::strerror(errno);
    return r;
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    r.status = 1;
    r.error = std::string("cannot start a repetition: ") + std::strerror(errno);
    close(fds[0]);
    close(fds[1]);
    return r;
  }
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent ended before prctl took effect, no death signal would come; the changed parent
    // id shows it.
    if (getppid() != parent) _exit(1);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    // An ignored signal stays ignored across execv, so SIGPIPE needs its default back.
    signal(SIGPIPE, SIG_DFL);
    dup2(fds[1], 1);
    std::vector<char*> argv;
    static char self[] = "vorbel-bench";
    argv.push_back(self);
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.empty() ? "/proc/self/exe" : program.c_str(), argv.data());
    _exit(127);
  }
  g_child = pid;
  // Otherwise the parent itself would hold the write end open and read would never report the end.
  // The pipe is drained before waitpid because a child facing a full pipe would block in its
  // write.
  close(fds[1]);
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    r.output.append(buffer, size_t(n));
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  g_child = -1;
  // A child ended by SIGTERM, number 15, gives 143.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

void catchSignals() {
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

int caughtSignal() { return g_signal; }

void endBySignal() {
  const int sig = g_signal;
  // With the default action back, raise ends the process by the signal itself, which is what its
  // parent then sees; _exit is reached only if that did not happen.
  signal(sig, SIG_DFL);
  raise(sig);
  _exit(128 + sig);
}

SignalsHeld::SignalsHeld() {
  const sigset_t all = endingSignals();
  sigprocmask(SIG_BLOCK, &all, &old_);
}

SignalsHeld::~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

}  // namespace bench
