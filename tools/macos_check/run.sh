#!/usr/bin/env bash
# make macos-check: every source of the launcher, the localisation library and the tools
# type-checked for macOS 11 on x86_64 and arm64, against Darwin's libc headers and LLVM's libc++
# headers from zig 0.11 (install-zig.sh), with the flags a Mac build gives each file, after the
# checker's own test. See README.md beside this script.
# Usage: run.sh BUILD_DIR ZIG_HOME [JOBS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$(realpath -m "$1")
zig_home=$(realpath -m "$2")
jobs=${3:-$(nproc)}
here="$root/tools/macos_check"
lib="$zig_home/lib"
multiarch=$(gcc -print-multiarch)

if [ ! -x "$zig_home/zig" ]; then
  echo "macos-check: no zig at $zig_home (tools/install-deps.sh --portable installs it)" >&2
  exit 2
fi

# The third-party headers, from Debian's packages, each linked into a folder of its own: offering
# /usr/include itself would let glibc's headers stand in for Darwin's missing ones.
third_party="$out/third-party"
rm -rf "$third_party"
mkdir -p "$third_party/SDL2"
link() {  # SOURCE NAME PACKAGE
  if [ ! -e "$1" ]; then
    echo "macos-check: $1 is missing (Debian's $3)" >&2
    exit 2
  fi
  ln -s "$1" "$third_party/$2"
}
link /usr/include/zlib.h zlib.h zlib1g-dev
link /usr/include/zconf.h zconf.h zlib1g-dev
link /usr/include/sodium.h sodium.h libsodium-dev
link /usr/include/sodium sodium libsodium-dev
link /usr/include/zip.h zip.h libzip-dev
link /usr/include/zipconf.h zipconf.h libzip-dev
link /usr/include/isa-l.h isa-l.h libisal-dev
link /usr/include/isa-l isa-l libisal-dev
link "/usr/include/$multiarch/curl" curl libcurl4-openssl-dev
link /usr/include/gtest gtest libgtest-dev
link /usr/include/gmock gmock libgmock-dev
# SDL's own headers come from pkg-config's /usr/include/SDL2; its configuration is Debian's
# x86-64 Linux one, whose intrinsics header is no Mac's business.
link "/usr/include/$multiarch/SDL2/_real_SDL_config.h" SDL2/_real_SDL_config.h libsdl2-dev

# A compiler for one architecture: zig's clang with only Darwin's and libc++'s headers. libc++
# keeps Apple's availability markings, so a library call newer than macOS 11 fails as it would
# with Apple's toolchain.
write_compiler() {  # DIR CLANG_ARCH ZIG_ARCH
  cat >"$1/c++" <<EOF
#!/bin/sh
exec "$zig_home/zig" clang -target $2-macos11 -nostdinc -nostdinc++ \\
  -isystem "$lib/libcxx/include" -isystem "$lib/libcxxabi/include" -isystem "$lib/include" \\
  -isystem "$lib/libc/include/$3-macos.11-none" -isystem "$lib/libc/include/any-macos.11-any" \\
  -isystem "$lib/libc/include/any-macos-any" \\
  -D_LIBCPP_ABI_VERSION=1 -D_LIBCPP_ABI_NAMESPACE=__1 \\
  -D_LIBCPP_DISABLE_VISIBILITY_ANNOTATIONS -D_LIBCXXABI_DISABLE_VISIBILITY_ANNOTATIONS \\
  -DSDL_DISABLE_IMMINTRIN_H -idirafter "$third_party" "\$@"
EOF
  chmod +x "$1/c++"
}

# A Darwin configure of the project for one architecture: CMake chooses the platform layer's Mac
# bodies and the architecture's flags as on a Mac. Only its compile_commands.json is used.
configure() {  # CMAKE_ARCH CLANG_ARCH ZIG_ARCH
  local dir="$out/$1"
  mkdir -p "$dir"
  write_compiler "$dir" "$2" "$3"
  rm -f "$dir/CMakeCache.txt"
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DUMBRAVEL_TESTS=ON \
    -DCMAKE_SYSTEM_NAME=Darwin -DCMAKE_SYSTEM_PROCESSOR="$1" -DCMAKE_OSX_ARCHITECTURES="$1" \
    -DCMAKE_OSX_DEPLOYMENT_TARGET=11.0 -DCMAKE_CXX_COMPILER="$dir/c++" \
    -DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    -DCMAKE_PROJECT_INCLUDE="$here/debian_libraries.cmake" >"$dir/configure.log" 2>&1 || {
    cat "$dir/configure.log" >&2
    echo "macos-check: the Darwin configure for $1 failed" >&2
    exit 2
  }
}

# The check itself, with everything above baked in, for this script and the checker's own test:
# check ARCH FOLDER... or check ARCH --flags-of SOURCE FILE...
cat >"$out/check" <<EOF
#!/bin/sh
arch=\$1
shift
exec python3 "$here/check_sources.py" --commands "$out/\$arch/compile_commands.json" \\
  --label "\$arch" --root "$root" --drop-include /usr/include \\
  --drop-include "/usr/include/$multiarch" --jobs "$jobs" "\$@"
EOF
chmod +x "$out/check"

configure x86_64 x86_64 x86_64
configure arm64 aarch64 aarch64
# The checker's own test first: a check that passes because it can see nothing is no check.
bash "$root/tests/tools/macos_check/checker_test.sh" "$out/check"
# The tests are left out: they run only on Debian, and some use Linux on purpose (statx, accept4,
# prctl); `BUILD/macos-check/check arm64 tests` checks them by hand.
status=0
"$out/check" x86_64 launcher lang tools || status=1
"$out/check" arm64 launcher lang tools || status=1
exit $status
