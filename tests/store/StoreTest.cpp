// The results store on both its databases: a run comes back exactly as it went in, is kept once,
// is stored whole or not at all, and the schema is made, migrated and refused when newer. The
// PostgreSQL cases run where VORBEL_TEST_POSTGRES names a server (tests/store/postgres.sh starts
// one); SQLite's everywhere, with the files that are not a store it can meet.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "Store.h"

namespace {

namespace fs = std::filesystem;
using store::Error;
using store::Location;
using store::Store;

// A run of `cases` cases of `reps` repetitions of `batches` batches, its figures set apart by `seed`.
store::Run sampleRun(const std::string& uid, int seed = 1, int cases = 2, int reps = 3, int batches = 4) {
  store::Run run;
  run.uid = uid;
  run.date = "2024-05-0" + std::to_string(1 + seed % 9) + "T10:00:00Z";
  run.label = "büro-7 'quoted' \"label\"; DROP TABLE runs; --";
  run.commandLine = "vorbel-bench --label x";
  run.version = "1.0.0.1";
  run.commit = "abc1234";
  run.system = R"({"cpu":"a CPU"})";
  run.context = R"({"host":"memory"})";
  for (int c = 0; c < cases; ++c) {
    store::Case k;
    k.name = "sprite 640x480x32 full screen #" + std::to_string(c);
    k.test = "sprite";
    k.mode = "640x480x32";
    k.fullscreen = c % 2 == 0;
    k.valid = c != 1;
    k.details = R"({"fps":{"median":)" + std::to_string(seed * 100 + c) + "}}";
    for (int r = 0; r < reps; ++r) {
      store::Repetition rep;
      rep.median = 100.0 / 3 + seed + c + r;
      if (r % 2 == 0) rep.relative = 0.1 + 0.2 * r;
      for (int b = 0; b < batches; ++b) {
        store::Batch x;
        x.fps = b == 0 ? std::numeric_limits<double>::min() : std::nextafter(1e6 + seed + b, 2e6);
        x.preempted = b * 3;
        if (b % 3 != 2) x.boundFps = std::numeric_limits<double>::max() / (b + 1);
        rep.batches.push_back(x);
      }
      k.repetitions.push_back(rep);
    }
    run.cases.push_back(k);
  }
  return run;
}

int64_t count(Store& s, const std::string& table) {
  return store::integer(s.database().run("SELECT count(*) FROM " + table).at(0).at(0), "count");
}

// A fresh, empty store of each kind for each test.
class StoreTest : public ::testing::TestWithParam<Location::Kind> {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vorbel-store-test-" + std::to_string(getpid()) + "-" + std::to_string(++n_));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    if (GetParam() == Location::Kind::Sqlite) {
      location_ = {Location::Kind::Sqlite, (dir_ / "results.sqlite").string(), (dir_ / "results.sqlite").string()};
      return;
    }
    const char* server = std::getenv("VORBEL_TEST_POSTGRES");
    ASSERT_TRUE(server);
    // A schema of its own for each test, on the one server.
    const std::string schema = "t" + std::to_string(getpid()) + "_" + std::to_string(n_);
    store::openPostgres(server, "server", 5000)->run("CREATE SCHEMA " + schema);
    const std::string uri = std::string(server) + "&options=-csearch_path%3D" + schema;
    location_ = {Location::Kind::Postgres, uri, "server"};
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::unique_ptr<Store> open(int timeoutMs = 5000) { return Store::open(location_, timeoutMs); }

  Location location_;
  fs::path dir_;
  static inline int n_ = 0;
};

TEST_P(StoreTest, ARunComesBackExactlyAsItWentIn) {
  auto s = open();
  const store::Run run = sampleRun("uid-1", 1, 3, 3, 600);  // more batches than one statement takes
  bool added = false;
  const int64_t id = s->add(run, &added);
  EXPECT_TRUE(added);
  auto back = s->get(id);
  ASSERT_TRUE(back);
  store::Run expected = run;
  expected.id = id;
  EXPECT_EQ(*back, expected);
  EXPECT_FALSE(s->get(id + 1000));
  // Read again by a connection of its own.
  EXPECT_EQ(*open()->get(id), expected);
}

TEST_P(StoreTest, ListsRunsOldestFirstWithTheirCases) {
  auto s = open();
  const int64_t later = s->add(sampleRun("later", 5, 2));
  const int64_t earlier = s->add(sampleRun("earlier", 2, 4));
  const auto list = s->list();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, earlier);
  EXPECT_EQ(list[0].cases, 4);
  EXPECT_EQ(list[1].id, later);
  EXPECT_EQ(list[1].label, sampleRun("x").label);
  EXPECT_EQ(s->last(""), later);
  EXPECT_EQ(s->last(sampleRun("x").label), later);
  EXPECT_FALSE(s->last("another machine"));
}

