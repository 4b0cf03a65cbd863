#include "launcher/signin/secret.h"

namespace signin {

void WipeBytes(void* data, std::size_t size) {
  // Writes through a volatile pointer are observable behaviour, so they survive optimisation even
  // when the memory is freed right afterwards (memset there may legally be removed).
  volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) p[i] = 0;
}

void Wipe(std::string& text) {
  // Growing to the capacity never reallocates, and makes every owned byte part of the text we are
  // allowed to write.
  text.resize(text.capacity());
  WipeBytes(text.data(), text.size());
  text.clear();
}

}  // namespace signin
