// The pseudo languages and the printf check on any text: a pseudo text keeps every conversion of
// the English, in order, so a pseudo format is always safe to hand to printf. (Named placeholders
// may differ where a tag overlaps one; the catalogue then refuses that pseudo text and shows the
// English, which is safe.)
#include "fuzz/fuzz_support.h"
#include "lang/format_specs.h"
#include "lang/pseudo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view english = fuzz::AsText(data, size);
  for (const char* code : {"xx", "xx-cjk"}) {
    const std::string pseudo = Lang::Pseudo(english, code);
    fuzz::Require(Lang::PrintfSpecs(pseudo) == Lang::PrintfSpecs(english),
                  "a pseudo text keeps the conversions");
    if (english.find("%(") == std::string_view::npos) {
      fuzz::Require(Lang::SameSpecs(english, pseudo), "SameSpecs accepts it");
    }
  }
  fuzz::Require(Lang::SameSpecs(english, english), "a text agrees with itself");
  return 0;
}