TEST_P(StoreTest, TheSameRunIsKeptOnce) {
  auto s = open();
  const int64_t id = s->add(sampleRun("same"));
  bool added = true;
  EXPECT_EQ(s->add(sampleRun("same", 7), &added), id);
  EXPECT_FALSE(added);
  EXPECT_EQ(s->list().size(), 1u);
  EXPECT_EQ(count(*s, "batches"), 2 * 3 * 4);
}

TEST_P(StoreTest, ARunThatFailsMidwayLeavesNothing) {
  auto s = open();
  store::Run run = sampleRun("broken", 1, 3);
  run.cases[2].repetitions[1].batches[2].fps = std::nan("");  // refused, two cases in
  EXPECT_THROW(s->add(run), Error);
  EXPECT_TRUE(s->list().empty());
  for (const char* t : {"cases", "repetitions", "batches"}) EXPECT_EQ(count(*s, t), 0) << t;
  // And the store goes on working.
  EXPECT_GT(s->add(sampleRun("fine")), 0);
}

TEST_P(StoreTest, RemovesARunWholeAndNeverReusesItsId) {
  auto s = open();
  const int64_t keep = s->add(sampleRun("keep", 1));
  const int64_t gone = s->add(sampleRun("gone", 2));
  EXPECT_TRUE(s->remove(gone));
  EXPECT_FALSE(s->remove(gone));
  EXPECT_FALSE(s->get(gone));
  EXPECT_TRUE(s->get(keep));
  EXPECT_EQ(count(*s, "batches"), 2 * 3 * 4);
  EXPECT_GT(s->add(sampleRun("next", 3)), gone);
}

TEST_P(StoreTest, RowsThatDoNotFitTogetherAreCalledDamaged) {
  auto s = open();
  const int64_t id = s->add(sampleRun("r"));
  s->database().run("DELETE FROM batches WHERE run_id = ? AND case_position = 1 AND repetition = 2 AND position = 1",
                    {id});
  try {
    s->get(id);
    FAIL() << "a run with a batch missing was read";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("damaged"), std::string::npos) << e.what();
  }
}

TEST_P(StoreTest, AStoreOfAnOlderSchemaIsMigratedWithItsRuns) {
  int64_t id = 0;
  {
    // What a build of schema 1 left: its tables, a run, version 1.
    auto old = open();
    for (const char* index : {"runs_by_label", "runs_by_date", "cases_by_name"})
      old->database().run(std::string("DROP INDEX ") + index);
    old->database().run("UPDATE vorbel_schema SET version = 1");
    EXPECT_EQ(old->schemaVersion(), 1);
    id = old->add(sampleRun("old"));
  }
  auto s = open();
  EXPECT_EQ(s->schemaVersion(), Store::kSchemaVersion);
  store::Run expected = sampleRun("old");
  expected.id = id;
  EXPECT_EQ(*s->get(id), expected);
  // The migration made what a new store has: the same indexes.
  s->database().run("DROP INDEX cases_by_name");
}

TEST_P(StoreTest, ASchemaMadeFromNothingIsTheMigratedOne) {
  // Made in one go at the newest version, then opened: nothing left to do, no error.
  { open(); }
  EXPECT_EQ(open()->schemaVersion(), Store::kSchemaVersion);
}

TEST_P(StoreTest, ANewerSchemaIsRefusedAndLeftAsItIs) {
  { open()->database().run("UPDATE vorbel_schema SET version = 99"); }
  try {
    open();
    FAIL() << "a store of a newer schema was opened";
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), Error::Code::Newer);
    EXPECT_NE(std::string(e.what()).find("newer"), std::string::npos) << e.what();
  }
}

TEST_P(StoreTest, TablesOfAnotherProgramAreNotTakenOver) {
  if (GetParam() == Location::Kind::Sqlite) {
    store::openSqlite(location_.where, false, 1000)->run("CREATE TABLE notes (text TEXT)");
  } else {
    // On a server, only tables of our names are in the way.
    auto other = store::openPostgres(location_.where, "server", 1000);
    other->run("CREATE TABLE notes (text TEXT)");
    EXPECT_NO_THROW(open());
    other->run("DROP TABLE batches, repetitions, cases, runs, vorbel_schema");
    other->run("CREATE TABLE runs (text TEXT)");
  }
  try {
    open();
    FAIL() << "a database of another program was taken for a store";
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), Error::Code::NotAStore) << e.what();
  }
}

