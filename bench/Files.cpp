/*
 * Puts output in place by writing temporaries and renaming them over their targets. Staging::add
 * writes, flushes and records one file, commit renames the recorded ones in order, and discard
 * unlinks those still waiting. Frames take a similar way through a hidden folder, whose files are
 * moved up into its parent before it is removed. Temporaries lie next to their targets because a
 * rename cannot cross file systems.
 */
#include "Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace bench {

namespace {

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
    // A device or a pipe: written now, in place.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return *error = "cannot write " + reason(path), false;
    const bool ok = writeAll(fd, data.data(), data.size());
    // close can overwrite errno. A failed write keeps its own reason; after a good write the one
    // from close counts.
    const int saved = errno;
    const bool closed = ::close(fd) == 0;
    errno = ok ? errno : saved;
    if (!ok || !closed) return *error = "cannot write " + reason(path), false;
    return true;
  }
  // "out/a.json" becomes "out/.a.json.XXXXXX", and mkstemp puts the real name into the same
  // string. The leading dot lets eachFile tell such leftovers from finished files.
  std::string temporary = folderOf(path) + "/." + baseOf(path) + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return *error = "cannot write " + reason(path), false;
  // Recorded before anything is written, so that discard also finds it when the write fails.
  files_.push_back({temporary, path});
  // The permissions a new file would get, or those of the file it replaces.
  mode_t mode = 0666;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    // The mask can only be read by setting it, so it is put back at once. With a mask of 022 a new
    // file gets 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }
  // mkstemp makes the file private to its owner, hence fchmod. The data is flushed before any
  // rename, so that the real name does not come to point at unwritten contents.
  const bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, data.data(), data.size()) && ::fsync(fd) == 0;
  const int saved = errno;
  const bool closed = ::close(fd) == 0;
  if (!ok || !closed) {
    if (!ok) errno = saved;
    *error = "cannot write " + reason(path);
    // Drops all files staged so far, not just this one.
    discard();
    return false;
  }
  return true;
}

bool Staging::commit(std::string* error) {
  for (size_t i = 0; i < files_.size(); ++i) {
    if (::rename(files_[i].temporary.c_str(), files_[i].path.c_str()) != 0) {
      *error = "cannot write " + reason(files_[i].path);
      // Files before i already have their real names and keep them; taking them off the list
      // leaves discard only the others. If the second of three fails, the first stays replaced.
      files_.erase(files_.begin(), files_.begin() + long(i));
      discard();
      return false;
    }
  }
  files_.clear();
  return true;
}

void Staging::discard() {
  for (const File& f : files_) ::unlink(f.temporary.c_str());
  files_.clear();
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
    // A device or pipe is written in place, so its own permission decides. For a regular file the
    // folder's does, since a rename changes the folder's entry.
    if (!S_ISREG(st.st_mode)) return ::access(path.c_str(), W_OK) == 0 ? "" : "cannot write " + reason(path);
  }
  const std::string folder = folderOf(path);
  if (::stat(folder.c_str(), &st) != 0) return "cannot write " + path + ": no folder " + folder;
  if (!S_ISDIR(st.st_mode)) return "cannot write " + path + ": " + folder + " is not a folder";
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return "cannot write " + path + ": " + reason(folder);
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

namespace {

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

bool commitStagingFolder(const std::string& folder, std::string* error) {
  const std::string parent = folderOf(folder);
  const bool ok = eachFile(folder, [&](const std::string& name) {
    if (::rename((folder + "/" + name).c_str(), (parent + "/" + name).c_str()) == 0) return true;
    // Only the first failure is reported; the remaining files are still moved.
    if (error->empty()) *error = "cannot write " + reason(parent + "/" + name);
    return false;
  });
  // Runs after failures too, so files that could not be moved are deleted with the folder.
  removeStagingFolder(folder);
  if (!ok && error->empty()) *error = "cannot write frames into " + reason(parent);
  return ok;
}

// Works as far as it can and reports nothing; rmdir succeeds only once the folder is empty.
void removeStagingFolder(const std::string& folder) {
  eachFile(folder, [&](const std::string& name) { return ::unlink((folder + "/" + name).c_str()) == 0; });
  ::rmdir(folder.c_str());
}

}  // namespace bench
