// The process-wide current language code. Worked out on the first call of Lang::Current from
// UMBRAVEL_LANG, the saved choice in launcher.ini, or "en"; afterwards only Lang::SetCurrent
// (start-up and window thread) changes it. Lang::Current is read from any thread: every lookup
// asks it, on the window thread and the updater worker alike.
#pragma once

#include <string>
#include <string_view>

namespace Lang {

// The current code, never empty. The reference stays valid for the life of the process: a code
// that is replaced is never freed. One atomic load once the code is known.
const std::string& Current();

// Makes Normalize(code), or "en" when that is empty, the current code. Neither reloads the
// catalogue (call Lang::Load afterwards) nor saves anything.
void SetCurrent(std::string_view code);

}  // namespace Lang
