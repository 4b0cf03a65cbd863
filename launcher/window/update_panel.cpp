// Launcher::DrawUpdatePanel: the framed update panel at the lower left of the screen. It shows
// the updater's last published state (the Launcher's snapshot): a title by phase, the version
// line with an arrow to the new version, the progress bar with its sweep and pulsing tip, the
// transfer line, a status line, error lines and the patch notes, and sets the Repair link's
// rectangle. The panel grows upwards; its bottom edge stays at y = 728. Main thread.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "lang/lang.h"
#include "lang/text_format.h"
#include "launcher/update/feed/manifest.h"
#include "launcher/update/format.h"
#include "launcher/window/launcher.h"
#include "launcher/window/update_panel.h"
#include "launcher/window/widgets.h"

using namespace palette;
using Phase = update::Updater::Phase;

namespace {

// The x positions in the drawing code are absolute, not offsets from kPanelX: the wells run from
// 62 to 458 inside a panel from 40 to 480. Moving or widening the panel means changing them too.
constexpr float kPanelX = 40, kPanelW = 440, kBottom = 728;

// A text's width as drawn: in the CJK face when the text needs it.
float Width(Canvas& c, int kind, const std::string& text, float size) {
  return c.Measure(c.KindFor(kind, text), text, size);
}

// Both places that draw the link measure and draw these same words, so the clickable rectangle
// fits the text in every language.
std::string RepairWords() { return Lang::Get("launcher.Launcher.repair_files", "Repair files"); }

std::string Installed(const std::string& version) {
  return FormatText(Lang::TFmt("launcher.Launcher.installed", "Installed %s"), version);
}
std::string VersionLine(const std::string& version) {
  return FormatText(Lang::TFmt("launcher.Launcher.version_2", "Version %s"), version);
}

// "v" + the version's label (vNNN) or the plain label (NNN).
std::string V(const update::Updater::State& s, int32_t version) {
  return "v" + update::VersionText(version, s.labels);
}
std::string N(const update::Updater::State& s, int32_t version) {
  return update::VersionText(version, s.labels);
}

// Fills in the words and flags for the phase. A field left alone keeps its default, and an empty
// arrow_to, size or status is simply not drawn; `progress` decides whether the panel gets the bar
// or the one-line status.
void TextsFor(const update::Updater::State& s, UpdatePanelModel& t) {
  t.title_colour = kPaleGold;
  const std::string installed_v = Installed(V(s, s.installed));
  const std::string version_n = VersionLine(N(s, s.installed));
  switch (s.phase) {
    case Phase::Checking:
      t.title = s.repairing ? Lang::Get("launcher.Launcher.repair", "Repair")
                            : Lang::Get("launcher.Launcher.checking_2", "Checking");
      t.version_line = installed_v;
      t.status = !s.outcome.empty() ? s.outcome
                                    : Lang::Get("launcher.Launcher.looking_for_updates",
                                                "Looking for updates…");
      break;
    case Phase::UpToDate:
      t.title = s.just_updated ? Lang::Get("launcher.Launcher.update_complete", "Update complete")
                               : Lang::Get("launcher.Launcher.up_to_date", "Up to date");
      t.version_line = version_n;
      t.status = s.outcome;
      // A finished update keeps its bar, shown full. That turns the status line off, so the
      // outcome is then shown by Activity instead.
      t.progress = s.just_updated;
      break;
    case Phase::UpdateAvailable:
      t.title = Lang::Get("launcher.Launcher.update_available", "Update available");
      t.version_line = installed_v;
      t.arrow_to = V(s, s.latest);
      t.size = update::FormatBytes(s.download_bytes);
      t.status = s.outcome;
      // An outcome, when there is one, takes the place of the invitation to update. The " (full
      // game)" piece carries its own leading space, so leaving it empty leaves no gap behind.
      if (t.status.empty()) {
        const std::string full =
            s.full_install ? Lang::Get("launcher.Launcher.full_game", " (full game)") : "";
        t.status = FormatText(Lang::TFmt("launcher.Launcher.update_to_play_to_download",
                                         "Update to play: %s to download%s"),
                              update::FormatBytes(s.download_bytes), full);
      }
      break;
    case Phase::Downloading:
      t.title = s.repairing ? Lang::Get("launcher.Launcher.repairing", "Repairing")
                            : Lang::Get("launcher.Launcher.downloading", "Downloading");
      // A repair fetches files for the version already installed, so it shows that version alone,
      // with no arrow and no download size.
      t.version_line = s.repairing ? version_n : installed_v;
      if (!s.repairing) {
        t.arrow_to = V(s, s.latest);
        t.size = update::FormatBytes(s.download_bytes);
      }
      t.progress = true;
      break;
    case Phase::Installing:
      t.title = Lang::Get("launcher.Launcher.installing_2", "Installing");
      t.version_line = installed_v;
      t.arrow_to = V(s, s.latest);
      t.progress = true;
      break;
    case Phase::Verifying:
      t.title = Lang::Get("launcher.Launcher.checking_files", "Checking files");
      t.version_line = version_n;
      t.progress = true;
      break;
    case Phase::Failed:
      t.title = Lang::Get("launcher.Launcher.update_failed", "Update failed");
      t.title_colour = kScarlet;
      // The arrow stays only if the failure left a newer version to reach; with installed equal to
      // latest there is just the plain version.
      t.version_line = s.installed < s.latest ? installed_v : version_n;
      if (s.installed < s.latest) t.arrow_to = V(s, s.latest);
      break;
    case Phase::Offline:
      t.title = Lang::Get("launcher.Launcher.offline", "Offline");
      t.title_colour = kAsh;
      t.version_line = version_n;
      t.status = Lang::Get("launcher.Launcher.could_not_check_for_updates",
                           "Could not check for updates: you can still play");
      break;
    case Phase::Idle:
      break;
  }
}

// The notes within a budget of three lines for all of them; `column` gets the label column.
std::vector<UpdatePanelModel::NoteLine> NoteLines(Canvas& c, const update::Updater::State& s, float& column) {
  column = 46;
  // The column is sized over all the notes, even those the line budget drops below. A widest label
  // of 30 gives a column of 50.
  for (const auto& [version, note] : s.notes) {
    column = std::max(column, Width(c, kSans, V(s, version), 13) + 20);
  }
  std::vector<UpdatePanelModel::NoteLine> lines;
  constexpr int kBudget = 3;
  for (const auto& [version, note] : s.notes) {
    // What earlier notes used is taken off the budget: if the first wraps to two lines, the second
    // is given one and a third is not shown.
    const int left = kBudget - static_cast<int>(lines.size());
    if (left <= 0) break;
    // The text is drawn from column + 72, so this width ends it at x = 448, ten units inside the
    // well's right edge.
    const std::vector<std::string> wrapped = c.WrapText(note, 13, 376 - column, left);
    for (size_t i = 0; i < wrapped.size(); ++i) {
      // Only a note's first line carries the label; DrawNotes takes an empty label as a
      // continuation and draws no diamond either.
      lines.push_back({i == 0 ? V(s, version) : "", wrapped[i]});
    }
  }
  return lines;
}

// The overall fraction the bar shows, 0..1.
float Fraction(const update::Updater::State& s) {
  // A negative s.fraction means none was given, and the byte counts stand in: 30 done of 120 is
  // 0.25. With no total yet the bar is empty.
  double f = 0;
  if (s.phase == Phase::UpToDate) {
    f = 1;
  } else if (s.fraction >= 0) {
    f = s.fraction;
  } else if (s.total > 0) {
    f = static_cast<double>(s.done) / static_cast<double>(s.total);
  }
  return static_cast<float>(std::clamp(f, 0.0, 1.0));
}

// `reserved`: room kept free at the box's right end (for the Repair link), in design units.
void DrawVersionBox(Canvas& c, const UpdatePanelModel& t, float top, float reserved) {
  const Rect box{62, top + 50, 396, 36};
  DrawWell(c, box);
  DrawOutline(c, kUmber, 255, {61, top + 49, 398, 38});
  // The size and the Repair link share the right end, so the wider need wins. The 34 for the arrow
  // is the 10 before it plus the 24 from its start to the new version's text.
  const float a = std::max(t.size.empty() ? 0 : Width(c, kSans, t.size, 13) + 12, reserved);
  const float b = t.arrow_to.empty() ? 0 : Width(c, kSerif, t.arrow_to, 15) + 34;
  // Text runs from 74 to 446, hence 372. With a size 40 wide (a = 52) and a new version 60 wide (b
  // = 94), the line may take 226: it ends by 300, the new version by 394, and the size begins at
  // 406.
  const std::string line = c.FitText(t.version_line, kSerif, 15, 372 - a - b);
  const float text_y = c.CapCenterY(kSerif, box.y, box.h, 15);
  c.DrawText(line, kSerif, kParchment, kLeft, true, 74, text_y, 15);
  if (!t.arrow_to.empty()) {
    const float width = Width(c, kSerif, line, 15);
    const float x0 = width > 0 ? 74 + width + 10 : 84;
    const float y = box.y + box.h / 2;
    c.Fill({x0, y - 0.8f, 11, 1.6f}, kGold, 255);
    DrawPolygon(c, {{x0 + 10, y - 4}, {x0 + 14.4f, y}, {x0 + 10, y + 4}}, kPaleGold);
    c.DrawText(t.arrow_to, kSerif, kPaleGold, kLeft, true, x0 + 24, text_y, 15);
  }
  if (!t.size.empty()) {
    c.DrawText(t.size, kSans, kAsh, kRight, false, 446, c.CapCenterY(kSans, box.y, box.h, 13), 13);
  }
}

void DrawBar(Canvas& c, const update::Updater::State& s, float y, float f, Uint32 ms) {
  DrawWell(c, {62, y, 396, 20});
  DrawOutline(c, kUmber, 255, {61, y - 1, 398, 22});
  // The fill is inset by 3 on each side of the 396 wide well, leaving 390. Rounding down keeps its
  // edge on whole units: 0.5 gives 195, and below 1 nothing is drawn.
  const float w = std::floor(f * 390);
  if (w >= 1) {
    c.FillGradient({65, y + 3, w, 14}, kScarlet, 245, kEmber, 245);
    c.HLine(65, y + 3, w, MakeColour(223, 121, 87));
    c.HLine(65, y + 16, w, kInk, 160);
  }
  const bool complete = s.phase == Phase::UpToDate;
  if (!complete && w >= 12) {
    // A 28 wide band crosses the filled part every 1800 ms, starting hidden left of it at 37 and
    // leaving at 65 + w. The next line clips it to the fill. With w = 195 and 900 ms gone, x is
    // 148.5.
    const float x = 37 + static_cast<float>(ms % 1800) / 1800 * (w + 28);
    const float from = std::max(x, 65.0f), to = std::min(x + 28, 65 + w);
    if (to > from) c.Fill({from, y + 4, to - from, 12}, kPaleGold, 46);
  }
  if (f > 0 && f < 1) {
    // The tip swells between 4.2 and 5.8, one full pulse taking about 1.6 seconds (2π × 260 ms).
    const float radius = complete ? 5 : 5 + 0.8f * std::sin(static_cast<float>(ms) / 260);
    DrawDiamond(c, 65 + w, y + 10, radius, kPaleGold);
  }
}

// The activity line: what the job does now, and the item in hand.
std::string Activity(const update::Updater::State& s) {
  // The early returns keep the separator from standing alone when either the status or the item is
  // empty.
  if (s.phase == Phase::UpToDate) return s.outcome;
  if (s.item.empty()) return s.status;
  if (s.status.empty()) return s.item;
  return s.status + "  ·  " + s.item;
}

// Both strings are left untouched in phases without a case, and `right` also when no time is
// known, so the caller must pass them in empty. MakeUpdatePanel calls this only when the bar is
// shown.
void TransferTexts(const update::Updater::State& s, std::string& left, std::string& right) {
  switch (s.phase) {
    case Phase::Downloading:
    case Phase::Verifying: {
      left = update::FormatBytes(s.done) + " of " + update::FormatBytes(s.total);
      // Without a meaningful rate the time left is withheld as well, and the word for connecting
      // stands in for both.
      if (!update::RateWorthShowing(s.rate)) {
        right = Lang::Get("launcher.Launcher.connecting", "Connecting…");
        break;
      }
      right = update::FormatRate(s.rate);
      const std::string time = update::FormatSeconds(s.seconds_left);
      if (!time.empty()) {
        right += "  ·  " + FormatText(Lang::TFmt("launcher.Launcher.left", "%s left"), time);
      }
      break;
    }
    case Phase::Installing: {
      // Three files done of ten is still unpacking; ten of ten is the swap. A total of 0 also gets
      // the swap text.
      left = s.files_total > 0 && s.files_done < s.files_total
                 ? Lang::Get("launcher.Launcher.unpacking_the_files_safely_aside",
                             "Unpacking the files safely aside")
                 : Lang::Get("launcher.Launcher.swapping_them_in_then_cleaning",
                             "Swapping them in, then cleaning up");
      const std::string time = update::FormatSeconds(s.seconds_left);
      if (!time.empty()) {
        right = FormatText(Lang::TFmt("launcher.Launcher.about_left", "about %s left"), time);
      }
      break;
    }
    case Phase::UpToDate:
      left = FormatText(Lang::TFmt("launcher.Launcher.downloaded", "%s downloaded"),
                        update::FormatBytes(s.download_bytes));
      break;
    default:
      break;
  }
}

// The bar, the percentage with the activity line, and the transfer line; from `y` down.
void DrawProgress(Canvas& c, const update::Updater::State& s, const UpdatePanelModel& m, float y,
                  Uint32 ms) {
  DrawBar(c, s, y, m.fraction, ms);
  const float row = y + 30;
  c.DrawText(m.percent, kSerifBold, kPaleGold, kRight, true, 456,
             c.CapCenterY(kSerifBold, row, 20, 14), 14);
  // Room is kept for "100%" rather than the current percentage, so the activity text is not cut at
  // a different place as digits are added. It ends at least 10 units before the widest percentage.
  const float activity_box = 396 - (Width(c, kSerifBold, "100%", 14) + 10) - 4;
  c.DrawText(c.FitText(m.activity, kSans, 13, activity_box), kSans, kAsh, kLeft, false, 64,
             c.CapCenterY(kSans, row, 20, 13), 13);
  const float text_y = c.CapCenterY(kSans, row + 20, 22, 13);
  const float right_w = m.transfer_right.empty() ? 0 : Width(c, kSans, m.transfer_right, 13) + 12;
  c.DrawText(c.FitText(m.transfer_left, kSans, 13, 396 - right_w - 4), kSans, kParchment, kLeft,
             false, 64, text_y, 13);
  c.DrawText(m.transfer_right, kSans, kPaleGold, kRight, false, 456, text_y, 13);
}

}  // namespace

