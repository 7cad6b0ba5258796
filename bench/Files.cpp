#include "Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace bench {

namespace {

// What the temporary beside a file adds to its name: "." before it, ".XXXXXX" after.
const size_t kTemporaryAdds = 8;

// "out/a.json" gives "out", "/a.json" gives "/", and a bare name gives the current folder.
std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads errno, so it must be called before another system call can change it.
std::string reason(const std::string& path) { return path + ": " + std::strerror(errno); }

// A pipe with a name in a folder that someone else made: whatever is written into it goes to them.
// One without a name (standard output into a pipeline, named /dev/stdout) is the caller's own,
// whoever made it. (A socket cannot be opened at all.)
bool othersPipe(const struct stat& st, const struct statfs& fs) {
  return S_ISFIFO(st.st_mode) && fs.f_type != PIPEFS_MAGIC && st.st_uid != ::geteuid();
}

// Writes all of `data` to a descriptor opened without blocking: a full pipe or terminal is waited
// for in poll, which a signal interrupts (a blocking write would be restarted after it).
bool writeAllWaiting(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) return false;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, -1) < 0) return false;
      continue;
    }
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    data += n;
    size -= size_t(n);
  }
  return true;
}

// Calls f for each visible name, in whatever order the folder gives them, and deletes hidden ones.
// False if the folder cannot be opened or any call failed.
template <typename F>
bool eachFile(const std::string& folder, F&& f) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return false;
  bool ok = true;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (e->d_name[0] == '.') {
      ::unlink((folder + "/" + e->d_name).c_str());  // a temporary left by an interrupted write
      continue;
    }
    // f stands left of && so that it still runs after an earlier failure.
    ok = f(std::string(e->d_name)) && ok;
  }
  ::closedir(d);
  return ok;
}

}  // namespace

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    // A signal arrived before anything was written, so the same bytes are tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of nothing sets no errno, so one is supplied for the caller's message.
      if (n == 0) errno = EIO;
      return false;
    }
    data += n;
    size -= size_t(n);
  }
  return true;
}

bool Staging::add(const std::string& path, const std::string& data, std::string* error) {
  struct stat st;
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a pipe: written now, in place. Opened without blocking, so that a pipe nobody
    // reads is an error rather than a wait without end.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == ENXIO) return *error = "cannot write " + path + ": nothing reads from it", false;
    if (fd < 0) return *error = "cannot write " + reason(path), false;
    struct statfs fs;
    if (::fstat(fd, &st) != 0 || ::fstatfs(fd, &fs) != 0 || othersPipe(st, fs)) {
      ::close(fd);
      return *error = "cannot write " + path + ": it is a pipe of another user's", false;
    }
    const bool ok = writeAllWaiting(fd, data.data(), data.size());
    const int saved = errno;
    const bool closed = ::close(fd) == 0;
    errno = ok ? errno : saved;
    if (!ok || !closed) return *error = "cannot write " + reason(path), false;
    return true;
  }
  std::string temporary = folderOf(path) + "/." + baseOf(path) + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return *error = "cannot write " + reason(path), false;
  files_.push_back({temporary, path});
  // The permissions a new file would get, or those of the file it replaces.
  mode_t mode = 0666;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }
  const bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, data.data(), data.size()) && ::fsync(fd) == 0;
  const int saved = errno;
  const bool closed = ::close(fd) == 0;
  if (!ok || !closed) {
    if (!ok) errno = saved;
    *error = "cannot write " + reason(path);
    discard();
    return false;
  }
  return true;
}

void Staging::addFolder(const std::string& folder) { folders_.push_back(folder); }

