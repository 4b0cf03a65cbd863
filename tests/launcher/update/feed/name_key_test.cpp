/*
 * Checks NameKey in three ways: pairs of spellings whose keys must match or differ, byte strings
 * that are not UTF-8 with their exact keys, and a long list of names whose keys Python works out.
 * U turns code points into UTF-8 for the first two. The last starts Python once, then reads its
 * output as alternating lines of name and key and compares each key with NameKey's.
 */
#include "launcher/update/feed/name_key.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/support/process.h"

namespace {

// Code points as UTF-8, for readable cases.
std::string U(std::u32string_view points) {
  std::string out;
  for (const char32_t p : points) {
    if (p < 0x80) {
      out += static_cast<char>(p);
    } else if (p < 0x800) {
      // For U+00E9 the bits above the low six are 3, giving 0xC3, and the low six are 0x29, giving
      // 0xA9.
      out += static_cast<char>(0xC0 | (p >> 6));
      out += static_cast<char>(0x80 | (p & 0x3F));
    } else if (p < 0x10000) {
      out += static_cast<char>(0xE0 | (p >> 12));
      out += static_cast<char>(0x80 | ((p >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (p & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (p >> 18));
      out += static_cast<char>(0x80 | ((p >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((p >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (p & 0x3F));
    }
  }
  return out;
}

TEST(NameKey, SpellingsOfOneNameOnAMacShareAKeyAndOthersDoNot) {
  const struct {
    const char* what;
    std::string a, b;
    bool one;
  } cases[] = {
      {"ASCII case", "Data/Map.dat", "data/MAP.DAT", true},
      {"a composed accent and a decomposed one", U(U"caf\u00E9"), U(U"cafe\u0301"), true},
      {"an accented capital and its small letter", U(U"\u00C9T\u00C9"), U(U"e\u0301te\u0301"), true},
      {"marks in either order (below, then above)", U(U"a\u0323\u0301"), U(U"a\u0301\u0323"), true},
      {"a Hangul syllable and its letters", U(U"\uD55C"), U(U"\u1112\u1161\u11AB"), true},
      {"Greek final sigma folds to sigma", U(U"\u03A3"), U(U"\u03C2"), true},
      {"full folding: sharp s and ss", U(U"stra\u00DFe"), "STRASSE", true},
      {"the Kelvin sign and k", U(U"\u212A"), "k", true},
      {"different letters", "map.dat", "mat.dat", false},
      {"an accent and none", U(U"caf\u00E9"), "cafe", false},
      {"two marks that do not commute (same class)", U(U"a\u0301\u0300"), U(U"a\u0300\u0301"),
       false},
  };
  for (const auto& c : cases) {
    // Only equality is compared here, so this table says which names collide and not what a key
    // looks like.
    EXPECT_EQ(update::NameKey(c.a) == update::NameKey(c.b), c.one) << c.what;
  }
}

TEST(NameKey, BytesThatAreNotUtf8AreKeptAsTheyAre) {
  // The literal is split because a hex escape takes in every hex digit that follows, and B is one.
  EXPECT_EQ(update::NameKey("A\xFF" "B"), "a\xFF" "b");
  EXPECT_EQ(update::NameKey("\xC3"), "\xC3");               // a lead byte cut short
  EXPECT_EQ(update::NameKey("\xED\xA0\x80"), "\xED\xA0\x80");  // a UTF-16 surrogate
  EXPECT_EQ(update::NameKey(U(U"\u00C9") + "\xC0\xAF"), U(U"e\u0301") + "\xC0\xAF");
}

// Python's unicodedata, written by others, says what the key of each name is: every code point
// that Unicode assigns in the planes that hold letters, alone (line feeds and NUL aside), then
// names made of letters and marks in random order (a fixed seed).
TEST(NameKey, AgreesWithPythonsUnicodeData) {
  // Surrogates (Cs) are left out because the strict encode of the key would raise an error on
  // them, and a line feed would break the pairing of lines. The key is normalized before folding
  // as well as after, since casefold turns the mark U+0345 into a letter, after which marks can no
  // longer be put in order across it.
  const char* script = R"(
import random, sys, unicodedata
def key(s): return unicodedata.normalize("NFD", unicodedata.normalize("NFD", s).casefold())
names = [chr(c) for c in range(1, 0x20000)
         if c != 10 and unicodedata.category(chr(c)) not in ("Cn", "Cs", "Co")]
pool = [chr(c) for c in list(range(0x41, 0x5B)) + list(range(0xC0, 0x250)) + list(range(0x300, 0x370))
        + list(range(0x370, 0x400)) + list(range(0x1E00, 0x2000)) + list(range(0xAC00, 0xAC40))
        + [0x345, 0x1100, 0x1161, 0x11A8, 0x130, 0x131, 0x1E9E, 0xFB00, 0x10400, 0x1D15E]]
random.seed(35)
names += ["".join(random.choice(pool) for _ in range(random.randint(1, 8))) for _ in range(20000)]
out = sys.stdout.buffer
for name in names:
    out.write(name.encode("utf-8", "surrogatepass") + b"\n" + key(name).encode("utf-8") + b"\n")
)";
  const testing_support::ProcessResult python =
      testing_support::RunProcess({"/usr/bin/python3", "-c", script}, {});
  ASSERT_EQ(python.status, 0) << python.err;
  std::istringstream lines(python.out);
  std::string name, key;
  size_t checked = 0, wrong = 0;
  while (std::getline(lines, name) && std::getline(lines, key)) {
    ++checked;
    // Every mismatch is counted, but only the first five are printed.
    if (update::NameKey(name) != key && ++wrong <= 5) {
      ADD_FAILURE() << "the key of \"" << name << "\" is \"" << update::NameKey(name)
                    << "\"; Python says \"" << key << "\"";
    }
  }
  // Without this floor, empty or shortened output would pass, as nothing compared means nothing
  // wrong.
  EXPECT_GT(checked, 90000u);
  EXPECT_EQ(wrong, 0u);
}

}  // namespace
