#include "lang/settings.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "tests/support/crash_states.h"
#include "tests/support/scoped_env.h"
#include "tests/support/settings_trace.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadText;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteText;

TEST(LauncherConfigPath, ConfigThenPackageThenHome) {
  const struct {
    const char* config;
    const char* package_root;
    const char* umbravel_home;
    const char* home;  // null for each: unset
    const char* path;
  } cases[] = {
      {"/c/my.ini", "/pkg", "/uh", "/h", "/c/my.ini"},
      {"", "/pkg", "/uh", "/h", "/pkg/launcher.ini"},
      {nullptr, "", "/uh", "/h", "/uh/launcher.ini"},
      {nullptr, nullptr, "", "/h", "/h/umbravel/launcher.ini"},
      {nullptr, nullptr, nullptr, "", "./umbravel/launcher.ini"},
      {nullptr, nullptr, nullptr, nullptr, "./umbravel/launcher.ini"},
  };
  for (const auto& c : cases) {
    ScopedEnv env;
    const std::pair<const char*, const char*> vars[] = {{"UMBRAVEL_LAUNCHER_CONFIG", c.config},
                                                        {"UMBRAVEL_PACKAGE_ROOT", c.package_root},
                                                        {"UMBRAVEL_HOME", c.umbravel_home},
                                                        {"HOME", c.home}};
    for (const auto& [name, value] : vars) {
      if (value) env.Set(name, value);
      else env.Unset(name);
    }
    EXPECT_EQ(Lang::LauncherConfigPath(), c.path) << "expected " << c.path;
  }
}

TEST(ReadSetting, FirstLanguageLineNormalised) {
  const struct {
    const char* why;
    const char* text;
    const char* code;
  } cases[] = {
      {"capitals and spaces around =", "LANGUAGE = ko\n", "ko"},
      {"CR LF", "display=windowed\r\nlanguage=pt_BR\r\n", "pt-BR"},
      {"first line wins", "language=zh\nlanguage=ko\n", "zh-Hans"},
      {"comment skipped", "#language=ko\nlanguage=en\n", "en"},
      {"line without =", "language ko\n", ""},
      {"unknown value", "language=klingon\nlanguage=ko\n", ""},
      {"test code", "language=xx\n", "xx"},
      {"key with a tab", "\tLanguage\t=\tpt\n", "pt-BR"},
      {"other key", "languages=ko\n", ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteText(dir / "launcher.ini", c.text);
    EXPECT_EQ(Lang::ReadSetting(dir / "launcher.ini"), c.code) << c.why;
  }
  TempDir dir;
  EXPECT_EQ(Lang::ReadSetting(dir / "missing.ini"), "");
}

TEST(WriteSetting, KeepsOtherLinesAndLeavesOneLanguageLineAtTheEnd) {
  TempDir dir;
  const std::string path = dir / "launcher.ini";
  const char* const before =
      "# Umbravel launcher\r\n"
      "language=ko\r\n"
      "version=original\n"
      "\n"
      " Language = pt\n"
      "#language=zh\n"
      "language ko\n";
  WriteText(path, before);
  ::chmod(path.c_str(), 0640);
  std::string error;
  EXPECT_TRUE(Lang::WriteSetting(path, "zh_CN", &error)) << error;
  EXPECT_EQ(ReadText(path),
            "# Umbravel launcher\n"
            "version=original\n"
            "\n"
            "#language=zh\n"
            "language ko\n"
            "language=zh_CN\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the player's permissions survive the replacement
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1u);  // no temporary file left behind
}

TEST(WriteSetting, CreatesTheFileAndItsFolders) {
  TempDir dir;
  const std::string path = dir / "a/b/launcher.ini";
  std::string error;
  EXPECT_TRUE(Lang::WriteSetting(path, "ko", &error)) << error;
  EXPECT_EQ(ReadText(path), "language=ko\n");
  EXPECT_EQ(Lang::ReadSetting(path), "ko");
}

TEST(WriteSetting, FailsWithTheCauseWhenTheFolderCannotBeMade) {
  TempDir dir;
  WriteText(dir / "file", "not a folder");
  const std::string path = dir / "file/launcher.ini";
  std::string error;
  EXPECT_FALSE(Lang::WriteSetting(path, "ko", &error));
  EXPECT_EQ(error.rfind("cannot create " + path + ".tmp-", 0), 0u) << error;
  EXPECT_NE(error.find("(Not a directory)"), std::string::npos) << error;
  EXPECT_FALSE(Lang::WriteSetting(path, "ko"));  // the message is optional
}

// A settings file that is there but cannot be read is left alone rather than rewritten from
// nothing, and no temporary file is left behind.
TEST(WriteSetting, UnreadableFileIsNotReplaced) {
  TempDir dir;
  const std::string path = dir / "launcher.ini";
  WriteText(path + "/keep", "a folder where the file should be");
  std::string error;
  EXPECT_FALSE(Lang::WriteSetting(path, "ko", &error));
  EXPECT_EQ(error, "cannot read " + path + " (Is a directory)");
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1u);
  EXPECT_EQ(ReadText(path + "/keep"), "a folder where the file should be");
}

