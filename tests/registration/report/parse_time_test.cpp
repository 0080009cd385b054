// Event dates rendered in the local zone that TZ names.
#include "registration/report/parse_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "registration/report/local_time.h"
#include "support/odd_files.h"

using namespace kelvaro;

namespace {

// A zone file whose only local time type is UTC+03:30 with an empty abbreviation.
std::string zoneWithoutAbbreviation() {
  // The file sits at a fixed name in the temporary directory, and the test that uses it removes it
  // after its check.
  const auto path = std::filesystem::temp_directory_path() / "kelvaro-zone-without-abbreviation";
  // The header starts with 20 bytes: the five of magic and version, then 15 zero bytes.
  std::string header("TZif2", 5);
  header += std::string(15, '\0');
  const std::string counts = std::string(12, '\0') + std::string("\0\0\0\0\0\0\0\1\0\0\0\1", 12);
  const std::string type("\0\0\x31\x38\0\0", 6);  // offset 12600 s, not summer time, name at 0
  const std::string block = header + counts + type + std::string(1, '\0');
  // The block is written twice because a version 2 TZif file repeats header and data after the
  // version 1 part. The POSIX TZ string between newlines is the footer that version adds.
  std::ofstream(path, std::ios::binary) << block << block << "\n<+0330>-3:30\n";
  return path.string();
}

}  // namespace

TEST(ParseTime, ReadsBothFormsInUtc) {
  // Pinning TZ to UTC makes the expected texts independent of the machine's zone.
  const scopedTz zone("UTC");
  struct {
    // Each case pairs an input with its whole expected output. A valid time renders as day, month
    // name, year and time, with the day padded by a blank (" 5 Mar"), and fractions after '.' or
    // ',' are dropped. An impossible date such as 30 February comes back as its first 19
    // characters, or whole when shorter.
    std::string_view in, want;
  } const cases[] = {
      {"2009-02-18T12:22:04Z", "18 Feb 2009 12:22:04 UTC"},
      {"2009-02-18T12:22:04.873Z", "18 Feb 2009 12:22:04 UTC"},
      {"2009-02-18T12:22:04,9Z", "18 Feb 2009 12:22:04 UTC"},
      {"2009-02-18T2:22:04Z", "18 Feb 2009 02:22:04 UTC"},
      {"2023-03-05T08:09:10Z", " 5 Mar 2023 08:09:10 UTC"},
      {"2024-02-29T00:00:00Z", "29 Feb 2024 00:00:00 UTC"},
      {"2009-02-30T12:22:04Z", "2009-02-30T12:22:04"},
      {"2023-02-29T12:22:04Z", "2023-02-29T12:22:04"},
      {"2009-13-18T12:22:04Z", "2009-13-18T12:22:04"},
      {"2009-02-18T24:22:04Z", "2009-02-18T24:22:04"},
      {"2009-02-18T12:60:04Z", "2009-02-18T12:60:04"},
      {"2009-02-18T12:22:04z", "18 Feb 2009 12:22:04 UTC"},
      {"2009-02-18T12:22:04.Z", "18 Feb 2009 12:22:04 UTC"},
      {"2009-02-18T1:22:04.5Z!", "2009-02-18T1:22:04."},
      {"2009-02-18T12:22", "2009-02-18T12:22"},
      {"2009-02-18", "2009-02-18"},
      {"", ""},
      {"garbage that is long enough", "garbage that is lon"},
      // The fall-backs count and cut characters, not bytes; a stray byte counts as one.
      {"209-1-\uFF13T21:59:26+23:59", "209-1-\uFF13T21:59:26+23"},
      {"2009-02-18T12:22:0\u00E9Z", "2009-02-18T12:22:0\u00E9"},
      {"\uFF12\uFF10\uFF10\uFF19-\uFF10\uFF12-\uFF11\uFF18",
       "\uFF12\uFF10\uFF10\uFF19-\uFF10\uFF12-\uFF11\uFF18"},
      {"2009-02-18T12:22:0\xff\xfeZ", "2009-02-18T12:22:0\xff"},
  };
  for (const auto& c : cases) EXPECT_EQ(parseTime(c.in), c.want) << c.in;
}

TEST(ParseTime, AppliesAnOffsetThatEndsTheText) {
  const scopedTz zone("UTC");
  struct {
    // An offset ±HH:MM that ends the text is subtracted to reach UTC: 12:22:04-05:00 gives
    // 17:22:04, and 00:00:59+23:59 goes back a day to 00:01:59 on 17 Feb. A bad offset falls back
    // to reading the first 19 characters as UTC. Only when those fail too is the raw text printed,
    // as with a one-digit hour.
    std::string_view in, want;
  } const cases[] = {
      {"2009-02-18T12:22:04-05:00", "18 Feb 2009 17:22:04 UTC"},
      {"2009-02-18T12:22:04+01:00", "18 Feb 2009 11:22:04 UTC"},
      {"2009-02-18T12:22:04.5+01:30", "18 Feb 2009 10:52:04 UTC"},
      {"2009-02-18T12:22:04,25-00:00", "18 Feb 2009 12:22:04 UTC"},
      {"2014-10-17T18:32:20-04:00", "17 Oct 2014 22:32:20 UTC"},
      {"2009-12-31T22:00:00-03:00", " 1 Jan 2010 01:00:00 UTC"},
      {"2009-02-18T00:00:59+23:59", "17 Feb 2009 00:01:59 UTC"},
      {"2024-03-01T00:30:00+01:00", "29 Feb 2024 23:30:00 UTC"},
      // Everything else keeps the 19-character fall-backs.
      {"2009-02-18T12:22:04-25:00", "18 Feb 2009 12:22:04 UTC"},
      {"2009-02-18T12:22:04+01:60", "18 Feb 2009 12:22:04 UTC"},
      {"2009-02-18T12:22:04-0500", "18 Feb 2009 12:22:04 UTC"},
      {"2009-02-18T12:22:04-05", "18 Feb 2009 12:22:04 UTC"},
      {"2009-02-18T12:22:04-05:00 ", "18 Feb 2009 12:22:04 UTC"},
      {"2009-02-18T12:22:04-5:00", "18 Feb 2009 12:22:04 UTC"},
      {"2009-02-18T12:22:04.-05:00", "18 Feb 2009 12:22:04 UTC"},
      {"2009-02-18T12:22:04Z-05:00", "18 Feb 2009 12:22:04 UTC"},
      {"2009-02-18T2:22:04-05:00", "2009-02-18T2:22:04-"},
      {"2009-02-30T12:22:04-05:00", "2009-02-30T12:22:04"},
      {"2009-02-18T24:22:04+01:00", "2009-02-18T24:22:04"},
  };
  for (const auto& c : cases) EXPECT_EQ(parseTime(c.in), c.want) << c.in;
}

