/*
 * Checks how translation text becomes entries: tab-separated rows are split, unescaped, checked
 * and stored, while counters and log lines tell what became of them. The helper functions are
 * tested first with tables of cases, then ReadRows end to end on whole texts, so a failure there
 * while the earlier tests pass points at splitting or counting. Dump and Counters flatten the
 * resulting map and statistics into strings, so one table row can state a complete outcome. The
 * last test covers the logger, which stays in force across calls until it is replaced.
 */
#include "lang/translation_file.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/lang/lang_test_support.h"

namespace {

using lang_testing::LangTest;
using namespace std::string_literals;

// Every entry as "key=translation|hash", in key order, with line feeds and tabs made visible.
std::string Dump(const Lang::EntryMap& entries) {
  // Copying into a std::map fixes the order whatever way EntryMap iterates, so the expected
  // strings can be plain literals.
  std::map<std::string, std::string> sorted;
  for (const auto& [key, entry] : entries) sorted[key] = entry.translation + "|" + entry.source_hash;
  std::string dump;
  for (const auto& [key, value] : sorted) {
    // Other control characters pass through raw: the cases that expect a kept carriage return or a
    // NUL in the hash column compare against those very bytes.
    for (char c : key + "=" + value) dump += c == '\n' ? std::string("<LF>") : c == '\t' ? "<TAB>" : std::string(1, c);
    // The separator also follows the last entry, so expected strings end in "; " and an empty map
    // gives "".
    dump += "; ";
  }
  return dump;
}

// Leaves out the files counter, which the ReadRows test checks on its own.
std::string Counters(const Lang::LoadStats& s) {
  return "translations " + std::to_string(s.translations) + ", empty " + std::to_string(s.empty) +
         ", refused " + std::to_string(s.refused) + ", duplicates " + std::to_string(s.duplicates);
}

// The cases fix a single pass from left to right: three backslashes give two, the first pair
// becoming one and the third, with nothing after it, being kept. An escaped \r vanishes instead of
// becoming a carriage return. The results mix raw and ordinary literals, so "C:\temp" in the
// second column holds a real tab.
TEST(Unescape, BackslashEscapes) {
  const struct {
    const char* written;
    const char* gives;
  } cases[] = {
      {R"(a\\b)", R"(a\b)"},
      {R"(one\ntwo)", "one\ntwo"},
      {R"(a\tb)", "a\tb"},
      {R"(a\rb)", "ab"},
      {R"(\r\r)", ""},
      {R"(C:\temp)", "C:\temp"},   // a Windows path whose folder begins with t
      {R"(\q)", R"(\q)"},           // unknown escapes keep their backslash
      {R"(end\)", R"(end\)"},       // so does a backslash at the end
      {R"(\\n)", R"(\n)"},          // an escaped backslash does not start another escape
      {R"(\x\n)", "\\x\n"},         // the character after a kept backslash reads normally
      {R"(\\\)", R"(\\)"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Lang::Unescape(c.written), c.gives) << "written: " << c.written;
  }
}

// A lead byte must be followed by as many continuation bytes as it announces: E2 needs two, so E2
// 9F x fails at the x. The value they encode is not judged, which is why C0 AF and ED A0 80 pass.
TEST(IsWellFormedUtf8, ChecksStructureOnly) {
  const struct {
    const char* name;
    std::string text;
    bool good;
  } cases[] = {
      {"ASCII", "plain", true},
      {"two, three and four bytes", "\xC3\xA9 \xE2\x9F\xA7 \xF0\x9F\x98\x80", true},
      {"overlong form passes", "\xC0\xAF", true},
      {"surrogate passes", "\xED\xA0\x80", true},
      {"ends in a lead byte", "caf\xC3", false},
      {"lone continuation byte", "a\x80z", false},
      {"lead byte followed by ASCII", "\xE2\x9Fx", false},
      {"four-byte form cut off", "\xF0\x9F\x98", false},
      {"byte F8", "\xF8\x80\x80\x80\x80", false},
      {"byte FF", "\xFF", false},
      {"empty", "", true},
  };
  for (const auto& c : cases) EXPECT_EQ(Lang::IsWellFormedUtf8(c.text), c.good) << c.name;
}

// Where two reasons apply, the table expects bad UTF-8 to be reported before a NUL, and a NUL
// before a lone percent sign. Changing the order of the checks changes which reason gets logged.
TEST(RefusalOf, EachReasonAndTheirOrder) {
  using Lang::Refusal;
  const struct {
    const char* name;
    // Must be a std::string filled from literals with the s suffix: a const char* would end at the
    // first NUL and the NUL cases would test shorter texts.
    std::string translation;
    Refusal refusal;
  } cases[] = {
      {"plain", "Jogar agora", Refusal::kNone},
      {"a format with %%", "100%% de %s", Refusal::kNone},
      {"name token", "Ol\xC3\xA1 \xE2\x9F\xA6name\xE2\x9F\xA7", Refusal::kNameToken},
      {"bad UTF-8", "caf\xC3", Refusal::kBadUtf8},
      {"NUL first", "\0Jogar"s, Refusal::kNulByte},
      {"NUL inside", "Jo\0gar"s, Refusal::kNulByte},
      {"NUL alone", "\0"s, Refusal::kNulByte},
      {"lone % in a format", "%s: 100%", Refusal::kLonePercent},
      {"NUL and bad UTF-8: bad UTF-8 first", "\0\x80"s, Refusal::kBadUtf8},
      {"NUL and a lone %: the NUL first", "%s\0 50%"s, Refusal::kNulByte},
  };
  for (const auto& c : cases) {
    // Compared as integers so that a failure prints the two enumerator values as plain numbers.
    EXPECT_EQ(static_cast<int>(Lang::RefusalOf(c.translation)), static_cast<int>(c.refusal))
        << c.name;
  }
}

// The two brackets differ only in their last byte, A6 against A7, so a match on the first two
// bytes would wrongly accept the third text.
TEST(ContainsNameToken, OpeningBracketAloneCounts) {
  EXPECT_TRUE(Lang::ContainsNameToken("Hello \xE2\x9F\xA6name\xE2\x9F\xA7"));
  EXPECT_TRUE(Lang::ContainsNameToken("Hello \xE2\x9F\xA6"));
  EXPECT_FALSE(Lang::ContainsNameToken("Hello \xE2\x9F\xA7 [name]"));
}

// The translations counter counts accepted rows, not entries left in the map: two rows for k give
// translations 2 and duplicates 1 with one entry. The later row replaces the hash as well, so
// AAAAAAAA is gone. Emptiness is judged after unescaping, and columns past the third are ignored.
TEST(ReadRows, FileFormatAndCounters) {
  const struct {
    const char* name;
    std::string text;
    std::string entries;
    const char* counters;
  } cases[] = {
      {"byte-order mark only", "\xEF\xBB\xBF", "", "translations 0, empty 0, refused 0, duplicates 0"},
      {"comments and blank lines only", "# a comment\n\n#k\tv\n\r\n", "",
       "translations 0, empty 0, refused 0, duplicates 0"},
      {"byte-order mark then a row", "\xEF\xBB\xBFk\tv\n", "k=v|; ",
       "translations 1, empty 0, refused 0, duplicates 0"},
      {"CR LF lines, no line feed at the end", "a\tone\r\nb\ttwo\r\n# c\r\nc\tthree", "a=one|; b=two|; c=three|; ",
       "translations 3, empty 0, refused 0, duplicates 0"},
      {"only the last carriage return is dropped", "k\tv\r\r\n", "k=v\r|; ",
       "translations 1, empty 0, refused 0, duplicates 0"},
      {"key and tab only", "k\t\n", "", "translations 0, empty 1, refused 0, duplicates 0"},
      {"key, two tabs and a hash", "k\t\t0123abcd\n", "", "translations 0, empty 1, refused 0, duplicates 0"},
      {"no tab, or an empty key: not counted", "no tab here\n\tvalue\n", "",
       "translations 0, empty 0, refused 0, duplicates 0"},
      {"four columns", "k\tline one\\nline two\t0123abcd\textra\n", "k=line one<LF>line two|0123abcd; ",
       "translations 1, empty 0, refused 0, duplicates 0"},
      {"key and hash taken as written", " k \t v \t HASH \n", " k = v | HASH ; ",
       "translations 1, empty 0, refused 0, duplicates 0"},
      {"escapes in the translation only", "k\\n\tC:\\temp\\q\n", "k\\n=C:<TAB>emp\\q|; ",
       "translations 1, empty 0, refused 0, duplicates 0"},
      {"only \\r escapes: nothing left, counted empty", "k\t\\r\\r\n", "",
       "translations 0, empty 1, refused 0, duplicates 0"},
      // A translation with printf conversions is a format: printf would read each of these "%"
      // as a conversion of its own and take an argument never passed.
      {"lone percent signs in a format refused",
       "a\t%s : 50% sur le disque\nb\t50 % de %s\nc\t%s %*s\nd\t%'d %s\ne\t%2$s %s\n"
       "f\t%s %m\ng\t%d fin %\n",
       "", "translations 0, empty 0, refused 7, duplicates 0"},
      {"percent signs in texts without conversions kept (brace texts)",
       "a\t{} ({}%)\nb\t100% des fichiers\n", "a={} ({}%)|; b=100% des fichiers|; ",
       "translations 2, empty 0, refused 0, duplicates 0"},
      {"%%, conversions and named placeholders kept",
       "a\t100%% des %s\nb\t%(count)s / %lld\n", "a=100%% des %s|; b=%(count)s / %lld|; ",
       "translations 2, empty 0, refused 0, duplicates 0"},
      {"unclosed name token refused", "k\tHi \xE2\x9F\xA6name\nok\tv\n", "ok=v|; ",
       "translations 1, empty 0, refused 1, duplicates 0"},
      {"ends in C3 refused", "k\tcaf\xC3\n", "", "translations 0, empty 0, refused 1, duplicates 0"},
      {"lone 80 refused", "k\ta\x80z\n", "", "translations 0, empty 0, refused 1, duplicates 0"},
      // Drawn or printed, a text ends at its first NUL: a row beginning with one blanked its
      // label, and a file of such rows the whole window.
      {"a NUL byte refused wherever it stands", "a\t\0Jogar\nb\tJo\0gar\nc\tJogar\0\nok\tv\n"s,
       "ok=v|; ", "translations 1, empty 0, refused 3, duplicates 0"},
      {"a NUL row leaves the earlier row", "k\tfirst\nk\t\0second\n"s, "k=first|; ",
       "translations 1, empty 0, refused 1, duplicates 0"},
      {"a NUL beyond the translation is no part of it", "k\tv\t\0\t\0\n"s, "k=v|\0; "s,
       "translations 1, empty 0, refused 0, duplicates 0"},
      {"later row wins", "k\tfirst\tAAAAAAAA\nk\tsecond\n", "k=second|; ",
       "translations 2, empty 0, refused 0, duplicates 1"},
      {"a comment needs # first", " #k\tv\n", " #k=v|; ", "translations 1, empty 0, refused 0, duplicates 0"},
  };
  for (const auto& c : cases) {
    // Fresh for every case, since ReadRows adds to the map and counters it is given.
    Lang::EntryMap entries;
    Lang::LoadStats stats;
    Lang::ReadRows(c.text, entries, stats);
    EXPECT_EQ(Dump(entries), c.entries) << c.name;
    EXPECT_EQ(Counters(stats), c.counters) << c.name;
    // ReadRows gets text rather than a file, so it must leave this counter alone.
    EXPECT_EQ(stats.files, 0u) << c.name;
  }
}

TEST_F(LangTest, RefusedRowsAreLoggedWithTheirKey) {
  std::vector<std::string> lines;
  // The logger holds a reference to the local vector, so it must be replaced before this test
  // returns.
  Lang::SetLogger([&lines](const std::string& line) { lines.push_back(line); });
  Lang::EntryMap entries;
  Lang::LoadStats stats;
  // The s suffix applies to the joined literal, which keeps the NUL in the last row and the text
  // behind it. Four of the five rows are refused; the good one between them must log nothing.
  Lang::ReadRows("launcher.Launcher.a\tcaf\xC3\nlauncher.Launcher.b\tx\xE2\x9F\xA6\nfine\tv\n"
                 "launcher.Launcher.c\t%s 50% de\nlauncher.Launcher.d\t\0Jogar\n"s,
                 entries, stats);
  const std::vector<std::string> expected = {
      "lang: row refused (name token or bad UTF-8): launcher.Launcher.a",
      "lang: row refused (name token or bad UTF-8): launcher.Launcher.b",
      "lang: row refused (a printf format with a lone %): launcher.Launcher.c",
      "lang: row refused (a NUL byte): launcher.Launcher.d",
  };
  // Comparing whole vectors also checks the order of the lines and that there are no extra ones.
  EXPECT_EQ(lines, expected);

  Lang::SetLogger({});  // logging off again: the next refusal goes nowhere
  Lang::ReadRows("k\t\x80\n", entries, stats);
  EXPECT_EQ(lines.size(), 4u);
  // The same stats went through both calls, so four refusals plus this one make five: counting
  // goes on without a logger.
  EXPECT_EQ(stats.refused, 5u);
}

}  // namespace