int FailingFsync(int) {
  errno = EIO;
  return -1;
}
int FailingRename(const char*, const char*) {
  errno = EXDEV;
  return -1;
}

// A disk that fails while the new settings are flushed or renamed leaves the old file as it was.
TEST(WriteSetting, FailureMidWriteKeepsTheOldFile) {
  const Lang::SettingsFileCalls failing_fsync = {FailingFsync, ::rename};
  const Lang::SettingsFileCalls failing_rename = {::fsync, FailingRename};
  const struct {
    const char* why;
    const Lang::SettingsFileCalls* calls;
    const char* error;  // after the path of the temporary file or the settings file
  } cases[] = {
      {"flush fails", &failing_fsync, "cannot write "},
      {"rename fails", &failing_rename, "cannot replace "},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir / "launcher.ini";
    WriteText(path, "version=original\nlanguage=ko\n");
    Lang::SetSettingsFileCallsForTesting(c.calls);
    std::string error;
    const bool written = Lang::WriteSetting(path, "pt-BR", &error);
    Lang::SetSettingsFileCallsForTesting(nullptr);
    EXPECT_FALSE(written) << c.why;
    EXPECT_EQ(error.rfind(c.error + path, 0), 0u) << c.why << ": " << error;
    EXPECT_EQ(ReadText(path), "version=original\nlanguage=ko\n") << c.why;
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1u) << c.why << ": a temporary file was left behind";
  }
}

// A power cut while the language is saved leaves the old settings or the new ones, whole, and
// the language read back is one of the two.
TEST(WriteSetting, APowerCutLeavesTheOldOrTheNewSettings) {
  TempDir dir;
  const std::string old_text = "version=original\nlanguage=ko\n";
  WriteText(dir / "launcher.ini", old_text);
  testing_support::DiskTrace trace(dir.path());
  {
    testing_support::TracedSettingsWrites traced(trace);
    std::string error;
    ASSERT_TRUE(Lang::WriteSetting(dir / "launcher.ini", "pt-BR", &error)) << error;
  }
  trace.End();
  const auto result = testing_support::CheckCrashStates(trace, [&](const std::string& cut) {
    const std::string text = ReadText(cut + "/launcher.ini");
    const std::string code = Lang::ReadSetting(cut + "/launcher.ini");
    const bool whole = text == old_text || text == "version=original\nlanguage=pt-BR\n";
    if (!whole || (code != "ko" && code != "pt-BR")) return "read \"" + text + "\"";
    // The next save leaves the settings alone in their folder: a temporary file the cut left
    // (its writer no longer writing it) goes with it.
    std::string error;
    if (!Lang::WriteSetting(cut + "/launcher.ini", "zh-Hans", &error)) return "saving again: " + error;
    std::string names;
    for (const auto& entry : std::filesystem::directory_iterator(cut)) {
      names += entry.path().filename().string() + " ";
    }
    return names == "launcher.ini " ? std::string() : "after the next save: " + names;
  });
  std::cout << "power cuts, " << testing_support::Describe("language setting", result) << "\n";
  EXPECT_EQ(result.failed, 0u) << result.first_failure;
  EXPECT_GT(result.states, 2u);
}

