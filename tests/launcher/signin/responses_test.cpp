/*
 * Compares the sign-in listener's HTTP responses byte for byte with copies built here, so a change
 * to the wording, style or headers has to be made in both places. An expected page is put together
 * from the headers up to the length, the body's size in bytes, the remaining headers and the body
 * from Page. The language is shared state behind Lang's static calls, so the fixture sets it
 * before each test and resets it afterwards.
 */
#include "launcher/signin/responses.h"

#include <gtest/gtest.h>

#include <string>

#include "lang/lang.h"

namespace {

constexpr const char* kStyle =
    "html,body{margin:0;height:100%;background:#0b0809;color:#e9dfd0;font:17px/1.5 Georgia,"
    "'Times New Roman',serif}main{min-height:100%;display:flex;align-items:center;"
    "justify-content:center;padding:16px;box-sizing:border-box}.card{max-width:440px;"
    "width:100%;background:linear-gradient(#1c1214,#120c0d);border:1px solid #5a2a2c;"
    "border-radius:10px;padding:32px 28px;text-align:center;box-shadow:0 12px 40px #000c}"
    ".eyebrow{margin:0 0 6px;color:#b48a4a;font-size:12px;letter-spacing:.2em;"
    "text-transform:uppercase}h1{margin:0 0 14px;color:#e8c27a;font-size:28px;"
    "font-weight:normal;letter-spacing:.04em}.mark{width:54px;height:54px;margin:0 auto 18px;"
    "border-radius:50%;border:2px solid #b48a4a;color:#e8c27a;font-size:30px;line-height:50px}"
    "p{margin:0}";

// Stops after "Content-Length: " so that each test can insert the size of its own body.
constexpr const char* kHeadersBeforeLength =
    "HTTP/1.1 200 OK\r\n"
    "Content-Type: text/html; charset=utf-8\r\n"
    "Content-Length: ";
// The leading CRLF ends the Content-Length line, and the empty line at the end separates headers
// from body. The policy blocks everything by default; without the two 'unsafe-inline' entries a
// browser would also ignore the page's own style block and script.
constexpr const char* kHeadersAfterLength =
    "\r\n"
    "Cache-Control: no-store\r\n"
    "Referrer-Policy: no-referrer\r\n"
    "X-Content-Type-Options: nosniff\r\n"
    "X-Frame-Options: DENY\r\n"
    "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; script-src "
    "'unsafe-inline'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'\r\n"
    "Connection: close\r\n"
    "\r\n";

// The page with an already escaped heading and text, in language `lang`.
std::string Page(const std::string& heading, const std::string& text,
                 const std::string& lang = "en") {
  // Nothing is escaped here, so callers pass text in its final form. The heading goes in twice, as
  // title and as h1. The script replaces the address with "/", which takes the callback's query,
  // key included, out of the address bar and the history entry.
  return "<!DOCTYPE html>\n"
         "<html lang=\"" + lang + "\">\n"
         "<head>\n"
         "<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n"
         "<title>" + heading + " - Umbravel Emberwake</title>\n"
         "<style>" + kStyle + "</style>\n"
         "</head>\n"
         "<body>\n"
         "<main>\n"
         "<div class=\"card\">\n"
         "<div class=\"mark\" aria-hidden=\"true\">&#10003;</div>\n"
         "<div class=\"eyebrow\">Umbravel Emberwake</div>\n"
         "<h1>" + heading + "</h1>\n"
         "<p>" + text + "</p>\n"
         "</div>\n"
         "</main>\n"
         "<script>try{history.replaceState(null,'','/');}catch(e){}</script>\n"
         "</body>\n"
         "</html>\n";
}

class ResponsesTest : public ::testing::Test {
 protected:
  void SetUp() override { Lang::SetCurrent("en"); }
  // The translation test leaves texts loaded and another language selected; both are undone so
  // that the next test sees English.
  void TearDown() override {
    Lang::Clear();
    Lang::SetCurrent("en");
  }
};

TEST_F(ResponsesTest, SuccessIsTheSignedInPage) {
  const std::string body = Page("Signed in", "You can close this tab and return to the game.");
  // The frame around the texts is 1180 bytes: 9 for the heading, counted twice, plus 46 for the
  // text gives 1244. The fixed number also catches an accidental edit to the copy above.
  ASSERT_EQ(body.size(), 1244u);
  EXPECT_EQ(loopback::SuccessResponse(),
            kHeadersBeforeLength + std::string("1244") + kHeadersAfterLength + body);
}

TEST_F(ResponsesTest, DeniedIsTheRefusalPage) {
  const std::string body = Page("Sign-in cancelled",
                                "Nothing was shared. You can close this tab; the launcher still "
                                "lets you paste a key instead.");
  // Same frame: 1180 + 2 * 17 + 92 = 1306.
  ASSERT_EQ(body.size(), 1306u);
  EXPECT_EQ(loopback::DeniedResponse(),
            kHeadersBeforeLength + std::string("1306") + kHeadersAfterLength + body);
}

// An answer that held no usable key: the browser is not told the player is signed in.
TEST_F(ResponsesTest, NotAKeyIsItsOwnPage) {
  const std::string body = Page("Not signed in",
                                "The website's answer held no game key the launcher can use. "
                                "Close this tab and try again from the launcher.");
  // The length comes from the body here, so a new wording needs only the texts above changed.
  EXPECT_EQ(loopback::NotAKeyResponse(), kHeadersBeforeLength + std::to_string(body.size()) +
                                             kHeadersAfterLength + body);
}

TEST_F(ResponsesTest, NotFoundIsPlainText) {
  EXPECT_EQ(loopback::NotFoundResponse(),
            "HTTP/1.1 404 Not Found\r\n"
            "Content-Type: text/plain; charset=utf-8\r\n"
            "Content-Length: 10\r\n"
            "Cache-Control: no-store\r\n"
            "Connection: close\r\n"
            "\r\n"
            "Not found\n");
}

// A translation is outside text: its markup characters must arrive as text, and the length
// counts bytes, not characters.
TEST_F(ResponsesTest, TranslatedTextsAreEscapedAndCountedInBytes) {
  Lang::SetCurrent("pt-BR");
  Lang::LoadStats stats;
  // Each line holds a key, a tab and the text. The cancelled page gets a translated heading but no
  // translated text, which sets up the fallback check below.
  Lang::ParseInto("launcher.LoopbackLogin.signed_in\tA & B <i>\n"
                  "launcher.LoopbackLogin.you_can_close_this_tab\tx > y\n"
                  "launcher.LoopbackLogin.sign_in_cancelled\tCancelado \xE2\x9C\x97\n",
                  stats);
  ASSERT_EQ(stats.translations, 3u);

  // Page expects escaped input, so the expected texts are spelled out: "A & B <i>" must arrive as
  // "A &amp; B &lt;i&gt;".
  const std::string body = Page("A &amp; B &lt;i&gt;", "x &gt; y", "pt-BR");
  EXPECT_EQ(loopback::SuccessResponse(), kHeadersBeforeLength + std::to_string(body.size()) +
                                             kHeadersAfterLength + body);
  const std::string denied = loopback::DeniedResponse();
  EXPECT_NE(denied.find("<h1>Cancelado \xE2\x9C\x97</h1>"), std::string::npos) << denied;
  EXPECT_NE(denied.find("<p>Nothing was shared."), std::string::npos) << "English fallback";
  Lang::SetCurrent("xx");  // a pseudo language is English text
  EXPECT_NE(loopback::DeniedResponse().find("<html lang=\"en\">"), std::string::npos);
}

TEST(EscapeHtml, EscapesAmpersandAndAngleBracketsOnly) {
  // Quotes stay as they are, so the result suits element content but not attribute values. Input
  // that is already escaped is escaped again, "&amp;" becoming "&amp;amp;", so a text must pass
  // through only once.
  EXPECT_EQ(loopback::EscapeHtml("<a href=\"x\">&amp;'</a>"),
            "&lt;a href=\"x\"&gt;&amp;amp;'&lt;/a&gt;");
  EXPECT_EQ(loopback::EscapeHtml(""), "");
}

}  // namespace
