/*
 * Draws each widget onto the test canvas and reads single pixels back, so a shape, colour or
 * offset that moves shows up as a wrong colour at a known place. Coordinates are worked out from
 * the rectangle handed to the widget, and a pixel nobody painted reads as 0. Where a test draws
 * several widgets it sets them apart on the same canvas, so earlier ones can still be probed after
 * later ones are drawn.
 */
#include "launcher/window/widgets.h"

#include "tests/launcher/window/canvas_fixture.h"

namespace {

using namespace palette;

class WidgetsTest : public CanvasTest {
 protected:
  // How many pixels of a small area have exactly this colour.
  int Count(Colour colour, int x, int y, int w, int h) const {
    // Each comparison adds 0 or 1. A blended edge pixel does not match, which is why callers
    // compare against a low bound and not an exact area.
    int n = 0;
    for (int j = y; j < y + h; ++j) {
      for (int i = x; i < x + w; ++i) n += Probe(i, j) == Hex(colour);
    }
    return n;
  }
};

TEST_F(WidgetsTest, OutlineIsFourEdgesJustInside) {
  // The far corner is the last pixel inside: 10 + 20 - 1 = 29 across and 10 + 10 - 1 = 19 down.
  DrawOutline(*canvas_, kGold, 255, {10, 10, 20, 10});
  EXPECT_EQ(Probe(10, 10), Hex(kGold));
  EXPECT_EQ(Probe(29, 19), Hex(kGold));
  EXPECT_EQ(Probe(20, 15), 0u) << "the inside stays empty";
  EXPECT_EQ(Probe(30, 15), 0u) << "nothing outside";
}

TEST_F(WidgetsTest, FrameHasItsRingsBracketsAndDiamonds) {
  DrawFrame(*canvas_, {100, 100, 200, 100}, false);
  EXPECT_EQ(Probe(99, 150), Hex(kInk));
  EXPECT_EQ(Probe(100, 150), Hex(kGold));
  EXPECT_EQ(Probe(102, 150), Hex(kBronze));
  EXPECT_EQ(Probe(110, 104), Hex(kGold)) << "corner bracket";
  EXPECT_GT(Count(kCrimson, 98, 98, 4, 4), 0) << "crimson heart of the corner diamond";
  EXPECT_GT(Count(kPaleGold, 96, 96, 8, 8), 4) << "pale gold corner diamond";
  DrawFrame(*canvas_, {100, 300, 200, 100}, true);
  EXPECT_EQ(Probe(100, 350), Hex(kPaleGold));
}

TEST_F(WidgetsTest, FrameBracketsGrowWithTheBoxUpToSixteen) {
  // Both arms start 4 in from the box: 104 + 5 - 1 = 108 here, and 304 + 16 - 1 = 319 for the
  // large box, where the arm stops growing.
  DrawFrame(*canvas_, {100, 100, 20, 20}, false);
  EXPECT_EQ(Probe(108, 104), Hex(kGold)) << "5-unit arm reaches x + 8";
  EXPECT_NE(Probe(109, 104), Hex(kGold));
  DrawFrame(*canvas_, {300, 300, 400, 300}, false);
  EXPECT_EQ(Probe(319, 304), Hex(kGold)) << "16-unit arm reaches x + 19";
  EXPECT_NE(Probe(320, 304), Hex(kGold));
}

TEST_F(WidgetsTest, ButtonGradientFlipsWhenPressed) {
  const Rect r{100, 100, 232, 50};
  DrawButton(*canvas_, "", true, false, false, r);
  // The rows lie 6 in from either end of the 50 high button (106 and 149 - 6 = 143). Shifting by
  // 16 leaves the red channel, enough to tell which end is brighter.
  const uint32_t top = Probe(110, 106), bottom = Probe(110, 143);
  EXPECT_GT(top >> 16, bottom >> 16) << "crimson at the top, ember below";
  EXPECT_EQ(Probe(110, 103), Hex(Lighter(kCrimson))) << "highlight line";
  DrawButton(*canvas_, "", true, false, true, {100, 300, 232, 50});
  EXPECT_LT(Probe(110, 306) >> 16, Probe(110, 343) >> 16);
  EXPECT_EQ(Probe(110, 303), Hex(kInk)) << "pressed: the dark line on top";
  EXPECT_EQ(Probe(110, 346), Hex(Lighter(kEmber))) << "the lighter line of the new top colour";
}

TEST_F(WidgetsTest, ButtonHoverGlowsAndLabelSitsLowerWhenPressed) {
  DrawButton(*canvas_, "", false, true, false, {100, 100, 232, 50});
  EXPECT_NE(Probe(98, 120), 0u) << "scarlet glow outside the frame";
  // Both buttons share y = 300, so the row numbers found below compare directly.
  DrawButton(*canvas_, "START", true, false, false, {100, 300, 232, 50});
  DrawButton(*canvas_, "START", true, false, true, {400, 300, 232, 50});
  // The first rows holding parchment text, compared between the two buttons.
  auto first_text_row = [&](int x0) {
    for (int y = 300; y < 350; ++y) {
      for (int x = x0 + 60; x < x0 + 170; ++x) {
        if (Probe(x, y) == Hex(kParchment)) return y;
      }
    }
    return -1;
  };
  // Without this a missing label, reported as -1, would look like a mere shift.
  ASSERT_GT(first_text_row(100), 0);
  EXPECT_EQ(first_text_row(400), first_text_row(100) + 1);
}

TEST_F(WidgetsTest, ButtonLabelShrinksThenCuts) {
  DrawButton(*canvas_, "Start the remastered edition now", false, false, false, {100, 100, 118, 50});
  // The fitted text is asked for directly, at size 16 and 118 - 16 = 102 wide, because pixels
  // cannot show that it ends in dots.
  EXPECT_TRUE(canvas_->FitText("Start the remastered edition now", kSerifBold, 16, 102).ends_with(".."));
  EXPECT_FALSE(Painted(219, 110, 20, 30)) << "the label stays inside its box";
}

TEST_F(WidgetsTest, DropdownOpenHoveredAndClosed) {
  DrawDropdown(*canvas_, "", false, false, {100, 100, 364, 36});
  EXPECT_EQ(Probe(99, 110), Hex(kUmber));
  // The arrow's cell is as wide as the box is high: it starts at 464 - 36 = 428 and its centre is
  // 428 + 18 = 446.
  EXPECT_EQ(Probe(100 + 364 - 36, 118), Hex(kBronze)) << "separator";
  EXPECT_EQ(Probe(446, 118), Hex(kGold)) << "arrow";
  DrawDropdown(*canvas_, "", true, false, {100, 200, 364, 36});
  EXPECT_EQ(Probe(99, 210), Hex(kPaleGold));
  const uint32_t open_fill = Probe(200, 218);
  DrawDropdown(*canvas_, "", false, true, {100, 300, 364, 36});
  const uint32_t hover_fill = Probe(200, 318);
  EXPECT_GT(open_fill >> 16, hover_fill >> 16) << "open is a deeper crimson than hover";
  EXPECT_GT(hover_fill >> 16, Probe(200, 118) >> 16);
}

TEST_F(WidgetsTest, DividerNeedsTwelveUnits) {
  // The second number is the right end, not a width: 111 - 100 = 11 is one short, while 100 to 300
  // puts the middle at 200.
  DrawDivider(*canvas_, 100, 111, 50);
  EXPECT_FALSE(Painted(90, 40, 40, 20));
  DrawDivider(*canvas_, 100, 300, 50);
  EXPECT_EQ(Probe(150, 50), Hex(kGold));
  EXPECT_EQ(Probe(150, 51), Hex(kUmber));
  EXPECT_EQ(Probe(200, 50), Hex(kCrimson)) << "the middle diamond";
}

TEST_F(WidgetsTest, WindowButtonsAndSwitches) {
  DrawWindowButton(*canvas_, true, true, {100, 100, 26, 26});
  EXPECT_EQ(Probe(113, 113), Hex(kParchment)) << "the X crosses the centre";
  EXPECT_EQ(Probe(103, 120) >> 16, 0x81u) << "crimson at alpha 220 over the well";
  DrawWindowButton(*canvas_, false, false, {200, 100, 26, 26});
  EXPECT_EQ(Probe(213, 116), Hex(kGold)) << "the minimise bar";
  DrawSwitch(*canvas_, "", true, false, {100, 200, 176, 30});
  EXPECT_EQ(Probe(109, 215), Hex(kPaleGold)) << "inner diamond";
  // The counted square is centred on (109, 215), the inner diamond probed above, so it takes in
  // the scarlet around it.
  EXPECT_GT(Count(kScarlet, 101, 207, 16, 16), 10) << "the scarlet diamond of an ON switch";
  DrawSwitch(*canvas_, "", false, true, {100, 300, 176, 30});
  EXPECT_EQ(Probe(99, 315), Hex(kPaleGold));
  EXPECT_EQ(Count(kScarlet, 101, 307, 16, 16), 0) << "an OFF switch has no diamond";
}

}  // namespace
