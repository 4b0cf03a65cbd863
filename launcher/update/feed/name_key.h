// update::NameKey: a path as a Mac's disk compares it. The disk is case-insensitive (by
// default) and takes an accent written composed ("é", U+00E9) or decomposed ("e" and U+0301)
// for one name, so two paths with one key are one file there. The install refuses an update
// that would put two files on one key, and the publisher a game that holds two. Pure function,
// any thread.
#pragma once

#include <string>
#include <string_view>

namespace update {

// The canonical decomposition of `path`, case-folded (Unicode's full case folding) and
// decomposed again, marks in canonical order: NFD(casefold(NFD(path))), as UTF-8. Bytes that
// are not UTF-8 are kept as they are.
std::string NameKey(std::string_view path);

}  // namespace update
