// platform::ProcessorHasArmSha2: whether the processor runs the ARMv8 SHA-2 instructions
// (SHA256H, SHA256H2, SHA256SU0, SHA256SU1), which update::Sha256 uses when it can. An ARM
// processor's feature registers are the kernel's to read, so each system is asked in its own way:
// Linux through the auxiliary vector's HWCAP_SHA2, macOS through the sysctl Apple documents. False
// in a program built for another processor. Any thread.
#pragma once

namespace platform {

bool ProcessorHasArmSha2();

}  // namespace platform