// A temporary file left by a crashed or cut writer goes at the next save; one of a writer that
// is still running, and files that only look alike, stay.
TEST(WriteSetting, LeftoversOfWritersThatNoLongerRunGoAtTheNextSave) {
  TempDir dir;
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const pid_t running = fork();
  if (running == 0) {
    pause();
    _exit(0);
  }
  const std::string ini = dir / "launcher.ini";
  const std::string dead = ini + ".tmp-" + std::to_string(gone) + "-3";
  const std::string live = ini + ".tmp-" + std::to_string(running) + "-0";
  const std::vector<std::string> kept = {live, ini + ".tmp-notes", ini + ".tmp-12-x",
                                         dir / "other.ini.tmp-" + std::to_string(gone) + "-0"};
  WriteText(dead, "language=ko\n");
  for (const std::string& path : kept) WriteText(path, "keep");
  std::string error;
  EXPECT_TRUE(Lang::WriteSetting(ini, "pt-BR", &error)) << error;
  kill(running, SIGKILL);
  waitpid(running, nullptr, 0);
  EXPECT_FALSE(std::filesystem::exists(dead));
  for (const std::string& path : kept) EXPECT_TRUE(std::filesystem::exists(path)) << path;
  EXPECT_EQ(ReadText(ini), "language=pt-BR\n");
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Saving the language has no side effect beyond the settings it writes: a link stays a link and
// its target gets the text, a file the player made read-only stays as it is, a new file follows
// the umask.
TEST(WriteSetting, WritesThroughLinksLeavesReadOnlyFilesAndFollowsTheUmask) {
  const struct {
    const char* why;
    std::function<void(const std::string& folder)> arrange;
    mode_t umask;
    bool written;
    std::string error;            // after the settings file's path
    const char* written_to;       // where "language=ko" must be, relative to the folder
    mode_t mode;                  // of that file
  } cases[] = {
      {"a link to a file elsewhere",
       [](const std::string& folder) {
         WriteText(folder + "/real/launcher.ini", "version=original\n");
         std::filesystem::create_symlink("real/launcher.ini", folder + "/launcher.ini");
       },
       022, true, "", "real/launcher.ini", 0644},
      {"a link to a link",
       [](const std::string& folder) {
         WriteText(folder + "/real/launcher.ini", "version=original\n");
         std::filesystem::create_symlink("real/launcher.ini", folder + "/second");
         std::filesystem::create_symlink("second", folder + "/launcher.ini");
       },
       022, true, "", "real/launcher.ini", 0644},
      {"a read-only file",
       [](const std::string& folder) {
         WriteText(folder + "/launcher.ini", "version=original\n");
         ::chmod((folder + "/launcher.ini").c_str(), 0444);
       },
       022, false, " (Permission denied)", "", 0444},
      {"a new file under umask 027", [](const std::string&) {}, 027, true, "", "launcher.ini", 0640},
      {"a new file under umask 077", [](const std::string&) {}, 077, true, "", "launcher.ini", 0600},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string folder = dir.path();
    const std::string path = folder + "/launcher.ini";
    c.arrange(folder);
    const mode_t old_umask = ::umask(c.umask);
    std::string error;
    const bool written = Lang::WriteSetting(path, "ko", &error);
    ::umask(old_umask);
    EXPECT_EQ(written, c.written) << c.why << ": " << error;
    if (!c.written) {
      EXPECT_EQ(error, "cannot write " + path + c.error) << c.why;
      EXPECT_EQ(ReadText(path), "version=original\n") << c.why;
      EXPECT_EQ(ModeOf(path), c.mode) << c.why;
      continue;
    }
    const std::string target = folder + "/" + c.written_to;
    EXPECT_EQ(Lang::ReadSetting(target), "ko") << c.why;
    EXPECT_EQ(ModeOf(target), c.mode) << c.why;
    if (target != path) {
      EXPECT_TRUE(std::filesystem::is_symlink(path)) << c.why << ": the link was replaced";
    }
  }
}

// The save that a player running as someone else meets: a writable launcher.ini in a folder
// that takes no new files is rewritten in place instead of being silently never saved. Runs as
// "nobody" in a child when the tests run as root, whom a folder's permissions do not stop.
TEST(WriteSetting, AWritableFileInAReadOnlyFolderIsRewrittenInPlace) {
  TempDir dir;
  const std::string folder = dir / "read-only";
  const std::string path = folder + "/launcher.ini";
  WriteText(path, "version=original\n");
  const uid_t nobody = 65534;
  const bool as_root = ::geteuid() == 0;
  if (as_root) {
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chown(folder.c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0);
  }
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    if (as_root && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) _exit(2);
    _exit(Lang::WriteSetting(path, "ko") ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::chmod(folder.c_str(), 0755);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(ReadText(path), "version=original\nlanguage=ko\n");
}

}  // namespace
