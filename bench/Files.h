#pragma once
// Output files that are never half-written: each file is written to a temporary name in its own
// folder, flushed and checked, and takes its real name only when everything a run writes is
// complete and every name is known to be free to take. Files that are not regular (a terminal,
// /dev/null, /dev/full, a pipe) are written in place, without waiting for a pipe nobody reads, and
// their errors are reported just the same; a pipe of another user's is never written.

#include <string>
#include <vector>

namespace bench {

class Staging {
 public:
  Staging() = default;
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
  ~Staging() { discard(); }

  // Writes `data` for `path`; false, with the reason in `error`, when it could not.
  bool add(const std::string& path, const std::string& data, std::string* error);
  // The files of a staging folder (see makeStagingFolder) take their names in its parent with the
  // others, and the folder goes.
  void addFolder(const std::string& folder);
  // Gives every staged file its name, once every name is known to be free to take (see
  // outputProblem); nothing is renamed when one is not.
  bool commit(std::string* error);
  // Removes what was staged and not committed.
  void discard();

 private:
  struct File {
    std::string temporary, path;
  };
  std::vector<File> files_;
  std::vector<std::string> folders_;
};

// Writes one file whole or not at all.
bool writeFileWhole(const std::string& path, const std::string& data, std::string* error);

// Writes all of `data` to the descriptor, through interruptions and short writes.
bool writeAll(int fd, const char* data, size_t size);

// What names a file: its device and inode when it exists, else its resolved path. Empty for a
// file that is not regular (two outputs may both be /dev/null).
std::string fileIdentity(const std::string& path);

// Why `path` cannot be written by a run: its folder missing or not writable, a folder in its
// place, a name too long for the temporary written beside it, a pipe of another user's, or a
// file the folder's sticky bit keeps from being replaced; empty when it can.
std::string outputProblem(const std::string& path);

// A folder of its own inside `parent` for files that are renamed into `parent` when complete;
// empty, with `error` set, when it cannot be made.
std::string makeStagingFolder(const std::string& parent, std::string* error);
void removeStagingFolder(const std::string& folder);

}  // namespace bench
