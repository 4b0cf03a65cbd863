// The HTTP responses of the sign-in listener: the page that tells the player they are signed in,
// the page after a refusal, the page for an answer without a usable key, and the 404 for
// everything else. Pages are marked with the language their texts are in. Built on the listener
// thread for each answer; the page texts come from the translation catalogue in the current
// language.
#pragma once

#include <string>

namespace loopback {

// "200 OK" with the "Signed in" page.
std::string SuccessResponse();

// "200 OK" with the "Sign-in cancelled" page.
std::string DeniedResponse();

// "200 OK" with the "Not signed in" page: the website's answer held no usable game key.
std::string NotAKeyResponse();

// "404 Not Found" with the plain text "Not found\n".
std::string NotFoundResponse();

// "&", "<" and ">" as character references, for text placed between HTML tags.
std::string EscapeHtml(const std::string& text);

}  // namespace loopback
