#include "launcher/window/canvas.h"

#include <algorithm>
#include <cstring>

#include "lang/lang.h"
#include "launcher/window/text_units.h"
#include "launcher/window/widgets.h"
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

// A translation row of any length: the rows are written into a language folder as a publisher's
// file would ship them, loaded, fitted in the boxes where the window draws such labels, and drawn.
class LongRowTest : public CanvasTest {
 protected:
  void TearDown() override {
    Lang::Clear();
    Lang::SetCurrent("en");
    CanvasTest::TearDown();
  }

  // The text the window would show for `key` with `row` as its translation.
  std::string Loaded(const std::string& key, const std::string& row) {
    testing_support::WriteText(home_ / "lang/pt-BR/zz-publisher.tsv", key + "\t" + row + "\n");
    Lang::SetCurrent("pt-BR");
    Lang::Load(home_ / "lang", "pt-BR");
    return Lang::Get(key.c_str(), "English");
  }

  // Whether "<beginning>.." fits at `size` in `box`, measured in the face it is drawn with.
  bool Fits(int kind, const std::string& beginning, float size, float box) {
    const std::string text = beginning + "..";
    return canvas_->Measure(canvas_->KindFor(kind, text), text, size) <= box;
  }
};

TEST_F(LongRowTest, ARowOfAnyLengthIsCutToTheLongestBeginningThatFits) {
  // Repeated to each length; every case is cut, none fits whole even at the smallest size.
  const struct {
    const char* name;
    std::string unit;
    std::string tail;  // after the repeats
  } texts[] = {
      {"Portuguese words", "Baixar o jogo inteiro de novo ", ""},
      {"Korean: the CJK face", "\xEA\xB2\x8C\xEC\x9E\x84 \xEB\x8B\xA4\xEC\x8B\x9C \xEB\xB0\x9B\xEA\xB8\xB0 ", ""},
      // Measured in the CJK face whole, cut in the Latin one: the face changes along the cut.
      {"Latin ending in Korean", "Emberwake ", "\xED\x95\x9C"},
      {"combining accents, never cut from their letter", "e\xCC\x81", ""},
      {"one long word", "x", ""},
  };
  const struct {
    const char* widget;
    int kind;
    float size, box;
  } boxes[] = {
      {"button", kSerifBold, 16, 118 - 16},
      {"drop-down row", kSerif, 15, 364 - 36 - 24},
      {"status line", kSans, 13, 364 - 16},
  };
  for (const size_t length : {size_t{1} << 10, size_t{16} << 10, size_t{256} << 10, size_t{1} << 20}) {
    for (const auto& t : texts) {
      std::string row;
      while (row.size() + t.unit.size() + t.tail.size() <= length) row += t.unit;
      row += t.tail;
      const std::string text = Loaded("launcher.Launcher.quit", row);
      ASSERT_EQ(text, row) << t.name << ": the row was not loaded";
      const std::vector<size_t> cuts = CutPoints(text);
      for (const auto& b : boxes) {
        SCOPED_TRACE(std::string(t.name) + ", " + std::to_string(length) + " bytes, " + b.widget);
        const std::string fitted = canvas_->FitText(text, b.kind, b.size, b.box);
        ASSERT_TRUE(fitted.ends_with("..")) << fitted;
        const std::string beginning = fitted.substr(0, fitted.size() - 2);
        ASSERT_TRUE(text.starts_with(beginning)) << fitted;
        const auto cut = std::lower_bound(cuts.begin(), cuts.end(), beginning.size());
        ASSERT_TRUE(cut != cuts.end() && *cut == beginning.size()) << "cut inside a character";
        EXPECT_TRUE(beginning.empty() || Fits(b.kind, beginning, b.size, b.box)) << fitted;
        EXPECT_FALSE(Fits(b.kind, text.substr(0, cut[1]), b.size, b.box))
            << "a longer beginning fits too: " << fitted;
        EXPECT_EQ(canvas_->FitText(text, b.kind, b.size, b.box), fitted) << "kept, and the same";
      }
    }
  }
}

// The description's three lines: the first two as the whole paragraph wraps, the third the rest
// joined and cut, though the rest is not wrapped line by line (it cannot show).
TEST_F(LongRowTest, ALongParagraphKeepsItsLinesAndItsCutLastLine) {
  const struct {
    const char* name;
    std::string unit;
  } texts[] = {
      {"Portuguese words", "O jogo remasterizado: personagens mais n\xC3\xADtidos e clima. "},
      // No spaces: a line break joins the rest with one, which a cut could show.
      {"Chinese ideographs", "\xE9\x87\x8D\xE5\x88\xB6\xE7\x89\x88\xE6\xB8\xB8\xE6\x88\x8F\xEF\xBC\x8C"},
      {"one long word first", std::string(5000, 'x') + " and then words"},
  };
  for (const auto& t : texts) {
    SCOPED_TRACE(t.name);
    std::string row;
    while (row.size() < (64u << 10)) row += t.unit;
    const std::string text =
        Loaded("launcher.Launcher.the_remastered_game_sharper_characters", row);
    const auto all = canvas_->WrapText(text, 13, 364, 0);
    ASSERT_GT(all.size(), 3u);
    std::string rest = all[2];
    for (size_t i = 3; i < all.size(); ++i) rest += " " + all[i];
    const std::vector<std::string> expected = {all[0], all[1],
                                               canvas_->FitText(rest, kSans, 13, 364)};
    EXPECT_EQ(canvas_->WrapText(text, 13, 364, 3), expected);
    const std::vector<std::string> one = {canvas_->FitText(text, kSans, 13, 364)};
    EXPECT_EQ(canvas_->WrapText(text, 13, 364, 1), one) << "all of it joined into one line";
  }
}

TEST_F(LongRowTest, ALongLabelIsDrawnInsideItsButton) {
  std::string row;
  while (row.size() < (1u << 20)) row += "Baixar o jogo inteiro de novo ";
  const std::string text = Loaded("launcher.Launcher.quit", row);
  const Rect button{100, 100, 118, 50};
  DrawButton(*canvas_, text, false, false, false, button);
  EXPECT_TRUE(Painted(110, 110, 98, 30)) << "a label is drawn";
  EXPECT_FALSE(Painted(224, 96, 300, 58)) << "the label stays inside its box and its corners";
}

TEST_F(CanvasTest, FittedAndWrappedTextsAreKeptAndStayBounded) {
  canvas_->FitText("Download failed", kSerif, 15, 30);
  canvas_->WrapText("Download failed", 13, 30, 1);  // fits its last line too
  const size_t kept = canvas_->CachedFits();
  EXPECT_EQ(kept, 3u);
  canvas_->FitText("Download failed", kSerif, 15, 30);
  canvas_->WrapText("Download failed", 13, 30, 1);
  EXPECT_EQ(canvas_->CachedFits(), kept) << "the next frame finds both";
  canvas_->FitText("Download failed", kSerif, 15, 31);
  EXPECT_EQ(canvas_->CachedFits(), kept + 1) << "another box is another fitting";
  // A download's counts change every frame: the kept texts stay bounded.
  for (int i = 0; i < 700; ++i) {
    canvas_->FitText(std::to_string(i) + " files left", kSans, 13, 30);
    canvas_->WrapText(std::to_string(i) + " files left", 13, 30, 1);
  }
  EXPECT_LE(canvas_->CachedFits(), 2 * Canvas::kFitCacheLimit);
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
