#include "lang/pseudo.h"

#include "lang/format_specs.h"

namespace Lang {
namespace {

constexpr std::string_view kNameOpen = "\xE2\x9F\xA6";   // ⟦
constexpr std::string_view kNameClose = "\xE2\x9F\xA7";  // ⟧
constexpr size_t kTagReach = 24;

// "⟦" through the next "⟧"; 0 when there is no closing one.
size_t NameTokenLength(std::string_view text, size_t at) {
  if (text.substr(at, kNameOpen.size()) != kNameOpen) return 0;
  const size_t close = text.find(kNameClose, at + kNameOpen.size());
  return close == std::string_view::npos ? 0 : close + kNameClose.size() - at;
}

// "{...}" or "<...>" closed within 24 bytes and before the first space after the opening.
size_t TagLength(std::string_view text, size_t at) {
  const char open = text[at];
  if (open != '{' && open != '<') return 0;
  const size_t close = text.find(open == '{' ? '}' : '>', at + 1);
  if (close == std::string_view::npos || close - at > kTagReach) return 0;
  const size_t space = text.find(' ', at + 1);
  return (space != std::string_view::npos && space < close) ? 0 : close - at + 1;
}

size_t ProtectedLength(std::string_view text, size_t at) {
  if (size_t n = NamedPlaceholderLength(text, at)) return n;
  if (size_t n = ConversionLength(text, at)) return n;
  if (size_t n = NameTokenLength(text, at)) return n;
  return TagLength(text, at);
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// U+FF21.. for "A".., U+FF41.. for "a"..: EF BC A1 to EF BD 9A.
void AppendFullWidth(std::string& out, char letter) {
  const unsigned code = 0xFF00u + static_cast<unsigned char>(letter) - 0x20u;
  out += static_cast<char>(0xE0 | (code >> 12));
  out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (code & 0x3F));
}

const char* Accented(char letter) {
  switch (letter) {
    case 'A': return "\xC3\x85";  // Å
    case 'C': return "\xC3\x87";  // Ç
    case 'E': return "\xC3\x89";  // É
    case 'I': return "\xC3\x8E";  // Î
    case 'N': return "\xC3\x91";  // Ñ
    case 'O': return "\xC3\x96";  // Ö
    case 'U': return "\xC3\x9C";  // Ü
    case 'a': return "\xC3\xA1";  // á
    case 'c': return "\xC3\xA7";  // ç
    case 'e': return "\xC3\xA9";  // é
    case 'i': return "\xC3\xAE";  // î
    case 'n': return "\xC3\xB1";  // ñ
    case 'o': return "\xC3\xB6";  // ö
    case 'u': return "\xC3\xBC";  // ü
    case 'y': return "\xC3\xBD";  // ý
    default: return nullptr;
  }
}

void AppendLetter(std::string& out, char letter, bool cjk) {
  if (cjk) return AppendFullWidth(out, letter);
  if (const char* accented = Accented(letter)) out += accented;
  else out += letter;
}

// About 40 % of the length in brackets and tildes; short texts get the brackets only.
size_t Padding(size_t length) {
  const size_t scaled = 4 * length + 5;
  return scaled > 29 ? scaled / 10 - 2 : 0;
}

}  // namespace

std::string Pseudo(std::string_view text, std::string_view code) {
  const bool cjk = code == "xx-cjk";
  std::string body;
  body.reserve(text.size() * 2);
  size_t letters = 0;
  for (size_t at = 0; at < text.size();) {
    if (size_t span = ProtectedLength(text, at)) {
      body.append(text.substr(at, span));
      at += span;
      continue;
    }
    const char c = text[at++];
    if (IsAsciiLetter(c)) {
      ++letters;
      AppendLetter(body, c, cjk);
    } else {
      body += c;
    }
  }
  if (letters == 0) return std::string(text);
  if (cjk) return "\xE3\x80\x8C" + body + "\xE3\x80\x8D";  // 「 」
  return "[" + body + std::string(Padding(text.size()), '~') + "]";
}

}  // namespace Lang
