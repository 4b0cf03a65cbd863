/*
 * Checks which art and font files are chosen when several could be. Each test starts with empty
 * package and home locations inside a temporary folder, then adds files or changes variables and
 * asks again, so a changed answer shows which place takes precedence. The files hold plain words,
 * since only their paths matter here.
 */
#include "launcher/window/art.h"

#include <gtest/gtest.h>

#include "launcher/window/canvas.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::WriteText;

class ArtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A value inherited from the shell would override both folders set below.
    env_.Unset("UMBRAVEL_LAUNCHER_ART");
    env_.Set("UMBRAVEL_PACKAGE_ROOT", dir_ / "package");
    env_.Set("UMBRAVEL_HOME", dir_ / "home");
  }
  // Declared before env_, so it is destroyed after the variables that point into it.
  testing_support::TempDir dir_;
  testing_support::ScopedEnv env_;
};

TEST_F(ArtTest, ArtFolderFollowsTheEnvironment) {
  EXPECT_EQ(ArtFolder(), dir_ / "package/src/launcher/art");
  env_.Unset("UMBRAVEL_PACKAGE_ROOT");
  EXPECT_EQ(ArtFolder(), dir_ / "home/openumbravel-client/launcher/art");
  env_.Set("UMBRAVEL_LAUNCHER_ART", "/art");
  EXPECT_EQ(ArtFolder(), "/art");
}

TEST_F(ArtTest, BackgroundCandidatesInOrder) {
  const std::string candidates[] = {
      dir_ / "chosen.png",
      dir_ / "home/art/launcher/bg.png",
      dir_ / "package/src/launcher/art/bg.jpg",
      dir_ / "home/art/Data2x/Ui/TitleWallpaper.png",
      dir_ / "package/game/Data2x/Ui/TitleWallpaper.png",
      dir_ / "package/game/Data/Ui/TitleWallpaper.png",
  };
  EXPECT_EQ(FindBackground(""), "");
  // Add them from the last to the first: each new one wins.
  for (int i = 5; i >= 0; --i) {
    // The chosen path is passed every time but exists only at i = 0; until then the search falls
    // through to the later candidates.
    WriteText(candidates[i], "picture");
    EXPECT_EQ(FindBackground(candidates[0]), candidates[i]) << i;
  }
  std::filesystem::create_directories(dir_ / "folder.png");
  EXPECT_EQ(FirstExisting({"", dir_ / "folder.png", dir_ / "missing", candidates[3]}),
            candidates[3]) << "folders and missing files are skipped";
}

TEST_F(ArtTest, LogoAndIconCandidates) {
  WriteText(dir_ / "package/src/launcher/art/umbravel_logo.png", "logo");
  EXPECT_EQ(FindLogo(), dir_ / "package/src/launcher/art/umbravel_logo.png");
  WriteText(dir_ / "package/game/Data2x/Ui/umbravel_logo.png", "logo");
  EXPECT_EQ(FindLogo(), dir_ / "package/game/Data2x/Ui/umbravel_logo.png");
  WriteText(dir_ / "package/src/launcher/art/icon.png", "icon");
  EXPECT_EQ(FindIcon(), dir_ / "package/src/launcher/art/icon.png");
  WriteText(dir_ / "home/tools/launcher/icon.png", "icon");
  EXPECT_EQ(FindIcon(), dir_ / "home/tools/launcher/icon.png");
}

TEST_F(ArtTest, FontsPreferCinzelWithItsBoldInstance) {
  // No renderer is needed, as only the recorded paths and face indices are read.
  Canvas canvas(nullptr, 1366, 768);
  LoadFonts(canvas);
  EXPECT_EQ(canvas.font_paths[kSerif], "/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf");
  EXPECT_EQ(canvas.font_paths[kSerifBold], "/usr/share/fonts/truetype/noto/NotoSerif-Bold.ttf");
  EXPECT_EQ(canvas.font_paths[kCjk], "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc");
  // A .ttc file holds several faces, so the path alone does not identify one.
  EXPECT_EQ(canvas.face_indices[kCjk], 2);
  EXPECT_EQ(canvas.font_paths[kSans], "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf");
  WriteText(dir_ / "package/game/Data/Font/Cinzel.ttf", "font");
  LoadFonts(canvas);
  EXPECT_EQ(canvas.font_paths[kSerif], dir_ / "package/game/Data/Font/Cinzel.ttf");
  EXPECT_EQ(canvas.font_paths[kSerifBold], canvas.font_paths[kSerif]);
  // Both weights share one file, so the index tells them apart: FreeType reads the upper 16 bits
  // as the named instance, here 2, of face 0.
  EXPECT_EQ(canvas.face_indices[kSerifBold], 0x20000);
}

}  // namespace
