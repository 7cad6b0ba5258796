// The store on a PostgreSQL server, through libpq: every value sent as a parameter of its own with
// its type, one statement at a time; the server's notices kept off standard error.

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Database.h"

namespace store {

namespace {

// The types of the parameters and columns we use, as the server numbers them (they never change).
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kFloat4 = 700, kFloat8 = 701;

// The first line of a message of libpq's, without the server's "FATAL:" or "ERROR:" and trailing blanks.
std::string oneLine(const char* message) {
  std::string s = message ? message : "";
  // Without a newline, find gives npos and substr keeps the whole text; a null or blank message
  // ends as "no reason given".
  s = s.substr(0, s.find('\n'));
  for (const char* level : {"FATAL:  ", "ERROR:  "})
    for (size_t at; (at = s.find(level)) != std::string::npos;) s.erase(at, std::strlen(level));
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
  return s.empty() ? "no reason given" : s;
}

// `?` to `$1`, `$2`... outside quoted text, as the server numbers parameters.
std::string numbered(const std::string& sql) {
  // "a = '?' AND b = ?" becomes "a = '?' AND b = $1". A doubled quote inside a literal closes and
  // reopens it, so the state is right again after the pair.
  std::string out;
  out.reserve(sql.size() + 16);
  int n = 0;
  char quote = 0;
  for (char c : sql) {
    if (quote) {
      if (c == quote) quote = 0;
      out += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      out += c;
    } else if (c == '?') {
      out += '$' + std::to_string(++n);
    } else {
      out += c;
    }
  }
  return out;
}

// Hosts reached without crossing the network: an empty one means libpq's default, a leading / is a
// socket directory, a leading @ an abstract socket, and the rest are loopback names.
bool isLocal(const std::string& host) {
  return host.empty() || host[0] == '/' || host[0] == '@' || host == "localhost" || host == "127.0.0.1" ||
         host == "::1";
}

void ignoreNotice(void*, const char*) {}

class Postgres final : public Database {
 public:
  Postgres(const std::string& uri, const std::string& shown, int timeoutMs) : shown_(shown) {
    char* parseError = nullptr;
    PQconninfoOption* options = PQconninfoParse(uri.c_str(), &parseError);
    if (!options) {
      // The message is libpq's allocation, so it is copied before PQfreemem releases it.
      const std::string why = oneLine(parseError);
      PQfreemem(parseError);
      throw Error(shown_ + ": " + why);
    }
    std::vector<std::string> keys, values;
    bool timeout = false, sslmode = false;
    std::string host;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
      // The parsed list holds every keyword libpq knows, with a null val for those the URI leaves
      // out. Skipping them lets libpq fill them from the environment or its defaults.
      if (!o->val) continue;
      keys.emplace_back(o->keyword);
      values.emplace_back(o->val);
      timeout |= keys.back() == "connect_timeout";
      sslmode |= keys.back() == "sslmode";
      if (keys.back() == "host" || keys.back() == "hostaddr") host = o->val;
    }
    PQconninfoFree(options);
    // libpq counts this in whole seconds and takes 0 as waiting without end, hence the floor: 5000
    // ms gives 5, while 500 ms divides to 0 and is raised to 2.
    if (!timeout) keys.emplace_back("connect_timeout"), values.push_back(std::to_string(std::max(2, timeoutMs / 1000)));
    keys.emplace_back("fallback_application_name"), values.emplace_back("vorbel-bench");
    // A server across the network proves who it is, unless the URI or PGSSLMODE says otherwise:
    // libpq's own default would send the results, and a password, to whoever answers.
    if (host.empty() && std::getenv("PGHOST")) host = std::getenv("PGHOST");
    if (!sslmode && !std::getenv("PGSSLMODE") && !isLocal(host))
      keys.emplace_back("sslmode"), values.emplace_back("verify-full");
    // The pointers go into the strings of keys and values, so they are gathered only once both
    // vectors have stopped growing; libpq finds the end of each array by its null.
    std::vector<const char*> k, v;
    for (size_t i = 0; i < keys.size(); ++i) k.push_back(keys[i].c_str()), v.push_back(values[i].c_str());
    k.push_back(nullptr), v.push_back(nullptr);
    conn_ = PQconnectdbParams(k.data(), v.data(), 0);
    if (!conn_) throw Error(shown_ + ": out of memory");
    if (PQstatus(conn_) != CONNECTION_OK) {
      // Copied now, because libpq's text belongs to the connection that PQfinish frees below.
      const std::string why = oneLine(PQerrorMessage(conn_));
      // A failed connection gives no SQLSTATE here, so a refusal is told from an unreachable
      // server by whether a password was wanted or used, and by the wording of the message.
      const bool refused =
          PQconnectionNeedsPassword(conn_) || PQconnectionUsedPassword(conn_) ||
          why.find("authentication") != std::string::npos || why.find("does not exist") != std::string::npos ||
          why.find("no pg_hba.conf entry") != std::string::npos || why.find("permission denied") != std::string::npos;
      PQfinish(conn_);
      conn_ = nullptr;
      throw Error(shown_ + ": " + why, refused ? Error::Code::Refused : Error::Code::Unreachable);
    }
    PQsetNoticeProcessor(conn_, ignoreNotice, nullptr);
    // A lock held past the timeout fails the statement that waits for it.
    run("SELECT set_config('lock_timeout', ?, false)", {std::to_string(timeoutMs) + "ms"});
    timeoutMs_ = timeoutMs;
  }
  ~Postgres() override {
    if (conn_) PQfinish(conn_);
  }
  Postgres(const Postgres&) = delete;
  Postgres& operator=(const Postgres&) = delete;

