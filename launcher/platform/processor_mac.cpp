#include "launcher/platform/processor.h"

#if defined(__aarch64__)
#include <sys/sysctl.h>
#endif

namespace platform {

bool ProcessorHasArmSha2() {
#if defined(__aarch64__)
  int value = 0;
  size_t size = sizeof value;
  // macOS 11 does not know the name yet (it came with macOS 12). Every processor that runs arm64
  // macOS has the instructions, so a name the system does not know means yes.
  if (sysctlbyname("hw.optional.arm.FEAT_SHA256", &value, &size, nullptr, 0) != 0) return true;
  return value != 0;
#else
  return false;
#endif
}

}  // namespace platform