bool Staging::commit(std::string* error) {
  // Every name first: a name that cannot be taken fails the run before any file has replaced the
  // one of an earlier run.
  std::vector<File> moves = files_;
  for (const std::string& folder : folders_) {
    const bool listed = eachFile(folder, [&](const std::string& name) {
      std::string from = folder, to = folderOf(folder);
      from.append("/").append(name);
      to.append("/").append(name);
      moves.push_back({from, to});
      return true;
    });
    if (!listed) {
      *error = "cannot write frames into " + reason(folderOf(folder));
      discard();
      return false;
    }
  }
  for (const File& f : moves)
    if (const std::string problem = outputProblem(f.path); !problem.empty()) {
      *error = problem;
      discard();
      return false;
    }
  for (size_t i = 0; i < moves.size(); ++i) {
    if (::rename(moves[i].temporary.c_str(), moves[i].path.c_str()) != 0) {
      *error = "cannot write " + reason(moves[i].path);
      for (size_t j = i; j < moves.size(); ++j) ::unlink(moves[j].temporary.c_str());
      files_.clear();
      discard();
      return false;
    }
  }
  files_.clear();
  for (const std::string& folder : folders_) ::rmdir(folder.c_str());
  folders_.clear();
  return true;
}

void Staging::discard() {
  for (const File& f : files_) ::unlink(f.temporary.c_str());
  files_.clear();
  for (const std::string& folder : folders_) removeStagingFolder(folder);
  folders_.clear();
}

bool writeFileWhole(const std::string& path, const std::string& data, std::string* error) {
  // If a step fails, the temporary is gone by the time s leaves scope.
  Staging s;
  return s.add(path, data, error) && s.commit(error);
}

std::string fileIdentity(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return "";
    return "inode " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  }
  char resolved[PATH_MAX];
  // Resolving the folder gives "a/../x" and "x" the same identity before the file exists, provided
  // a exists. If the folder cannot be resolved, the path is used as written.
  if (!::realpath(folderOf(path).c_str(), resolved)) return "path " + path;
  return std::string("path ") + resolved + "/" + baseOf(path);
}

std::string outputProblem(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return path + " is a folder";
    struct statfs fs;
    if (::statfs(path.c_str(), &fs) == 0 && othersPipe(st, fs))
      return "cannot write " + path + ": it is a pipe of another user's";
    if (!S_ISREG(st.st_mode)) return ::access(path.c_str(), W_OK) == 0 ? "" : "cannot write " + reason(path);
  }
  const std::string folder = folderOf(path);
  struct stat dir;
  if (::stat(folder.c_str(), &dir) != 0) return "cannot write " + path + ": no folder " + folder;
  if (!S_ISDIR(dir.st_mode)) return "cannot write " + path + ": " + folder + " is not a folder";
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return "cannot write " + path + ": " + reason(folder);
  // The file is written beside its name first, under a name 8 bytes longer.
  const long most = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  const size_t longest = (most > 0 ? size_t(most) : NAME_MAX) - kTemporaryAdds;
  if (baseOf(path).size() > longest)
    return "cannot write " + path + ": a name of " + std::to_string(baseOf(path).size()) +
           " bytes is too long (at most " + std::to_string(longest) + ", for the temporary file written beside it)";
  if (path.size() + kTemporaryAdds >= PATH_MAX) return "cannot write " + path + ": the path is too long";
  // In a sticky folder (one every user may write in), only the folder's owner, the file's and the
  // administrator may replace a file.
  struct stat entry;
  if ((dir.st_mode & S_ISVTX) && ::lstat(path.c_str(), &entry) == 0 && ::geteuid() != 0 &&
      entry.st_uid != ::geteuid() && dir.st_uid != ::geteuid())
    return "cannot write " + path + ": it belongs to another user, and " + folder + " lets only its owner replace it";
  return "";
}

std::string makeStagingFolder(const std::string& parent, std::string* error) {
  std::string folder = parent + "/.vorbel-bench-frames.XXXXXX";
  if (!::mkdtemp(folder.data())) {
    *error = "cannot write frames into " + reason(parent);
    return "";
  }
  return folder;
}

// Works as far as it can and reports nothing; rmdir succeeds only once the folder is empty.
void removeStagingFolder(const std::string& folder) {
  eachFile(folder, [&](const std::string& name) { return ::unlink((folder + "/" + name).c_str()) == 0; });
  ::rmdir(folder.c_str());
}

}  // namespace bench
