/*
 * Writes small launcher.ini and Display.ini files into a temporary package folder, then checks
 * what ReadChoices makes of them and what SaveChoices leaves on disk. The fixture steers both
 * calls through environment variables, so the tests never pass a path. Whole sets of choices are
 * compared through ChoicesText, which gives the same text that a save writes. The saving tests
 * also cover a simulated power cut, file permissions, a link, and saves that must fail without
 * harming the old file.
 */
#include "launcher/choices.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <iostream>

#include "tests/support/crash_states.h"
#include "tests/support/scoped_env.h"
#include "tests/support/settings_trace.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadText;
using testing_support::WriteText;

// A package in a temporary folder, with launcher.ini and the game's Display.ini inside it.
class ChoicesTest : public ::testing::Test {
 protected:
  // An explicit UMBRAVEL_LAUNCHER_CONFIG wins over the package root, so one inherited from the
  // shell would send reads and saves outside the temporary folder.
  void SetUp() override {
    env_.Unset("UMBRAVEL_LAUNCHER_CONFIG");
    env_.Set("UMBRAVEL_PACKAGE_ROOT", dir_.path());
  }
  std::string Ini() const { return dir_ / "launcher.ini"; }
  std::string DisplayIni() const { return dir_ / "game/UserSet/Display.ini"; }

  // Replaces launcher.ini whole and reads into fresh defaults, so nothing carries over from an
  // earlier call. Display.ini is left as the test set it and can still affect the display mode.
  LaunchChoices Read(const std::string& ini_text) {
    WriteText(Ini(), ini_text);
    LaunchChoices c;
    ReadChoices(c);
    return c;
  }

  // Members are destroyed in reverse order, so env_ goes before the folder that its variable
  // points to.
  testing_support::TempDir dir_;
  testing_support::ScopedEnv env_;
};

// A line is split at its first '=' and spaces are kept: "version = original" does not set the
// version, and "display==borderless" has the value "=borderless", which is no mode and gives
// windowed. Keys ignore case, a CR before the LF is dropped, and a later line wins even when
// empty.
TEST_F(ChoicesTest, ReadsEachLineAsTheFileFormatSays) {
  using Check = std::function<bool(const LaunchChoices&)>;
  // A switch is on for 1, true or yes in any case; another word such as "on" turns it off instead
  // of keeping the default. A refused size falls back: 200x150 gives 1024x768. The background
  // keeps its spaces and capitals, while "pt_BR" becomes "pt-BR" and the unsupported "fr" becomes
  // empty.
  const struct {
    const char* text;
    Check check;
  } cases[] = {
      {"version=original\n", [](auto& c) { return c.edition == kOriginal; }},
      {"Version=ORIGINAL\n", [](auto& c) { return c.edition == kOriginal; }},
      {"version = original\n", [](auto& c) { return c.edition == kEmberwake; }},
      {"version=original\nversion=\n", [](auto& c) { return c.edition == kEmberwake; }},
      {"display=Fullscreen\n", [](auto& c) { return c.display_mode == kFullscreen; }},
      {"display=borderless\n", [](auto& c) { return c.display_mode == kBorderless; }},
      {"display=exclusive\n", [](auto& c) { return c.display_mode == kWindowed; }},
      {"emberwake_resolution=2560x1440\n",
       [](auto& c) { return c.emberwake_resolution == Size{2560, 1440}; }},
      {"emberwake_resolution=1920X1200\n",
       [](auto& c) { return c.emberwake_resolution == Size{1920, 1080}; }},
      {"original_resolution=200x150\n",
       [](auto& c) { return c.original_resolution == Size{1024, 768}; }},
      {"original_resolution=800x600\n",
       [](auto& c) { return c.original_resolution == Size{800, 600}; }},
      {"weather=on\n", [](auto& c) { return !c.weather; }},
      {"weather=0\nsoft_shadows=no\n", [](auto& c) { return !c.weather && !c.soft_shadows; }},
      {"advanced=YES\n", [](auto& c) { return c.advanced; }},
      {"advanced=true\nworld_art=1\n", [](auto& c) { return c.advanced && c.world_art; }},
      {"smooth_camera=0\nsharp_interface=0\ncolor_lights=0\n",
       [](auto& c) { return !c.smooth_camera && !c.sharp_interface && !c.color_lights; }},
      {"background=/Pics/My Castle.PNG\n",
       [](auto& c) { return c.background == "/Pics/My Castle.PNG"; }},
      {"background= spaced \n", [](auto& c) { return c.background == " spaced "; }},
      {"language=pt_BR\n", [](auto& c) { return c.language == "pt-BR"; }},
      {"language=fr\n", [](auto& c) { return c.language.empty(); }},
      {"version=original\r\ndisplay=fullscreen\r\n",
       [](auto& c) { return c.edition == kOriginal && c.display_mode == kFullscreen; }},
      {"#version=original\n\nversion\n", [](auto& c) { return c.edition == kEmberwake; }},
      {"version=original", [](auto& c) { return c.edition == kOriginal; }},  // no final LF
      {"display==borderless\n", [](auto& c) { return c.display_mode == kWindowed; }},
  };
  for (const auto& c : cases) {
    // The cases have no names, so the ini text itself identifies the one that failed.
    EXPECT_TRUE(c.check(Read(c.text))) << "launcher.ini: \"" << c.text << "\"";
  }
}

