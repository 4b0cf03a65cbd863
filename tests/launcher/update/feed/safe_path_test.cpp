#include "launcher/update/feed/safe_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SafeRelPath, RefusesPathsThatCouldLeaveOrDisturbTheGameFolder) {
  const std::string refused[] = {
      "",                     // nothing
      "/a",                   // absolute
      "a/",                   // a folder, not a file
      "a//b",                 // empty component
      "a/./b",                // "." component
      "a/../b",               // climbs out
      "..",                   // climbs out
      "C:x",                  // drive-relative on Windows
      "a\\b",                 // the other separator
      ".update",              // the archive's instruction folder
      ".updater/x",           // the work folder
      ".update-tmp/x",        // the work folder of older launchers
      "a\nb",                 // control byte
      "a\x7F" "b",            // DEL
      std::string("a\0b", 3),  // a zero byte would cut the path short in a system call
      std::string(1025, 'a'),  // too long
      "Data/\xFF.bin",          // not UTF-8: a Mac's disk takes no such name
      "Data/caf\xC3",           // a character cut short
      "Data/\xC0\xAF.bin",      // an overlong "/"
  };
  for (const std::string& path : refused) {
    EXPECT_FALSE(update::SafeRelPath(path)) << "\"" << path << "\"";
  }
}

TEST(SafeRelPath, AcceptsOrdinaryRelativePaths) {
  const std::string accepted[] = {
      "a/.update", "..a", "data/x.bin", "a", "Data/Sound/\xC3\xA9t\xC3\xA9.ogg",
      ".hidden",   "a..b/c", std::string(1024, 'a'), ".updaterx/y",
  };
  for (const std::string& path : accepted) {
    EXPECT_TRUE(update::SafeRelPath(path)) << "\"" << path << "\"";
  }
}

}  // namespace
