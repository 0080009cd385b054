#include "https/gzip_body.h"

#include <algorithm>
#include <array>
#include <climits>
#include <new>
#include <string>

namespace kelvaro {

namespace {

constexpr std::string_view decodingFailed = "Error while processing content unencoding: ";
// libcurl's words for bytes after the trailer, when it decoded bodies itself.
constexpr std::string_view afterTheTrailer = "Failed writing received data to disk/application";

std::unexpected<Error> zlibFailure(const z_stream& stream, int status) {
  if (status == Z_MEM_ERROR) return fail("out of memory");
  const char* message =
      stream.msg != nullptr ? stream.msg : "Unknown failure within decompression software.";
  return fail(std::string(decodingFailed) + message);
}

}  // namespace

Result<gzipBody> newGzipBody() {
  gzipBody body{zInflater(new (std::nothrow) z_stream{})};
  if (!body.inflater) return fail("out of memory");
  // 32 added to the window size: a gzip or a zlib header, whichever comes.
  const int status = inflateInit2(body.inflater.get(), MAX_WBITS + 32);
  if (status != Z_OK) return zlibFailure(*body.inflater, status);
  return body;
}

Result<void> inflatePiece(gzipBody& body, std::string_view piece,
                          const std::function<bool(std::string_view)>& take) {
  if (piece.empty()) return {};
  body.started = true;
  if (body.ended) return fail(std::string(afterTheTrailer));
  z_stream& stream = *body.inflater;
  std::array<char, std::size_t{16} * 1024> out;
  while (!piece.empty()) {
    const auto taken = static_cast<uInt>(std::min<std::size_t>(piece.size(), UINT_MAX));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    stream.avail_in = taken;
    // Until zlib has taken every byte and holds back no output for want of room.
    for (bool full = true; stream.avail_in > 0 || full;) {
      stream.next_out = reinterpret_cast<Bytef*>(out.data());
      stream.avail_out = static_cast<uInt>(out.size());
      const int status = inflate(&stream, Z_NO_FLUSH);
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
        return zlibFailure(stream, status);
      }
      const std::size_t produced = out.size() - stream.avail_out;
      if (produced > 0 && !take({out.data(), produced})) return {};
      if (status == Z_STREAM_END) {
        body.ended = true;
        if (stream.avail_in > 0 || piece.size() > taken) return fail(std::string(afterTheTrailer));
        return {};
      }
      // Z_BUF_ERROR: no progress was possible, so zlib wants the next piece.
      if (status == Z_BUF_ERROR) break;
      full = stream.avail_out == 0;
    }
    piece.remove_prefix(taken);
  }
  return {};
}

Result<void> finishGzip(const gzipBody& body) {
  if (body.started && !body.ended) {
    return fail(std::string(decodingFailed) + "unexpected end of file");
  }
  return {};
}

}  // namespace kelvaro
