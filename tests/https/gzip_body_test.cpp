// A gzip-coded body decoded piece by piece: whole streams in any cut, streams cut short, and
// streams whose bytes do not match their trailer.
#include "https/gzip_body.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

using namespace kelvaro;

namespace {

// The text deflated with the gzip wrapper (window bits 31) or the zlib one (15).
std::string compressed(std::string_view text, int windowBits = MAX_WBITS + 16) {
  z_stream stream{};
  EXPECT_EQ(
      deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY),
      Z_OK);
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
  auto body = newGzipBody();
  if (!body) return body.error().text;
  std::string text;
  for (const auto piece : pieces) {
    const auto step = inflatePiece(*body, piece, [&text](std::string_view bytes) {
      text += bytes;
      return true;
    });
    if (!step) return step.error().text;
  }
  if (const auto end = finishGzip(*body); !end) return end.error().text;
  return text;
}

const std::string record = R"({"handle":"GZIP-NET","name":"192.0.2.1","country":"ZZ"})";
const std::string failed = "Error while processing content unencoding: ";

}  // namespace

TEST(GzipBody, DecodesAWholeStreamInAnyCut) {
  const std::string gzip = compressed(record);
  for (std::size_t cut = 0; cut <= gzip.size(); ++cut) {
    const std::string_view whole = gzip;
    EXPECT_EQ(decoded({whole.substr(0, cut), whole.substr(cut)}), record) << cut;
  }
  EXPECT_EQ(decoded({compressed(record, MAX_WBITS)}), record) << "the zlib wrapper, as libcurl";
  EXPECT_EQ(decoded({}), "") << "a body without a byte";
}

TEST(GzipBody, RefusesEveryStreamCutShort) {
  const std::string gzip = compressed(record);
  for (std::size_t length = 1; length < gzip.size(); ++length) {
    EXPECT_EQ(decoded({std::string_view(gzip).substr(0, length)}),
              failed + "unexpected end of file")
        << length << " of " << gzip.size() << " bytes";
  }
}

TEST(GzipBody, RefusesBytesThatDoNotMatch) {
  const std::string gzip = compressed(record);
  const auto flipped = [&gzip](std::size_t at) {
    std::string copy = gzip;
    copy[at] = static_cast<char>(copy[at] ^ 1);
    return copy;
  };
  struct {
    std::string name, body, want;
  } const cases[] = {
      {"CRC", flipped(gzip.size() - 8), failed + "incorrect data check"},
      {"length", flipped(gzip.size() - 4), failed + "incorrect length check"},
      {"no gzip", "this is not gzip at all", failed + "incorrect header check"},
      {"a byte after the trailer", gzip + "x", "Failed writing received data to disk/application"},
      {"a second member", gzip + gzip, "Failed writing received data to disk/application"},
  };
  for (const auto& c : cases) EXPECT_EQ(decoded({c.body}), c.want) << c.name;
  EXPECT_EQ(decoded({gzip, "x"}), "Failed writing received data to disk/application")
      << "after the trailer in a piece of its own";
}

TEST(GzipBody, StopsWhereTheTakerStops) {
  const std::string blanks(std::size_t{1} << 20, ' ');
  auto body = newGzipBody();
  ASSERT_TRUE(body.has_value());
  std::size_t calls = 0, largest = 0;
  const auto step = inflatePiece(*body, compressed(blanks), [&](std::string_view bytes) {
    ++calls;
    largest = std::max(largest, bytes.size());
    return calls < 3;
  });
  EXPECT_TRUE(step.has_value());
  EXPECT_EQ(calls, 3U);
  EXPECT_LE(largest, std::size_t{16} * 1024);
}
