// Reading and replacing whole files, for the checker's sources and translation files. Failures
// are values whose message names the path and the cause.
#pragma once

#include <filesystem>
#include <string>

namespace lang_check {

// The file's bytes. False with "cannot read PATH" when it cannot be opened or read.
bool ReadWholeFile(const std::filesystem::path& path, std::string& text, std::string& error);

// Writes `text` to a file beside `path` and renames it over `path`, so that an interrupted run
// leaves the old file whole. False with the path and the cause.
bool ReplaceFile(const std::filesystem::path& path, const std::string& text, std::string& error);

}  // namespace lang_check
