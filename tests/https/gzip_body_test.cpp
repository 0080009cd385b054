// A gzip-coded body decoded piece by piece: members in any cut and joined, members cut short,
// bytes that are no gzip or do not match their trailer.
#include "https/gzip_body.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

using namespace kelvaro;

namespace {

// The text deflated with the gzip wrapper (window bits 31), the zlib one (15) or none (-15).
std::string compressed(std::string_view text, int windowBits = MAX_WBITS + 16) {
  // Zero-initialised so that zalloc, zfree and opaque are null, which makes zlib use its default
  // allocator; deflateInit2 reads these fields, so they must be set before it is called.
  z_stream stream{};
  // EXPECT_EQ rather than ASSERT_EQ, since gtest's ASSERT macros can only be used in functions
  // that return void. The 8 is zlib's default memory level.
  EXPECT_EQ(
      deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY),
      Z_OK);
  // deflateBound gives the largest possible output for this many input bytes under these settings,
  // so one deflate call with Z_FINISH always has room; the string is cut down to total_out
  // afterwards.
  std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// The pieces decoded in turn, then the end of the body: the text decoded, or the first failure.
std::string decoded(std::initializer_list<std::string_view> pieces) {
  // A failure at set-up, at any piece or at the end comes back as its text, so each test compares
  // a single string.
  auto body = newGzipBody();
  if (!body) return body.error().text;
  std::string text;
  for (const auto piece : pieces) {
    // The taker keeps every decoded byte and returns true to ask for more; StopsWhereTheTakerStops
    // shows that false ends the piece early.
    const auto step = inflatePiece(*body, piece, [&text](std::string_view bytes) {
      text += bytes;
      return true;
    });
    if (!step) return step.error().text;
  }
  // A member cut short can only be seen here: each piece on its own may decode without fault, and
  // only the end of the body shows that the stream stopped partway.
  if (const auto end = finishGzip(*body); !end) return end.error().text;
  return text;
}

const std::string record = R"({"handle":"GZIP-NET","name":"192.0.2.1","country":"ZZ"})";

// The gzip member with one byte changed.
std::string changed(std::string gzip, std::size_t at, char to) {
  gzip[at] = to;
  return gzip;
}

// A body, named, and what it decodes to, or its failure.
struct bodyCase {
  std::string name, body, want;
};

// Each body gives what it should whole and in every cut into two pieces.
void expectInEveryCut(std::initializer_list<bodyCase> cases) {
  for (const auto& c : cases) {
    const std::string_view body = c.body;
    // The cut runs to body.size() inclusive, so an empty first piece and an empty second piece are
    // both tried; a 3-byte body is decoded four times, at cuts 0, 1, 2 and 3.
    for (std::size_t cut = 0; cut <= body.size(); ++cut) {
      EXPECT_EQ(decoded({body.substr(0, cut), body.substr(cut)}), c.want) << c.name << ", " << cut;
    }
  }
}

}  // namespace

TEST(GzipBody, JoinsTheTextsOfEveryMemberInAnyCut) {
  // Even the empty text gives a whole member with a header, an empty deflate stream and a trailer,
  // and it decodes to nothing.
  const std::string first = compressed(record), second = compressed("[2]"), empty = compressed("");
  expectInEveryCut({
      {"one member", first, record},
      {"two members", first + second, record + "[2]"},
      {"an empty member before", empty + first, record},
      {"an empty member after", first + empty, record},
      {"empty members around", empty + first + empty + second + empty, record + "[2]"},
      {"empty members alone", empty + empty, ""},
  });
  // With no pieces, finishGzip sees a body that never got a byte; this gives empty text, not an
  // unexpected end.
  EXPECT_EQ(decoded({}), "") << "a body without a byte";
}

TEST(GzipBody, RefusesEveryMemberCutShort) {
  const std::string gzip = compressed(record);
  // Each proper prefix, from 1 byte up to one short of the whole. Length 0 is left out because an
  // empty body is accepted.
  for (std::size_t length = 1; length < gzip.size(); ++length) {
    const std::string_view cut = std::string_view(gzip).substr(0, length);
    EXPECT_EQ(decoded({cut}), "gzip: unexpected end of the compressed stream")
        << length << " of " << gzip.size() << " bytes";
    // The same cut after a whole member, so a completed member does not excuse a broken one after
    // it.
    EXPECT_EQ(decoded({gzip, cut}), "gzip: unexpected end of the compressed stream")
        << "a second member of " << length << " bytes";
  }
}

