/*
 * Holds one request and one flag in file-level variables; taking either also resets it, so a
 * second take finds nothing.
 */
#include "launcher/signin/pending_login.h"

namespace WebLogin {

namespace {

Request g_pending;
bool g_has_pending = false;
bool g_next_login_is_web_key = false;

}  // namespace

void SetPending(const Request& request) {
  // Cleared before the assignment, which might free or only partly overwrite the old key's buffer
  // without zeroing it.
  Clear(g_pending);
  g_pending = request;
  g_has_pending = true;
}

bool HasPending() { return g_has_pending; }

bool TakePending(Request& request) {
  if (!g_has_pending) return false;
  request.account = g_pending.account;
  request.key = g_pending.key;
  request.key_time = g_pending.key_time;
  Clear(g_pending);
  g_has_pending = false;
  return true;
}

void MarkNextLoginAsWebKey() { g_next_login_is_web_key = true; }

bool TakeNextLoginIsWebKey() {
  const bool value = g_next_login_is_web_key;
  g_next_login_is_web_key = false;
  return value;
}

}  // namespace WebLogin
