// WebLogin::Request: the website sign-in handed to the game (account, one-time game key, key
// time), and the rules that say whether a request may be used. Pure functions, called from the
// window's main thread (the paste flow, the listener's answer, the game start).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace WebLogin {

struct Request {
  std::string account;   // the website account name
  std::string key;       // the one-time game key; a secret, never logged or written to a file
  int64_t key_time = 0;  // when the key was issued, seconds since 1970-01-01 UTC; 0: not known

  // A request going out of scope takes its key with it: every copy zeroes its own bytes. (With
  // this destructor a move is a copy, so no moved-from husk keeps the key either.)
  ~Request();
};

// Exactly 20 characters, each an ASCII letter, a digit, "_" or "-".
bool IsWellFormedKey(std::string_view key);

// 1 to 30 bytes, none of them 0x20 or below, 0x7F, a double quote, an apostrophe or a backslash.
// Letters beyond ASCII are allowed as well-formed UTF-8, except the C1 controls (U+0080 to
// U+009F). One rule for every way a name arrives: pasted, or from the browser.
bool IsWellFormedAccount(std::string_view account);

// Both rules above hold for the request's account and key; the key time is not looked at.
bool IsUsable(const Request& request);

// True for an unknown key time (0 or negative); otherwise true when the key is at most 300
// seconds old and not more than 60 seconds in the future. Safe for any pair of values.
bool IsFresh(int64_t key_time, int64_t now);

// Zeroes the key's bytes and empties the request (key time 0): for a request the caller is done
// with but keeps alive.
void Clear(Request& request);

}  // namespace WebLogin
