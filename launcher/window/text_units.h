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

// True when a text holds a byte of a three- or four-byte UTF-8 sequence (0xE0 or above): such a
// text is drawn with the CJK face whenever there is one.
bool HasWideCharacters(std::string_view text);

struct WrapToken {
  std::string text;
  bool space_before = false;  // white space stood before it: a line may break here with a space
};

// Splits a paragraph into tokens. White space separates tokens; every CJK ideograph (U+2E80 and
// above, Hangul syllables excepted) is a token of its own; closing punctuation joins the token
// before it so it never begins a line.
std::vector<WrapToken> SplitWrapTokens(std::string_view text);
