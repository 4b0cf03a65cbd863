// update::Json::Parse on any bytes: a value or one error message, never a crash, however deep
// or long the text.
#include "fuzz/fuzz_support.h"
#include "launcher/update/feed/json.h"

namespace {

size_t Depth(const update::Json& value) {
  size_t deepest = 0;
  for (const auto& item : value.items) deepest = std::max(deepest, Depth(item));
  for (const auto& [key, member] : value.members) deepest = std::max(deepest, Depth(member));
  return deepest + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  update::Json value;
  std::string error;
  if (update::Json::Parse(fuzz::AsText(data, size), value, error)) {
    fuzz::Require(error.empty(), "no error text after a parsed value");
    fuzz::Require(Depth(value) <= 65, "nesting stays within 64 levels");
  } else {
    fuzz::Require(!error.empty(), "a refusal says why");
  }
  return 0;
}
