// Test archives written by an independent writer: Debian's Python zipfile module, run as
// /usr/bin/python3 (not whatever python3 comes first in PATH), so a fresh Debian machine behaves
// the same. Also small helpers to damage an archive at a known field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct PyEntry {
  std::string name;
  std::string data;
  int method = 8;          // 0 stored, 8 deflated, 12 bzip2
  uint32_t mode = 0100644;  // Unix mode, stored in the upper 16 bits of the attributes
};

struct PyZipOptions {
  bool zip64 = false;    // zip64 records everywhere: 0xFFFFFFFF sizes and offsets, zip64 end
  std::string comment;   // the archive comment, up to 65,535 bytes
};

// Writes `path` with Python's zipfile; false (with the script's output in `error`) on failure.
bool WritePythonZip(const std::string& path, const std::vector<PyEntry>& entries,
                    const PyZipOptions& options, std::string& error);

// Byte-level helpers for damaged fixtures.
std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
uint32_t GetLe32(const std::string& bytes, size_t at);
void PutLe16(std::string& bytes, size_t at, uint16_t value);
void PutLe32(std::string& bytes, size_t at, uint32_t value);
// Offsets of records in an archive: the end record and the first central header.
size_t EndRecordAt(const std::string& bytes);
size_t CentralHeaderAt(const std::string& bytes, size_t index);

}  // namespace testing_support
