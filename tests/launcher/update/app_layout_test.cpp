/*
 * Checks how a launcher inside a macOS app bundle works out its paths, what environment it
 * publishes, how it readies its game folder, and when an installed copy of the app counts as
 * newer. One layout ties the first parts together: AppLayoutFor fills it from the executable's
 * path and the home folder, and AppEnvironment and PrepareAppFolder read it. Path and text rules
 * are tables of plain values, while the folder and copy tests build real trees in a temporary
 * directory made anew for each fixture. Disk failures are injected through a ScopedSystemCalls
 * hook, installed after the starting files are written.
 */
#include "launcher/update/app_layout.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/update/install/system_calls.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadText;
using testing_support::TempDir;
using testing_support::WriteText;

// The build goes in as it is, so callers can pass bad values such as " 1234" or an empty string.
// The line feed and tab between key and string also make each use cover white space between the
// two tags.
std::string Plist(const std::string& build) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
         "\t<key>CFBundleVersion</key>\n\t<string>" + build + "</string>\n</dict>\n</plist>\n";
}

// ---------------------------------------------------------------------------------------------
// AppLayoutFor

TEST(AppLayout, ABundledLauncherFindsEverythingBelowItsContentsFolder) {
  update::AppLayout layout;
  ASSERT_TRUE(update::AppLayoutFor(
      "/Applications/Umbravel Emberwake.app/Contents/MacOS/UmbravelLauncher", "/Users/p", layout));
  // Contents is the executable's path without its last two parts, /MacOS/UmbravelLauncher; the
  // other bundle paths hang below it. Only the game folder comes from the home folder.
  const std::string b = "/Applications/Umbravel Emberwake.app/Contents";
  EXPECT_EQ(layout.contents, b);
  EXPECT_EQ(layout.game_folder, "/Users/p/Library/Application Support/Umbravel Emberwake");
  EXPECT_EQ(layout.play_script, b + "/Resources/play.sh");
  EXPECT_EQ(layout.game_binary, b + "/MacOS/Umbravel");
  EXPECT_EQ(layout.launcher_art, b + "/Resources/launcher");
  EXPECT_EQ(layout.update_ini, b + "/Resources/update.ini");
}

