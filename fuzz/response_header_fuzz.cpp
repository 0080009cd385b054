// Any bytes as the callbacks of one transfer: responses with any fields, bodies and trailers, and
// redirects that libcurl follows. A response begins only where the transfer starts one, a block
// ends only at its end line, and a trailer's fields change nothing.
//
// The input, read byte by byte (0 once it runs out), is a list of responses:
//   status    a byte: the status (from the table below) and the form of the status line
//   fields    a byte: how many (up to 7), then each as a line (a length byte, then those bytes);
//             a field that begins with a line end begins with "X" instead, as libcurl would end
//             the block there
//   end       the line that ends the block; after an interim (1xx) response the next one follows
//   body      a byte: how many pieces (up to 3), then each as a line without its line end
//   trailer   a byte: how many fields (up to 7), then each as a line, whatever it holds
//   next      a byte: odd when libcurl follows a redirect to the next response, else the end
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "https/response_header.h"

using namespace kelvaro;

namespace {

constexpr std::array<long, 16> statuses = {100, 101, 103, 200, 204, 300, 301, 302,
                                           303, 304, 307, 308, 401, 404, 500, 0};

struct reader {
  const std::uint8_t* at;
  const std::uint8_t* end;

  std::uint8_t byte() { return at < end ? *at++ : 0; }
  std::string text() {
    const std::size_t length = std::min<std::size_t>(byte(), static_cast<std::size_t>(end - at));
    std::string read(reinterpret_cast<const char*>(at), length);
    at += length;
    return read;
  }
};

void check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  reader input{data, data + size};
  responseTrack track;
  long followed = 0;
  std::string kept;
  for (int response = 0; response < 16; ++response) {
    const std::uint8_t choice = input.byte();
    const long status = statuses[choice % statuses.size()];
    const std::string statusLine = choice & 0x10 ? "HTTP/2 " + std::to_string(status) + " \r\n"
                                                 : "HTTP/1.1 " + std::to_string(status) + " X\r\n";
    check(trackHeader(track, statusLine, followed) == headerStep::newResponse);
    check(track.status == status && !track.headerDone && !track.redirect);

    for (int fields = input.byte() % 8; fields > 0; --fields) {
      std::string field = input.text();
      if (field.empty() || field.front() == '\r' || field.front() == '\n') field.insert(0, "X");
      check(trackHeader(track, field + "\r\n", followed) == headerStep::other);
      check(track.status == status && !track.headerDone && !track.redirect);
    }

    const headerStep ended = trackHeader(track, input.byte() & 1 ? "\n" : "\r\n", followed);
    if (status >= 100 && status < 200) {
      check(ended == headerStep::other && !track.headerDone && !track.redirect);
      continue;
    }
    check(track.headerDone != track.redirect);
    check((ended == headerStep::finalHeader) == track.headerDone);
    check(ended != headerStep::newResponse);

    for (int pieces = input.byte() % 4; pieces > 0; --pieces) {
      const std::string piece = input.text();
      static_cast<void>(takeBody(track, piece, kept.size(), 64, 64,
                                 [&kept](std::string_view bytes) { kept += bytes; }));
    }

    const responseTrack before = track;
    for (int fields = input.byte() % 8; fields > 0; --fields) {
      check(trackHeader(track, input.text() + "\r\n", followed) == headerStep::other);
      check(track == before);
    }

    if ((input.byte() & 1) == 0) break;
    ++followed;
  }
  return 0;
}
