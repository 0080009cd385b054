#include "registration/report/parse_time.h"

#include <chrono>
#include <cstdint>
#include <optional>

#include "base/unicode_text.h"
#include "registration/report/local_time.h"

namespace kelvaro {

namespace {

// Reads exactly count digits (or one or two when count is 0) from the front of text.
std::optional<int> readNumber(std::string_view& text, std::size_t count) {
  const auto isDigit = [&text](std::size_t at) {
    return at < text.size() && text[at] >= '0' && text[at] <= '9';
  };
  std::size_t width = count;
  if (count == 0) width = isDigit(1) ? 2 : 1;
  int value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    if (!isDigit(i)) return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  text.remove_prefix(width);
  return value;
}

bool readLetter(std::string_view& text, char letter) {
  if (text.empty() || text.front() != letter) return false;
  text.remove_prefix(1);
  return true;
}

// Reads "YYYY-MM-DDTHH:MM:SS" from the front of text as a UTC instant in seconds since 1970; the
// hour has hourWidth digits, or one or two when hourWidth is 0.
std::optional<std::int64_t> readClock(std::string_view& text, std::size_t hourWidth = 0) {
  const auto year = readNumber(text, 4);
  if (!year || !readLetter(text, '-')) return std::nullopt;
  const auto month = readNumber(text, 2);
  if (!month || !readLetter(text, '-')) return std::nullopt;
  const auto day = readNumber(text, 2);
  if (!day || !readLetter(text, 'T')) return std::nullopt;
  const auto hour = readNumber(text, hourWidth);
  if (!hour || *hour > 23 || !readLetter(text, ':')) return std::nullopt;
  const auto minute = readNumber(text, 2);
  if (!minute || *minute > 59 || !readLetter(text, ':')) return std::nullopt;
  const auto second = readNumber(text, 2);
  if (!second || *second > 59) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year{*year},
                                         std::chrono::month{static_cast<unsigned>(*month)},
                                         std::chrono::day{static_cast<unsigned>(*day)}};
  if (!date.ok()) return std::nullopt;
  const auto days = std::chrono::sys_days(date).time_since_epoch().count();
  return std::int64_t{days} * 86400 + std::int64_t{*hour} * 3600 + std::int64_t{*minute} * 60 +
         *second;
}

// Skips a fraction of a second ("." or "," and one or more digits) at the front of text, if any.
void skipFraction(std::string_view& text) {
  if (text.size() >= 2 && (text[0] == '.' || text[0] == ',') && text[1] >= '0' && text[1] <= '9') {
    text.remove_prefix(1);
    while (!text.empty() && text.front() >= '0' && text.front() <= '9') text.remove_prefix(1);
  }
}

// "2009-02-18T12:22:04.873Z": one- or two-digit hour, optional fraction, "Z" at the end.
std::optional<std::int64_t> readWithZoneLetter(std::string_view text) {
  auto instant = readClock(text);
  if (!instant) return std::nullopt;
  skipFraction(text);
  if (text != "Z") return std::nullopt;
  return instant;
}

// "2009-02-18T12:22:04.5+01:30": two-digit hour, optional fraction, then an offset from UTC of
// hours 00 to 23 and minutes 00 to 59 that ends the text. Returns the instant it names in UTC.
std::optional<std::int64_t> readWithOffset(std::string_view text) {
  auto instant = readClock(text, 2);
  if (!instant) return std::nullopt;
  skipFraction(text);
  if (text.size() != 6 || (text[0] != '+' && text[0] != '-')) return std::nullopt;
  const int sign = text[0] == '+' ? 1 : -1;
  text.remove_prefix(1);
  const auto hours = readNumber(text, 2);
  if (!hours || *hours > 23 || !readLetter(text, ':')) return std::nullopt;
  const auto minutes = readNumber(text, 2);
  if (!minutes || *minutes > 59) return std::nullopt;
  return *instant - sign * (std::int64_t{*hours} * 3600 + std::int64_t{*minutes} * 60);
}

}  // namespace

std::string parseTime(std::string_view text) {
  if (const auto instant = readWithZoneLetter(text)) return localTimeText(*instant);
  if (const auto instant = readWithOffset(text)) return localTimeText(*instant);
  // The fall-backs count characters, not bytes: a date text may hold letters outside ASCII.
  constexpr std::size_t rawWidth = 19;
  if (leadingCharacters(text, rawWidth - 1).size() == text.size()) return std::string(text);
  const auto head = leadingCharacters(text, rawWidth);
  std::string_view rest = head;
  const auto instant = readClock(rest);
  if (!instant || !rest.empty()) return std::string(head);
  return localTimeText(*instant);
}

}  // namespace kelvaro
