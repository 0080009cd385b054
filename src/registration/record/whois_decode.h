// Decoding of an RDAP response body into a whoisRecord, straight from the bytes: members that fill
// no field are read past without being built.
#pragma once

#include <span>
#include <string_view>

#include "base/body_buffer.h"
#include "base/error.h"
#include "registration/record/whois_record.h"

namespace kelvaro {

// Decodes the body, given as pieces in order, as exactly one JSON value. Members match fields
// without regard to letter case; null and absent members leave fields empty; bytes that are not
// valid UTF-8 become U+FFFD. Fails with the reader's message for malformed JSON (anywhere in the
// body), else with the first value of the wrong kind for its field ("cannot unmarshal number into
// whoisRecord.handle of type string") or, when keeping the record would take more than twice the
// body and 1 MiB, with "record too large: more than 5242880 bytes to keep from a body of 2097152
// bytes"; the partly filled record is dropped.
[[nodiscard]] Result<whoisRecord> decodeWhois(std::span<const std::string_view> pieces);

// The same for a received body, whose blocks are released as soon as they are read, so that the
// body and the record are never both whole in memory. The body is left empty of bytes.
[[nodiscard]] Result<whoisRecord> decodeWhois(bodyBuffer& body);

// The same for a body in one piece.
[[nodiscard]] Result<whoisRecord> decodeWhois(std::string_view body);

}  // namespace kelvaro
