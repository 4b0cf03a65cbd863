// Overwriting secrets (game keys, request buffers) with zero bytes once they are no longer needed.
// Shared by WebLogin and loopback; callable from any thread on memory that thread owns.
#pragma once

#include <cstddef>
#include <string>

namespace signin {

// Zero bytes over `size` bytes at `data`, in a way the compiler may not drop as a dead store.
void WipeBytes(void* data, std::size_t size);

// Zeroes every byte the string owns (its whole capacity, not just its current length, so text
// that was there before a shrink goes too) and leaves it empty. The capacity is kept.
void Wipe(std::string& text);

}  // namespace signin