TEST_F(ChoicesTest, DisplayIniHintSelectsBorderlessUnlessTheFileSaysOtherwise) {
  // The hint counts only when launcher.ini has no display line: the first read has none and gets
  // borderless, the second names windowed and keeps it.
  WriteText(DisplayIni(), "[Display]\nFullscreen=1\n");
  EXPECT_EQ(Read("version=original\n").display_mode, kBorderless);
  EXPECT_EQ(Read("display=windowed\n").display_mode, kWindowed);
  // The second line starts with a space, so it does not count as the setting and the hint stays
  // off.
  WriteText(DisplayIni(), "Fullscreen=0\n Fullscreen=1\n");
  EXPECT_EQ(Read("").display_mode, kWindowed);
}

TEST_F(ChoicesTest, MissingFilesLeaveTheDefaults) {
  LaunchChoices c;
  ReadChoices(c);
  EXPECT_EQ(ChoicesText(c), ChoicesText(LaunchChoices{}));
}

// Fields not set here appear with their defaults, such as original_resolution=1024x768, so
// changing a default in LaunchChoices also breaks this text.
TEST_F(ChoicesTest, SaveWritesExactlyTheseBytes) {
  LaunchChoices c;
  c.edition = kOriginal;
  c.display_mode = kFullscreen;
  c.emberwake_resolution = {2560, 1440};
  c.weather = false;
  c.advanced = true;
  c.background = "/art/castle.png";
  c.language = "ko";
  std::string error;
  ASSERT_TRUE(SaveChoices(c, error)) << error;
  EXPECT_EQ(ReadText(Ini()),
            "# Umbravel Emberwake launcher: the last choices\n"
            "version=original\n"
            "display=fullscreen\n"
            "emberwake_resolution=2560x1440\n"
            "original_resolution=1024x768\n"
            "world_art=1\n"
            "weather=0\n"
            "smooth_camera=1\n"
            "sharp_interface=1\n"
            "color_lights=1\n"
            "soft_shadows=1\n"
            "advanced=1\n"
            "background=/art/castle.png\n"
            "language=ko\n");
  // Starts from the defaults, so each changed value can only have come back from the file.
  LaunchChoices back;
  ReadChoices(back);
  EXPECT_EQ(ChoicesText(back), ChoicesText(c));
}

// A power cut while the choices are saved leaves the old choices or the new ones when read back.
TEST_F(ChoicesTest, APowerCutLeavesTheOldOrTheNewChoices) {
  LaunchChoices before;
  // Makes the old choices differ from the defaults. A cut that lost the file would read back
  // without a language and so match neither accepted text.
  before.language = "ko";
  LaunchChoices after = before;
  // Two fields change, so a half-written mix, such as the new edition with the old weather,
  // matches neither text.
  after.edition = kOriginal;
  after.weather = false;
  std::string error;
  // Saved before the trace exists, so the old file is part of the state that each power cut starts
  // from.
  ASSERT_TRUE(SaveChoices(before, error)) << error;
  testing_support::DiskTrace trace(dir_.path());
  {
    // The inner scope ends before trace.End(), so only the second save runs while this object is
    // alive.
    testing_support::TracedSettingsWrites traced(trace);
    ASSERT_TRUE(SaveChoices(after, error)) << error;
  }
  trace.End();
  // Called with a folder holding the disk as one cut left it. An empty string accepts that state;
  // otherwise the choices that were read become the failure message.
  const auto result = testing_support::CheckCrashStates(trace, [&](const std::string& cut) {
    testing_support::ScopedEnv at_cut;
    at_cut.Set("UMBRAVEL_PACKAGE_ROOT", cut);
    LaunchChoices read;
    ReadChoices(read);
    const std::string text = ChoicesText(read);
    return text == ChoicesText(before) || text == ChoicesText(after) ? std::string() : text;
  });
  std::cout << "power cuts, " << testing_support::Describe("choices", result) << "\n";
  EXPECT_EQ(result.failed, 0u) << result.first_failure;
  // Guards against a trace that caught next to nothing, which would let the check above pass
  // without testing anything.
  EXPECT_GT(result.states, 2u);
}

