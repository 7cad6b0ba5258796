#pragma once
// The version block the program carries: fixed numbers, one US English string block and its
// translation.

#include <cstdint>

namespace vorbel {

struct VersionString {
  const char* key;
  const char* value;
};

struct VersionInfo {
  uint16_t fileVersion[4];
  uint16_t productVersion[4];
  uint32_t fileFlagsMask;
  uint32_t fileFlags;
  uint32_t fileOS;
  uint32_t fileType;
  const char* stringBlock;
  VersionString strings[8];
  uint16_t translation[2];
};

extern const VersionInfo kVersion;

}  // namespace vorbel
