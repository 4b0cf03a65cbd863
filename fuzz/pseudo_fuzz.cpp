// The pseudo languages and the printf check on any text: a pseudo text keeps every conversion of
// the English (the catalogue relies on it to hand pseudo formats to printf), and SameSpecs agrees
// with PrintfSpecs.
#include "fuzz/fuzz_support.h"
#include "lang/format_specs.h"
#include "lang/pseudo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view english = fuzz::AsText(data, size);
  for (const char* code : {"xx", "xx-cjk"}) {
    const std::string pseudo = Lang::Pseudo(english, code);
    fuzz::Require(Lang::PrintfSpecs(pseudo) == Lang::PrintfSpecs(english),
                  "a pseudo text keeps the conversions");
    fuzz::Require(Lang::SameSpecs(english, pseudo), "SameSpecs accepts it");
  }
  fuzz::Require(Lang::SameSpecs(english, english), "a text agrees with itself");
  return 0;
}