TEST_F(ChoicesTest, SaveWithoutBackgroundOrLanguageEndsAfterAdvanced) {
  LaunchChoices c;
  c.display_mode = 7;  // not a mode: written as windowed
  std::string error;
  ASSERT_TRUE(SaveChoices(c, error)) << error;
  const std::string text = ReadText(Ini());
  // The background and language lines are written only when they have a value, so the file must
  // end right after advanced.
  EXPECT_TRUE(text.ends_with("soft_shadows=1\nadvanced=0\n")) << text;
  EXPECT_NE(text.find("display=windowed\n"), std::string::npos);
}

TEST_F(ChoicesTest, SaveReplacesTheOldFileWholeAndKeepsItsPermissions) {
  WriteText(Ini(), "# my notes\nversion=original\nlanguage=ko\n");
  // 0600 is narrower than the usual mode of a new file, so finding it again shows that the save
  // carried the permissions over.
  chmod(Ini().c_str(), 0600);
  std::string error;
  ASSERT_TRUE(SaveChoices(LaunchChoices{}, error)) << error;
  // Saving does not merge: the player's comment and the language=ko line are both gone.
  EXPECT_EQ(ReadText(Ini()), ChoicesText(LaunchChoices{}));
  struct stat st {};
  ASSERT_EQ(stat(Ini().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Nothing but the file itself is left in the folder.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) entries += e.is_regular_file();
  EXPECT_EQ(entries, 1);
}

TEST_F(ChoicesTest, SaveIntoAMissingFolderWritesNothing) {
  env_.Set("UMBRAVEL_LAUNCHER_CONFIG", dir_ / "absent/launcher.ini");
  std::string error;
  EXPECT_FALSE(SaveChoices(LaunchChoices{}, error));
  // Only the start is compared, because the temporary file's name goes on after ".tmp-" with a
  // part that the test cannot predict.
  EXPECT_EQ(error.rfind("cannot create " + (dir_ / "absent/launcher.ini.tmp-"), 0), 0u) << error;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "absent"));
}

TEST_F(ChoicesTest, FailedSaveLeavesTheOldFileAsItWas) {
  // A folder where launcher.ini should be: the rename cannot replace it.
  std::filesystem::create_directories(Ini());
  // A file inside keeps the folder from being empty, and shows afterwards that the failed save did
  // not clear it.
  WriteText(Ini() + "/keep", "x");
  std::string error;
  EXPECT_FALSE(SaveChoices(LaunchChoices{}, error));
  EXPECT_EQ(ReadText(Ini() + "/keep"), "x");
  int entries = 0;
  // Counts regular files at the top level only, so the launcher.ini folder and the file in it do
  // not count and zero is expected.
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) entries += e.is_regular_file();
  EXPECT_EQ(entries, 0) << "the temporary file was left behind";
}

// The choices go through the same writer as the language: a link is written through and stays
// a link, a read-only file is left as it is.
TEST_F(ChoicesTest, SaveWritesThroughALinkAndLeavesAReadOnlyFileAlone) {
  WriteText(dir_ / "elsewhere/launcher.ini", "version=original\n");
  std::filesystem::create_symlink(dir_ / "elsewhere/launcher.ini", Ini());
  std::string error;
  ASSERT_TRUE(SaveChoices(LaunchChoices{}, error)) << error;
  EXPECT_TRUE(std::filesystem::is_symlink(Ini()));
  EXPECT_EQ(ReadText(dir_ / "elsewhere/launcher.ini"), ChoicesText(LaunchChoices{}));

  // Replacing a file by rename needs write permission on the folder, not on the file, so the
  // writer has to refuse a read-only target by itself.
  chmod((dir_ / "elsewhere/launcher.ini").c_str(), 0444);
  // Differs from what is on disk, so a write that slipped through would show in the last
  // comparison.
  LaunchChoices changed;
  changed.advanced = true;
  EXPECT_FALSE(SaveChoices(changed, error));
  // The message names the link that the launcher was given, not the file behind it.
  EXPECT_EQ(error, "cannot write " + Ini() + " (Permission denied)");
  EXPECT_EQ(ReadText(dir_ / "elsewhere/launcher.ini"), ChoicesText(LaunchChoices{}));
}

}  // namespace