TEST(GzipBody, RefusesWhatIsNoGzipOrDoesNotMatch) {
  const std::string gzip = compressed(record);
  const auto flipped = [&gzip](std::size_t at) {
    return changed(gzip, at, static_cast<char>(gzip[at] ^ 1));
  };
  const std::string invalidData = "gzip: invalid compressed data: ";
  const std::string afterTheEnd = "gzip: data after the end of the compressed stream";
  // The gzip layout puts the CRC-32 at size-8 and the length at size-4; byte 2 is the method and
  // byte 3 the flags, of which 0xe0 are reserved bits. With no flags the header is 10 bytes, so
  // byte 10 opens the deflate data, and 7 makes it a final block of the reserved type 3. A
  // trailing "x" is data after the end, but "\x1f" is the first gzip magic byte, so it is read as
  // a second member that then stops short.
  expectInEveryCut({
      {"CRC", flipped(gzip.size() - 8), invalidData + "incorrect data check"},
      {"length", flipped(gzip.size() - 4), invalidData + "incorrect length check"},
      {"a block type that deflate lacks", changed(gzip, 10, '\x07'),
       invalidData + "invalid block type"},
      {"text", "this is not gzip at all", "gzip: invalid header"},
      {"one byte of text", "x", "gzip: invalid header"},
      {"the zlib format", compressed(record, MAX_WBITS), "gzip: invalid header"},
      {"bare deflate data", compressed(record, -MAX_WBITS), "gzip: invalid header"},
      {"a method that is not deflate", changed(gzip, 2, '\x07'),
       "gzip: invalid header: unknown compression method"},
      {"reserved flags", changed(gzip, 3, '\xe0'),
       "gzip: invalid header: unknown header flags set"},
      {"a byte after the trailer", gzip + "x", afterTheEnd},
      {"a zero byte after the trailer", gzip + std::string(1, '\0'), afterTheEnd},
      {"the zlib format after a member", gzip + compressed(record, MAX_WBITS), afterTheEnd},
      {"a second member's first byte", gzip + "\x1f",
       "gzip: unexpected end of the compressed stream"},
      {"a second member's header that does not decode", gzip + changed(gzip, 2, '\x07'),
       "gzip: invalid header: unknown compression method"},
  });
}

TEST(GzipBody, HandsOverWhatItDecodedBeforeAFault) {
  const std::string gzip = compressed(record);
  auto body = newGzipBody();
  ASSERT_TRUE(body.has_value());
  std::string text;
  // One piece holds two members and a stray byte. Both records reach the taker before the stray
  // byte fails the step.
  const auto step = inflatePiece(*body, gzip + gzip + "x", [&text](std::string_view bytes) {
    text += bytes;
    return true;
  });
  ASSERT_FALSE(step.has_value());
  EXPECT_EQ(step.error().text, "gzip: data after the end of the compressed stream");
  EXPECT_EQ(text, record + record);
}

TEST(GzipBody, StopsWhereTheTakerStops) {
  // One MiB of spaces compresses to a small member, and its inflated text is far larger than one
  // hand-over can carry.
  const std::string blanks(std::size_t{1} << 20, ' ');
  auto body = newGzipBody();
  ASSERT_TRUE(body.has_value());
  std::size_t calls = 0, largest = 0;
  // The taker returns false on its third call, yet the step still succeeds: a stop asked for by
  // the taker is not a failure.
  const auto step = inflatePiece(*body, compressed(blanks), [&](std::string_view bytes) {
    ++calls;
    largest = std::max(largest, bytes.size());
    return calls < 3;
  });
  EXPECT_TRUE(step.has_value());
  EXPECT_EQ(calls, 3U);
  // Decoded text is handed over in slices of at most 16 KiB.
  EXPECT_LE(largest, std::size_t{16} * 1024);
}
