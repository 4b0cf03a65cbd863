// update::FillBraces: the one status text with brace placeholders ("Checking {} ({}%)"), filled
// the way its translators were told. Pure function; called on the updater worker.
#pragma once

#include <string>
#include <vector>

namespace update {

// Replaces the pairs "{}" of `text`, left to right, by `values` in order. A pair beyond the
// values, or an opening brace not followed by a closing one, stays as it is.
std::string FillBraces(const std::string& text, const std::vector<std::string>& values);

}  // namespace update
