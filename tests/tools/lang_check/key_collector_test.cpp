/*
 * Checks how translation keys and their English texts are gathered from C++ sources. The tests
 * follow the path of the data: the shape that marks a string as a key, the uses found in one
 * source, the merging of uses into one entry per key, and the reading of whole folders. Problems
 * are collected in a list beside the results, and the tests compare them as printed text. A root
 * path that does not exist is different: it makes the call itself fail with an error text.
 */
#include "tools/lang_check/key_collector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using lang_check::KeyUse;
using lang_check::Problem;

// "key=English" with " (format)" for a Lang::TFmt use, and ":line" when asked for.
std::vector<std::string> Dump(const std::vector<KeyUse>& uses, bool lines = false) {
  // Keeps the order in which the uses were found, since the tests compare that too.
  std::vector<std::string> out;
  for (const KeyUse& u : uses) {
    out.push_back(u.key + "=" + u.english + (u.format ? " (format)" : "") +
                  (lines ? ":" + std::to_string(u.place.line) : ""));
  }
  return out;
}

// Goes through FormatProblem, so the tests also fix the wording a user sees, with "warning:" in
// the lines that are not errors.
std::vector<std::string> Lines(const std::vector<Problem>& problems) {
  std::vector<std::string> out;
  for (const Problem& p : problems) out.push_back(lang_check::FormatProblem(p));
  return out;
}

TEST(LooksLikeKey, NeedsThreeDottedParts) {
  // The shape is "launcher", then exactly two more parts that are not empty and hold no spaces.
  // "launcher.ini" has too few parts and "launcher.Launcher.a.b" too many. This is what lets a key
  // be recognised outside a lookup call.
  const struct {
    const char* text;
    bool key;
  } cases[] = {
      {"launcher.Launcher.quit", true},
      {"launcher.UpdateCore.lld_h_lld_min", true},
      {"launcher.Updater.download_failed_2", true},
      {"launcher.ini", false},  // a file name, not a key
      {"launcher.log", false},
      {"launcher..quit", false},
      {"launcher.Launcher.", false},
      {"launcher.Launcher.two words", false},
      {"launcher.Launcher.a.b", false},
      {"game.Launcher.quit", false},
  };
  for (const auto& c : cases) EXPECT_EQ(lang_check::LooksLikeKey(c.text), c.key) << c.text;
}

TEST(CollectKeyUses, FindsEveryLookupFormWithItsEnglishAsCompiled) {
  // A key is found in two ways: as the first argument of a lookup, whatever its shape ("custom"),
  // or as a key-shaped string with its English next to it, as in a table row. Other::Get("plain",
  // "text") is neither, so it gives nothing.
  const struct {
    const char* name;
    const char* source;
    std::vector<std::string> uses;
  } cases[] = {
      {"a lookup",
       R"(Lang::Get("launcher.Launcher.quit", "Quit");)",
       {"launcher.Launcher.quit=Quit"}},
      {"a printf format",
       R"(Lang::TFmt("launcher.Updater.checking", "Checking %s"))",
       {"launcher.Updater.checking=Checking %s (format)"}},
      {"English split over adjacent literals and lines",
       "Lang::Get(\"launcher.Launcher.long\",\n    \"First part, \"\n    \"second part.\")",
       {"launcher.Launcher.long=First part, second part."}},
      {"escapes and universal character names",
       R"(Lang::Get("launcher.Launcher.esc", "Say \"hi\"\n\u2026 100\u00d7"))",
       {"launcher.Launcher.esc=Say \"hi\"\n\xE2\x80\xA6 100\xC3\x97"}},
      {"UTF-8 written in the source",
       "Lang::Get(\"launcher.Launcher.dots\", \"Checking\xE2\x80\xA6\")",
       {"launcher.Launcher.dots=Checking\xE2\x80\xA6"}},
      {"a message kept to be said again later, a format and a plain text",
       R"(update::Message::TFmt("launcher.Updater.cannot_write", "Cannot write %s", path);
          Message::Get("launcher.Updater.download_failed_2", "Download failed");)",
       {"launcher.Updater.cannot_write=Cannot write %s (format)",
        "launcher.Updater.download_failed_2=Download failed"}},
      {"table rows looked up later through variables",
       R"(const char* labels[2][2] = {{"launcher.Launcher.version", "Version"},
                                      {"launcher.Launcher.display", "Display"}};
          Lang::Get(labels[i][0], labels[i][1]);)",
       {"launcher.Launcher.version=Version", "launcher.Launcher.display=Display"}},
      {"a lookup whose key is not key-shaped",
       R"(Lang::Get("custom", "Custom"))",
       {"custom=Custom"}},
      {"a raw string English",
       R"src(Lang::Get("launcher.Launcher.raw", R"(a\b)"))src",
       {"launcher.Launcher.raw=a\\b"}},
      {"comments",
       R"(// Lang::Get("launcher.Launcher.no", "No")
                      /* {"launcher.Launcher.none", "None"} */)",
       {}},
      {"strings that are not keys",
       R"(Open("launcher.ini", "r"); Other::Get("plain", "text");)",
       {}},
  };
  for (const auto& c : cases) {
    std::vector<Problem> problems;
    // An empty expected list matters as much as a full one: the cases with comments and file names
    // must give no uses and, by the next check, no problems either.
    EXPECT_EQ(Dump(lang_check::CollectKeyUses(c.source, "f.cpp", problems)), c.uses) << c.name;
    EXPECT_TRUE(problems.empty()) << c.name << ": " << Lines(problems).front();
  }
}

