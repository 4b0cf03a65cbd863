// The pieces of text handling that need no font: where the last user-perceived character of a
// UTF-8 text begins (for cutting a text without splitting a character), and how a paragraph
// splits into the tokens that line wrapping may not break (with the CJK rules). Pure; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The byte position where the last user-perceived character of bytes[0, n) begins: combining
// marks, Hangul jamo, variation selectors, skin tones, tags and joined emoji stay with the
// character they belong to. 0 when the text is used up.
size_t LastClusterStart(const char* bytes, size_t n);

// Every position where a text may be cut without splitting a user-perceived character, ascending
// from 0 to the text's size: the positions that LastClusterStart steps through from the end.
std::vector<size_t> CutPoints(std::string_view text);

// True when a text holds a character of three or four UTF-8 bytes (U+0800 and above) that the
// Latin faces may lack: such a text is drawn with the CJK face whenever there is one. General
// Punctuation (U+2000 to U+206F: the ellipsis of "Checking...", dashes, quotes) and the arrows
// (U+2190 to U+21FF) do not count by themselves: the Latin faces have them, and the CJK face
// would draw "Checking..." lower than the words beside it with its dots at mid-height. A
// malformed sequence counts, as it did before characters were decoded.
bool HasWideCharacters(std::string_view text);

// Where the first character that makes HasWideCharacters true begins; npos when there is none.
// A beginning of the text that ends at this position or before it has no wide character; a
// longer one cut at one of the CutPoints has.
size_t FirstWideCharacter(std::string_view text);

struct WrapToken {
  std::string text;
  bool space_before = false;  // white space stood before it: a line may break here with a space
};

// Splits a paragraph into tokens. White space separates tokens; every CJK ideograph (U+2E80 and
// above, Hangul syllables excepted) is a token of its own; closing punctuation joins the token
// before it so it never begins a line.
std::vector<WrapToken> SplitWrapTokens(std::string_view text);
