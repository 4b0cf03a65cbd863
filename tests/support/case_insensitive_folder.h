// A folder on a case-insensitive, case-preserving disk, as a Mac's is by default, for the tests
// of what the updater and the publisher do there: tests/support/case_insensitive_fs.py (Python,
// FUSE) mounted over a backing folder in a fresh temporary folder (in /dev/shm where there is
// one) for the object's lifetime. Made and dropped on the test's thread.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace testing_support {

class CaseInsensitiveFolder {
 public:
  // How the disk stores a new name: as given (APFS), or decomposed (HFS+). Either way it finds
  // a name in any case and with its accents composed or decomposed.
  enum class Names { kAsGiven, kDecomposed };

  explicit CaseInsensitiveFolder(Names names = Names::kAsGiven);
  ~CaseInsensitiveFolder();
  CaseInsensitiveFolder(const CaseInsensitiveFolder&) = delete;
  CaseInsensitiveFolder& operator=(const CaseInsensitiveFolder&) = delete;

  // Why FUSE cannot be had here (no /dev/fuse, or it cannot be opened); empty when it can.
  const std::string& missing() const { return missing_; }
  // Why the file system did not mount although FUSE is here; empty when it did.
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }  // the mounted folder
  std::string operator/(const std::string& child) const { return path_ + "/" + child; }

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  std::string path_;
  std::string missing_;
  std::string error_;
};

}  // namespace testing_support

// In a test body: skips the test, saying why, where FUSE is missing, and fails it where the
// folder did not mount for any other reason.
#define UMBRAVEL_REQUIRE_MOUNTED(folder)                                         \
  do {                                                                           \
    if (!(folder).missing().empty()) GTEST_SKIP() << (folder).missing();         \
    ASSERT_TRUE((folder).error().empty()) << (folder).error();                   \
  } while (0)
