#include "lang/current.h"

#include <atomic>
#include <cstdlib>
#include <memory>

#include "lang/language.h"
#include "lang/settings.h"

namespace Lang {
namespace {

struct CodeNode {
  std::string code;
  // The code this one replaced: kept alive for readers that still hold a reference to it, and
  // reachable through this chain rather than leaked.
  const CodeNode* replaced = nullptr;
};

std::atomic<const CodeNode*> g_current{nullptr};

// UMBRAVEL_LANG (test codes accepted), then the saved choice, then English.
std::string StartingCode() {
  const char* env = std::getenv("UMBRAVEL_LANG");
  std::string code = Normalize(env ? env : "");
  if (code.empty()) code = ReadSetting(LauncherConfigPath());
  return code.empty() ? "en" : code;
}

}  // namespace

const std::string& Current() {
  if (const CodeNode* node = g_current.load(std::memory_order_acquire)) return node->code;
  auto fresh = std::make_unique<CodeNode>();
  fresh->code = StartingCode();
  const CodeNode* expected = nullptr;
  if (g_current.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel,
                                        std::memory_order_acquire)) {
    return fresh.release()->code;
  }
  return expected->code;  // another thread settled it first; ours was never published
}

void SetCurrent(std::string_view code) {
  auto fresh = std::make_unique<CodeNode>();
  fresh->code = Normalize(code);
  if (fresh->code.empty()) fresh->code = "en";
  const CodeNode* old = g_current.load(std::memory_order_acquire);
  do {
    fresh->replaced = old;
  } while (!g_current.compare_exchange_weak(old, fresh.get(), std::memory_order_acq_rel,
                                            std::memory_order_acquire));
  fresh.release();  // never freed: earlier references to the old code stay valid too
}

}  // namespace Lang