bool Launcher::RepairOffered() const {
  // The test for an updater must come first, as Busy is called through it. Busy is asked of the
  // updater itself, while the phase comes from the snapshot, which may be older.
  return updater && state.can_repair && !updater->Busy() && state.phase == Phase::UpToDate;
}

// Works out everything the panel shows, and its height, before anything is drawn: the panel grows
// upwards, so its top is known only once the lines are counted. TextsFor must run first, since the
// status line, the progress fields and the height depend on what it sets.
UpdatePanelModel MakeUpdatePanel(Canvas& c, const update::Updater::State& s) {
  UpdatePanelModel m;
  TextsFor(s, m);
  m.status_line = !m.progress && !m.status.empty();
  // Said again in the language of this frame: the player may have changed it since the failure.
  if (s.phase == Phase::Failed || s.phase == Phase::Offline) {
    m.errors = c.WrapText(s.failure.Text(), 13, 380, 2);
  }
  m.notes = NoteLines(c, s, m.column);
  if (m.progress) {
    m.fraction = Fraction(s);
    char percent[16];
    // The percentage rounds down, so 0.996 shows 99%. The small addition keeps a product that
    // falls a hair short, such as 28.99998, from showing as 28.
    std::snprintf(percent, sizeof percent, "%d%%", static_cast<int>(m.fraction * 100 + 0.0001f));
    m.percent = percent;
    m.activity = Activity(s);
    TransferTexts(s, m.transfer_left, m.transfer_right);
  }
  float height = m.progress ? 172 : m.status_line ? 118 : 86;
  if (!m.errors.empty()) height += 18 * static_cast<float>(m.errors.size()) + 12;
  if (!m.notes.empty()) height += 18 * static_cast<float>(m.notes.size()) + 50;
  height += 22;
  m.panel = {kPanelX, kBottom - height, kPanelW, height};
  return m;
}

