// Where everything on the main screen is (Launcher::Layout), and what the option lists hold.
// Design units of the 1366 x 768 canvas. Main thread.

#include <algorithm>
#include <cstdlib>

#include "lang/lang.h"
#include "lang/text_format.h"
#include "launcher/launch_settings.h"
#include "launcher/window/launcher.h"

namespace {

// The column sits 28 inside both panel edges: 906 + 28 = 934 and 1326 - 28 = 1298. Layout writes
// some of these edges as plain numbers (934, 1066 + 232, 1122 + 176), so a change here has to be
// carried over there.
constexpr float kPanelX = 906, kPanelW = 420, kColumnX = 934, kColumnW = 364;

// The logo's drawn size: 336 wide, at most 105 high; 336 x 74 when there is no logo.
void LogoSize(const ImageSlot& logo, float& w, float& h) {
  w = 336;
  h = 74;
  if (!logo.Drawable() || logo.surface->h <= 0) return;
  // Scales to the full width first. If that is too tall, both sides shrink by the same factor: a
  // 400 x 200 image gives 336 x 168, then 210 x 105.
  h = static_cast<float>(logo.surface->h) * 336 / static_cast<float>(logo.surface->w);
  if (h > 105) {
    w = 105 / h * 336;
    h = 105;
  }
}

}  // namespace

// Looks at the first character alone, so "1" and "10" both count, while an unset or empty variable
// does not. OptionLabels, CurrentIndex and Choose all pass this answer to PickerLanguages, which
// keeps their row numbers in step.
bool TestLanguagesOffered() {
  const char* value = std::getenv("UMBRAVEL_LANG_TEST");
  return value && value[0] == '1';
}

// Rebuilds every rectangle from the current choices, logo and open list, so it has to run again
// after any of these change and before a rectangle is used.
void Launcher::Layout() {
  float logo_w = 336;
  LogoSize(logo, logo_w, logo_height);
  const float L = logo_height;
  // A tall logo pushes the rows down: height 74 gives 0, the limit of 105 gives 16. Parts placed
  // without s, such as the buttons at 652, stay where they are.
  const float s = shift = std::max(L + 76 + 6 + 41 - 212, 0.0f);
  const float g = s + 228;
  // Elements not placed below, such as the notice or a closed list, keep an empty rectangle
  // instead of one from an earlier layout.
  for (Rect& r : rects) r = {};
  rects[kPanel] = {kPanelX, 40, kPanelW, 688};
  rects[kMinimise] = {1250, 54, 26, 26};
  rects[kClose] = {1284, 54, 26, 26};
  rects[kLogo] = {kPanelX + (kPanelW - logo_w) / 2, 76, logo_w, L};
  rects[kVersionRow] = {kColumnX, g + 22, kColumnW, 36};
  rects[kResolutionRow] = {kColumnX, g + 88, kColumnW, 36};
  rects[kDisplayRow] = {kColumnX, g + 154, kColumnW, 36};
  rects[kDescription] = {kColumnX, s + 432, kColumnW, 54};
  rects[kStatusLine] = {kColumnX, s + 492, kColumnW, 20};
  rects[kAdvancedFold] = {kColumnX, s + 526, kColumnW, 26};
  rects[kQuitButton] = {934, 652, 118, 50};
  rects[kStartButton] = {1066, 652, 232, 50};
  rects[kLanguageSelector] = {1090, 8, 236, 24};
  rects[kSignIn] = {kColumnX, 594, kColumnW, 40};
  rects[kSignInLeft] = {kColumnX, 594, 176, 40};
  rects[kSignInRight] = {1122, 594, 176, 40};
  rects[kRepairButton] = repair_rect;  // placed by the update panel when it was last drawn
  rects[kWarningBox] = {403, 250, 560, 268};
  rects[kWarningStay] = {691, 446, 244, 46};
  rects[kWarningOriginal] = {431, 446, 244, 46};

  // The open Advanced fold pushes the lower part up over the description.
  float d = 20;
  // Chosen so that the shift cancels out: c is s + 68, which puts the switch rows at 492, 524 and
  // 556. The last ends at 586, 8 above the sign-in row at 594.
  const float c = choices.advanced ? s + 560 + 64 + 28 + 10 - 594 : 0;
  if (choices.advanced) {
    Rect& fold = rects[kAdvancedFold];
    fold.y = s + 526 - c;
    Rect& status = rects[kStatusLine];
    status.y = fold.y - 32;
    rects[kDescription].h = std::max(status.y - 4 - (s + 432), 0.0f);
    // The raised status line lies at 426 and needs 8 free units below the display row, which ends
    // at s + 418. With no shift it just fits; any shift hides it, and d = 0 gives its height back.
    if (status.y < rects[kDisplayRow].y + 36 + 8) {
      status.h = 0;
      d = 0;
    }
  }
  const float t = s + 40 + 520 - c;
  for (int i = 0; i < 6; ++i) {
    // Two columns filled row by row: switch 3 is the right one in the second row. The order
    // matches SwitchField and the script's "check" numbers.
    rects[kFirstSwitch + i] = {i % 2 ? 1116.0f : kColumnX, t + 32 * static_cast<float>(i / 2), 176, 30};
  }

  // The notice for a run that started in Original and stays there.
  if (started_in_original && choices.edition == kOriginal && !left_original) {
    rects[kDescription].h = 36;
    rects[kStatusLine].y = s + 432 + 36 + 6;
    const float h = s + 432 + 36 + 6 + d + 6;
    // The notice is centred between the status line and 584. With the fold closed and no shift, h
    // is 500 and m is 62, so the box runs from 511 to 573. Below 58 both notice rectangles stay
    // empty.
    const float m = std::min(584 - h, 62.0f);
    if (m >= 58) {
      rects[kNoticeBox] = {kColumnX, h + (584 - h - m) / 2, kColumnW, m};
      rects[kNoticeSwitch] = {942, rects[kNoticeBox].y + m - 6 - 28, 348, 28};
    }
  }

  // Cleared before the early return, so a closed list leaves no rows behind and the script's
  // "option" step fails on it.
  list_rows.clear();
  if (open_list == kNoList) return;
  const Rect anchor = open_list == kLanguageList ? rects[kLanguageSelector]
                                                 : rects[RowOf(open_list)];
  const size_t n = OptionLabels(open_list).size();
  // Rows of 32 plus a margin of 4 above and below. Three display modes take 104, from 422 to 526
  // under an unshifted row. A list that would pass 760 opens above its anchor instead.
  const float u = static_cast<float>(n) * 32 + 8;
  float y = anchor.y + anchor.h + 4;
  if (u + y > 760) y = anchor.y - 4 - u;
  rects[kListBox] = {anchor.x, y, anchor.w, u};
  for (size_t i = 0; i < n; ++i) {
    list_rows.push_back({anchor.x + 4, y + 4 + 32 * static_cast<float>(i), anchor.w - 8, 32});
  }
}

