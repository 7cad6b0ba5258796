// The system a run came from: the kernel's and the X server's texts read right, what other programs
// wrote made safe, and the JSON read back as written and checked.

#include <gtest/gtest.h>

#include "System.h"

namespace {

TEST(System, ReadsCoresAndThreadsOfEveryKindOfCpuinfo) {
  // Two sockets of two cores, each with two threads; then a machine that names no cores.
  std::string twoSockets;
  for (int p = 0; p < 8; ++p)
    twoSockets += "processor\t: " + std::to_string(p) +
                  "\nmodel name\t: Xeon  E5 \nphysical id\t: " + std::to_string(p / 4) +
                  "\ncore id\t\t: " + std::to_string(p % 2) + "\n\n";
  const bench::CpuInfo x86 = bench::parseCpuInfo(twoSockets);
  EXPECT_EQ(x86.model, "Xeon  E5");
  EXPECT_EQ(x86.cores, 4u);
  EXPECT_EQ(x86.threads, 8u);
  const bench::CpuInfo arm =
      bench::parseCpuInfo("processor : 0\nBogoMIPS : 50\n\nprocessor : 1\n\nHardware : BCM2835\n");
  EXPECT_EQ(arm.model, "BCM2835");
  EXPECT_EQ(arm.cores, 2u);
  EXPECT_EQ(arm.threads, 2u);
}

TEST(System, ReadsTheOsReleaseAndTheXServersVersion) {
  EXPECT_EQ(
      bench::parseOsRelease("NAME=\"Debian GNU/Linux\"\n# PRETTY_NAME=\"no\"\nPRETTY_NAME=\"Debian \\\"12\\\"\"\n"),
      "Debian \"12\"");
  EXPECT_EQ(bench::parseOsRelease("NAME=Alpine\n"), "Alpine");
  struct {
    long release;
    const char* version;
  } const releases[] = {
      {12101007, "21.1.7"}, {12201009, "22.1.9"}, {11804000, "1.18.4"}, {11903001, "1.19.3.1"}, {0, ""}};
  for (const auto& r : releases) EXPECT_EQ(bench::xorgVersion(r.release), r.version) << r.release;
}

TEST(System, TextOfOtherProgramsIsMadeSafe) {
  struct {
    std::string in;
    size_t limit;
    std::string out;
  } const cases[] = {
      {"weston\n", 64, "weston"},
      {"a\x1b[2Jb\x7f", 64, "a [2Jb"},
      {"caf\xc3\xa9", 64, "caf\xc3\xa9"},
      {"caf\xc3\xa9", 4, "caf"},                                  // not cut inside a character
      {"bad \xff\xc3(\xed\xa0\x80 end", 64, "bad ?\?(?\?? end"},  // not UTF-8, a surrogate
      {"\xf0\x9f\x98\x80!", 64, "\xf0\x9f\x98\x80!"},
  };
  for (const auto& c : cases) EXPECT_EQ(bench::safeText(c.in, c.limit), c.out) << c.in;
}

TEST(System, JsonReadsBackAsWrittenAndIsChecked) {
  bench::System s = bench::machineSystem();
  bench::describeDisplay(&s, "memory", "");
  EXPECT_EQ(s.display.server, "none (memory host)");
  EXPECT_FALSE(s.version.empty());
  EXPECT_FALSE(s.commit.empty());
  EXPECT_GE(s.cpu.threads, 1u);
  s.cpu.maxMhz = 3500.5;
  bench::System back;
  std::string error;
  ASSERT_TRUE(bench::fromJson(bench::toJson(s), &back, &error)) << error;
  EXPECT_EQ(back, s);
  for (const char* pointer : {"/cpu/cores", "/display/server", "/libraries", "/memory_bytes", "/cpu/max_mhz"}) {
    nlohmann::json j = bench::toJson(s);
    j[nlohmann::json::json_pointer(pointer)] = nlohmann::json::array({1});  // of no field's type
    EXPECT_FALSE(bench::fromJson(j, &back, &error)) << pointer;
    EXPECT_NE(error.find(nlohmann::json::json_pointer(pointer).back()), std::string::npos) << error;
  }
}

}  // namespace
