/*
 * Reads a transfer's response header lines one at a time. trackHeader records each response's
 * status, its first Location and its joined Content-Encoding values. It starts over on a status
 * line that follows an interim block or a further redirect, and reports the final header once a
 * block ends that is neither interim nor a usable redirect. takeBody then keeps the body of that
 * final response within keepLimit, and counts, within skipLimit, the bodies of the responses
 * before it.
 */
#include "https/response_header.h"

#include <charconv>
#include <new>

#include "base/ascii_text.h"

namespace kelvaro {

std::optional<long> statusOf(std::string_view line) {
  // Only a status line starts a response; any other line yields no status.
  if (!line.starts_with("HTTP/")) return std::nullopt;
  long status = 0;
  if (const auto blank = line.find(' '); blank != std::string_view::npos) {
    // For "HTTP/1.1 404 Not Found", the digits after the first blank give 404; no blank or no
    // digits leave 0.
    std::from_chars(line.data() + blank + 1, line.data() + line.size(), status);
  }
  return status;
}

bool endsHeader(std::string_view line) { return line.starts_with('\r') || line.starts_with('\n'); }

std::optional<std::string_view> fieldValue(std::string_view line, std::string_view name) {
  const auto colon = line.find(':');
  if (colon == std::string_view::npos || !equalIgnoringCase(line.substr(0, colon), name)) {
    return std::nullopt;
  }
  return trimBlanks(line.substr(colon + 1));
}

bool isRedirectStatus(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool gzipCoded(std::string_view codings) {
  bool gzip = false;
  while (true) {
    const auto comma = codings.find(',');
    const auto coding = trimBlanks(codings.substr(0, comma));
    if (!coding.empty() && !equalIgnoringCase(coding, "identity") &&
        !equalIgnoringCase(coding, "none")) {
      // Any coding other than gzip, or a second gzip, returns false: "gzip, identity" passes,
      // while "gzip, gzip" and "br" fail, and a list with no coding gives false.
      if (gzip || !(equalIgnoringCase(coding, "gzip") || equalIgnoringCase(coding, "x-gzip"))) {
        return false;
      }
      gzip = true;
    }
    if (comma == std::string_view::npos) return gzip;
    codings.remove_prefix(comma + 1);
  }
}

headerStep trackHeader(responseTrack& track, std::string_view line, long followed) {
  // A new response begins after an interim block, or when the follow count exceeds the last one
  // seen; its first line is then read as the status line.
  if (track.awaitingStatus || followed > track.followed) {
    track.status = statusOf(line).value_or(0);
    track.location.reset();
    track.codings.clear();
    track.blockEnded = false;
    track.headerDone = false;
    track.redirect = false;
    track.awaitingStatus = false;
    track.followed = followed;
    return headerStep::newResponse;
  }
  if (track.blockEnded) return headerStep::other;
  if (endsHeader(line)) {
    // An interim response has no body: the transfer's next line begins the next response.
    if (track.status >= 100 && track.status < 200) {
      track.awaitingStatus = true;
      return headerStep::other;
    }
    track.blockEnded = true;
    // A redirect status without a non-empty Location counts as final, so its body is kept.
    track.redirect = isRedirectStatus(track.status) && track.location && !track.location->empty();
    track.headerDone = !track.redirect;
    return track.headerDone ? headerStep::finalHeader : headerStep::other;
  }
  // Only the first Location line is kept; later ones are ignored.
  if (const auto location = fieldValue(line, "location"); location && !track.location) {
    track.location = std::string(*location);
  }
  // Repeated Content-Encoding lines are joined with commas, so gzipCoded sees every coding in
  // order.
  if (const auto codings = fieldValue(line, "content-encoding")) {
    if (!track.codings.empty()) track.codings += ',';
    track.codings += *codings;
  }
  return headerStep::other;
}

std::size_t takeBody(responseTrack& track, std::string_view piece, std::size_t kept,
                     std::size_t keepLimit, std::size_t skipLimit,
                     const std::function<void(std::string_view)>& keep) {
  if (!track.headerDone) {
    // Bodies of responses before the final one are only counted; once their total passes
    // skipLimit, 0 is returned for the piece.
    track.skippedBody += piece.size();
    return track.skippedBody > skipLimit ? 0 : piece.size();
  }
  // A piece that would take the kept total past keepLimit is refused whole, and tooLarge is set.
  if (kept + piece.size() > keepLimit) {
    track.tooLarge = true;
    return 0;
  }
  try {
    keep(piece);
  } catch (const std::bad_alloc&) {
    track.outOfMemory = true;
    return 0;
  }
  return piece.size();
}

}  // namespace kelvaro
