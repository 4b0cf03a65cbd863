/*
 * Turns outside text into the account, key and key time of a request. Parsing works on views into
 * the caller's text, and characters are copied only when a value is stored in the request or a
 * word is put in a result list. Pasted text and arguments overwrite what the request holds, while
 * environment values only fill gaps, so running TakeArgs before FillFromEnvironment lets the
 * arguments win. SplitCommandLine produces the kind of list that TakeArgs reads.
 */
#include "launcher/signin/web_login_inputs.h"

#include <array>
#include <cstdint>
#include <utility>

namespace WebLogin {

namespace {

constexpr size_t kMaxPastedBytes = 256;

// The result points into `text`. Text of blanks alone gives an empty view, which ParsePasted
// refuses.
std::string_view Trim(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

// The value of `"name": "value"` found by plain searching: the first quoted name, the first
// colon after it, the text between the next two double quotes. Escapes stay as written, so a
// value never contains a double quote.
bool FindStringMember(std::string_view object, std::string_view name, std::string_view& value) {
  // Searching with both quotes included keeps "key" from matching inside "key_time".
  const std::string quoted = "\"" + std::string(name) + "\"";
  const size_t at = object.find(quoted);
  if (at == std::string_view::npos) return false;
  const size_t colon = object.find(':', at + quoted.size());
  if (colon == std::string_view::npos) return false;
  const size_t open = object.find('"', colon + 1);
  if (open == std::string_view::npos) return false;
  const size_t close = object.find('"', open + 1);
  if (close == std::string_view::npos) return false;
  // In {"key": "ab"} the name is at 1, the colon at 6 and the quotes at 8 and 11, so this takes 2
  // characters from 9.
  value = object.substr(open + 1, close - open - 1);
  return true;
}

// An account may contain a colon but a well-formed key may not, hence the last one: "a:b:k" gives
// account "a:b" and key "k". An empty side is refused.
bool SplitAtLastColon(std::string_view text, std::string_view& account, std::string_view& key) {
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) return false;
  account = text.substr(0, colon);
  key = text.substr(colon + 1);
  return true;
}

// 1 to 18 decimal digits always fit a signed 64-bit value.
bool ParseKeyTime(std::string_view text, int64_t& key_time) {
  if (text.empty() || text.size() > 18) return false;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  // Stored only once every digit has passed, so refused text leaves the caller's earlier time in
  // place.
  key_time = value;
  return true;
}

enum class Option { None, Account, Key, KeyTime };

// Recognises an option written alone (its value is the next argument) or as name=value.
Option Recognise(std::string_view argument, bool& has_inline_value, std::string_view& value) {
  static constexpr std::array<std::pair<std::string_view, Option>, 3> kOptions = {{
      {"--web-account", Option::Account},
      {"--web-key-time", Option::KeyTime},
      {"--web-key", Option::Key},
  }};
  for (const auto& [name, option] : kOptions) {
    if (argument.substr(0, name.size()) != name) continue;
    if (argument.size() == name.size()) {
      has_inline_value = false;
      return option;
    }
    // The argument is longer than the name here, so the index is in range. "--web-key-time=5" also
    // begins with "--web-key", but the next character is "-", so the table's order does not
    // matter.
    if (argument[name.size()] == '=') {
      has_inline_value = true;
      value = argument.substr(name.size() + 1);
      return option;
    }
  }
  return Option::None;
}

// A repeated option replaces the earlier value, except that an unreadable key time keeps the
// earlier one.
void Apply(Option option, std::string_view value, Request& request) {
  switch (option) {
    case Option::Account: request.account = value; break;
    case Option::Key: request.key = value; break;
    case Option::KeyTime: ParseKeyTime(value, request.key_time); break;  // bad values are ignored
    case Option::None: break;
  }
}

}  // namespace

bool ParsePasted(std::string_view text, Request& request) {
  const std::string_view trimmed = Trim(text);
  if (trimmed.empty() || trimmed.size() > kMaxPastedBytes) return false;
  std::string_view account;
  std::string_view key;
  if (trimmed.front() == '{') {
    if (!FindStringMember(trimmed, "account", account) || !FindStringMember(trimmed, "key", key)) {
      return false;
    }
  } else if (!SplitAtLastColon(trimmed, account, key)) {
    return false;
  }
  // Both parts have been found by now, so no failure can leave the request half changed.
  request.account = account;
  request.key = key;
  return true;
}

std::vector<std::string> TakeArgs(const std::vector<std::string>& arguments, Request& request) {
  std::vector<std::string> rest;
  for (size_t i = 0; i < arguments.size(); ++i) {
    bool has_inline_value = false;
    std::string_view value;
    const Option option = Recognise(arguments[i], has_inline_value, value);
    if (option == Option::None) {
      rest.push_back(arguments[i]);
      continue;
    }
    // The next argument is taken whatever it looks like: "--web-account" "--web-key" makes
    // "--web-key" the account. An inline value, even an empty one, takes nothing more.
    if (!has_inline_value && i + 1 < arguments.size()) value = arguments[++i];
    Apply(option, value, request);
  }
  return rest;
}

void FillFromEnvironment(Request& request, const char* account_value, const char* key_value,
                         const char* key_time_value) {
  if (account_value && request.account.empty()) request.account = account_value;
  if (key_value && request.key.empty()) request.key = key_value;
  // Unreadable text leaves 0, which IsFresh accepts as an unknown time.
  if (key_time_value && request.key_time == 0) ParseKeyTime(key_time_value, request.key_time);
}

std::vector<std::string> SplitCommandLine(std::string_view text) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < text.size()) {
    const size_t start = text.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    size_t end = text.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = text.size();
    words.emplace_back(text.substr(start, end - start));
    // `end` is always past `start`, so each round advances.
    at = end;
  }
  return words;
}

}  // namespace WebLogin
