#include "tools/publish/index_writer.h"

#include <zlib.h>

namespace publish {

std::string FileIndexText(const std::vector<update::FileIndexEntry>& entries) {
  std::string text;
  using Mode = update::FileIndexEntry::Mode;
  for (const update::FileIndexEntry& entry : entries) {
    text += entry.path + "\t" + std::to_string(entry.size) + "\t" + entry.sha256 + "\t" +
            entry.archive;
    // The execute bit travels signed here: a ranged repair cannot trust the archive's directory.
    if (entry.mode != Mode::kUnsaid) text += entry.mode == Mode::kExecutable ? "\tx" : "\t";
    text += "\n";
  }
  return text;
}

bool Gzip(const std::string& text, std::string& out, std::string& error) {
  // zlib counts in 32 bits; an index of a million files is some 150 MB, far below.
  if (text.size() > (1ull << 31)) {
    error = "the file index is too large to compress";
    return false;
  }
  z_stream stream{};
  // 15 + 16: a gzip wrapper, whose header zlib writes with time 0 and no file name.
  if (deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    error = "zlib failed";
    return false;
  }
  out.assign(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) {
    error = "zlib failed";
    return false;
  }
  return true;
}

}  // namespace publish
