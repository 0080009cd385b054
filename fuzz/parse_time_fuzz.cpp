// Any text as an RDAP event date, rendered in one of a few time zones.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "registration/report/parse_time.h"

using namespace kelvaro;

// The first byte chooses TZ; the rest is the date.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr const char* zones[] = {nullptr,
                                          "UTC",
                                          "",
                                          "Europe/Berlin",
                                          ":Asia/Kolkata",
                                          "/nonexistent",
                                          "America/St_Johns",
                                          "Pacific/Kiritimati"};
  const char* zone = zones[data[0] % (sizeof zones / sizeof zones[0])];
  if (zone == nullptr) {
    unsetenv("TZ");
  } else {
    setenv("TZ", zone, 1);
  }
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto rendered = parseTime(text);
  // A text that is not read comes back as at most its first 19 characters.
  if (rendered.size() > 64) std::abort();
  return 0;
}