namespace {

// Below the version box: the progress block, or the status line; then the error lines. Gives
// the y where the notes' header may begin.
float DrawActivity(Canvas& c, const update::Updater::State& s, const UpdatePanelModel& m, float y,
                   Uint32 ms) {
  if (m.progress) {
    DrawProgress(c, s, m, y + 14, ms);
    // The 86 is the gap of 14, then 30 for the bar and the space under it, then rows of 20 and 22.
    y += 86;
  } else if (m.status_line) {
    y += 12;
    DrawDiamond(c, 66, y + 10, 3.5f, kGold);
    c.DrawText(c.FitText(m.status, kSans, 13, 380), kSans, kPaleGold, kLeft, false, 77,
               c.CapCenterY(kSans, y, 20, 13), 13);
    y += 20;
  }
  if (!m.errors.empty()) {
    y += 12;
    // One diamond marks the whole message; its wrapped lines follow without one.
    DrawDiamond(c, 66, y + 9, 3.5f, kScarlet);
    for (const std::string& line : m.errors) {
      c.DrawText(line, kSans, kScarlet, kLeft, false, 77, c.CapCenterY(kSans, y, 18, 13), 13);
      y += 18;
    }
  }
  return y;
}

// The notes' header with the Repair link (its rectangle in `repair`), and the note lines.
void DrawNotes(Canvas& c, const update::Updater::State& s, const UpdatePanelModel& m, float y,
               bool offer_repair, bool repair_hovered, Rect& repair) {
  const float header = y + 18;
  const std::string heading = s.phase == Phase::UpToDate
                                  ? Lang::Get("launcher.Launcher.what_s_new", "What's new")
                                  : Lang::Get("launcher.Launcher.patch_notes", "Patch notes");
  c.DrawText(heading, kSerifBold, kGold, kLeft, true, 64, c.CapCenterY(kSerifBold, header, 22, 13),
             13);
  float line_end = 458;
  if (offer_repair) {
    const std::string words = RepairWords();
    const float t = Width(c, kSerifBold, words, 13);
    // The words end at 456, so the rectangle reaches 2 units past them on the right and 6 on the
    // left. The rule beside the heading stops 10 short of it.
    repair = {458 - t - 8, header, t + 8, 22};
    c.DrawText(words, kSerifBold, repair_hovered ? kPaleGold : kGold, kRight, true, 456,
               c.CapCenterY(kSerifBold, header, 22, 13), 13);
    line_end = repair.x - 10;
  }
  const float heading_w = Width(c, kSerifBold, heading, 13);
  const float line_start = heading_w > 0 ? 64 + heading_w + 12 : 76;
  // Long translations can leave no room between heading and link; the rule is then left out rather
  // than given a negative length.
  if (line_end > line_start) c.HLine(line_start, header + 11, line_end - line_start, kUmber, 170);

  y = header + 32;
  DrawWell(c, {62, y - 6, 396, static_cast<float>(m.notes.size()) * 18 + 12});
  for (const UpdatePanelModel::NoteLine& line : m.notes) {
    const float text_y = c.CapCenterY(kSans, y, 18, 13);
    if (!line.label.empty()) {
      DrawDiamond(c, 72, y + 9, 3, kGold);
      c.DrawText(line.label, kSans, kPaleGold, kLeft, false, 80, text_y, 13);
    }
    // NoteLines made the column at least 20 wider than each label, so a label starting at 80 ends
    // at least 12 before this text.
    c.DrawText(line.text, kSans, kAsh, kLeft, false, m.column + 72, text_y, 13);
    y += 18;
  }
}

}  // namespace

