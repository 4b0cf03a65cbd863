/*
 * Builds translation files as text in memory, loads them with LanguageFromText and has
 * CheckLanguage compare them with a small fixed set of English sources. The results are judged in
 * two ways: as the finished lines of FormatProblem, where the whole list must match, and through
 * HasErrors, which separates errors from warnings. Rows carry the hash of the English they
 * translate, so the helpers compute it from the same sources and a case is stale only when it
 * means to be.
 */
#include "tools/lang_check/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang/hash8.h"
#include "tools/lang_check/language_files.h"

namespace {

using lang_check::Problem;
using lang_check::SourceKeys;
using namespace std::string_literals;

// The sources of every case: one plain text, one printf format, one brace text.
SourceKeys Sources() {
  SourceKeys keys;
  // The second field says whether the text is a printf format, and only launcher.A.of sets it.
  // That is why the lone percent sign in "({}%)" is accepted in the braces text and in its
  // translations, while "100%" gets a row of launcher.A.of refused.
  keys["launcher.A.play"] = {"Play", false, {"a.cpp", 1}};
  keys["launcher.A.of"] = {"Installing %s of %s files", true, {"a.cpp", 2}};
  keys["launcher.A.braces"] = {"Checking {} ({}%) for {name}", false, {"a.cpp", 3}};
  return keys;
}

// A translation row with the hash of the current English.
std::string Row(const std::string& key, const std::string& translation) {
  // The columns are key, translation and source hash, split by tabs. at() throws for a key that
  // Sources() lacks, so rows for launcher.A.gone are written out by hand in the cases.
  return key + "\t" + translation + "\t" + Lang::Hash8(Sources().at(key).english) + "\n";
}

// A file that translates all three keys correctly.
std::string Complete() {
  // These are rows 1 to 3 of the file. A row that a case appends to them is row 4, the number the
  // expected reports give.
  return Row("launcher.A.play", "Jogar") + Row("launcher.A.of", "Instalando %s de %s arquivos") +
         Row("launcher.A.braces", "{name}: verificando {} ({}%)");
}

std::vector<std::string> Report(const std::string& file_text) {
  // The last argument is only the name to show for the text; it comes back in the reports as
  // "pt-BR/launcher.tsv:1".
  const auto language = lang_check::LanguageFromText("pt-BR", file_text, "pt-BR/launcher.tsv");
  std::vector<std::string> lines;
  for (const Problem& p : lang_check::CheckLanguage(Sources(), language)) {
    lines.push_back(lang_check::FormatProblem(p));
  }
  return lines;
}

TEST(CheckLanguage, ACompleteTranslationHasNoProblems) {
  EXPECT_EQ(Report(Complete()), std::vector<std::string>{});
}

// Each case spoils the complete file in one way; the report must name exactly that.
TEST(CheckLanguage, ReportsEachKindOfProblem) {
  // Kept apart so that a case can leave out or replace one row and keep the others good. The order
  // matters: a spoiled play row is reported at :1, a spoiled launcher.A.of row at :2.
  const std::string play = Row("launcher.A.play", "Jogar");
  const std::string of = Row("launcher.A.of", "Instalando %s de %s arquivos");
  const std::string braces = Row("launcher.A.braces", "{name}: {} ({}%)");
  const struct {
    const char* name;
    // Must be a std::string, and the cases with a NUL byte need the s suffix on their literals: a
    // plain literal would be cut at its first NUL, and the rest of the row would never reach the
    // loader.
    std::string file;
    // A refused row counts as a missing translation only if no good row of the key came before it.
    // In place of row 1 it is reported as missing; as row 4 after a good row 1 it is a mere
    // warning. Brace lists are sorted by byte, and 'n' comes before '}', so {name} stands before
    // {} although the English sentence has it last.
    std::vector<std::string> report;
  } cases[] = {
      {"a missing key", of + braces, {"pt-BR: launcher.A.play: missing translation of \"Play\""}},
      {"an empty row",
       "launcher.A.play\t\t" + Lang::Hash8("Play") + "\n" + of + braces,
       {"pt-BR: launcher.A.play: missing translation (the row at pt-BR/launcher.tsv:1 is empty) "
        "of \"Play\""}},
      {"a row the loader refuses",
       "launcher.A.play\tJogar \xE2\x9F\xA6x\xE2\x9F\xA7\n" + of + braces,
       {"pt-BR: launcher.A.play: missing translation (the row at pt-BR/launcher.tsv:1 was "
        "refused: it holds a name token) of \"Play\""}},
      {"a row of bad UTF-8",
       "launcher.A.play\tJog\xC3\n" + of + braces,
       {"pt-BR: launcher.A.play: missing translation (the row at pt-BR/launcher.tsv:1 was "
        "refused: bad UTF-8) of \"Play\""}},
      // Invisible in most editors; drawn, the label would end at it.
      {"a row beginning with a NUL byte",
       "launcher.A.play\t\0Jogar\t"s + Lang::Hash8("Play") + "\n" + of + braces,
       {"pt-BR: launcher.A.play: missing translation (the row at pt-BR/launcher.tsv:1 was "
        "refused: it holds a NUL byte) of \"Play\""}},
      {"a NUL byte after an earlier good row of the key",
       Complete() + "launcher.A.play\tJogar\0agora\t"s + Lang::Hash8("Play") + "\n",
       {"pt-BR: launcher.A.play: warning: the row at pt-BR/launcher.tsv:4 was refused: it holds a "
        "NUL byte"}},
      {"a NUL byte in a row the sources do not use",
       Complete() + "launcher.A.gone\tSu\0miu\n"s,
       {"pt-BR: launcher.A.gone: warning: the row at pt-BR/launcher.tsv:4 was refused: it holds a "
        "NUL byte"}},
      {"a stale hash",
       "launcher.A.play\tJogar\t0badc0de\n" + of + braces,
       {"pt-BR: launcher.A.play: warning: stale: translated from another English text (source "
        "hash 0badc0de, the English now " +
        Lang::Hash8("Play") + "): \"Play\""}},
      {"no hash",
       "launcher.A.play\tJogar\n" + of + braces,
       {"pt-BR: launcher.A.play: warning: no source hash (umbravel-lang-check --fill-hashes "
        "writes it)"}},
      {"a conversion changed from %s to %d",
       play + Row("launcher.A.of", "Instalando %d de %s") + braces,
       {"pt-BR: launcher.A.of: printf conversions differ: English %s %s, translation %d %s"}},
      {"a conversion lost",
       play + Row("launcher.A.of", "Instalando %s arquivos") + braces,
       {"pt-BR: launcher.A.of: printf conversions differ: English %s %s, translation %s"}},
      // The launcher refuses such a row when it loads it, and so does the checker.
      {"a lone percent sign in a format",
       play + Row("launcher.A.of", "%s de %s: 100%") + braces,
       {"pt-BR: launcher.A.of: missing translation (the row at pt-BR/launcher.tsv:2 was refused: "
        "a printf format with a lone %) of \"Installing %s of %s files\""}},
      {"a lost brace placeholder",
       play + of + Row("launcher.A.braces", "Verificando {} ({}%)"),
       {"pt-BR: launcher.A.braces: brace placeholders differ: English {name} {} {}, "
        "translation {} {}"}},
      {"a renamed brace placeholder",
       play + of + Row("launcher.A.braces", "{nome}: {} ({}%)"),
       {"pt-BR: launcher.A.braces: brace placeholders differ: English {name} {} {}, "
        "translation {nome} {} {}"}},
      {"a key the sources no longer use",
       Complete() + "launcher.A.gone\tSumiu\tabcdef01\n",
       {"pt-BR: launcher.A.gone: warning: not used in the sources"}},
      {"a key given twice",
       Complete() + "launcher.A.play\tJogar agora\t" + Lang::Hash8("Play") + "\n",
       {"pt-BR: launcher.A.play: warning: given twice: the row at pt-BR/launcher.tsv:4 replaces "
        "the one at pt-BR/launcher.tsv:1"}},
  };
  for (const auto& c : cases) {
    // Comparing the whole list also catches an extra problem that a case did not mean to cause.
    EXPECT_EQ(Report(c.file), c.report) << c.name;
  }
}

TEST(CheckLanguage, OnlyMissingKeysAndMismatchesAreErrors) {
  const auto check = [](const std::string& file) {
    const auto language = lang_check::LanguageFromText("ko", file, "ko/launcher.tsv");
    return lang_check::HasErrors(lang_check::CheckLanguage(Sources(), language));
  };
  EXPECT_FALSE(check(Complete() + "launcher.A.gone\tx\n")) << "an unused key is a warning";
  // The other two rows are good, so nothing but the hash of the first can decide the result.
  EXPECT_FALSE(check("launcher.A.play\t\xEC\x8B\x9C\xEC\x9E\x91\t00000000\n" +
                     Row("launcher.A.of", "%s/%s") + Row("launcher.A.braces", "{name} {} {}%")))
      << "a stale hash is a warning";
  // No row for launcher.A.play at all: a missing key is an error.
  EXPECT_TRUE(check(Row("launcher.A.of", "%s/%s") + Row("launcher.A.braces", "{name} {} {}%")));
  // The later row replaces the good one, so one %s is compared with the two of the English. Being
  // given twice is only a warning; the error comes from the mismatch.
  EXPECT_TRUE(check(Complete() + Row("launcher.A.of", "%s")));
}

TEST(CheckLanguage, NamedPlaceholdersMayMoveButMustStay) {
  SourceKeys keys;
  keys["launcher.A.named"] = {"%(count) of %(total)", true, {"a.cpp", 1}};
  const auto check = [&](const std::string& translation) {
    // Row() knows only the keys of Sources(), so this row is put together here. It has no line
    // end, which shows that the last row of a file is read without one.
    const std::string file =
        "launcher.A.named\t" + translation + "\t" + Lang::Hash8("%(count) of %(total)");
    const auto language = lang_check::LanguageFromText("ko", file, "ko/launcher.tsv");
    return lang_check::CheckLanguage(keys, language);
  };
  // empty() rules out warnings as well, so the hash in the row has to match the English.
  EXPECT_TRUE(check("%(total) 중 %(count)").empty());
  const std::vector<Problem> lost = check("%(count)");
  // Stops the test here if the count is wrong, since lost[0] would otherwise read past the end of
  // an empty list.
  ASSERT_EQ(lost.size(), 1u);
  // The bare message, without the language and key that FormatProblem puts in front.
  EXPECT_EQ(lost[0].message,
            "printf conversions differ: English %(count) %(total), translation %(count)");
}

}  // namespace
