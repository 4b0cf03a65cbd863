// The main screen drawn off-screen (CaptureScreen) in its states, checked by pixel probes at the
// element rectangles and against reference pictures kept beside this file.

#include "tests/launcher/window/screen_fixture.h"

namespace {

using namespace palette;

// SetUp names an art folder under the temporary directory that this test never fills, so no
// picture can be found there.
TEST_F(ScreenTest, DefaultWithoutAnyArt) {
  Capture();
  EXPECT_EQ(At(100, 100), Hex(kNight)) << "the dark base colour where the background would be";
  EXPECT_EQ(launcher_.rects[kVersionRow].y, 250) << "no logo: s = 0";
  // At halves design points, so this reads pixel (591, 331); a threshold on red is enough here,
  // where the flat colours are matched exactly.
  EXPECT_GT(RedOf(At(1182, 662)), 120) << "the Start button's crimson";
  EXPECT_EQ(At(906, 400), Hex(kGold)) << "the panel's frame";
  // The allowance is 683 * 384 / 2000 = 131 differing pixels, rounded down.
  MatchesReference("default");
}

TEST_F(ScreenTest, TallLogoMovesEverythingDown) {
  WriteLogo(100, 200);
  Capture();
  EXPECT_FLOAT_EQ(launcher_.rects[kLogo].h, 105);
  // The width follows the picture's 100:200 shape: 105 * 100 / 200 = 52.5.
  EXPECT_FLOAT_EQ(launcher_.rects[kLogo].w, 52.5f);
  // 16 units below the 250 of the layout without a logo.
  EXPECT_EQ(launcher_.rects[kVersionRow].y, 266);
  EXPECT_EQ(At(1116, 120), Hex(kGold)) << "the logo picture";
  MatchesReference("tall_logo");
}

TEST_F(ScreenTest, AdvancedFoldOpen) {
  launcher_.choices.advanced = true;
  // One switch off and its neighbour on let the two probes below tell both looks apart; y = 507 is
  // 15 units under the row's top at 492.
  launcher_.choices.weather = false;
  Capture();
  EXPECT_EQ(launcher_.rects[kStatusLine].y, 426);
  EXPECT_EQ(launcher_.rects[kFirstSwitch].y, 492);
  EXPECT_EQ(launcher_.rects[kFirstSwitch + 5].y + 30, 586);
  EXPECT_GT(RedOf(At(941, 507)), 180) << "4K world art is on: its scarlet diamond";
  EXPECT_LT(RedOf(At(1123, 507)), 60) << "weather effects is off: an empty well";
  MatchesReference("advanced");
}

TEST_F(ScreenTest, EachListOpensBelowItsAnchor) {
  launcher_.desktop = {3840, 2160};
  for (const OpenList list : {kVersionList, kResolutionList, kDisplayList, kLanguageList}) {
    SCOPED_TRACE(list);
    launcher_.open_list = list;
    Capture();
    // Read only after Capture, which lays out the rectangles for the list now open; the language
    // list hangs from its selector instead of a row.
    const Rect anchor = list == kLanguageList ? launcher_.rects[kLanguageSelector]
                                              : launcher_.rects[RowOf(list)];
    const Rect& box = launcher_.rects[kListBox];
    EXPECT_FLOAT_EQ(box.y, anchor.y + anchor.h + 4);
    EXPECT_FLOAT_EQ(box.x, anchor.x);
    EXPECT_FLOAT_EQ(box.w, anchor.w);
    EXPECT_EQ(launcher_.list_rows.size(), launcher_.OptionLabels(list).size());
    EXPECT_EQ(At(box.x + 1, box.y + box.h / 2), Hex(kGold)) << "the list's outline";
  }
  // The loop's last capture is still in place, so these two checks hold only while kLanguageList
  // comes last in it.
  EXPECT_EQ(launcher_.rects[kListBox].x, 1090) << "the language list hangs below its selector";
  MatchesReference("language_list");
}

TEST_F(ScreenTest, HoveredListRowIsMarked) {
  launcher_.open_list = kDisplayList;
  // The hover name "option" lands on the second row, list_rows[1].
  Capture("option");
  const Rect& row = launcher_.list_rows[1];
  EXPECT_EQ(At(row.x, row.y + row.h / 2), Hex(kPaleGold)) << "the hovered row's bar";
}

TEST_F(ScreenTest, OriginalWarningDimsEverythingBehindIt) {
  Capture();
  // Taken before the dialog opens, because the next Capture replaces the picture that At reads.
  const uint32_t before = At(1182, 662);  // the Start button
  launcher_.warning_shown = true;
  Capture("stay");
  EXPECT_LT(RedOf(At(1182, 662)), RedOf(before) / 2) << "dimmed behind the dialog";
  EXPECT_EQ(At(403, 384), Hex(kGold)) << "the warning's frame";
  EXPECT_GT(RedOf(At(700, 452)), 180) << "Stay on Emberwake, hovered: scarlet at the top";
  MatchesReference("warning");
}

TEST_F(ScreenTest, OriginalNoticeOnlyForARunThatStartedInOriginal) {
  launcher_.choices.edition = kOriginal;
  Capture();
  EXPECT_EQ(launcher_.rects[kNoticeBox].h, 0) << "not started in Original";
  launcher_.started_in_original = true;
  Capture("switch");
  const Rect& box = launcher_.rects[kNoticeBox];
  EXPECT_EQ(box.y, 511);
  EXPECT_EQ(box.h, 62);
  EXPECT_EQ(At(box.x + 1, box.y + 30), Hex(kUmber)) << "the notice's outline";
  MatchesReference("notice");
  // The edition and started_in_original stay set from above, so this flag alone must hide the
  // notice.
  launcher_.left_original = true;
  Capture();
  EXPECT_EQ(launcher_.rects[kNoticeBox].h, 0) << "hidden once the player left Original";
}

TEST_F(ScreenTest, PseudoLanguagesShrinkAndCutInsteadOfOverflowing) {
  for (const char* code : {"xx", "xx-cjk"}) {
    SCOPED_TRACE(code);
    Lang::SetCurrent(code);
    env_.Set("UMBRAVEL_TEXT_OVERFLOW", "1");
    ::testing::internal::CaptureStderr();
    Capture();
    // A fatal failure inside Capture returns only from Capture, so the redirected stderr is still
    // restored here.
    const std::string report = ::testing::internal::GetCapturedStderr();
    // The right edge beyond the panel stays untouched by text: nothing spills out of a box.
    for (float y = 60; y < 720; y += 2) EXPECT_LT(RedOf(At(1340, y)), 40) << y;
    MatchesReference(std::string("pseudo_") + code);
    // The report is passed on, not asserted: an entry in it does not fail the test.
    if (!report.empty()) std::printf("%s", report.c_str());  // for the overflow list
  }
}

}  // namespace
