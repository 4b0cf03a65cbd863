#include "tools/publish/zip_writer.h"

#include <zip.h>

namespace publish {
namespace {

// 1980-01-01 00:00:00, the earliest time a zip entry can hold, in the MS-DOS format the
// directory stores. Given as DOS fields so that the time zone cannot change the bytes.
constexpr zip_uint16_t kDosTime = 0;
constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;
constexpr zip_uint32_t kFileMode = 0100644;
constexpr zip_uint32_t kExecutableMode = 0100755;

std::string Reason(zip_t* archive) { return zip_strerror(archive); }

zip_source_t* SourceOf(zip_t* archive, const ZipItem& item) {
  if (!item.source.empty()) return zip_source_file(archive, item.source.c_str(), 0, -1);
  // The bytes stay owned by `item`, which outlives zip_close.
  return zip_source_buffer(archive, item.bytes.data(), item.bytes.size(), 0);
}

bool AddItem(zip_t* archive, const ZipItem& item, int level, std::string& error) {
  zip_source_t* source = SourceOf(archive, item);
  if (!source) {
    error = "cannot add " + item.name + ": " + Reason(archive);
    return false;
  }
  const zip_int64_t index = zip_file_add(archive, item.name.c_str(), source, ZIP_FL_ENC_GUESS);
  if (index < 0) {
    zip_source_free(source);
    error = "cannot add " + item.name + ": " + Reason(archive);
    return false;
  }
  const auto at = static_cast<zip_uint64_t>(index);
  const zip_uint32_t mode = item.executable ? kExecutableMode : kFileMode;
  if (zip_set_file_compression(archive, at, ZIP_CM_DEFLATE, static_cast<zip_uint32_t>(level)) != 0 ||
      zip_file_set_dostime(archive, at, kDosTime, kDosDate, 0) != 0 ||
      zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, mode << 16) != 0) {
    error = "cannot describe " + item.name + ": " + Reason(archive);
    return false;
  }
  return true;
}

}  // namespace

bool WriteZip(const std::string& path, const std::vector<ZipItem>& items, std::string& error,
              int level) {
  if (items.empty()) {  // libzip would write no file at all
    error = "cannot write " + path + ": an archive needs at least one file";
    return false;
  }
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) {
    zip_error_t reason;
    zip_error_init_with_code(&reason, code);
    error = "cannot write " + path + ": " + zip_error_strerror(&reason);
    zip_error_fini(&reason);
    return false;
  }
  for (const ZipItem& item : items) {
    if (!AddItem(archive, item, level, error)) {
      error = "cannot write " + path + ": " + error;
      zip_discard(archive);
      return false;
    }
  }
  if (zip_close(archive) != 0) {
    error = "cannot write " + path + ": " + Reason(archive);
    zip_discard(archive);
    return false;
  }
  return true;
}

}  // namespace publish