// The path is judged after its dots and double slashes are resolved: /Apps/Old/../A.app gives
// /Apps/A.app/Contents, while x/.. leaves no executable name and is refused. Names match by exact
// case, the path must be absolute, and an empty home is refused even for a proper bundle.
TEST(AppLayout, OnlyAnExecutableDirectlyInABundlesMacOSFolderCounts) {
  struct Case {
    const char* exe;
    const char* home;
    const char* contents;  // nullptr: not in a bundle
    // A null here in a bundle case means that the game folder is not compared.
    const char* game_folder;
  } cases[] = {
      {"/A.app/Contents/MacOS/x", "/h", "/A.app/Contents",
       "/h/Library/Application Support/Umbravel Emberwake"},
      {"/A.app/Contents/./MacOS/x", "/h", "/A.app/Contents", nullptr},
      {"/A.app//Contents/MacOS/x", "/h", "/A.app/Contents", nullptr},
      {"/A.app/Contents/MacOS/../MacOS/x", "/h", "/A.app/Contents", nullptr},
      {"/Apps/Old/../A.app/Contents/MacOS/x", "/h", "/Apps/A.app/Contents", nullptr},
      {"/Apps/My.Game.app/Contents/MacOS/x", "/h", "/Apps/My.Game.app/Contents", nullptr},
      {"/A.app/Contents/MacOS/x", "/h/", "/A.app/Contents",
       "/h/Library/Application Support/Umbravel Emberwake"},
      // Not bundles.
      {"/Applications/Umbravel/Contents/MacOS/UmbravelLauncher", "/h", nullptr, nullptr},
      {"/A.App/Contents/MacOS/x", "/h", nullptr, nullptr},
      {"/A.app/contents/MacOS/x", "/h", nullptr, nullptr},
      {"/A.app/Contents/macos/x", "/h", nullptr, nullptr},
      {"/A.app/Contents/MacOS/bin/x", "/h", nullptr, nullptr},
      {"/A.app/MacOS/x", "/h", nullptr, nullptr},
      {"/Contents/MacOS/x", "/h", nullptr, nullptr},
      {"/A.app/Contents/MacOS/", "/h", nullptr, nullptr},
      {"/A.app/Contents/MacOS/x/..", "/h", nullptr, nullptr},
      {"A.app/Contents/MacOS/x", "/h", nullptr, nullptr},
      {"./A.app/Contents/MacOS/x", "/h", nullptr, nullptr},
      {"/A.app/Contents/MacOS/x", "", nullptr, nullptr},
      {"", "/h", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.exe) + " with HOME " + c.home);
    update::AppLayout layout;
    const bool in_bundle = update::AppLayoutFor(c.exe, c.home, layout);
    // This has to stop the test on a mismatch: a null contents with a true result would otherwise
    // reach the std::string built from it below.
    ASSERT_EQ(in_bundle, c.contents != nullptr);
    if (!in_bundle) {
      EXPECT_EQ(layout.contents, "");  // nothing filled
      EXPECT_EQ(layout.game_folder, "");
      continue;
    }
    EXPECT_EQ(layout.contents, c.contents);
    EXPECT_EQ(layout.game_binary, std::string(c.contents) + "/MacOS/Umbravel");
    if (c.game_folder) {
      EXPECT_EQ(layout.game_folder, c.game_folder);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// AppEnvironment, AppOwnVariables

update::AppLayout SampleLayout() {
  // The values are given by position, so they must follow the order of the fields in AppLayout.
  // The roots /B and /G differ so that a bundle path can be told from the game folder.
  return {"/B", "/G", "/B/Resources/play.sh", "/B/MacOS/Umbravel", "/B/Resources/launcher",
          "/B/Resources/update.ini"};
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(AppEnvironment, PublishesTheGameFolderFirstThenTheBundlesOwnPlaces) {
  const Pairs all = {{"UMBRAVEL_PACKAGE_ROOT", "/G"},
                     {"UMBRAVEL_PLAY_SCRIPT", "/B/Resources/play.sh"},
                     {"UMBRAVEL_GAME_BINARY", "/B/MacOS/Umbravel"},
                     {"UMBRAVEL_LAUNCHER_ART", "/B/Resources/launcher"}};
  // A null predicate counts as nothing being set, the same as one that answers false for each
  // name. Comparing vectors checks the order as well as the content.
  EXPECT_EQ(update::AppEnvironment(SampleLayout(), nullptr), all);
  EXPECT_EQ(update::AppEnvironment(SampleLayout(), [](const std::string&) { return false; }), all);

  // The own variables are exactly the published ones that point into the bundle.
  std::vector<std::string> inside_bundle;
  for (const auto& [name, value] : all) {
    // The game folder is /G and drops out here, which leaves the three names whose values start
    // with /B/, in published order.
    if (value.starts_with("/B/")) inside_bundle.push_back(name);
  }
  EXPECT_EQ(update::AppOwnVariables(), inside_bundle);
}

TEST(AppEnvironment, LeavesOutWhatIsAlreadySetAndKeepsTheOrder) {
  // The predicate is asked by variable name, not by value. Two of the four names are claimed, and
  // the two left must keep their relative order.
  const auto player_set = [](const std::string& name) {
    return name == "UMBRAVEL_PACKAGE_ROOT" || name == "UMBRAVEL_GAME_BINARY";
  };
  const Pairs expected = {{"UMBRAVEL_PLAY_SCRIPT", "/B/Resources/play.sh"},
                          {"UMBRAVEL_LAUNCHER_ART", "/B/Resources/launcher"}};
  EXPECT_EQ(update::AppEnvironment(SampleLayout(), player_set), expected);
  EXPECT_EQ(update::AppEnvironment(SampleLayout(), [](const std::string&) { return true; }),
            Pairs{});
}

// ---------------------------------------------------------------------------------------------
// PrepareAppFolder

// A bundle's Contents with an update.ini, and a game folder two levels below a fresh home.
struct AppFolderFixture {
  TempDir dir;
  update::AppLayout layout;
  AppFolderFixture() {
    // Only the paths are worked out here. Neither the bundle nor the home folder is created, so
    // each test decides which files exist before PrepareAppFolder runs.
    update::AppLayoutFor(dir / "Umbravel Emberwake.app/Contents/MacOS/UmbravelLauncher",
                         dir / "home", layout);
  }
  std::string Target() const { return layout.game_folder + "/update.ini"; }
};

// Bytes a text copy could change or cut short: a CR LF, a NUL, no final line feed.
const char kBundleIniBytes[] = "[update]\r\nfeed=https://example/feed\0x";
// The length is taken from the array because a string built from the pointer alone would stop at
// the NUL and lose the final x. The 1 taken off is the literal's own terminator.
const std::string kBundleIni(kBundleIniBytes, sizeof kBundleIniBytes - 1);

TEST(PrepareAppFolder, MakesTheGameFolderAndCopiesTheBundlesUpdateIni) {
  AppFolderFixture f;
  WriteText(f.layout.update_ini, kBundleIni);
  std::string error;
  ASSERT_TRUE(update::PrepareAppFolder(f.layout, error)) << error;
  EXPECT_EQ(ReadText(f.Target()), kBundleIni);
  // The new text goes through a draft beside the target, which must be gone once the copy is done.
  EXPECT_FALSE(fs::exists(f.layout.game_folder + "/update.ini.new"));

  // The second run replaces an existing file. The new text is one byte shorter, 36 against 37, so
  // a leftover tail of the old one would show up.
  WriteText(f.layout.update_ini, "[update]\nfeed=https://example/other\n");
  ASSERT_TRUE(update::PrepareAppFolder(f.layout, error)) << error;
  EXPECT_EQ(ReadText(f.Target()), "[update]\nfeed=https://example/other\n");
  EXPECT_FALSE(fs::exists(f.layout.game_folder + "/update.ini.new"));
}

TEST(PrepareAppFolder, WithoutAnUpdateIniInTheBundleOnlyMakesTheFolder) {
  for (const bool folder_in_its_place : {false, true}) {
    SCOPED_TRACE(folder_in_its_place ? "a folder named update.ini" : "no update.ini");
    AppFolderFixture f;
    // A folder of that name is treated like a missing file: nothing to copy, and no error.
    if (folder_in_its_place) fs::create_directories(f.layout.update_ini);
    std::string error;
    ASSERT_TRUE(update::PrepareAppFolder(f.layout, error)) << error;
    EXPECT_TRUE(fs::is_directory(f.layout.game_folder));
    // An empty folder rules out both an update.ini and a forgotten draft.
    EXPECT_TRUE(fs::is_empty(f.layout.game_folder));
  }
}

TEST(PrepareAppFolder, LeavesAnUnchangedUpdateIniUntouched) {
  AppFolderFixture f;
  WriteText(f.layout.update_ini, kBundleIni);
  WriteText(f.Target(), kBundleIni);
  // Two days back is far enough that a rewrite, which would stamp the file with the present time,
  // cannot be mistaken for the old time.
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(f.Target(), long_ago);
  struct stat before {};
  ASSERT_EQ(stat(f.Target().c_str(), &before), 0);

  int disk_calls = 0;
  // The hook counts calls and returns 0, which reports no failure, so any write attempted would
  // still go ahead and be seen by the checks below.
  update::ScopedSystemCalls sys({.disk = [&](update::DiskCall, const std::string&) {
    ++disk_calls;
    return 0;
  }});
  std::string error;
  const bool ok = update::PrepareAppFolder(f.layout, error);
  ASSERT_TRUE(ok) << error;

  struct stat after {};
  ASSERT_EQ(stat(f.Target().c_str(), &after), 0);
  // A draft renamed over the target would bring a new inode, even if its time had been set back.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(fs::last_write_time(f.Target()), long_ago);
  EXPECT_EQ(disk_calls, 0);
}

TEST(PrepareAppFolder, SaysWhenTheGameFolderCannotBeMade) {
  struct Case {
    const char* name;
    const char* file;  // a regular file placed here, relative to the home folder
  } cases[] = {
      {"a file where the game folder goes", "Library/Application Support/Umbravel Emberwake"},
      {"a file where a parent goes", "Library"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppFolderFixture f;
    WriteText(f.layout.update_ini, kBundleIni);
    WriteText(f.dir / "home/" + c.file, "in the way");
    std::string error;
    EXPECT_FALSE(update::PrepareAppFolder(f.layout, error));
    // The message names the whole game folder in both cases, even when the obstacle is a parent
    // such as Library.
    EXPECT_EQ(error, "cannot make the game folder " + f.layout.game_folder);
  }
}

// A failed write or rename keeps the game folder's update.ini as it was and leaves no draft.
TEST(PrepareAppFolder, AFailedWriteKeepsTheOldFileWhole) {
  struct Case {
    const char* name;
    update::DiskCall failing;
    // Write and flush failures name the draft, since that is the file being worked on; a failed
    // rename names the target.
    const char* error_path;  // in the game folder
  } cases[] = {
      {"the draft cannot be written", update::DiskCall::kWrite, "/update.ini.new"},
      {"the draft cannot be flushed", update::DiskCall::kSyncFile, "/update.ini.new"},
      {"the draft cannot be renamed", update::DiskCall::kRename, "/update.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppFolderFixture f;
    WriteText(f.layout.update_ini, kBundleIni);
    WriteText(f.Target(), "old settings\n");
    // Only the chosen step fails, with EIO; the others get 0 and proceed. The rename case
    // therefore reaches its failure with a finished draft on disk, which must then be removed.
    update::ScopedSystemCalls sys({.disk = [&](update::DiskCall call, const std::string&) {
      return call == c.failing ? EIO : 0;
    }});
    std::string error;
    const bool ok = update::PrepareAppFolder(f.layout, error);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "cannot write " + f.layout.game_folder + c.error_path);
    EXPECT_EQ(ReadText(f.Target()), "old settings\n");
    EXPECT_FALSE(fs::exists(f.layout.game_folder + "/update.ini.new"));
  }
}

// A failed read has to be told apart from an empty or missing file. Otherwise the player's working
// settings would be overwritten with nothing, or the failure would pass unnoticed.
TEST(PrepareAppFolder, AnUnreadableBundleFileIsNotCopiedAsEmpty) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads files whatever their permissions";
  AppFolderFixture f;
  WriteText(f.layout.update_ini, kBundleIni);
  WriteText(f.Target(), "old settings\n");
  fs::permissions(f.layout.update_ini, fs::perms::none);
  std::string error;
  EXPECT_FALSE(update::PrepareAppFolder(f.layout, error));
  EXPECT_EQ(error, "cannot read " + f.layout.update_ini);
  EXPECT_EQ(ReadText(f.Target()), "old settings\n");
}

// ---------------------------------------------------------------------------------------------
// BundleBuild

TEST(BundleBuild, ReadsOnlyPlainDigitsAfterTheFirstKey) {
  const std::string key = "<key>CFBundleVersion</key>";
  struct Case {
    const char* name;
    std::string text;
    int build;
  } cases[] = {
      {"as Xcode writes it", Plist("1234"), 1234},
      {"on one line", key + "<string>7</string>", 7},
      {"zero", key + "<string>0</string>", 0},
      {"leading zeros", key + "<string>0012</string>", 12},
      {"largest accepted", key + "<string>1000000009</string>", 1000000009},
      {"first key wins", key + "<string>5</string>" + key + "<string>6</string>", 5},
      {"the string after the key, not before",
       "<string>9</string>" + key + "<string>3</string>", 3},
      {"space before the digits", Plist(" 1234"), -1},
      {"space after the digits", Plist("1234 "), -1},
      {"dotted version", Plist("1.2"), -1},
      {"sign", Plist("+12"), -1},
      {"negative", Plist("-1"), -1},
      {"empty value", Plist(""), -1},
      {"too large", key + "<string>1000000010</string>", -1},
      {"far too large", key + "<string>99999999999999999999</string>", -1},
      {"no key", "<key>CFBundleShortVersionString</key><string>12</string>", -1},
      {"key in other case", "<key>cfbundleversion</key><string>12</string>", -1},
      {"no string tag", key + "<integer>12</integer>", -1},
      {"another key's string after a value of another type",
       key + "<integer>12</integer><key>Other</key><string>8</string>", -1},
      {"white space between the key and its string", key + "\n\t <string>4</string>", 4},
      {"no closing tag", key + "<string>12", -1},
      {"closing tag only before", "</string>" + key + "<string>12", -1},
      {"empty text", "", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(update::BundleBuild(c.text), c.build) << c.name << ": " << c.text;
  }
}

// ---------------------------------------------------------------------------------------------
// NewerAppCopy

// A running app (build 1234) and a game folder that may hold an installed copy of the app.
struct AppCopyFixture {
  // The directory must stay the first member: the paths below are initialised from it in order of
  // declaration, and copy_launcher needs copy in turn.
  TempDir dir;
  std::string running = dir / "Running.app/Contents";
  std::string root = dir / "game";
  std::string copy = dir / "game/app/Umbravel Emberwake.app/Contents";
  std::string copy_launcher = copy + "/MacOS/UmbravelLauncher";

  AppCopyFixture() {
    // The copy gets its launcher and game but no Info.plist, so it is incomplete until a test
    // writes one with the build it wants.
    WriteText(running + "/Info.plist", Plist("1234"));
    WriteText(copy_launcher, "#!/bin/sh\n");
    WriteText(copy + "/MacOS/Umbravel", "game");
  }
};

// A newer copy is reported as the path of its launcher, anything else as an empty string. The
// build must be strictly higher: 1235 beats 1234, while 1234 does not. A running app without a
// readable number loses even to build 1, but a copy without one is never chosen.
TEST(NewerAppCopy, OnlyACompleteCopyWithAHigherBuildIsNewer) {
  struct Case {
    const char* name;
    const char* copy_plist;     // nullptr: the copy has no Info.plist
    const char* running_plist;  // nullptr: the running app's stays at 1234
    const char* remove;         // a file of the copy removed, relative to its Contents
    bool newer;
  } cases[] = {
      {"1235 over 1234", "1235", nullptr, nullptr, true},
      {"same build", "1234", nullptr, nullptr, false},
      {"older build", "1233", nullptr, nullptr, false},
      {"no Info.plist in the copy", nullptr, nullptr, nullptr, false},
      {"no number in the copy", " 1235", nullptr, nullptr, false},
      {"no game in the copy", "1235", nullptr, "MacOS/Umbravel", false},
      {"no launcher in the copy", "1235", nullptr, "MacOS/UmbravelLauncher", false},
      {"running app's number unreadable", "1", "x", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppCopyFixture f;
    if (c.copy_plist) WriteText(f.copy + "/Info.plist", Plist(c.copy_plist));
    if (c.running_plist) WriteText(f.running + "/Info.plist", Plist(c.running_plist));
    if (c.remove) fs::remove(f.copy + "/" + c.remove);
    EXPECT_EQ(update::NewerAppCopy(f.running, f.root), c.newer ? f.copy_launcher : "");
  }
}

TEST(NewerAppCopy, TheLauncherAndGameMustBeFiles) {
  AppCopyFixture f;
  WriteText(f.copy + "/Info.plist", Plist("1235"));
  fs::remove(f.copy + "/MacOS/Umbravel");
  // A folder takes the game's place, so a check for mere existence would accept this copy, whose
  // build 1235 is otherwise high enough.
  fs::create_directories(f.copy + "/MacOS/Umbravel");
  EXPECT_EQ(update::NewerAppCopy(f.running, f.root), "");
}

// Reading it must not wait for a writer that never comes.
TEST(NewerAppCopy, APipeForTheCopysInfoPlistReadsAsNoNumber) {
  AppCopyFixture f;
  // Opening a pipe for reading normally blocks until someone opens it for writing, so the call
  // returning at all is part of what is tested.
  ASSERT_EQ(mkfifo((f.copy + "/Info.plist").c_str(), 0644), 0);
  EXPECT_EQ(update::NewerAppCopy(f.running, f.root), "");
}

TEST(NewerAppCopy, AnUnreadableInfoPlistInTheCopyIsNotNewer) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads files whatever their permissions";
  AppCopyFixture f;
  // With permission to read it, this number would make the copy newer than 1234, so the empty
  // result comes from the failed read.
  WriteText(f.copy + "/Info.plist", Plist("1235"));
  fs::permissions(f.copy + "/Info.plist", fs::perms::none);
  EXPECT_EQ(update::NewerAppCopy(f.running, f.root), "");
}

TEST(NewerAppCopy, TheCopyItselfRunningIsNeverNewer) {
  AppCopyFixture f;
  WriteText(f.copy + "/Info.plist", Plist("1235"));
  WriteText(f.running + "/Info.plist", Plist("1"));
  fs::create_directory_symlink(f.root + "/app/Umbravel Emberwake.app", f.dir / "Linked.app");
  // Each spelling leads to the same Contents folder: directly, with a trailing slash, through
  // app/.. and through a link to the bundle. Offering the copy to itself would have the launcher
  // hand over to itself.
  for (const std::string& contents :
       {f.copy, f.copy + "/", f.root + "/app/../app/Umbravel Emberwake.app/Contents",
        f.dir / "Linked.app/Contents"}) {
    EXPECT_EQ(update::NewerAppCopy(contents, f.root), "") << contents;
  }
  // A game folder reached through a link is the same folder too.
  fs::create_directory_symlink(f.root, f.dir / "linked-game");
  // Here the link is on the game folder's side, so comparing the two paths as plain text would not
  // match them.
  EXPECT_EQ(update::NewerAppCopy(f.copy, f.dir / "linked-game"), "");
}

TEST(NewerAppCopy, NothingWithoutEitherFolder) {
  AppCopyFixture f;
  WriteText(f.copy + "/Info.plist", Plist("1235"));
  // The copy is complete and has a high build, so the empty argument alone decides. This differs
  // from a running app whose number cannot be read, which does give way to the copy.
  EXPECT_EQ(update::NewerAppCopy("", f.root), "");
  EXPECT_EQ(update::NewerAppCopy(f.running, ""), "");
  EXPECT_EQ(update::NewerAppCopy(f.running, f.dir / "elsewhere"), "");
}

}  // namespace