TEST(ParseTime, RendersInTheZoneThatTzNames) {
  struct {
    const char* tz;
    // The cases cover a zone name, the same name after ':', and an absolute zone file path. They
    // also cover TZ values that end in UTC: empty, ':' alone, an unknown name and a POSIX rule
    // string. Berlin shows both winter and summer time, and 18:32:20-04:00 on 17 Oct lands at
    // 00:32:20 CEST the next day.
    std::string_view in, want;
  } const cases[] = {
      {"Europe/Berlin", "2009-02-18T12:22:04Z", "18 Feb 2009 13:22:04 CET"},
      {"Europe/Berlin", "2009-07-01T12:00:00Z", " 1 Jul 2009 14:00:00 CEST"},
      {"Europe/Berlin", "2009-07-01T12:00:00+09:00", " 1 Jul 2009 05:00:00 CEST"},
      {"Europe/Berlin", "2009-02-18T12:22:04-05:00", "18 Feb 2009 18:22:04 CET"},
      {"Europe/Berlin", "2014-10-17T18:32:20-04:00", "18 Oct 2014 00:32:20 CEST"},
      {":Europe/Berlin", "2009-02-18T12:22:04Z", "18 Feb 2009 13:22:04 CET"},
      {"/usr/share/zoneinfo/America/New_York", "2009-02-18T12:22:04Z", "18 Feb 2009 07:22:04 EST"},
      {"", "2009-02-18T12:22:04Z", "18 Feb 2009 12:22:04 UTC"},
      {":", "2009-02-18T12:22:04Z", "18 Feb 2009 12:22:04 UTC"},
      {"No/Such_Zone", "2009-02-18T12:22:04Z", "18 Feb 2009 12:22:04 UTC"},
      {"CET-1CEST", "2009-02-18T12:22:04Z", "18 Feb 2009 12:22:04 UTC"},
  };
  for (const auto& c : cases) {
    // The zone is set inside the loop so each case runs under its own TZ.
    const scopedTz zone(c.tz);
    EXPECT_EQ(parseTime(c.in), c.want) << c.tz << " " << c.in;
  }
}

TEST(ParseTime, ShowsTheOffsetOfAZoneWithoutAbbreviation) {
  const std::string file = zoneWithoutAbbreviation();
  const scopedTz zone(file.c_str());
  // The only type's offset, 12600 s, is 3:30, so 12:22:04 UTC reads 15:52:04. With no
  // abbreviation, the offset itself is shown in its place.
  EXPECT_EQ(parseTime("2009-02-18T12:22:04Z"), "18 Feb 2009 15:52:04 +0330");
  std::filesystem::remove(file);
}

// TZ naming something that is not a loadable zone file means UTC, and never makes the run wait. TZ
// is set without telling the C library, as at start, where settleLocalZone comes first.
TEST(ParseTime, TakesUtcForAZoneFileThatIsNone) {
  const testSupport::oddFiles odd("zone-files");
  const auto& dir = odd.dir;
  // Fifteen bytes: the magic and version, but less than a whole header.
  std::ofstream(dir / "truncated", std::ios::binary) << "TZif2" << std::string(10, '\0');
  std::ofstream(dir / "text") << "Europe/Berlin\n";
  const std::string cases[] = {
      odd.fifo.string(),          odd.zeroLink.string(),        dir.string(),
      (dir / "missing").string(), (dir / "truncated").string(), (dir / "text").string(),
  };
  for (const auto& tz : cases) {
    // The guard only keeps TZ to be put back. The setenv below changes TZ without the C library
    // hearing of it.
    const scopedTz restored(nullptr);
    setenv("TZ", tz.c_str(), 1);
    settleLocalZone();
    EXPECT_EQ(parseTime("2009-02-18T12:22:04Z"), "18 Feb 2009 12:22:04 UTC") << tz;
  }
}

TEST(ParseTime, LeavesTzAsItWas) {
  const scopedTz zone(":Europe/Berlin");
  (void)parseTime("2009-02-18T12:22:04Z");
  // Only the variable's text is compared, so parsing may touch TZ as long as it leaves the same
  // text behind.
  EXPECT_STREQ(std::getenv("TZ"), ":Europe/Berlin");
}
