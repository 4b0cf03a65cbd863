/*
 * Builds complete HTTP responses, header and body in one string. The three page answers share a
 * path: heading and text are looked up by key with an English text beside it, escaped, set into
 * one HTML template, then measured and prefixed with the headers. The not-found answer skips all
 * of that and is a fixed literal. Nothing is kept between calls, so the language is looked up
 * again for each page.
 */
#include "launcher/signin/responses.h"

#include "lang/lang.h"

namespace loopback {

namespace {

// The page lives on 127.0.0.1 with a key and state in its address: nothing may be cached, sent
// on as a referrer, sniffed as another type, framed, or loaded from elsewhere.
constexpr const char* kPageHeadersAfterLength =
    "Cache-Control: no-store\r\n"
    "Referrer-Policy: no-referrer\r\n"
    "X-Content-Type-Options: nosniff\r\n"
    "X-Frame-Options: DENY\r\n"
    "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; "
    "script-src 'unsafe-inline'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'\r\n"
    "Connection: close\r\n";

// Inlined into each page because the policy above starts from default-src 'none' and allows inline
// styles only: a linked stylesheet, web font or image would be blocked by the browser.
constexpr const char* kStyle =
    "html,body{margin:0;height:100%;background:#0b0809;color:#e9dfd0;"
    "font:17px/1.5 Georgia,'Times New Roman',serif}"
    "main{min-height:100%;display:flex;align-items:center;justify-content:center;padding:16px;"
    "box-sizing:border-box}"
    ".card{max-width:440px;width:100%;background:linear-gradient(#1c1214,#120c0d);"
    "border:1px solid #5a2a2c;border-radius:10px;padding:32px 28px;text-align:center;"
    "box-shadow:0 12px 40px #000c}"
    ".eyebrow{margin:0 0 6px;color:#b48a4a;font-size:12px;letter-spacing:.2em;"
    "text-transform:uppercase}"
    "h1{margin:0 0 14px;color:#e8c27a;font-size:28px;font-weight:normal;letter-spacing:.04em}"
    ".mark{width:54px;height:54px;margin:0 auto 18px;border-radius:50%;border:2px solid #b48a4a;"
    "color:#e8c27a;font-size:30px;line-height:50px}"
    "p{margin:0}";

// The language the page's texts are looked up in; the pseudo languages are English text.
std::string PageLanguage() {
  const std::string& code = Lang::Current();
  return Lang::IsTest(code) ? "en" : code;
}

// The heading lands in both the title and the h1, so it is escaped once up front. Markup inside a
// heading or text shows up literally instead of taking effect.
std::string Page(const char* heading, const char* text) {
  const std::string title = EscapeHtml(heading);
  std::string page;
  page += "<!DOCTYPE html>\n<html lang=\"" + EscapeHtml(PageLanguage()) + "\">\n<head>\n";
  page += "<meta charset=\"utf-8\">\n";
  page += "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n";
  page += "<title>" + title + " - Umbravel Emberwake</title>\n";
  page += "<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n<main>\n";
  page += "<div class=\"card\">\n<div class=\"mark\" aria-hidden=\"true\">&#10003;</div>\n";
  page += "<div class=\"eyebrow\">Umbravel Emberwake</div>\n";
  page += "<h1>" + title + "</h1>\n<p>" + EscapeHtml(text) + "</p>\n</div>\n</main>\n";
  // Takes the callback address, with its key and state, out of the address bar and the history.
  page += "<script>try{history.replaceState(null,'','/');}catch(e){}</script>\n";
  page += "</body>\n</html>\n";
  return page;
}

std::string PageResponse(const std::string& body) {
  std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n";
  // size() counts bytes, as Content-Length requires, not characters: an "é" in a UTF-8 translation
  // adds 2. The body must therefore be final before this line.
  response += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  response += kPageHeadersAfterLength;
  // The header block above already ends its last line, so this second line break makes the empty
  // line that separates header from body.
  response += "\r\n";
  response += body;
  return response;
}

}  // namespace

std::string EscapeHtml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // A single pass over the source, so the "&" of a reference just written is not escaped again:
  // "<&" becomes "&lt;&amp;".
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string SuccessResponse() {
  return PageResponse(
      Page(Lang::Get("launcher.LoopbackLogin.signed_in", "Signed in"),
           Lang::Get("launcher.LoopbackLogin.you_can_close_this_tab",
                     "You can close this tab and return to the game.")));
}

std::string DeniedResponse() {
  return PageResponse(Page(
      Lang::Get("launcher.LoopbackLogin.sign_in_cancelled", "Sign-in cancelled"),
      Lang::Get("launcher.LoopbackLogin.nothing_was_shared_you_can",
                "Nothing was shared. You can close this tab; the launcher still lets you paste a "
                "key instead.")));
}

std::string NotAKeyResponse() {
  return PageResponse(
      Page(Lang::Get("launcher.LoopbackLogin.not_signed_in", "Not signed in"),
           Lang::Get("launcher.LoopbackLogin.the_website_s_answer_held",
                     "The website's answer held no game key the launcher can use. Close this tab "
                     "and try again from the launcher.")));
}

std::string NotFoundResponse() {
  // The length is written by hand: nine characters of "Not found" plus the newline make 10.
  // Changing the text means changing the number too.
  return "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain; charset=utf-8\r\n"
         "Content-Length: 10\r\nCache-Control: no-store\r\nConnection: close\r\n\r\nNot found\n";
}

}  // namespace loopback
