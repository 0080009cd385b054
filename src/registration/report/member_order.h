// Reading a kept value's compact JSON text for printing: where its values end, and the order in
// which the members of its objects are printed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kelvaro {

// Steps over the values of a compact JSON text, counting the bytes it steps over.
struct keptScan {
  std::string_view Json;
  std::size_t Read = 0;  // bytes stepped over, each as often as it was stepped over

  // Just past the text whose opening quote is at `at` (the end of Json when it is not closed).
  [[nodiscard]] std::size_t textEnd(std::size_t at);
  // Just past the number, truth value or null that begins at `at`.
  [[nodiscard]] std::size_t scalarEnd(std::size_t at);
};

// The byte that the escape at the start of rest stands for; rest moves past it. Kept texts escape
// only the quote, the backslash and the control characters, so every escape is one byte.
[[nodiscard]] char unescapeKept(std::string_view& rest);

// The print order of the members of the objects inside one object of a kept value, that object
// included, whose members are not written in name order: by name (compared by their decoded
// bytes), the last of each name only. An object written in strictly rising name order prints as
// it is written and is not listed.
struct memberOrders {
  std::size_t Start = 0;               // where the object begins in Json
  std::size_t End = 0;                 // just past it
  std::vector<std::uint32_t> Objects;  // where each listed object begins, from Start, rising
  std::vector<std::uint32_t> Groups;   // where that object's members begin in Members
  std::vector<std::uint32_t> Members;  // where each member's name begins, from Start
};

// Finds the orders for the object that begins at `at` of scan.Json, in two passes over it at most;
// holds four bytes for each member of a listed object and eight for each listed object. Offsets
// are 32 bits: the object is taken to be under 4 GiB.
[[nodiscard]] memberOrders findMemberOrders(keptScan& scan, std::size_t at);

// The members of the object that begins at `at`, inside the object that orders were found for, in
// print order: the offsets from orders.Start of their names. Empty when it prints as written.
[[nodiscard]] std::span<const std::uint32_t> printOrder(const memberOrders& orders, std::size_t at);

}  // namespace kelvaro
