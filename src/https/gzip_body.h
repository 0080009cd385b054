// A gzip-coded response body decoded as its pieces arrive, and checked to its end.
#pragma once

#include <zlib.h>

#include <functional>
#include <memory>
#include <string_view>

#include "base/error.h"

namespace kelvaro {

struct zInflaterDeleter {
  void operator()(z_stream* stream) const noexcept {
    inflateEnd(stream);
    delete stream;
  }
};
using zInflater = std::unique_ptr<z_stream, zInflaterDeleter>;

// One gzip stream (RFC 1952): header, deflate data, and a trailer whose CRC and length must match
// the data. As libcurl took it, a body in the zlib format (RFC 1950) is taken too, and a second
// gzip member is not.
struct gzipBody {
  zInflater inflater;
  bool started = false;  // a byte of the stream has come in
  bool ended = false;    // its trailer has come in and matched
};

// A stream ready for its first byte. Fails with "out of memory".
[[nodiscard]] Result<gzipBody> newGzipBody();

// Decodes the next piece of the stream and hands what it decodes to take, in order and in pieces of
// at most 16 KiB; when take returns false, stops there and succeeds. Fails with "Error while
// processing content unencoding: " and zlib's message for bytes that are no gzip or do not match
// the trailer ("incorrect header check", "incorrect data check", "incorrect length check"), with
// "Failed writing received data to disk/application" for bytes after the trailer (libcurl's words
// for them), or with "out of memory".
[[nodiscard]] Result<void> inflatePiece(gzipBody& body, std::string_view piece,
                                        const std::function<bool(std::string_view)>& take);

// After the last piece: fails with "Error while processing content unencoding: unexpected end of
// file" when the stream began and its trailer did not come in whole. A body without a byte passes.
[[nodiscard]] Result<void> finishGzip(const gzipBody& body);

}  // namespace kelvaro
