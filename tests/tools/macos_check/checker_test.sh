#!/usr/bin/env bash
# The macOS header check's own test, run by tools/macos_check/run.sh before the real check: each
# fixture goes through the same check as the product's sources (with the flags the build gives
# launcher/update/http.cpp, whose command names Debian's /usr/include and multiarch folder) on
# both architectures. What only Linux has must fail with exactly the compiler's error named here;
# what a Mac has must pass. Each Linux-only fixture must also compile with Debian's own compiler,
# so that it fails on the Mac for the reason named and not for a mistake of its own.
# Usage: checker_test.sh CHECK (the check script run.sh writes)
set -uo pipefail
check=$1
fixtures=$(cd "$(dirname "$0")/fixtures" && pwd)
reference=launcher/update/http.cpp

# fixture | Linux only (compiles on Debian) | the error for x86_64 | the error for arm64 (none: passes)
cases=(
  "pipe2.cpp|yes|pipe2.cpp:5:36: error: use of undeclared identifier 'pipe2'|same"
  "statx.cpp|yes|statx.cpp:6:10: error: use of undeclared identifier 'statx'; did you mean 'statx'?|same"
  "accept4.cpp|yes|accept4.cpp:4:35: error: use of undeclared identifier 'accept4'|same"
  "sock_cloexec.cpp|yes|sock_cloexec.cpp:4:55: error: use of undeclared identifier 'SOCK_CLOEXEC'|same"
  "syncfs.cpp|yes|syncfs.cpp:4:32: error: use of undeclared identifier 'syncfs'|same"
  "prctl_header.cpp|yes|prctl_header.cpp:3:10: fatal error: 'sys/prctl.h' file not found|same"
  "to_chars_double.cpp|yes|to_chars_double.cpp:5:52: error: 'to_chars' is unavailable|same"
  "x86_thread_state.cpp|no|none|x86_thread_state.cpp:5:35: error: use of undeclared identifier 'x86_THREAD_STATE64'"
  "mac_and_libraries.cpp|no|none|none"
)

failures=0
fail() {
  echo "macos-check test: $*" >&2
  failures=$((failures + 1))
}

# ARCH FIXTURE EXPECTED: runs the check and compares its status, its summary and its errors.
expect() {
  local arch=$1 fixture=$2 expected=$3 output status errors summary failed=1 want_status=1
  output=$("$check" "$arch" --flags-of "$reference" "$fixtures/$fixture" 2>&1)
  status=$?
  errors=$(grep -E ': (fatal )?error: ' <<<"$output" | sed "s|^$fixtures/||")
  summary=$(grep -E "^macos-check \\($arch\\): " <<<"$output" | tail -n 1 | sed 's/, [0-9]* s$//')
  if [ "$expected" = none ]; then
    expected=""
    failed=0
    want_status=0
  fi
  [ "$status" = "$want_status" ] || fail "$fixture ($arch): status $status, expected $want_status"
  [ "$summary" = "macos-check ($arch): 1 file, $failed failed" ] ||
    fail "$fixture ($arch): summary '$summary'"
  [ "$errors" = "$expected" ] ||
    fail "$fixture ($arch): errors
$errors
expected
$expected
the check said:
$output"
}

for entry in "${cases[@]}"; do
  IFS='|' read -r fixture linux_only x86_64_error arm64_error <<<"$entry"
  [ "$arm64_error" = same ] && arm64_error=$x86_64_error
  expect x86_64 "$fixture" "$x86_64_error"
  expect arm64 "$fixture" "$arm64_error"
  if [ "$linux_only" = yes ] &&
     ! linux=$(c++ -std=c++20 -Wall -Wextra -Werror -fsyntax-only "$fixtures/$fixture" 2>&1); then
    fail "$fixture does not compile on Debian either:
$linux"
  fi
done

if [ "$failures" -ne 0 ]; then
  echo "macos-check test: $failures failures: the check cannot be trusted" >&2
  exit 1
fi
echo "macos-check test: the check finds what only Linux has (${#cases[@]} fixtures, both architectures)"
