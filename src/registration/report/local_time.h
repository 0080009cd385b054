// Rendering of an instant in the machine's local time zone, chosen the way the TZ variable names
// it: a zone of the system's time-zone database, an absolute zone file, or UTC.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace kelvaro {

// The zone file for a TZ value (nullptr when TZ is unset): /etc/localtime without TZ; the path
// itself for an absolute path; else the name looked up in the system's zone folders. One leading
// ":" is ignored. Only a regular file that begins with "TZif" holds a zone. Returns nothing for
// UTC: TZ set but empty, TZ "UTC", or no file that holds a zone.
[[nodiscard]] std::optional<std::string> localZoneFile(const char* tz);

// Fixes the local zone for the rest of the process, before any library converts a time: TZ becomes
// ":" and the file that localZoneFile chooses, or "UTC0", and the C library is told. A TZ naming a
// FIFO, a device or no loadable zone can then no longer make a later conversion (the TLS layer's
// certificate dates among them) wait, or read anything but the file checked here.
void settleLocalZone();

// Renders the instant (seconds since 1970-01-01 UTC) in the local zone as the day with a blank in
// place of a leading zero, the English month abbreviation, the year, the 24-hour clock and the
// zone's abbreviation ("18 Feb 2009 13:22:04 CET"); a zone without abbreviation shows its offset
// ("+0330"), or "UTC" at offset zero, as does a zone file that does not load. Reads TZ on every
// call; briefly points TZ at the chosen zone for the conversion and restores it, so it must not run
// beside other threads that read the environment.
[[nodiscard]] std::string localTimeText(std::int64_t unixSeconds);

// Sets TZ (unset for nullptr) for the lifetime of the object and puts the old value back
// afterwards, telling the C library each time. The environment is the process's: no other thread
// may read it meanwhile.
class scopedTz {
 public:
  explicit scopedTz(const char* value) {
    if (const char* old = std::getenv("TZ")) saved = old;
    set(value);
  }
  scopedTz(const scopedTz&) = delete;
  scopedTz& operator=(const scopedTz&) = delete;
  ~scopedTz() { set(saved ? saved->c_str() : nullptr); }

 private:
  static void set(const char* value) {
    if (value != nullptr) {
      setenv("TZ", value, 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  std::optional<std::string> saved;
};

}  // namespace kelvaro
