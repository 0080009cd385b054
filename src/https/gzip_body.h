// A gzip-coded response body decoded as its pieces arrive, and checked to its end.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "base/error.h"

namespace kelvaro {

// zlib's inflater and the record of the gzip header that it fills in: the stream points at the
// record, so both stay at one address.
struct zGzipInflater {
  z_stream stream{};
  gz_header header{};
};

struct zInflaterDeleter {
  void operator()(zGzipInflater* inflater) const noexcept {
    inflateEnd(&inflater->stream);
    delete inflater;
  }
};
using zInflater = std::unique_ptr<zGzipInflater, zInflaterDeleter>;

// A gzip body (RFC 1952): one or more members, each a header, deflate data and a trailer whose CRC
// and length must match its data, read one after another and their texts joined. Nothing but the
// gzip format is taken: no zlib wrapper, no bare deflate data.
struct gzipBody {
  zInflater inflater;
  std::size_t members = 0;  // members read to the end of their trailer
  bool inMember = false;    // a byte of a member has come in, its trailer not yet whole
};

// A body ready for its first byte. Fails with "out of memory".
[[nodiscard]] Result<gzipBody> newGzipBody();

// Decodes the next piece of the body and hands what it decodes to take, in order and in pieces of
// at most 16 KiB; when take returns false, stops there and succeeds. Everything decoded before a
// fault is handed over before the fault is returned. Fails with
// - "gzip: invalid header" when the body does not begin with a gzip member, and with zlib's words
//   after it ("gzip: invalid header: unknown compression method") for a member's header that
//   does not decode;
// - "gzip: invalid compressed data: " and zlib's words for deflate data that does not decode or a
//   trailer that does not match ("incorrect data check", "incorrect length check");
// - "gzip: data after the end of the compressed stream" for bytes after a member that do not begin
//   another;
// - "out of memory".
[[nodiscard]] Result<void> inflatePiece(gzipBody& body, std::string_view piece,
                                        const std::function<bool(std::string_view)>& take);

// After the last piece: fails with "gzip: unexpected end of the compressed stream" when a member
// began and its trailer did not come in whole. A body without a byte passes.
[[nodiscard]] Result<void> finishGzip(const gzipBody& body);

}  // namespace kelvaro
