#pragma once
// A connection to the database a store lives in, SQLite or PostgreSQL: one statement at a time, its
// values always bound as parameters (written `?` in the statement), never spliced into its text.
// Every failure is thrown as a store::Error carrying one line.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace store {

// One line saying what went wrong; its code tells apart the failures a caller treats differently.
class Error : public std::runtime_error {
 public:
  enum class Code {
    Failed,       // anything else
    Busy,         // another writer held the store past the timeout
    Conflict,     // a row of that key is there already
    Unreachable,  // no server, or the connection was lost
    Refused,      // the server would not let us in
    NotAStore,    // a file or database that is not a store of ours
    Newer,        // a store of a schema newer than this build knows
  };
  explicit Error(const std::string& what, Code code = Code::Failed) : std::runtime_error(what), code_(code) {}
  Code code() const { return code_; }

 private:
  Code code_;
};

using Value = std::variant<std::monostate, int64_t, double, std::string>;
using Row = std::vector<Value>;

class Database {
 public:
  virtual ~Database() = default;
  // "sqlite" or "postgresql": the dialect of the schema's statements.
  virtual const char* kind() const = 0;
  // Runs one statement with `values` bound to its `?`s in order; the rows it returns.
  std::vector<Row> run(const std::string& sql, const std::vector<Value>& values = {}) { return execute(sql, values); }
  // A transaction that writes, its lock taken at once so that writers queue (for at most the
  // store's timeout) instead of failing midway. `exclusive` also keeps out every other exclusive
  // one while it lasts (PostgreSQL would otherwise run two migrations side by side).
  virtual void beginWrite(bool exclusive) = 0;
  // A transaction that only reads: every statement in it sees the same state of the store.
  virtual void beginRead() = 0;
  virtual void commit() = 0;
  virtual void rollback() noexcept = 0;
  // The names of the tables there are (in the schema a PostgreSQL connection uses).
  virtual std::vector<std::string> tables() = 0;
  // Whether the store can only be read here.
  virtual bool readOnly() const = 0;

 protected:
  virtual std::vector<Row> execute(const std::string& sql, const std::vector<Value>& values) = 0;
};

// An SQLite file in WAL mode, created when missing (unless `readOnly`); waits up to `timeoutMs` for
// another writer. Read only, in a folder this process cannot write, it is read as it is.
std::unique_ptr<Database> openSqlite(const std::string& path, bool readOnly, int timeoutMs);
// A PostgreSQL server, by a libpq URI; waits up to `timeoutMs` to connect and for a lock.
// `shown` names it in messages (the URI without its password).
std::unique_ptr<Database> openPostgres(const std::string& uri, const std::string& shown, int timeoutMs);

// The libraries' versions as they run: "SQLite 3.40.1", "libpq 15.18".
std::string sqliteVersion();
std::string libpqVersion();

// A value of a row, checked for its type; `what` names it when it is not.
int64_t integer(const Value& v, const char* what);
double real(const Value& v, const char* what);
std::string text(const Value& v, const char* what);
bool isNull(const Value& v);

}  // namespace store