// The position of a label is the index that CurrentIndex returns and Choose accepts, so the three
// must keep the same order.
std::vector<std::string> Launcher::OptionLabels(OpenList list) {
  switch (list) {
    case kVersionList:
      return {Lang::Get("launcher.Launcher.emberwake", "Emberwake"),
              Lang::Get("launcher.Launcher.original", "Original")};
    case kResolutionList: {
      std::vector<std::string> labels;
      for (Size size : OfferedResolutions(choices, desktop)) {
        std::string label = SizeLabel(size);
        if (choices.edition == kOriginal && size.width == 1366) {
          label += Lang::Get("launcher.Launcher.wide", "  (wide)");
        } else if (choices.edition == kEmberwake && size == desktop) {
          label += Lang::Get("launcher.Launcher.your_display", "  (your display)");
        } else if (choices.edition == kEmberwake && size == Size{1024, 768}) {
          label += Lang::Get("launcher.Launcher.four_three", "  (4:3)");
        }
        labels.push_back(label);
      }
      return labels;
    }
    case kDisplayList:
      return {Lang::Get("launcher.Launcher.windowed", "Windowed"),
              Lang::Get("launcher.Launcher.borderless_fullscreen", "Borderless fullscreen"),
              Lang::Get("launcher.Launcher.fullscreen", "Fullscreen")};
    case kLanguageList: {
      std::vector<std::string> labels;
      for (const Lang::Language& l : Lang::PickerLanguages(TestLanguagesOffered())) {
        labels.push_back(l.native_name);
      }
      return labels;
    }
    default:
      return {};
  }
}

int Launcher::CurrentIndex(OpenList list) {
  switch (list) {
    case kVersionList: return choices.edition == kOriginal ? 1 : 0;
    // The mode number doubles as the row number. The clamp keeps a stored value outside 0 to 2 on
    // a real row.
    case kDisplayList: return std::clamp(choices.display_mode, 0, 2);
    case kResolutionList: return SnapResolution(choices, desktop);
    case kLanguageList: {
      const auto languages = Lang::PickerLanguages(TestLanguagesOffered());
      for (size_t i = 0; i < languages.size(); ++i) {
        if (Lang::Current() == languages[i].code) return static_cast<int>(i);
      }
      // A current language that the picker does not offer falls back to the first row.
      return 0;
    }
    default: return 0;
  }
}

std::string Launcher::RowValue(OpenList list) {
  // For Emberwake in borderless mode the row names the desktop's size rather than the stored
  // resolution, except when 1024 x 768 is chosen. The stored choice itself is not changed.
  if (list == kResolutionList && choices.edition == kEmberwake &&
      choices.display_mode == kBorderless && choices.emberwake_resolution != Size{1024, 768}) {
    return FormatText(Lang::TFmt("launcher.Launcher.your_display_2", "Your display  (%s)"),
                      SizeLabel(desktop));
  }
  const std::vector<std::string> labels = OptionLabels(list);
  const int index = CurrentIndex(list);
  // An empty list or an index outside it gives an empty text instead of a read past the end.
  return index >= 0 && index < static_cast<int>(labels.size()) ? labels[static_cast<size_t>(index)]
                                                                : std::string();
}