TEST(CollectKeyUses, PlacesEachUseOnTheLineOfItsKey) {
  const char* source =
      "\n// one\nLang::Get(\n    \"launcher.A.b\",\n    \"B\");\n{\"launcher.A.c\", \"C\"}";
  std::vector<Problem> problems;
  EXPECT_EQ(Dump(lang_check::CollectKeyUses(source, "f.cpp", problems), true),
            (std::vector<std::string>{"launcher.A.b=B:4", "launcher.A.c=C:6"}));
}

TEST(CollectKeyUses, WarnsAboutAKeyWithoutEnglishBesideIt) {
  // The first key stands alone and the second has a variable where its English should be. Neither
  // gives a use, since there is no text to compare a translation with.
  const char* source =
      "const char* k = \"launcher.Launcher.orphan\";\n"
      "Lang::Get(\"launcher.Launcher.computed\", english);";
  std::vector<Problem> problems;
  EXPECT_TRUE(lang_check::CollectKeyUses(source, "src/f.cpp", problems).empty());
  EXPECT_EQ(Lines(problems),
            (std::vector<std::string>{
                "en: launcher.Launcher.orphan: warning: no English text beside the key at "
                "src/f.cpp:1, so it cannot be checked",
                "en: launcher.Launcher.computed: warning: no English text beside the key at "
                "src/f.cpp:2, so it cannot be checked"}));
  // These are warnings, so they do not make a check fail by themselves.
  EXPECT_FALSE(lang_check::HasErrors(problems));
}

TEST(CollectKeyUses, AnUnreadableLiteralIsAnError) {
  std::vector<Problem> problems;
  // The returned uses are not looked at: what counts is that the tokenizer's message comes through
  // with the file's name in front of it.
  lang_check::CollectKeyUses("x = \"open\n", "src/f.cpp", problems);
  EXPECT_EQ(Lines(problems),
            std::vector<std::string>{"en: src/f.cpp: line 1: unterminated string literal"});
  EXPECT_TRUE(lang_check::HasErrors(problems));
}

TEST(MergeKeyUses, OneEntryPerKeyAndAnErrorForTwoEnglishTexts) {
  // The first pair has one English text and differs just in the format flag; the second pair
  // differs by a full stop, which is enough to be a conflict.
  const std::vector<KeyUse> uses = {
      {"launcher.A.same", "Same", false, {"a.cpp", 1}},
      {"launcher.A.same", "Same", true, {"b.cpp", 2}},
      {"launcher.A.differs", "Download failed", false, {"a.cpp", 3}},
      {"launcher.A.differs", "Download failed.", false, {"b.cpp", 7}},
  };
  std::vector<Problem> problems;
  const lang_check::SourceKeys keys = lang_check::MergeKeyUses(uses, problems);
  // The conflicting key still gets its entry, so later steps can go on with the first text while
  // the error is reported.
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys.at("launcher.A.same").english, "Same");
  EXPECT_TRUE(keys.at("launcher.A.same").format) << "one TFmt use makes the English a format";
  EXPECT_EQ(keys.at("launcher.A.differs").place.file, "a.cpp") << "the first use is kept";
  EXPECT_EQ(Lines(problems), std::vector<std::string>{
                                 "en: launcher.A.differs: two English texts: \"Download failed\" "
                                 "at a.cpp:3 and \"Download failed.\" at b.cpp:7"});
}

TEST(CollectFromPaths, ReadsTheCppFilesUnderEachRootInPathOrder) {
  testing_support::TempDir dir;
  // The files are written out of order on purpose: b.cpp comes before a/z.h here and after it in
  // the result. notes.txt holds a proper lookup but must be passed over for its extension.
  testing_support::WriteText(dir / "src/b.cpp", R"(Lang::Get("launcher.A.b", "B");)");
  testing_support::WriteText(dir / "src/a/z.h", R"(Lang::Get("launcher.A.z", "Z");)");
  testing_support::WriteText(dir / "src/mac.mm", R"(Lang::Get("launcher.A.m", "M");)");
  testing_support::WriteText(dir / "src/notes.txt", R"(Lang::Get("launcher.A.t", "T");)");
  testing_support::WriteText(dir / "one.cc", R"(Lang::Get("launcher.A.one", "One");)");
  std::vector<KeyUse> uses;
  std::vector<Problem> problems;
  std::string error;
  // A root may be a folder or a single file. The order by path holds within a root, and the roots
  // keep the order given, so "One" comes last although one.cc sorts before src.
  ASSERT_TRUE(lang_check::CollectFromPaths({dir / "src", dir / "one.cc"}, uses, problems, error))
      << error;
  EXPECT_EQ(Dump(uses), (std::vector<std::string>{"launcher.A.z=Z", "launcher.A.b=B",
                                                  "launcher.A.m=M", "launcher.A.one=One"}));
  // The place holds the path as reached from the root, not the bare file name, so a report can
  // point to the file.
  EXPECT_EQ(uses[0].place.file, dir / "src/a/z.h");
}

TEST(CollectFromPaths, AMissingRootIsAFailure) {
  testing_support::TempDir dir;
  std::vector<KeyUse> uses;
  std::vector<Problem> problems;
  std::string error;
  // A mistyped path has to be a failure: taken as an empty folder, it would look like sources
  // without any keys.
  EXPECT_FALSE(lang_check::CollectFromPaths({dir / "nowhere"}, uses, problems, error));
  EXPECT_EQ(error, "no such folder or file: " + (dir / "nowhere"));
}

}  // namespace
