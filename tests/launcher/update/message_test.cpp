// A message kept as what it says is said again in the language of the moment: its own words,
// the words of the messages inside it, and verbatim values as they are.
#include "launcher/update/message.h"

#include <gtest/gtest.h>

#include <string>

#include "lang/lang.h"

namespace {

using update::Message;

// Builds messages with the factories, asks for their text in English, then loads translation rows
// with Speak and asks the same objects again. That shows the words are looked up when Text is
// called, not when the message is made. Language and rows belong to Lang and are shared by every
// test in the process, so the fixture puts both back after each one. A key without a usable row
// falls back to the English written at the call.
class MessageTest : public ::testing::Test {
 protected:
  // The test framework runs this even after a failed check, so translated rows cannot reach the
  // next test, whose first comparisons expect English.
  void TearDown() override {
    Lang::SetCurrent("en");
    Lang::Clear();
  }
  // Makes `rows` (key, tab, translation) the current language's catalogue.
  static void Speak(const char* code, const std::string& rows) {
    // The language is chosen first because ParseInto is given no code: the rows go to whichever
    // language is current.
    Lang::SetCurrent(code);
    Lang::LoadStats stats;
    Lang::ParseInto(rows, stats);
  }
};

TEST_F(MessageTest, IsSaidAgainInTheLanguageOfTheMoment) {
  // What a repair says when a staged file is not the listed one, inside its own failure.
  const Message message = Message::TFmt(
      "launcher.Updater.the_repair_could_not_be_2", "The repair could not be unpacked: %s",
      Message::TFmt("launcher.Updater.in_does_not_match_the_file",
                    "%s in %s does not match the file list", std::string("Data/a.txt"),
                    "full-1.zip"));
  const std::string english =
      "The repair could not be unpacked: Data/a.txt in full-1.zip does not match the file list";
  EXPECT_EQ(message.Text(), english);
  // The translation puts the values in its own words, and its own order of words around them.
  Speak("pt-BR",
        "launcher.Updater.the_repair_could_not_be_2\tO reparo falhou ao descompactar: %s\n"
        "launcher.Updater.in_does_not_match_the_file\t%s em %s difere da lista de arquivos\n");
  // The inner message becomes text first, "Data/a.txt em full-1.zip difere da lista de arquivos",
  // and that result fills the %s of the outer row. Both keys need a row here, or the sentence
  // would mix two languages.
  EXPECT_EQ(message.Text(),
            "O reparo falhou ao descompactar: Data/a.txt em full-1.zip difere da lista de arquivos");
  // No rows this time: the same object must find its way back to English, which it could not do
  // had it kept the Portuguese text.
  Speak("en", "");
  EXPECT_EQ(message.Text(), english);
}

TEST_F(MessageTest, EachShapeSaysItsWords) {
  struct Case {
    const char* what;
    Message message;
    std::string english;
    std::string korean;  // with the rows below loaded
  };
  // All messages are made before any row is loaded and are then read twice, so the Korean pass
  // cannot depend on the language in force when they were built.
  const Case cases[] = {
      {"nothing", Message(), "", ""},
      {"verbatim words", Message::Verbatim("Input/output error"), "Input/output error",
       "Input/output error"},
      {"a plain text",
       Message::Get("launcher.Updater.cannot_reach_the_update_server",
                    "Cannot reach the update server"),
       "Cannot reach the update server", "\xEC\x97\xB0\xEA\xB2\xB0 \xEB\xB6\x88\xEA\xB0\x80"},
      {"a text with no translation stays English",
       Message::Get("launcher.Updater.download_failed_2", "Download failed"), "Download failed",
       "Download failed"},
      {"a format whose value is a number",
       Message::TFmt("launcher.Updater.the_update_server_answered_http",
                     "The update server answered HTTP %s", std::to_string(503)),
       "The update server answered HTTP 503", "HTTP 503 \xEC\x9D\x91\xEB\x8B\xB5"},
      {"a translated format and verbatim words joined",
       Message::Join(Message::TFmt("launcher.Updater.cannot_write", "Cannot write %s",
                                   std::string("/g/.updater/downloads")),
                     " (Read-only file system)"),
       "Cannot write /g/.updater/downloads (Read-only file system)",
       "/g/.updater/downloads \xEC\x93\xB0\xEA\xB8\xB0 \xEC\x8B\xA4\xED\x8C\xA8 (Read-only file "
       "system)"},
      {"a percent sign written %%",
       Message::TFmt("launcher.Updater.test_percent", "%s at 100%%", std::string("a.zip")),
       "a.zip at 100%", "a.zip 100%"},
      {"a translation whose conversions differ is not used",
       Message::TFmt("launcher.Updater.cannot_keep_the_download", "Cannot keep the download: %s",
                     std::string("No space left on device")),
       "Cannot keep the download: No space left on device",
       "Cannot keep the download: No space left on device"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.message.Text(), c.english) << c.what;
  // Two gaps are deliberate. download_failed_2 has no row, and the row for
  // cannot_keep_the_download has two %s where the English has one, so using it would ask for a
  // value that does not exist. Both must give the English text.
  Speak("ko",
        "launcher.Updater.cannot_reach_the_update_server\t\xEC\x97\xB0\xEA\xB2\xB0 "
        "\xEB\xB6\x88\xEA\xB0\x80\n"
        "launcher.Updater.the_update_server_answered_http\tHTTP %s \xEC\x9D\x91\xEB\x8B\xB5\n"
        "launcher.Updater.cannot_write\t%s \xEC\x93\xB0\xEA\xB8\xB0 \xEC\x8B\xA4\xED\x8C\xA8\n"
        "launcher.Updater.test_percent\t%s 100%%\n"
        "launcher.Updater.cannot_keep_the_download\t%s %s\n");
  for (const Case& c : cases) EXPECT_EQ(c.message.Text(), c.korean) << c.what;
}

// Emptiness depends on whether the message was given something to say, so a joined message with a
// single verbatim part already counts as not empty.
TEST_F(MessageTest, AnEmptyMessageIsOnlyTheOneThatSaysNothing) {
  EXPECT_TRUE(Message().empty());
  EXPECT_FALSE(Message::Get("launcher.Updater.download_failed_2", "Download failed").empty());
  EXPECT_FALSE(Message::Verbatim("x").empty());
  EXPECT_FALSE(Message::Join(std::string("x")).empty());
}

}  // namespace
