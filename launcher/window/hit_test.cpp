// Launcher::HitTest: what a design point is over, for the pointer and the clicks. The same
// rectangles as the layout, in the order they lie on top of one another: the warning dialog
// blocks everything, an open list lies over the rows below it. Main thread.
#include "launcher/window/launcher.h"

namespace {

bool Inside(const Rect& r, float x, float y) { return r.w > 0 && r.h > 0 && r.Contains(x, y); }

}  // namespace

Hit Launcher::HitTest(float x, float y, int& item) {
  Layout();
  item = -1;
  if (warning_shown) {  // the dialog blocks everything else
    if (Inside(rects[kWarningStay], x, y)) return kHitStay;
    if (Inside(rects[kWarningOriginal], x, y)) return kHitUseOriginal;
    return kHitNothing;
  }
  if (open_list != kNoList) {
    for (size_t i = 0; i < list_rows.size(); ++i) {
      if (Inside(list_rows[i], x, y)) {
        item = static_cast<int>(i);
        return kHitListRow;
      }
    }
  }
  static constexpr std::pair<Element, Hit> kTop[] = {
      {kLanguageSelector, kHitLanguage}, {kClose, kHitClose},        {kMinimise, kHitMinimise},
      {kVersionRow, kHitVersion},        {kResolutionRow, kHitResolution}, {kDisplayRow, kHitDisplay}};
  for (const auto& [element, hit] : kTop) {
    if (Inside(rects[element], x, y)) return hit;
  }
  if (choices.edition == kEmberwake) {
    if (Inside(rects[kAdvancedFold], x, y)) return kHitFold;
    for (int i = 0; choices.advanced && i < 6; ++i) {
      if (Inside(rects[kFirstSwitch + i], x, y)) return static_cast<Hit>(kHitFirstSwitch + i);
    }
  }
  if (Inside(rects[kNoticeSwitch], x, y)) return kHitNoticeSwitch;
  if (Inside(rects[kStartButton], x, y)) {
    return StartMode() == kDisabled ? kHitNothing : kHitStart;  // a disabled button is inert
  }
  if (RepairOffered() && Inside(rects[kRepairButton], x, y)) return kHitRepair;
  if (Inside(rects[kQuitButton], x, y)) return kHitQuit;
  if (Inside(rects[kSignIn], x, y)) {
    return SignInSplit() && x >= rects[kSignInRight].x ? kHitPasteKey : kHitSignIn;
  }
  return kHitNothing;
}
