// The installed version of a game folder: G/VERSION, decimal digits and a line feed. Read by the
// updater's check and written at the end of an install or by recovery; called from the updater
// worker.
#pragma once

#include <cstdint>
#include <string>

namespace update {

// The number in folder + "/VERSION" (every decimal digit in order); 0 when the file is missing,
// holds no digit, or its number passes 1,000,000,000.
int32_t ReadInstalledVersion(const std::string& folder);

// Writes VERSION.new, flushes it to the disk and renames it over VERSION, so that after a crash
// or a power cut VERSION holds either the old number or the new one.
[[nodiscard]] bool WriteInstalledVersion(const std::string& folder, int32_t version, std::string& error);

}  // namespace update
