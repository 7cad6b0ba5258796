// The version the program carries: its version block as the resources fix it, its numbers and
// texts agreeing with each other and with the project's version, and the about box naming the same
// version string as vorbel-bench's --version.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ProjectVersion.h"
#include "Version.h"
#include "resource.h"
#include "user/Resources.h"

namespace {

TEST(Version, TheBlockHoldsTheProjectsVersionInNumbersAndWords) {
  const vorbel::VersionInfo& v = vorbel::kVersion;
  unsigned parts[4] = {};
  ASSERT_EQ(std::sscanf(VORBEL_VERSION, "%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]), 4)
      << VORBEL_VERSION;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v.fileVersion[i], parts[i]) << "file version, part " << i;
    EXPECT_EQ(v.productVersion[i], parts[i]) << "product version, part " << i;
  }
  char words[64];
  std::snprintf(words, sizeof words, "%u, %u, %u, %u", parts[0], parts[1], parts[2], parts[3]);

  EXPECT_EQ(v.fileFlagsMask, 0x3Fu);
  EXPECT_EQ(v.fileFlags, 0x1u) << "the debug flag";
  EXPECT_EQ(v.fileFlags & ~v.fileFlagsMask, 0u) << "no flag outside the mask";
  EXPECT_EQ(v.fileOS, 0x4u) << "32-bit Windows";
  EXPECT_EQ(v.fileType, 0x1u) << "an application";

  // One string block, named by the one translation pair: US English, Unicode.
  EXPECT_EQ(v.translation[0], 0x0409);
  EXPECT_EQ(v.translation[1], 0x04B0);
  char block[16];
  std::snprintf(block, sizeof block, "%04X%04X", unsigned(v.translation[0]), unsigned(v.translation[1]));
  EXPECT_STREQ(v.stringBlock, block);

  const std::vector<std::pair<std::string, std::string>> want{
      {"CompanyName", ""},
      {"FileDescription", "VORBEL MFC Application"},
      {"FileVersion", words},
      {"InternalName", "VORBEL"},
      {"LegalTrademarks", ""},
      {"OriginalFilename", "VORBEL.EXE"},
      {"ProductName", "VORBEL Application"},
      {"ProductVersion", words},
  };
  std::vector<std::pair<std::string, std::string>> strings;
  for (const vorbel::VersionString& s : v.strings) {
    ASSERT_NE(s.key, nullptr);
    ASSERT_NE(s.value, nullptr);
    strings.emplace_back(s.key, s.value);
  }
  EXPECT_EQ(strings, want);
}

TEST(Version, TheAboutBoxNamesTheVersionVorbelBenchGives) {
  const user::DialogTemplate* about = user::findDialog(IDD_ABOUTBOX);
  ASSERT_NE(about, nullptr);
  std::vector<std::string> texts;
  for (const user::DialogItem& item : about->items)
    if (item.className == std::string("STATIC") && item.text && item.text[0] != '#') texts.emplace_back(item.text);
  EXPECT_EQ(texts, std::vector<std::string>{"Vorbel Version " VORBEL_VERSION});
}

}  // namespace
