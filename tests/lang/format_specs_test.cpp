#include "lang/format_specs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Joined(const std::vector<std::string>& specs) {
  std::string joined;
  for (const std::string& spec : specs) joined += (joined.empty() ? "" : "|") + spec;
  return joined;
}

TEST(PrintfSpecs, ListsEachConversionInOrder) {
  const struct {
    const char* text;
    const char* specs;  // joined with "|"
  } cases[] = {
      {"%lld h %02lld min", "%lld|%02lld"},
      {"%d%%", "%d"},
      {"100%", ""},
      {"% d", ""},   // a space is not a flag
      {"%*d", ""},   // nor is a star width
      {"%", ""},
      {"%l", ""},    // cut off before the conversion letter
      {"%#-+0123.45lu", "%#-+0123.45lu"},
      {"%.f %5s %-8.3e", "%.f|%5s|%-8.3e"},
      {"%I64d %I32u %Id %zu %jd %td %qd %Lf %hhx", "%I64d|%I32u|%Id|%zu|%jd|%td|%qd|%Lf|%hhx"},
      {"%c%S%F%E%g%G%a%A%p%n%o%X%i", "%c|%S|%F|%E|%g|%G|%a|%A|%p|%n|%o|%X|%i"},
      {"%k %y", ""},
      {"%%d", ""},   // "%%" then a plain d
      {"%%%d", "%d"},
      {"%(name)s and %d", "%d"},  // the named placeholder is no conversion
      // A "%(" without its ")" within 40 bytes is no named placeholder, and "%(" no conversion.
      {"%(0123456789012345678901234567890123456789) %s", "%s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Joined(Lang::PrintfSpecs(c.text)), c.specs) << "text: \"" << c.text << "\"";
  }
}

TEST(SameSpecs, ConversionsKeepTheirOrderWhileNamedPlaceholdersMayMove) {
  const struct {
    const char* english;
    const char* translated;
    bool same;
  } cases[] = {
      {"Installing %s of %s files", "%s / %s 파일 설치 중", true},
      {"Installing %s of %s files", "%s / %d 파일 설치 중", false},
      {"Installing %s of %s files", "%s %s %s", false},
      {"Installing %s of %s files", "%s", false},
      {"%d of %s", "%s of %d", false},  // order matters
      {"100%", "100%%", true},          // "%%" is not a conversion
      {"No conversions", "Aucune", true},
      {"%(count)s of %(total)s", "%(total)s / %(count)s", true},
      {"%(count)s of %(total)s", "%(total)s / %(total)s", false},
      {"%(count)s", "%(count)s %(count)s", false},
      {"%(count)s %d", "%d %(count)s", true},
      {"%lld h", "%lld 시간", true},
      {"%lld h", "%ld 시간", false},
      // "%%" is a literal percent: no placeholder starts at its second "%" (found by fuzzing;
      // a pseudo text of it was refused against its own English).
      {"50%%(of all) done", "50%%(de tout) fait", true},
      {"%%(x) %(y)", "%(y) %%(z)", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Lang::SameSpecs(c.english, c.translated), c.same)
        << "english: \"" << c.english << "\", translated: \"" << c.translated << "\"";
  }
}

TEST(OnlyKnownPercents, EveryPercentMustBeLiteralAConversionOrAPlaceholder) {
  const struct {
    const char* text;
    bool known;
  } cases[] = {
      {"", true},
      {"No percent at all", true},
      {"100%% done", true},
      {"%s of %d, %5.1f%%", true},
      {"%lld h %02lld min", true},
      {"%(count)s of %(total)s", true},
      {"%%(x)", true},
      {"50% off", false},        // "% o": printf's space flag and %o
      {"50 % de %s", false},     // French spacing: "% d"
      {"100%", false},           // a "%" at the end
      {"%*s", false},            // the width from an argument
      {"%'d", false},            // grouping flag
      {"%2$s", false},           // a position
      {"%m", false},             // glibc's error text
      {"%l", false},
      {"%s : 50% sur le disque", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Lang::OnlyKnownPercents(c.text), c.known) << "text: \"" << c.text << "\"";
  }
}

TEST(SpanLengths, NamedPlaceholderReachesAtMostFortyBytes) {
  const std::string at_limit = "%(" + std::string(38, 'n') + ")";  // ")" 40 bytes after "%"
  const std::string past_limit = "%(" + std::string(39, 'n') + ")";
  EXPECT_EQ(Lang::NamedPlaceholderLength(at_limit, 0), 41u);
  EXPECT_EQ(Lang::NamedPlaceholderLength(past_limit, 0), 0u);
  EXPECT_EQ(Lang::NamedPlaceholderLength("x %(a)s", 2), 4u);
  EXPECT_EQ(Lang::NamedPlaceholderLength("%(never closed", 0), 0u);
  EXPECT_EQ(Lang::ConversionLength("a %05.2f b", 2), 6u);
  EXPECT_EQ(Lang::ConversionLength("%%", 0), 2u);
  EXPECT_EQ(Lang::ConversionLength("%", 0), 0u);
  EXPECT_EQ(Lang::ConversionLength("ab", 5), 0u);
}

}  // namespace
