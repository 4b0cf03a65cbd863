// update::Gunzip on any bytes: inflated text or a refusal, never a crash or a runaway output.
#include "fuzz/fuzz_support.h"
#include "launcher/update/feed/gunzip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string out;
  if (!update::Gunzip(fuzz::AsText(data, size), out)) return 0;  // a refusal is an answer too
  return 0;
}
