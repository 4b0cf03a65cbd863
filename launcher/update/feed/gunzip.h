// update::Gunzip: unpacks gzip or zlib data held in memory (the repair's file index may arrive
// gzip-compressed). Pure function over its arguments; called from the updater worker.
#pragma once

#include <string>
#include <string_view>

namespace update {

// Clears `out` and inflates `data`, whose zlib or gzip header is detected. True only when the
// compressed stream reaches its end; anything after that end (a second gzip member too) is
// ignored. False on a damaged stream or input that ends early; `out` then holds what was made.
[[nodiscard]] bool Gunzip(std::string_view data, std::string& out);

}  // namespace update
