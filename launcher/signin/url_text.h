// The URL pieces of the browser sign-in: the address of the website's sign-in page that the
// window opens, and the decoding of the callback's port and query values. Pure functions; the
// window calls LoginUrl on the main thread, the callback parser the others on the listener thread.
#pragma once

#include <string>
#include <string_view>

namespace loopback {

// base without its trailing "/" + "/launcher-login?port=" + port + "&state=" + state. The state
// from loopback::NewState needs no escaping in a query.
std::string LoginUrl(std::string_view website_base, int port, std::string_view state);

// 1 to 5 decimal digits with a value from 1024 to 65535.
bool ParsePort(std::string_view text, int& port);

// Form decoding: "+" is a space, "%" and two hex digits (either case) that byte, anything else
// itself. A "%" without two hex digits after it, or one that makes a zero byte, is refused; the
// output is then zeroed and empty (it may have held part of a key).
bool UrlDecode(std::string_view text, std::string& out);

}  // namespace loopback