void Launcher::DrawUpdatePanel(Canvas& c) {
  // Cleared before the early return, so a link that is not drawn this frame leaves no old
  // rectangle behind.
  repair_rect = {};
  if (state.phase == Phase::Idle) return;
  const UpdatePanelModel m = MakeUpdatePanel(c, state);
  const float top = m.panel.y;
  // The shadow, offset by 6 and 8, has to be drawn before the panel that covers most of it.
  c.Fill({m.panel.x + 6, top + 8, m.panel.w, m.panel.h}, kInk, 110);
  c.FillGradient(m.panel, kWine, 226, kNight, 238);
  DrawFrame(c, m.panel, false);
  c.DrawText(Lang::Get("launcher.Launcher.game_update", "Game Update"), kSerifBold, kGold, kLeft,
             true, 64, top + 22, 13);
  c.DrawText(c.FitText(m.title, kSerifBold, 13, 237.6f), kSerifBold, m.title_colour, kRight, true,
             456, top + 22, 13);

  const bool repair = RepairOffered();
  const bool repair_hovered = hover == kHitRepair;
  // Without notes there is no header to hold the Repair link: it takes the version box's right
  // end, where nothing else stands while the game is up to date, drawn as words to click.
  const bool link_in_box = repair && m.notes.empty();
  const float link_w = Width(c, kSerifBold, RepairWords(), 13);
  DrawVersionBox(c, m, top, link_in_box ? link_w + 12 : 0);
  if (link_in_box) {
    // Four units wider than the words on each side, and 22 high, centred in the 36 high box (50 +
    // 7 from the top).
    repair_rect = {446 - link_w - 4, top + 57, link_w + 8, 22};
    c.DrawText(RepairWords(), kSerifBold, repair_hovered ? kPaleGold : kGold, kRight, true, 446,
               c.CapCenterY(kSerifBold, top + 50, 36, 13), 13);
  }
  const float y = DrawActivity(c, state, m, top + 86, ticks());
  // DrawNotes sets repair_rect only when there are notes, and the version box only when there are
  // none, so the two never compete for it.
  if (!m.notes.empty()) DrawNotes(c, state, m, y, repair, repair_hovered, repair_rect);
}
