#include "launcher/window/canvas.h"

#include <cstring>

#include "lang/lang.h"
#include "tests/launcher/window/canvas_fixture.h"

namespace {

TEST_F(CanvasTest, DesignCanvasIsLetterBoxedNeverStretched) {
  const struct {
    int w, h;
    float scale, offset_x, offset_y;
  } cases[] = {
      {1366, 768, 1, 0, 0},
      {2732, 1536, 2, 0, 0},
      {1366, 900, 1, 0, 66},        // taller: bands above and below
      {1600, 768, 1, 117, 0},       // wider: bands left and right
      {683, 384, 0.5f, 0, 0},
  };
  for (const auto& c : cases) {
    Make(c.w, c.h);
    EXPECT_FLOAT_EQ(canvas_->scale(), c.scale) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(canvas_->offset_x(), c.offset_x) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(canvas_->offset_y(), c.offset_y) << c.w << "x" << c.h;
  }
}

TEST_F(CanvasTest, WindowPointsMapThroughPixelsToDesignUnits) {
  Make(2732, 1600);  // a high-DPI window of 1366 x 800 points: scale 2, 32 pixels of band
  const SDL_FPoint p = canvas_->DesignPoint(683, 416, 1366, 800);
  EXPECT_FLOAT_EQ(p.x, 683);
  EXPECT_FLOAT_EQ(p.y, 400);
  EXPECT_EQ(canvas_->LineWidth(), 2);
  const SDL_Rect r = canvas_->PixelRect({10.3f, 20.6f, 5, 5});
  EXPECT_EQ(r.x, 20);
  EXPECT_EQ(r.y, 32 + 41);
  EXPECT_EQ(r.w, 10);
}

TEST_F(CanvasTest, FontsOpenAtLeastAtSixPixelsAndFallBackToSans) {
  Make(683, 384);
  EXPECT_EQ(canvas_->PixelSize(5), 6);  // 2.5 rounds to 3, below the minimum
  EXPECT_EQ(canvas_->PixelSize(13), 7);  // 6.5 rounds away from zero
  ASSERT_NE(canvas_->Font(kSerif, 5), nullptr);
  EXPECT_EQ(TTF_FontHeight(canvas_->Font(kSerif, 5)), TTF_FontHeight(canvas_->Font(kSerif, 3)));
  canvas_->font_paths[kSerifBold] = home_ / "missing.ttf";
  EXPECT_NE(canvas_->Font(kSerifBold, 20), nullptr) << "falls back to the sans face";
  canvas_->font_paths[kSans] = "";
  EXPECT_EQ(canvas_->Font(kSerifBold, 21), nullptr);
  EXPECT_EQ(canvas_->Measure(kSerifBold, "Quit", 21), 0);
}

TEST_F(CanvasTest, FitTextShrinksThenCutsWithTwoDots) {
  const std::string word = "Extraordinarily";
  const float full = canvas_->Measure(kSerifBold, word, 18);
  ASSERT_GT(full, 0);
  EXPECT_EQ(canvas_->FitText(word, kSerifBold, 18, full), word);
  EXPECT_EQ(canvas_->FitText("", kSerifBold, 18, 10), "");
  // A box a little narrower: the text is kept and drawn at a smaller recorded size.
  EXPECT_EQ(canvas_->FitText(word, kSerifBold, 18, full * 0.85f), word);
  // Too narrow even at size 11: the longest prefix that fits with "..", at size 18.
  const float box = canvas_->Measure(kSerifBold, "Extra..", 18) + 0.5f;
  EXPECT_EQ(canvas_->FitText(word, kSerifBold, 18, box), "Extra..");
  EXPECT_EQ(canvas_->FitText(word, kSerifBold, 18, 2), "..");
}

TEST_F(CanvasTest, FitTextCutsCjkBetweenCharactersAtItsOwnMinimum) {
  ASSERT_FALSE(canvas_->font_paths[kCjk].empty());
  // 简体中文简体中文: eight ideographs.
  std::string text;
  for (int i = 0; i < 2; ++i) text += "\xE7\xAE\x80\xE4\xBD\x93\xE4\xB8\xAD\xE6\x96\x87";
  const float at13 = canvas_->Measure(kCjk, text, 13);
  EXPECT_EQ(canvas_->FitText(text, kSerif, 16, at13 + 1), text) << "shrinks to 13";
  const std::string cut = canvas_->FitText(text, kSerif, 16, at13 - 1);
  EXPECT_TRUE(cut.ends_with("..")) << cut;
  EXPECT_EQ((cut.size() - 2) % 3, 0u) << "never splits a character: " << cut;
  EXPECT_LE(canvas_->Measure(kCjk, cut, 16), at13 - 1);
}

TEST_F(CanvasTest, WrapBreaksBetweenIdeographsButNotBeforeClosingMarks) {
  const std::string ideograph = "\xE4\xB8\xAD";       // 中
  const std::string comma = "\xEF\xBC\x8C";           // ，
  const std::string full_stop = "\xE3\x80\x82";       // 。
  const float one = canvas_->Measure(kCjk, ideograph, 15);
  const std::string sentence = ideograph + ideograph + comma + ideograph + ideograph + full_stop;
  // Room for two characters a line: a mark is never carried to the start of a line.
  const auto lines = canvas_->WrapText(sentence, 15, one * 2.5f, 0);
  for (const std::string& line : lines) {
    EXPECT_FALSE(line.starts_with(comma) || line.starts_with(full_stop)) << line;
  }
  std::string joined;
  for (const std::string& line : lines) joined += line;
  EXPECT_EQ(joined, sentence);
  EXPECT_GE(lines.size(), 3u);
}

TEST_F(CanvasTest, WrapJoinsTheRestIntoTheLastAllowedLineAndFitsIt) {
  const float width = canvas_->Measure(kSans, "alpha beta", 15) + 1;
  const std::string text = "alpha beta gamma delta epsilon zeta eta theta iota kappa";
  const auto all = canvas_->WrapText(text, 15, width, 0);
  ASSERT_GE(all.size(), 5u);
  EXPECT_EQ(all[0], "alpha beta");
  const auto three = canvas_->WrapText(text, 15, width, 3);
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[0], all[0]);
  EXPECT_EQ(three[1], all[1]);
  std::string rest = all[2];
  for (size_t i = 3; i < all.size(); ++i) rest += " " + all[i];
  EXPECT_EQ(three[2], canvas_->FitText(rest, kSans, 15, width));
  EXPECT_TRUE(three[2].ends_with("..")) << three[2];
  // A single word wider than the line is kept whole.
  EXPECT_EQ(canvas_->WrapText("Incomprehensibilities", 15, 20, 0).size(), 1u);
}