TEST_P(StoreTest, EightWritersAtOnceLoseAndMixNothing) {
  // Processes of their own, all opening the empty store at once (each would make its schema) and
  // writing runs in turn with one run they all write.
  constexpr int kWriters = 8, kRuns = 4;
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int status = 0;
      try {
        auto s = open(20000);
        for (int r = 0; r < kRuns; ++r)
          s->add(sampleRun("w" + std::to_string(w) + "-" + std::to_string(r), w * 10 + r));
        s->add(sampleRun("shared", 99));
      } catch (const std::exception& e) {
        std::fprintf(stderr, "writer %d: %s\n", w, e.what());
        status = 1;
      }
      _exit(status);
    }
    writers.push_back(pid);
  }
  for (pid_t pid : writers) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto s = open();
  const auto list = s->list();
  EXPECT_EQ(list.size(), size_t(kWriters * kRuns + 1));
  for (const auto& summary : list) {
    int seed = 99;
    if (summary.uid != "shared") {
      const size_t dash = summary.uid.find('-');
      seed = std::stoi(summary.uid.substr(1, dash - 1)) * 10 + std::stoi(summary.uid.substr(dash + 1));
    }
    store::Run expected = sampleRun(summary.uid, seed);
    expected.id = summary.id;
    EXPECT_EQ(*s->get(summary.id), expected) << summary.uid;
  }
  EXPECT_EQ(count(*s, "batches"), (kWriters * kRuns + 1) * 2 * 3 * 4);
}

// PostgreSQL's only where a server is named, so that tests listed without one are not skipped ones.
std::vector<Location::Kind> kinds() {
  if (std::getenv("VORBEL_TEST_POSTGRES")) return {Location::Kind::Sqlite, Location::Kind::Postgres};
  return {Location::Kind::Sqlite};
}

INSTANTIATE_TEST_SUITE_P(, StoreTest, ::testing::ValuesIn(kinds()), [](const auto& info) {
  return info.param == Location::Kind::Sqlite ? "sqlite" : "postgresql";
});

// SQLite's file: WAL mode, a writer that holds the lock, and every file that is not a store.
class SqliteFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vorbel-sqlite-test-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "results.sqlite").string();
  }
  void TearDown() override {
    fs::permissions(dir_, fs::perms::owner_all);
    fs::remove_all(dir_);
  }
  Location at(const std::string& path) { return {Location::Kind::Sqlite, path, path}; }
  fs::path dir_;
  std::string path_;
};

TEST_F(SqliteFileTest, KeepsItsJournalInWalMode) {
  auto s = Store::open(at(path_), 1000);
  EXPECT_EQ(store::text(s->database().run("PRAGMA journal_mode").at(0).at(0), "mode"), "wal");
}

TEST_F(SqliteFileTest, AWriterWaitsForTheLockUpToTheTimeoutThenFails) {
  Store::open(at(path_), 1000);
  auto holder = store::openSqlite(path_, false, 1000);
  holder->beginWrite(false);
  auto s = Store::open(at(path_), 300);
  EXPECT_EQ(s->list().size(), 0u);  // readers do not wait in WAL mode
  const auto start = std::chrono::steady_clock::now();
  try {
    s->add(sampleRun("waits"));
    FAIL() << "stored past a lock";
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), Error::Code::Busy) << e.what();
  }
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(waited, 0.25);
  EXPECT_LT(waited, 5);
  holder->rollback();
  EXPECT_GT(s->add(sampleRun("after")), 0);
}

TEST_F(SqliteFileTest, FilesThatAreNotAStoreAreRefused) {
  {
    auto s = Store::open(at(path_), 1000);
    for (int i = 0; i < 20; ++i) s->add(sampleRun("r" + std::to_string(i), i, 4, 5, 10));
  }
  const auto size = fs::file_size(path_);
  const auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).string();
  };
  std::string store;
  {
    std::ifstream in(path_, std::ios::binary);
    store.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::string overwritten = store;
  for (size_t i = 4096; i < overwritten.size(); i += 97) overwritten[i] = char(i);
  struct Bad {
    const char* what;
    std::string path;
  } const bad[] = {
      {"its folder missing", (dir_ / "no-such-folder" / "results.sqlite").string()},
      {"a folder", dir_.string()},
      {"text", write("text.sqlite", "case,test,fps\nsprite,3,100\n")},
      {"truncated", write("truncated.sqlite", store.substr(0, size_t(size / 2)))},
      {"overwritten", write("overwritten.sqlite", overwritten)},
  };
  for (const Bad& b : bad) {
    try {
      auto s = Store::open(at(b.path), 1000);
      // A file that opens must still fail where it is read, never give wrong runs.
      for (const auto& summary : s->list()) s->get(summary.id);
      s->add(sampleRun("new"));
      for (const auto& summary : s->list()) s->get(summary.id);
      ADD_FAILURE() << b.what << ": taken for a store";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << b.what << ": " << e.what();
      if (std::getenv("VERBOSE")) std::printf("%s: %s\n", b.what, e.what());
    }
  }
}

