/*
 * Reads and writes whole files in binary mode, reporting failure through a bool and a message.
 */
#include "tools/lang_check/whole_file.h"

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace lang_check {

bool ReadWholeFile(const fs::path& path, std::string& text, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  // Tests `in`, not `buffer`: inserting no characters sets failbit on `buffer`, so an empty file
  // would count as unreadable.
  if (!in) {
    error = "cannot read " + path.string();
    return false;
  }
  text = buffer.str();
  return true;
}

bool ReplaceFile(const fs::path& path, const std::string& text, std::string& error) {
  const fs::path temporary = path.string() + ".tmp";
  std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing flushes, so a late write error shows in `out` before the rename.
  out.close();
  std::error_code ec;
  if (out) fs::rename(temporary, path, ec);
  if (out && !ec) return true;
  error = "cannot write " + path.string() + (ec ? ": " + ec.message() : "");
  fs::remove(temporary, ec);  // not fatal: a leftover ".tmp" is never read as a translation file
  return false;
}

}  // namespace lang_check
