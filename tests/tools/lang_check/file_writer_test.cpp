/*
 * Checks the text the tool writes into translation files: escaped columns, filled-in hashes and
 * whole templates. Where it can, it reads the result back with the launcher's own Lang functions,
 * so writer and reader are held to the same format. The expected hashes come from Lang::Hash8 for
 * the same reason.
 */
#include "tools/lang_check/file_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "lang/hash8.h"
#include "lang/translation_file.h"

namespace {

// The second text holds a line feed, a tab and a closing backslash, which would break a row or be
// misread if written as they are.
lang_check::SourceKeys Sources() {
  lang_check::SourceKeys keys;
  keys["launcher.A.play"] = {"Play", false, {"a.cpp", 1}};
  keys["launcher.A.two"] = {"Line one\nline two\twith a tab and a \\", false, {"a.cpp", 2}};
  return keys;
}

TEST(EscapeColumn, UnescapeGivesTheTextBack) {
  // The text with a backslash before an n is the telling one: if its backslash were not doubled,
  // it would come back as a line feed.
  for (const std::string text :
       {"plain", "a\nb", "a\tb", "C:\\temp", "\\n is not a line feed", "end\\", ""}) {
    EXPECT_EQ(Lang::Unescape(lang_check::EscapeColumn(text)), text) << text;
  }
}

TEST(FillHashes, WritesOnlyMissingHashesOfTranslatedKnownKeys) {
  const std::string play = Lang::Hash8("Play");
  const std::string text =
      "\xEF\xBB\xBFlauncher.A.play\tJogar\r\n"  // a byte-order mark and CR LF stay
      "# launcher.A.play\tcomment\n"
      "launcher.A.two\tDuas\t0badc0de\n"  // a stale hash is the translator's call
      "launcher.A.gone\tSumiu\n"          // not in the sources
      "launcher.A.play\t\n"               // nothing translated
      "launcher.A.play\tJogar\t\textra column\n"
      "not a row\n"
      "launcher.A.play\tJogar";  // no line end at the end
  int filled = 0;
  EXPECT_EQ(lang_check::FillHashes(text, Sources(), filled),
            "\xEF\xBB\xBFlauncher.A.play\tJogar\t" + play +
                "\r\n"
                "# launcher.A.play\tcomment\n"
                "launcher.A.two\tDuas\t0badc0de\n"
                "launcher.A.gone\tSumiu\n"
                "launcher.A.play\t\n"
                "launcher.A.play\tJogar\t" +
                play +
                "\textra column\n"
                "not a row\n"
                "launcher.A.play\tJogar\t" +
                play);
  // The three are the first row, the one whose hash column is there but empty, and the last. The
  // first also shows that the byte-order mark does not hide its key.
  EXPECT_EQ(filled, 3);
}

TEST(WriteTemplate, EveryKeyWithItsEnglishAndWhatIsAlreadyTranslated) {
  Lang::EntryMap existing;
  // This hash does not match "Play". The template must carry it over unchanged, so the translation
  // still shows as stale.
  existing["launcher.A.play"] = {"Jogar", "0badc0de"};
  const std::string text = lang_check::WriteTemplate("pt-BR", Sources(), existing);
  EXPECT_NE(text.find("\n# Play\nlauncher.A.play\tJogar\t0badc0de\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n# Line one\\nline two\\twith a tab and a \\\\\nlauncher.A.two\t\t" +
                      Lang::Hash8(Sources().at("launcher.A.two").english) + "\n"),
            std::string::npos)
      << text;

  // Read back by the launcher: the translated row as it was, the other one empty.
  Lang::EntryMap read;
  Lang::LoadStats stats;
  Lang::ReadRows(text, read, stats);
  // The row without a translation is counted in stats.empty and not stored, so the launcher would
  // not take an empty text for a translation.
  EXPECT_EQ(read.size(), 1u);
  EXPECT_EQ(read.at("launcher.A.play").translation, "Jogar");
  EXPECT_EQ(stats.empty, 1u);
}

}  // namespace