  const char* kind() const override { return "postgresql"; }
  bool readOnly() const override { return false; }

  std::vector<Row> execute(const std::string& sql, const std::vector<Value>& values) override {
    // Three parallel arrays, one slot per parameter, sized up front so that the pointers into
    // texts stay good. A slot left with a null pointer is sent as NULL, and its type 0 lets the
    // server infer one.
    std::vector<std::string> texts(values.size());
    std::vector<const char*> pointers(values.size(), nullptr);
    std::vector<Oid> types(values.size(), 0);
    for (size_t i = 0; i < values.size(); ++i) {
      if (const auto* n = std::get_if<int64_t>(&values[i])) {
        texts[i] = std::to_string(*n);
        types[i] = kInt8;
      } else if (const auto* d = std::get_if<double>(&values[i])) {
        char b[32];
        std::snprintf(b, sizeof b, "%.17g", *d);  // read back as the same double
        texts[i] = b;
        types[i] = kFloat8;
      } else if (const auto* t = std::get_if<std::string>(&values[i])) {
        texts[i] = *t;
        types[i] = kText;
      } else {
        continue;  // NULL
      }
      pointers[i] = texts[i].c_str();
    }
    // PQexecParams takes a single statement per call. The last 0 asks for results as text, which
    // is what the conversions below parse.
    PGresult* r = PQexecParams(conn_, numbered(sql).c_str(), int(values.size()), types.data(), pointers.data(), nullptr,
                               nullptr, 0);
    // Frees the result on every way out, including when fail throws or building a row does.
    struct Clear {
      PGresult* r;
      ~Clear() { PQclear(r); }
    } clear{r};
    // libpq returns a null result when it could not even make one, as when memory runs out; that
    // counts as a fatal error.
    const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(r);
    std::vector<Row> rows;
    const int n = PQntuples(r), columns = PQnfields(r);
    rows.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
      Row row;
      row.reserve(size_t(columns));
      for (int c = 0; c < columns; ++c) {
        if (PQgetisnull(r, i, c)) {
          row.emplace_back(std::monostate{});
          continue;
        }
        const char* value = PQgetvalue(r, i, c);
        // Integers of each width become int64_t, both float widths double, and a boolean 1 or 0,
        // so callers see the same few Value types whatever the column. Other types, numeric among
        // them, stay as the server's text.
        switch (PQftype(r, c)) {
          case kInt2:
          case kInt4:
          case kInt8: row.emplace_back(int64_t(std::strtoll(value, nullptr, 10))); break;
          case kFloat4:
          case kFloat8: row.emplace_back(std::strtod(value, nullptr)); break;
          case kBool: row.emplace_back(int64_t(value[0] == 't')); break;
          default: row.emplace_back(std::string(value, size_t(PQgetlength(r, i, c))));
        }
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

  // The advisory lock belongs to the transaction, so commit and rollback release it without an
  // unlock. Without exclusive this is a plain BEGIN, and the statements that follow take their own
  // locks.
  void beginWrite(bool exclusive) override {
    run("BEGIN");
    // One number for every store's exclusive transactions: "vorbel" in ASCII.
    if (exclusive) run("SELECT pg_advisory_xact_lock(?)", {int64_t(0x766f7262656c)});
  }
  // At this isolation level the first query fixes the snapshot that the later ones read; the
  // server rejects writes.
  void beginRead() override { run("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"); }
  void commit() override { run("COMMIT"); }
  // Does nothing when no transaction is open, so it can be called after a failed begin. The result
  // is dropped, since nothing may be thrown from here; PQclear accepts null.
  void rollback() noexcept override {
    if (conn_ && PQtransactionStatus(conn_) != PQTRANS_IDLE) PQclear(PQexec(conn_, "ROLLBACK"));
  }

  std::vector<std::string> tables() override {
    std::vector<std::string> names;
    for (const Row& r : run("SELECT table_name::text FROM information_schema.tables WHERE table_schema = "
                            "current_schema()"))
      names.push_back(text(r[0], "table name"));
    return names;
  }

 private:
  // A lost connection is checked first, because it needs its own code whatever the statement
  // reported. The caller still owns r, and its fields are copied into strings before the throw
  // unwinds and frees it.
  [[noreturn]] void fail(PGresult* r) {
    if (PQstatus(conn_) == CONNECTION_BAD)
      throw Error(shown_ + ": the connection was lost (" + oneLine(PQerrorMessage(conn_)) + ")",
                  Error::Code::Unreachable);
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const std::string why = oneLine(primary ? primary : PQerrorMessage(conn_));
    const std::string code = state ? state : "";
    // In order: a lock not granted within lock_timeout, a deadlock, and a serialization failure.
    // All three come from competing clients, so callers see one Busy.
    if (code == "55P03" || code == "40P01" || code == "40001")
      throw Error(
          shown_ + ": locked by another client for more than " + std::to_string(timeoutMs_ / 1000) + " s (" + why + ")",
          Error::Code::Busy);
    // A unique key that is there already.
    if (code == "23505") throw Error(shown_ + ": " + why, Error::Code::Conflict);
    // Class 28 covers failed authorization, so 28P01 and 28000 both match by prefix; 42501 is a
    // missing privilege on an object.
    if (code.rfind("28", 0) == 0 || code == "42501") throw Error(shown_ + ": " + why, Error::Code::Refused);
    throw Error(shown_ + ": " + why);
  }

  std::string shown_;
  int timeoutMs_ = 0;
  PGconn* conn_ = nullptr;
};

}  // namespace

std::string libpqVersion() {
  const int v = PQlibVersion();  // 150018 is 15.18
  return "libpq " + std::to_string(v / 10000) + "." + std::to_string(v % 10000);
}

std::unique_ptr<Database> openPostgres(const std::string& uri, const std::string& shown, int timeoutMs) {
  return std::make_unique<Postgres>(uri, shown, timeoutMs);
}

}  // namespace store
