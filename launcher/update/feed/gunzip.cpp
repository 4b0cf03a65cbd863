/*
 * Inflates a block of memory through zlib in one loop that feeds input slices, collects each 64
 * KiB output piece and stops at the first result other than Z_OK.
 */
#include "launcher/update/feed/gunzip.h"

#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace update {
namespace {

constexpr size_t kOutputPiece = 65536;
constexpr int kWindowBitsAutoHeader = 15 + 32;  // 2^15 window, zlib or gzip header detected

}  // namespace

bool Gunzip(std::string_view data, std::string& out) {
  out.clear();
  z_stream stream{};
  if (inflateInit2(&stream, kWindowBitsAutoHeader) != Z_OK) return false;
  std::vector<unsigned char> piece(kOutputPiece);
  const auto* next = reinterpret_cast<const Bytef*>(data.data());
  size_t left = data.size();
  int result = Z_OK;
  while (result == Z_OK) {
    // zlib counts input in 32-bit units: larger inputs are handed over in slices.
    if (stream.avail_in == 0 && left > 0) {
      stream.next_in = next;
      stream.avail_in = static_cast<uInt>(std::min<size_t>(left, UINT_MAX));
      next += stream.avail_in;
      left -= stream.avail_in;
    }
    stream.next_out = piece.data();
    stream.avail_out = static_cast<uInt>(piece.size());
    // Every pass offers a whole empty piece, so when inflate can make no progress it is for want
    // of input; the Z_BUF_ERROR it then returns ends the loop on truncated or empty data.
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(reinterpret_cast<const char*>(piece.data()), piece.size() - stream.avail_out);
  }
  inflateEnd(&stream);
  return result == Z_STREAM_END;
}

}  // namespace update