TEST_F(CanvasTest, OverflowReportOnlyOnRequest) {
  env_.Set("UMBRAVEL_TEXT_OVERFLOW", "1");
  ::testing::internal::CaptureStderr();
  canvas_->FitText("Download failed", kSerif, 15, 30);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(err.starts_with("UNFIT launcher " + Lang::Current() + " need=")) << err;
  EXPECT_TRUE(err.ends_with(" box=30 size=11 | Download failed\n")) << err;
  env_.Set("UMBRAVEL_TEXT_OVERFLOW", "0");
  ::testing::internal::CaptureStderr();
  canvas_->FitText("Download failed", kSerif, 15, 30);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(CanvasTest, TextCacheStaysBounded) {
  for (int i = 0; i < 700; ++i) {
    canvas_->DrawText(std::to_string(i) + "%", kSans, palette::kGold, kLeft, false, 10, 10, 13);
  }
  EXPECT_EQ(canvas_->CachedTexts(), Canvas::kTextCacheLimit);
  // The newest texts are still cached: drawing one again adds nothing.
  canvas_->DrawText("699%", kSans, palette::kGold, kLeft, false, 10, 10, 13);
  EXPECT_EQ(canvas_->CachedTexts(), Canvas::kTextCacheLimit);
}

TEST_F(CanvasTest, TextIsDrawnWithItsShadowAndAlignment) {
  canvas_->DrawText("HHHH", kSans, palette::kParchment, kRight, true, 600, 100, 30);
  EXPECT_FALSE(Painted(600, 90, 60, 60)) << "right-aligned text ends at x";
  EXPECT_TRUE(Painted(500, 100, 100, 40));
  bool shadow = false;
  for (int y = 100; y < 150 && !shadow; ++y) {
    for (int x = 500; x < 605 && !shadow; ++x) shadow = Probe(x, y) == Hex(palette::kInk);
  }
  EXPECT_TRUE(shadow);
}

// Downscaling averages by area: a 4x2 picture to 2x1, by hand.
TEST_F(CanvasTest, ImagesShrinkByAreaAveraging) {
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormat(0, 4, 2, 32, SDL_PIXELFORMAT_RGBA32);
  const uint8_t pixels[2][4][4] = {
      {{255, 0, 0, 255}, {0, 0, 255, 255}, {10, 20, 30, 255}, {200, 100, 0, 0}},
      {{255, 0, 0, 255}, {0, 0, 255, 255}, {30, 40, 50, 255}, {0, 0, 0, 255}},
  };
  for (int y = 0; y < 2; ++y) {
    std::memcpy(static_cast<uint8_t*>(source->pixels) + y * source->pitch, pixels[y], 16);
  }
  SDL_Surface* out = ScaleAreaAverage(source, 2, 1);
  ASSERT_NE(out, nullptr);
  const auto* p = static_cast<const uint8_t*>(out->pixels);
  // Left: red and blue in equal parts.
  EXPECT_EQ(p[0], 128);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[2], 128);
  EXPECT_EQ(p[3], 255);
  // Right: three opaque pixels and one transparent one; the transparent colour weighs nothing.
  EXPECT_EQ(p[4], 13);   // (10 + 30 + 0) / 3
  EXPECT_EQ(p[5], 20);   // (20 + 40 + 0) / 3
  EXPECT_EQ(p[6], 27);   // (30 + 50 + 0) / 3
  EXPECT_EQ(p[7], 191);  // 3 / 4 of 255
  SDL_FreeSurface(out);

  ImageSlot slot;
  slot.surface = source;
  canvas_->DrawImage(slot, 255, 10, 10, 2, 1);
  EXPECT_EQ(Probe(10, 10), 0x800080u);
  SDL_Texture* made = slot.texture;
  canvas_->DrawImage(slot, 255, 40, 10, 2, 1);
  EXPECT_EQ(slot.texture, made) << "the same size reuses the scaled texture";
  canvas_->DrawImage(slot, 255, 40, 10, 4, 2);
  EXPECT_NE(slot.width, 2);
}

}  // namespace
