#include "registration/report/local_time.h"

#include <fmt/format.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "base/regular_file.h"

namespace kelvaro {

namespace {

constexpr std::array<std::string_view, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 4> zoneFolders = {
    "/usr/share/zoneinfo/", "/usr/share/lib/zoneinfo/", "/usr/lib/locale/TZ/", "/etc/zoneinfo/"};

// Only a regular file is looked at, so a FIFO or a device named by TZ never makes the run wait.
bool holdsZone(const std::string& path) {
  const auto head = readRegularFile(path, 4);
  return head && head->Content == "TZif";
}

std::string offsetText(long seconds) {
  const char sign = seconds < 0 ? '-' : '+';
  const long minutes = (seconds < 0 ? -seconds : seconds) / 60;
  return fmt::format("{}{:02}{:02}", sign, minutes / 60, minutes % 60);
}

}  // namespace

std::optional<std::string> localZoneFile(const char* tz) {
  if (tz == nullptr) {
    if (holdsZone("/etc/localtime")) return "/etc/localtime";
    return std::nullopt;
  }
  std::string_view name(tz);
  if (name.starts_with(':')) name.remove_prefix(1);
  if (name.empty() || name == "UTC") return std::nullopt;
  if (name.starts_with('/')) {
    if (holdsZone(std::string(name))) return std::string(name);
    return std::nullopt;
  }
  for (const auto folder : zoneFolders) {
    const std::string path = std::string(folder) + std::string(name);
    if (holdsZone(path)) return path;
  }
  return std::nullopt;
}

void settleLocalZone() {
  const auto zone = localZoneFile(std::getenv("TZ"));
  setenv("TZ", zone ? (":" + *zone).c_str() : "UTC0", 1);
  tzset();
}

std::string localTimeText(std::int64_t unixSeconds) {
  const auto zone = localZoneFile(std::getenv("TZ"));
  const std::time_t instant = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  bool converted = false;
  {
    // The C library takes the zone from TZ alone; "UTC0" is its spelling of UTC.
    const scopedTz chosen(zone ? (":" + *zone).c_str() : "UTC0");
    converted = localtime_r(&instant, &local) != nullptr;
  }
  if (!converted) return std::to_string(unixSeconds);
  // A zone file that the C library cannot load leaves it at UTC with no name, just like a zone
  // that names no abbreviation at offset zero: both are UTC.
  const bool named = local.tm_zone != nullptr && *local.tm_zone != '\0';
  const std::string abbreviation = named                  ? std::string(local.tm_zone)
                                   : local.tm_gmtoff == 0 ? std::string("UTC")
                                                          : offsetText(local.tm_gmtoff);
  return fmt::format("{:2} {} {:04} {:02}:{:02}:{:02} {}", local.tm_mday,
                     months[static_cast<std::size_t>(local.tm_mon)], local.tm_year + 1900,
                     local.tm_hour, local.tm_min, local.tm_sec, abbreviation);
}

}  // namespace kelvaro
