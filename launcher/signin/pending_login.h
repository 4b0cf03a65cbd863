// The process-wide hand-over of one pending WebLogin::Request, and the flag telling that the next
// login is a web key. Plain values without a lock: every call must come from the main thread.
// The window itself does not use them; they complete the module for other callers.
#pragma once

#include "launcher/signin/web_login.h"

namespace WebLogin {

// Copies the request into the slot and marks it pending, replacing (and zeroing) one held before.
void SetPending(const Request& request);

bool HasPending();

// When a request is pending: copies it out, zeroes the slot's key, empties the slot and returns
// true. Otherwise returns false and leaves `request` alone.
bool TakePending(Request& request);

void MarkNextLoginAsWebKey();

// The flag's value; the flag is cleared.
bool TakeNextLoginIsWebKey();

}  // namespace WebLogin
