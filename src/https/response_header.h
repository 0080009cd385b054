// The lines of an HTTP response header as libcurl hands them over, one at a time and with their
// line ends: the status line of each response, fields, and the blank line that ends the block;
// after a body, the fields of its trailer.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kelvaro {

// The status of a status line ("HTTP/1.1 302 Found", "HTTP/2 200"), 0 when it holds no number;
// nothing for a line that is no status line.
[[nodiscard]] std::optional<long> statusOf(std::string_view line);

// True for the line that ends a header block: as libcurl tells it, one that begins with a line end
// (CR or LF). A line of blanks is a field.
[[nodiscard]] bool endsHeader(std::string_view line);

// The value of the field, without blanks around it, when the line holds the field of that name
// (letter case aside); nothing otherwise.
[[nodiscard]] std::optional<std::string_view> fieldValue(std::string_view line,
                                                         std::string_view name);

// True for the statuses that redirect when they carry a Location: 301, 302, 303, 307 and 308.
[[nodiscard]] bool isRedirectStatus(long status);

// True when the content codings of a body (the values of its Content-Encoding fields, joined by
// ",") come to gzip alone, as libcurl reads them: letter case aside, x-gzip for gzip, identity,
// none and empty entries skipped.
[[nodiscard]] bool gzipCoded(std::string_view codings);

// The responses of one transfer as its header and body callbacks see them: each interim (1xx)
// response and each redirect that is followed comes before the final response. A response begins
// where the transfer starts one: at the transfer's first line, at the line after an interim
// response's block, and at the first line after libcurl has followed a redirect. What a line looks
// like never starts one.
struct responseTrack {
  long status = 0;                      // of the response being read
  std::optional<std::string> location;  // the first Location field of its header block
  std::string codings;                  // its Content-Encoding fields, joined by ","
  bool blockEnded = false;              // its header block has ended: later lines are its trailer
  bool headerDone = false;              // the final response's header block has ended
  bool redirect = false;                // the last block ended as a redirect to follow
  bool awaitingStatus = true;           // the next line begins a response
  long followed = 0;                    // redirects libcurl had followed when the response began
  std::size_t skippedBody = 0;          // bytes of bodies that are not the final one
  bool tooLarge = false;                // the final body passed its limit
  bool outOfMemory = false;             // a callback ran out of memory and stopped the transfer

  bool operator==(const responseTrack&) const = default;
};

// What a header line was to the track.
enum class headerStep {
  other,        // a field, the end of a block that is not final, or a field of a trailer
  newResponse,  // the first line of a response: it replaces the one before
  finalHeader,  // the end of the final response's header block
};

// The redirects that libcurl has followed so far in the transfer of the handle, as it says in a
// callback; 0 when it cannot say.
[[nodiscard]] inline long followedRedirects(CURL* handle) {
  long followed = 0;
  if (curl_easy_getinfo(handle, CURLINFO_REDIRECT_COUNT, &followed) != CURLE_OK) return 0;
  return followed;
}

// Takes one header line, with the redirects that libcurl had followed when it handed the line over.
// A block ends as a redirect when its status redirects and it carries a non-empty Location, and as
// the final header when its status is not 1xx. The lines after a block that is not interim, up to
// the next response that the transfer starts, are a trailer: they change nothing.
[[nodiscard]] headerStep trackHeader(responseTrack& track, std::string_view line, long followed);

// Takes one piece of body as libcurl hands it over, when kept bytes of the final body are kept so
// far, and returns what the body callback returns: the piece's length to go on, 0 to stop the
// transfer. A piece of the final body goes to keep while that body stays within keepLimit bytes;
// past it, tooLarge is set and the transfer stops; when keep runs out of memory, outOfMemory is set
// and the transfer stops, so that no exception passes through libcurl. The body of any other
// response is skipped, and the transfer stops once those bodies pass skipLimit bytes.
[[nodiscard]] std::size_t takeBody(responseTrack& track, std::string_view piece, std::size_t kept,
                                   std::size_t keepLimit, std::size_t skipLimit,
                                   const std::function<void(std::string_view)>& keep);

}  // namespace kelvaro