TEST_F(SqliteFileTest, AStoreThatCannotBeWrittenIsReadButNotWritten) {
  const int64_t id = Store::open(at(path_), 1000)->add(sampleRun("kept"));
  fs::permissions(path_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec);
  // Root writes every file: as root, the reader is nobody.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    try {
      auto s = Store::open(at(path_), 1000);
      if (!s->readOnly() || !s->get(id)) _exit(4);
      try {
        s->add(sampleRun("new"));
        _exit(5);
      } catch (const Error&) {}
    } catch (const Error& e) {
      std::fprintf(stderr, "%s\n", e.what());
      _exit(6);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no nobody, 4: not read, 5: written, 6: not opened";
}

TEST_F(SqliteFileTest, TheDefaultStoreMakesItsFolders) {
  const std::string data = (dir_ / "xdg" / "data").string();
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  Location where;
  std::string error;
  ASSERT_TRUE(store::defaultLocation(&where, &error));
  EXPECT_EQ(where.where, data + "/vorbel/results.sqlite");
  Store::open(where, 1000)->add(sampleRun("first"));
  EXPECT_EQ((fs::status(dir_ / "xdg").permissions() & fs::perms::all), fs::perms::owner_all);
  // A relative XDG_DATA_HOME is ignored, as the XDG rules say.
  setenv("XDG_DATA_HOME", "relative", 1);
  setenv("HOME", "/home/someone", 1);
  ASSERT_TRUE(store::defaultLocation(&where, &error));
  EXPECT_EQ(where.where, "/home/someone/.local/share/vorbel/results.sqlite");
  unsetenv("XDG_DATA_HOME");
}

TEST(StoreLocation, WhatStoreAndItsPasswordSay) {
  struct {
    const char* text;
    bool ok;
    Location::Kind kind;
    const char* shown;
  } const cases[] = {
      {"results.sqlite", true, Location::Kind::Sqlite, "results.sqlite"},
      {"/srv/lab/results.db", true, Location::Kind::Sqlite, "/srv/lab/results.db"},
      {"postgresql://lab.example/bench", true, Location::Kind::Postgres, "postgresql://lab.example/bench"},
      {"postgres://me:s3cr@t@lab/bench?sslmode=require", true, Location::Kind::Postgres,
       "postgres://me:***@lab/bench?sslmode=require"},
      {"postgresql://me@lab/bench?password=s3cret&connect_timeout=3", true, Location::Kind::Postgres,
       "postgresql://me@lab/bench?password=***&connect_timeout=3"},
      {"postgresql:bench", false, Location::Kind::Postgres, ""},
      {"", false, Location::Kind::Sqlite, ""},
  };
  for (const auto& c : cases) {
    Location where;
    std::string error;
    EXPECT_EQ(store::parseLocation(c.text, &where, &error), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << c.text;
      EXPECT_EQ(error.find("s3cr"), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(where.kind, c.kind) << c.text;
    EXPECT_EQ(where.where, c.text);
    EXPECT_EQ(where.shown, c.shown);
  }
  EXPECT_EQ(store::withoutPassword("vorbel-bench --store postgresql://u:pw@h/db -o x.json --label a:b@c"),
            "vorbel-bench --store postgresql://u:***@h/db -o x.json --label a:b@c");
}

// A server that is not there, and one that will not let us in: one line each, told apart.
class PostgresServer : public ::testing::TestWithParam<int> {};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PostgresServer);

TEST_P(PostgresServer, DownOrRefusingIsOneLineEach) {
  const char* server = std::getenv("VORBEL_TEST_POSTGRES");
  const char* down = std::getenv("VORBEL_TEST_POSTGRES_DOWN");
  ASSERT_TRUE(server && down) << "VORBEL_TEST_POSTGRES and _DOWN name no servers";
  struct {
    std::string uri;
    Error::Code code;
  } const cases[] = {
      {down, Error::Code::Unreachable},
      {std::string(server) + "&user=nobody_here", Error::Code::Refused},
      {std::string(server) + "&dbname=no_such_database", Error::Code::Refused},
  };
  for (const auto& c : cases) {
    try {
      Store::open({Location::Kind::Postgres, c.uri, "server"}, 3000);
      ADD_FAILURE() << c.uri << ": opened";
    } catch (const Error& e) {
      EXPECT_EQ(e.code(), c.code) << c.uri << ": " << e.what();
      EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << e.what();
      if (std::getenv("VERBOSE")) std::printf("%s\n", e.what());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, PostgresServer,
                         ::testing::ValuesIn(std::getenv("VORBEL_TEST_POSTGRES") ? std::vector<int>{1}
                                                                                 : std::vector<int>{}));

}  // namespace
