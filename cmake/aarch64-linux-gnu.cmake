# Cross compiling for arm64 Linux with Debian's cross compiler (g++-aarch64-linux-gnu, its C
# library in /usr/aarch64-linux-gnu), and running what it builds under qemu-user: CTest and
# gtest_discover_tests start each test program through CMAKE_CROSSCOMPILING_EMULATOR.
# Used by `make arm64-check` (tests/arm64).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Libraries and headers from the arm64 tree only; programs (pkg-config, python) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# "max" is the most capable processor qemu models, the ARMv8 SHA-2 instructions among its
# features; -L is where the arm64 program's loader and shared libraries are.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -cpu max -L /usr/aarch64-linux-gnu)
