#pragma once
// Where vorbel-bench keeps every run: an SQLite file by default, or a PostgreSQL server that several
// machines share, both with one schema. A run is stored whole, in one transaction, down to every
// batch of every repetition of every case, with the system it ran on; what the store gives back is
// exactly what was put in. The store knows runs as rows; what they mean is vorbel-bench's.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Database.h"

namespace store {

// The records of a run, as the schema's tables hold them.
struct Batch {
  double fps = 0;
  int64_t preempted = 0;
  std::optional<double> boundFps;
  bool operator==(const Batch&) const = default;
};

struct Repetition {
  double median = 0;
  std::optional<double> relative;
  std::vector<Batch> batches;
  bool operator==(const Repetition&) const = default;
};

struct Case {
  std::string name, test, mode;
  bool fullscreen = false, valid = true;
  std::string details;  // JSON: the rest of what the run said of the case
  std::vector<Repetition> repetitions;
  bool operator==(const Case&) const = default;
};

struct Run {
  int64_t id = 0;    // the store's own number, set when it is stored
  std::string uid;   // the run's, wherever it is stored: the same run is kept once
  std::string date;  // UTC, "2024-05-01T10:00:00Z": sorts as text
  std::string label, commandLine, version, commit;
  std::string system;   // JSON: the machine and display it ran on
  std::string context;  // JSON: the rest of the run's context
  std::vector<Case> cases;
  bool operator==(const Run&) const = default;
};

// One line of a listing.
struct Summary {
  int64_t id = 0;
  std::string uid, date, label, system;
  int64_t cases = 0;
};

// Where a store is: an SQLite file or a PostgreSQL server.
struct Location {
  enum class Kind { Sqlite, Postgres } kind = Kind::Sqlite;
  std::string where;  // the file's path, or the server's URI
  std::string shown;  // how messages name it: the URI without its password
};

// What --store or VORBEL_STORE says: a URI of the postgresql:// or postgres:// scheme names a
// server, anything else a file. False, with one line in `error`, for an empty value or a URI that
// libpq cannot read.
bool parseLocation(const std::string& text, Location* location, std::string* error);
// The default store, $XDG_DATA_HOME/vorbel/results.sqlite (~/.local/share when that is unset or not
// an absolute path); false, with one line in `error`, when there is no home to put it in.
bool defaultLocation(Location* location, std::string* error);
// `text` with the password of a PostgreSQL URI in it (user:PASSWORD@ or password=...) replaced by
// "***": for messages and for the command line a run keeps.
std::string withoutPassword(const std::string& text);

// The versions of the libraries the store runs on.
std::vector<std::string> libraryVersions();

class Store {
 public:
  // The schema this build writes; a store of an older one is brought up to it when opened.
  static constexpr int kSchemaVersion = 2;

  // Opens the store, making its schema in an empty file or database and migrating an older one.
  // An SQLite file that exists but cannot be written is opened to be read only. Waits up to
  // `timeoutMs` for another writer. Throws Error: for a folder that is missing, a file or database
  // that is not a store (NotAStore), a newer schema (Newer), a server down or refusing us.
  static std::unique_ptr<Store> open(const Location& location, int timeoutMs);
  // For tests: a database at schema `version` exactly, as an older build left it.
  static void makeSchema(Database& db, int version, const std::string& shown);

  Store(std::unique_ptr<Database> db, std::string shown) : db_(std::move(db)), shown_(std::move(shown)) {}

  // Stores `run` in one transaction; its id. A run of a uid stored already is not stored again:
  // its earlier id, with `added` false.
  int64_t add(const Run& run, bool* added = nullptr);
  // Every run, oldest first.
  std::vector<Summary> list();
  // The run of that id, whole; none when there is no such run. Throws Error for a run whose rows
  // do not fit together (a store another program changed).
  std::optional<Run> get(int64_t id);
  // The newest run of `label`, or of any label when it is empty.
  std::optional<int64_t> last(const std::string& label);
  // Removes the run and everything of it; false when there was none.
  bool remove(int64_t id);
  int schemaVersion();
  bool readOnly() const { return db_->readOnly(); }
  Database& database() { return *db_; }

 private:
  std::unique_ptr<Database> db_;
  std::string shown_;
};

}  // namespace store
