// Readers that fill a WebLogin::Request from outside text: a key pasted from the website's
// game-key page, command-line arguments, environment values and a command line given as one
// text. Pure functions; the window calls ParsePasted on the main thread, the others are for
// callers outside the window. None of them validates: check the result with WebLogin::IsUsable.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "launcher/signin/web_login.h"

namespace WebLogin {

// Reads a pasted text: after trimming spaces, tabs, CR and LF from both ends, either an object
// whose "account" and "key" members have string values (read without decoding escapes), or
// account ":" key split at the last colon. At most 256 bytes after trimming. On success replaces
// the request's account and key and leaves its key time; on failure leaves the request alone.
bool ParsePasted(std::string_view text, Request& request);

// Takes "--web-account", "--web-key" and "--web-key-time" out of the arguments, each followed by
// its value as the next argument or written as name=value (a last argument without a value gets
// an empty one). The key time is set only from 1 to 18 decimal digits. Returns the other
// arguments in their order; "--web-keys" and the like are not options and stay.
std::vector<std::string> TakeArgs(const std::vector<std::string>& arguments, Request& request);

// Fills what the request lacks from environment values (null: the variable is not set): the
// account when empty, the key when empty, the key time when 0 and the value is 1 to 18 digits.
void FillFromEnvironment(Request& request, const char* account_value, const char* key_value,
                         const char* key_time_value);

// Splits at spaces and tabs, dropping empty pieces. No quoting: quotes are ordinary characters.
std::vector<std::string> SplitCommandLine(std::string_view text);

}  // namespace WebLogin
