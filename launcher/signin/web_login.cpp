#include "launcher/signin/web_login.h"

#include <limits>

#include "launcher/signin/secret.h"
#include "launcher/update/feed/utf8.h"

namespace WebLogin {

Request::~Request() { signin::Wipe(key); }

namespace {

bool IsKeyChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

bool IsAccountByte(unsigned char c) {
  return c > 0x20 && c != 0x7F && c != '"' && c != '\'' && c != '\\';
}

// U+0080 to U+009F, the C1 controls (0xC2 0x80 to 0xC2 0x9F): refused like the ASCII controls,
// since a terminal may act on them where the game prints the name.
bool HasC1Control(std::string_view account) {
  for (size_t i = 0; i + 1 < account.size(); ++i) {
    const auto lead = static_cast<unsigned char>(account[i]);
    const auto next = static_cast<unsigned char>(account[i + 1]);
    if (lead == 0xC2 && next >= 0x80 && next <= 0x9F) return true;
  }
  return false;
}

}  // namespace

bool IsWellFormedKey(std::string_view key) {
  if (key.size() != 20) return false;
  for (char c : key) {
    if (!IsKeyChar(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool IsWellFormedAccount(std::string_view account) {
  if (account.empty() || account.size() > 30) return false;
  for (char c : account) {
    if (!IsAccountByte(static_cast<unsigned char>(c))) return false;
  }
  // The window draws the name and the game receives it: both expect text, not stray bytes.
  return update::IsUtf8(account) && !HasC1Control(account);
}

bool IsUsable(const Request& request) {
  return IsWellFormedAccount(request.account) && IsWellFormedKey(request.key);
}

bool IsFresh(int64_t key_time, int64_t now) {
  if (key_time <= 0) return true;
  // The obvious "now - key_time <= 300" and "key_time <= now + 60" overflow for clock values near
  // the ends of the range; these forms only subtract from or add to the positive key time.
  constexpr int64_t kMaxAge = 300;
  constexpr int64_t kMaxAhead = 60;
  const bool not_too_old =
      key_time > std::numeric_limits<int64_t>::max() - kMaxAge || now <= key_time + kMaxAge;
  const bool not_ahead = key_time - kMaxAhead <= now;
  return not_too_old && not_ahead;
}

void Clear(Request& request) {
  signin::Wipe(request.key);
  request.account.clear();
  request.key_time = 0;
}

}  // namespace WebLogin
