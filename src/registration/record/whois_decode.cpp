/*
 * Decodes a whois body, whole or in pieces, into a whoisRecord or a failure. decode gives the
 * reader the body's total length, runs it over a jsonInput whose strings go to the reader, and
 * turns the outcome into a failure in a fixed order: an exception other than bad_alloc, then a
 * syntax message, then an unfinished read, then a refusal.
 */
#include "registration/record/whois_decode.h"

#include <array>
#include <exception>
#include <functional>
#include <new>
#include <utility>

#include "registration/record/json_input.h"
#include "registration/record/whois_reader.h"

namespace kelvaro {

namespace {

std::size_t totalSize(std::span<const std::string_view> pieces) {
  std::size_t total = 0;
  for (const auto piece : pieces) total += piece.size();
  return total;
}

Result<whoisRecord> decode(std::span<const std::string_view> pieces,
                           std::function<void(std::size_t)> passed) {
  whoisReader reader(totalSize(pieces));
  jsonInput input(pieces, std::move(passed), reader.strings());
  bool read = false;
  try {
    read = reader.read(input);
  } catch (const std::bad_alloc&) {
    throw;  // no fault of the body: running out of memory ends the run
  } catch (const std::exception& fault) {
    return fail(fault.what());
  }
  // A syntax message is preferred over the generic one, and a refusal counts only after a complete
  // read.
  if (reader.syntax) return fail(*reader.syntax);
  if (!read) return fail("malformed JSON");
  if (reader.refusal) return fail(*reader.refusal);
  return std::move(reader.record);
}

}  // namespace

Result<whoisRecord> decodeWhois(std::span<const std::string_view> pieces) {
  return decode(pieces, {});
}

Result<whoisRecord> decodeWhois(bodyBuffer& body) {
  const auto pieces = body.pieces();
  auto record = decode(pieces, [&body](std::size_t piece) { body.release(piece); });
  // Every piece is released once decoding ends, whatever its outcome.
  for (std::size_t piece = 0; piece < pieces.size(); ++piece) body.release(piece);
  return record;
}

Result<whoisRecord> decodeWhois(std::string_view body) {
  const std::array<std::string_view, 1> pieces = {body};
  return decodeWhois(pieces);
}

}  // namespace kelvaro
