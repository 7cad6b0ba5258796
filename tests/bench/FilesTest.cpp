// vorbel-bench's outputs: nothing takes its name until every name can be taken, names are checked
// with the temporary written beside them, a pipe nobody reads fails at once; and text from outside
// is shown escaped.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Files.h"
#include "Text.h"

namespace {

// A file that cannot be opened reads as the empty string, just as an empty file does.
std::string read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream is destroyed at the end of the statement, so the text is flushed and the
// file closed before the next step looks at it.
void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

class BenchFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = (std::filesystem::temp_directory_path() / "vorbel-files-XXXXXX").string();
    // mkdtemp fills in the six X's in place, so it needs the string's own writable buffer; dir_ is
    // set only once the folder exists.
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    dir_ = name;
  }
  void TearDown() override { ASSERT_EQ(std::system(("rm -rf '" + dir_ + "'").c_str()), 0); }
  // What the folder holds, names sorted, folders marked with a slash.
  std::string listing() {
    std::string out;
    // With -A a leftover whose name starts with a dot is listed too, so an exact match of the
    // listing proves that nothing else remains.
    FILE* p = popen(("cd '" + dir_ + "' && ls -A -p | sort").c_str(), "r");
    char line[512];
    while (fgets(line, sizeof line, p)) out += line;
    pclose(p);
    return out;
  }
  std::string dir_;
};

TEST_F(BenchFiles, NothingTakesItsNameUntilEveryNameCanBeTaken) {
  write(dir_ + "/r.json", "earlier");
  // The refused round goes first and must leave r.json as "earlier" and the name text.png free
  // again, because the second round starts from that same folder.
  for (bool taken : {true, false}) {
    SCOPED_TRACE(taken ? "a frame's name is a folder" : "every name free");
    if (taken) {
      ASSERT_EQ(mkdir((dir_ + "/text.png").c_str(), 0755), 0);
    }
    std::string error;
    const std::string frames = bench::makeStagingFolder(dir_, &error);
    ASSERT_FALSE(frames.empty()) << error;
    write(frames + "/text.png", "frame");
    bench::Staging files;
    // Adding r.json succeeds in both rounds, since its own name is free to take; the clash over
    // text.png comes out only in commit, which must then leave r.json alone as well.
    ASSERT_TRUE(files.add(dir_ + "/r.json", "new", &error)) << error;
    files.addFolder(frames);
    EXPECT_EQ(files.commit(&error), !taken);
    if (taken) {
      EXPECT_NE(error.find("text.png is a folder"), std::string::npos) << error;
      EXPECT_EQ(read(dir_ + "/r.json"), "earlier");
      EXPECT_EQ(listing(), "r.json\ntext.png/\n");  // no temporary, no staging folder
      // rmdir removes only an empty folder, so this also shows that the frame was not moved inside
      // it.
      ASSERT_EQ(rmdir((dir_ + "/text.png").c_str()), 0);
    } else {
      EXPECT_EQ(read(dir_ + "/r.json"), "new");
      EXPECT_EQ(read(dir_ + "/text.png"), "frame");
      EXPECT_EQ(listing(), "r.json\ntext.png\n");
    }
  }
}

TEST_F(BenchFiles, ANameIsCheckedWithTheTemporaryWrittenBesideIt) {
  const long most = pathconf(dir_.c_str(), _PC_NAME_MAX);
  // Guards the unsigned subtractions below, also when pathconf answers -1. Where the limit is 255,
  // a name of 247 characters passes, while 248 and 255 are refused although the file system itself
  // would take them.
  ASSERT_GT(most, 8);
  const std::string fits = dir_ + "/" + std::string(size_t(most) - 8, 'n');
  EXPECT_EQ(bench::outputProblem(fits), "");
  std::string error;
  EXPECT_TRUE(bench::writeFileWhole(fits, "x", &error)) << error;
  for (size_t longer : {size_t(most) - 7, size_t(most)}) {
    const std::string path = dir_ + "/" + std::string(longer, 'n');
    EXPECT_NE(bench::outputProblem(path).find("too long"), std::string::npos) << longer;
  }
}

TEST_F(BenchFiles, APipeIsWrittenWhileSomeoneReadsAndRefusedAtOnceOtherwise) {
  const std::string pipe = dir_ + "/p";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // The check of the name accepts a pipe that has no reader yet; only add, which writes to it,
  // finds that out.
  EXPECT_EQ(bench::outputProblem(pipe), "");
  bench::Staging files;
  std::string error;
  EXPECT_FALSE(files.add(pipe, "results", &error));
  EXPECT_NE(error.find("nothing reads from it"), std::string::npos) << error;
  // Without O_NONBLOCK this open would wait for a writer, and the only thread that could write is
  // this one.
  const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_TRUE(files.add(pipe, "results", &error)) << error;
  char got[16] = {};
  // The seven bytes are there without any commit, so add itself writes to a pipe. The leading ::
  // reaches the system call past the helper of the same name, and the zeroed buffer keeps the text
  // terminated.
  EXPECT_EQ(::read(reader, got, sizeof got), 7);
  EXPECT_STREQ(got, "results");
  close(reader);
  // Another user's pipe is never written (only the administrator can give one away to test it).
  if (geteuid() == 0) {
    ASSERT_EQ(chown(pipe.c_str(), 65534, 65534), 0);
    EXPECT_NE(bench::outputProblem(pipe).find("another user"), std::string::npos);
    EXPECT_FALSE(files.add(pipe, "results", &error));
  }
}

TEST(BenchText, ControlCharactersAndWhatIsNotUtf8AreEscaped) {
  // Each pair is the text and how it must be shown. A backslash is doubled so that it cannot pass
  // for an escape, and bytes that are not valid UTF-8 are escaped one by one. The "2J" literal
  // stands apart because \x9b would otherwise swallow the 2 as another hex digit; the last text
  // gives its length because it would otherwise end at the NUL.
  const std::pair<std::string, std::string> cases[] = {
      {"text 640x480x32 window", "text 640x480x32 window"},
      {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
      {"\x1b]0;title\x07\x1b[2J", "\\x1B]0;title\\x07\\x1B[2J"},
      {"back\\slash", "back\\\\slash"},
      {"\x7f", "\\x7F"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82"},  // é € 🙂
      {"\xc2\x9b"
       "2J",
       "\\xC2\\x9B2J"},  // U+009B, the C1 control sequence introducer
      {"\xff\xfe", "\\xFF\\xFE"},
      {"\xc0\xaf", "\\xC0\\xAF"},           // overlong
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},  // a surrogate
      {"\xe2\x82", "\\xE2\\x82"},           // cut short
      {std::string("nul\0here", 8), "nul\\x00here"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(bench::printable(text), shown) << shown;
}

}  // namespace
