#include "launcher/platform/processor.h"

#if defined(__aarch64__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace platform {

bool ProcessorHasArmSha2() {
#if defined(__aarch64__)
  // The kernel sets the bit from the processor's own feature register (qemu-user from the model
  // it emulates).
  return (getauxval(AT_HWCAP) & HWCAP_SHA2) != 0;
#else
  return false;
#endif
}

}  // namespace platform
