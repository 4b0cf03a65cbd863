#include "launcher/signin/url_text.h"

#include "launcher/signin/secret.h"

namespace loopback {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string LoginUrl(std::string_view website_base, int port, std::string_view state) {
  while (!website_base.empty() && website_base.back() == '/') website_base.remove_suffix(1);
  std::string url(website_base);
  url += "/launcher-login?port=";
  url += std::to_string(port);
  url += "&state=";
  url += state;
  return url;
}

bool ParsePort(std::string_view text, int& port) {
  if (text.empty() || text.size() > 5) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1024 || value > 65535) return false;
  port = value;
  return true;
}

bool UrlDecode(std::string_view text, std::string& out) {
  signin::Wipe(out);
  // Decoding never lengthens the text; reserving it all up front means the output is never
  // reallocated, so no partial copy of a key is left behind in freed memory.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] != '%') {
      out += text[i];
    } else {
      const bool two_follow = i + 2 < text.size();
      const int high = two_follow ? HexValue(text[i + 1]) : -1;
      const int low = two_follow ? HexValue(text[i + 2]) : -1;
      if (high < 0 || low < 0 || (high == 0 && low == 0)) {
        signin::Wipe(out);
        return false;
      }
      out += static_cast<char>(high * 16 + low);
      i += 2;
    }
  }
  return true;
}

}  // namespace loopback
