// Pseudo-localisation: the text of the two test languages, made from the English text so that
// untranslated strings, clipped layouts and missing fonts show up without a real translation.
// "xx" accents letters and pads the text by about 40 %; "xx-cjk" uses full-width letters between
// CJK brackets. Called by Lang::Get for those languages. Pure function, any thread.
#pragma once

#include <string>
#include <string_view>

namespace Lang {

// The pseudo-localised text: CJK mode for exactly "xx-cjk", accent mode for any other code.
// Named placeholders, printf conversions, name tokens and short tags are copied unchanged; a text
// without ASCII letters comes back as it is.
std::string Pseudo(std::string_view text, std::string_view code);

}  // namespace Lang
