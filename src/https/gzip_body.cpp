#include "https/gzip_body.h"

#include <algorithm>
#include <array>
#include <climits>
#include <new>
#include <string>

namespace kelvaro {

namespace {

constexpr std::string_view invalidHeader = "gzip: invalid header";

// The inflater set for the next member: the gzip format alone (window bits 16 + 15), and its
// header record to fill in.
Result<void> startMember(zGzipInflater& inflater, bool first) {
  z_stream& stream = inflater.stream;
  int status = first ? inflateInit2(&stream, MAX_WBITS + 16) : inflateReset(&stream);
  if (status == Z_OK) status = inflateGetHeader(&stream, &inflater.header);
  if (status == Z_MEM_ERROR) return fail("out of memory");
  if (status != Z_OK) return fail("gzip: " + std::string(zError(status)));
  return {};
}

// True when the bytes that follow the first taken bytes of a member agree with the two that begin
// every member, 1f 8b (RFC 1952, 2.3.1). zlib tells a wrong start only once it holds both bytes,
// and in the same words as another fault of the header; here one byte is enough to tell a member
// that does not begin from bytes after the end.
bool canBeginMember(uLong taken, std::string_view next) {
  constexpr std::array<unsigned char, 2> magic = {0x1f, 0x8b};
  for (uLong at = taken; at < magic.size() && at - taken < next.size(); ++at) {
    if (static_cast<unsigned char>(next[at - taken]) != magic[at]) return false;
  }
  return true;
}

// A fault that zlib found: in a member's header while its record is not done, else in the deflate
// data or the trailer.
std::unexpected<Error> decodingFault(const zGzipInflater& inflater, int status) {
  if (status == Z_MEM_ERROR) return fail("out of memory");
  const char* detail = inflater.stream.msg != nullptr ? inflater.stream.msg : zError(status);
  const std::string_view what =
      inflater.header.done == 0 ? invalidHeader : "gzip: invalid compressed data";
  return fail(std::string(what) + ": " + detail);
}

}  // namespace

Result<gzipBody> newGzipBody() {
  gzipBody body{zInflater(new (std::nothrow) zGzipInflater{})};
  if (!body.inflater) return fail("out of memory");
  if (auto ready = startMember(*body.inflater, true); !ready) return std::unexpected(ready.error());
  return body;
}

Result<void> inflatePiece(gzipBody& body, std::string_view piece,
                          const std::function<bool(std::string_view)>& take) {
  zGzipInflater& inflater = *body.inflater;
  z_stream& stream = inflater.stream;
  std::array<char, std::size_t{16} * 1024> out;
  while (!piece.empty()) {
    if (!canBeginMember(stream.total_in, piece)) {
      return fail(std::string(
          body.members == 0 ? invalidHeader : "gzip: data after the end of the compressed stream"));
    }
    body.inMember = true;
    const auto offered = static_cast<uInt>(std::min<std::size_t>(piece.size(), UINT_MAX));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    stream.avail_in = offered;
    // Until zlib has taken every byte and holds back no output for want of room, the member ends,
    // or a fault stops it. Z_BUF_ERROR: no progress was possible, so zlib wants the next piece.
    int status = Z_OK;
    for (bool full = true; status == Z_OK && (stream.avail_in > 0 || full);) {
      stream.next_out = reinterpret_cast<Bytef*>(out.data());
      stream.avail_out = static_cast<uInt>(out.size());
      status = inflate(&stream, Z_NO_FLUSH);
      const std::size_t produced = out.size() - stream.avail_out;
      if (produced > 0 && !take({out.data(), produced})) return {};
      full = stream.avail_out == 0;
    }
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
      return decodingFault(inflater, status);
    }
    piece.remove_prefix(offered - stream.avail_in);
    if (status == Z_STREAM_END) {
      ++body.members;
      body.inMember = false;
      if (auto ready = startMember(inflater, false); !ready) return ready;
    }
  }
  return {};
}

Result<void> finishGzip(const gzipBody& body) {
  if (body.inMember) return fail("gzip: unexpected end of the compressed stream");
  return {};
}

}  // namespace kelvaro
