// The store in an SQLite file, through the system's libsqlite3: WAL mode, so that readers never wait
// for the writer; writers take the lock when their transaction begins and wait for it up to the
// timeout; prepared statements kept for the life of the connection.

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "Database.h"

namespace store {

namespace {

class Sqlite final : public Database {
 public:
  // `immutable`: read as it is, without the shared memory beside it that WAL mode reads through
  // and that a reader who cannot write the folder cannot make.
  Sqlite(const std::string& path, bool readOnly, bool immutable, int timeoutMs) : path_(path), timeoutMs_(timeoutMs) {
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    std::string name = path;
    if (immutable) {
      name = "file:";
      for (char c : path) name += c == '%' ? "%25" : c == '?' ? "%3f" : c == '#' ? "%23" : std::string(1, c);
      name += "?immutable=1";
      flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
    }
    const int rc = sqlite3_open_v2(name.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
      const std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close(db_);
      db_ = nullptr;
      throw Error(path + ": " + why);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, timeoutMs);
    try {
      // The first read of the file tells whether it is SQLite at all.
      run("SELECT count(*) FROM sqlite_master");
      readOnly_ = readOnly || sqlite3_db_readonly(db_, "main") == 1;
      if (!readOnly_) useWal();
      run("PRAGMA foreign_keys = ON");
    } catch (...) {
      close();
      throw;
    }
  }
  ~Sqlite() override { close(); }
  Sqlite(const Sqlite&) = delete;
  Sqlite& operator=(const Sqlite&) = delete;

  const char* kind() const override { return "sqlite"; }
  bool readOnly() const override { return readOnly_; }

  std::vector<Row> execute(const std::string& sql, const std::vector<Value>& values) override {
    sqlite3_stmt* s = statement(sql);
    struct Reset {
      sqlite3_stmt* s;
      ~Reset() {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
      }
    } reset{s};
    for (size_t i = 0; i < values.size(); ++i) {
      const int at = int(i + 1);
      int rc = SQLITE_OK;
      if (const auto* n = std::get_if<int64_t>(&values[i]))
        rc = sqlite3_bind_int64(s, at, *n);
      else if (const auto* d = std::get_if<double>(&values[i]))
        rc = sqlite3_bind_double(s, at, *d);
      else if (const auto* t = std::get_if<std::string>(&values[i]))
        rc = sqlite3_bind_text64(s, at, t->data(), t->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      else
        rc = sqlite3_bind_null(s, at);
      if (rc != SQLITE_OK) fail(rc);
    }
    std::vector<Row> rows;
    for (;;) {
      const int rc = sqlite3_step(s);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) fail(rc);
      const int n = sqlite3_column_count(s);
      Row row;
      row.reserve(size_t(n));
      for (int c = 0; c < n; ++c) {
        switch (sqlite3_column_type(s, c)) {
          case SQLITE_INTEGER: row.emplace_back(int64_t(sqlite3_column_int64(s, c))); break;
          case SQLITE_FLOAT: row.emplace_back(sqlite3_column_double(s, c)); break;
          case SQLITE_NULL: row.emplace_back(std::monostate{}); break;
          default: {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
            row.emplace_back(std::string(p ? p : "", size_t(sqlite3_column_bytes(s, c))));
          }
        }
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

  void beginWrite(bool) override { run("BEGIN IMMEDIATE"); }
  void beginRead() override { run("BEGIN"); }
  void commit() override { run("COMMIT"); }
  void rollback() noexcept override {
    if (db_ && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }

  std::vector<std::string> tables() override {
    std::vector<std::string> names;
    for (const Row& r : run("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                            "ESCAPE '\\'"))
      names.push_back(text(r[0], "table name"));
    return names;
  }

 private:
  // WAL mode is kept by the file once set. Setting it takes the file for itself, and when another
  // connection is setting it too SQLite says so at once rather than wait: so wait here.
  void useWal() {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
      try {
        const std::vector<Row> mode = run("PRAGMA journal_mode = WAL");
        if (mode.size() != 1 || text(mode[0][0], "journal mode") != "wal")
          throw Error(path_ + ": cannot keep its journal beside it (WAL mode)");
        return;
      } catch (const Error& e) {
        if (e.code() != Error::Code::Busy ||
            std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeoutMs_))
          throw;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  sqlite3_stmt* statement(const std::string& sql) {
    auto found = statements_.find(sql);
    if (found != statements_.end()) return found->second;
    sqlite3_stmt* s = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v3(db_, sql.c_str(), int(sql.size() + 1), SQLITE_PREPARE_PERSISTENT, &s, &tail);
    if (rc != SQLITE_OK) fail(rc);
    if (!s) throw Error("an empty statement");
    statements_.emplace(sql, s);
    return s;
  }

  [[noreturn]] void fail(int rc) {
    const std::string why = sqlite3_errmsg(db_);
    switch (rc & 0xff) {
      case SQLITE_BUSY:
      case SQLITE_LOCKED:
        throw Error(path_ + ": locked by another program for more than " + seconds() + " s", Error::Code::Busy);
      case SQLITE_NOTADB: throw Error(path_ + ": not an SQLite database", Error::Code::NotAStore);
      case SQLITE_CORRUPT: throw Error(path_ + ": damaged (" + why + ")", Error::Code::NotAStore);
      case SQLITE_READONLY: throw Error(path_ + ": read-only (" + why + ")");
      case SQLITE_CONSTRAINT:
        if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY)
          throw Error(path_ + ": " + why, Error::Code::Conflict);
        break;
      default: break;
    }
    throw Error(path_ + ": " + why);
  }

  std::string seconds() const {
    char b[32];
    std::snprintf(b, sizeof b, "%g", timeoutMs_ / 1000.0);
    return b;
  }

  void close() {
    for (auto& [sql, s] : statements_) sqlite3_finalize(s);
    statements_.clear();
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
  }

  std::string path_;
  int timeoutMs_;
  sqlite3* db_ = nullptr;
  bool readOnly_ = false;
  std::map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace

std::string sqliteVersion() { return std::string("SQLite ") + sqlite3_libversion(); }

std::unique_ptr<Database> openSqlite(const std::string& path, bool readOnly, int timeoutMs) {
  if (!readOnly) return std::make_unique<Sqlite>(path, false, false, timeoutMs);
  try {
    return std::make_unique<Sqlite>(path, true, false, timeoutMs);
  } catch (const Error& e) {
    // A store in WAL mode in a folder this reader cannot write: read as it is.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (e.code() != Error::Code::Failed || access(folder.c_str(), W_OK) == 0) throw;
    return std::make_unique<Sqlite>(path, true, true, timeoutMs);
  }
}

}  // namespace store
