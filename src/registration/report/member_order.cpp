#include "registration/report/member_order.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace kelvaro {

namespace {

// The decoded bytes of a kept JSON text, one at a time: -1 after the last.
struct textBytes {
  std::string_view rest;  // after the opening quote
  int next() {
    if (rest.empty() || rest.front() == '"') return -1;
    if (rest.front() == '\\') return static_cast<unsigned char>(unescapeKept(rest));
    const auto byte = static_cast<unsigned char>(rest.front());
    rest.remove_prefix(1);
    return byte;
  }
};

// Orders member names, given as the kept text from their opening quote on, by their decoded bytes,
// as a map of names would.
bool nameBefore(std::string_view left, std::string_view right) {
  textBytes a{left.substr(1)};
  textBytes b{right.substr(1)};
  while (true) {
    const int x = a.next();
    const int y = b.next();
    if (x != y) return x < y;
    if (x < 0) return false;
  }
}

// An object or list open during a pass.
struct openPart {
  bool object = false;
  bool nameNext = false;       // an object's next text is a member's name
  bool listed = false;         // its members are not written in name order
  std::uint32_t start = 0;     // where it begins, from the object the pass is over
  std::uint32_t lastName = 0;  // first pass: where its latest name begins
  std::uint32_t members = 0;   // first pass: its members so far
  std::uint32_t nextSlot = 0;  // second pass: where its next member goes in Members
};

// Walks the object that begins at `at` once, from its start to its end, and returns its end.
// opened(part) is called for each object inside it as it opens, named(part, name) for each member
// name with the offset of its quote, closed(part) for each object as it closes.
template <typename Opened, typename Named, typename Closed>
std::size_t walk(keptScan& scan, std::size_t at, Opened opened, Named named, Closed closed) {
  const std::string_view json = scan.Json;
  std::vector<openPart> open;
  std::size_t i = at;
  while (i < json.size()) {
    const char c = json[i];
    const auto offset = static_cast<std::uint32_t>(i - at);
    if (c == '"') {
      const std::size_t end = scan.textEnd(i);
      if (!open.empty() && std::exchange(open.back().nameNext, false)) named(open.back(), offset);
      i = end;
      continue;
    }
    if (c != '[' && c != ']' && c != '{' && c != '}' && c != ',' && c != ':') {
      i = scan.scalarEnd(i);
      continue;
    }
    ++scan.Read;
    ++i;
    if (c == '[' || c == '{') {
      open.push_back({.object = c == '{', .nameNext = c == '{', .start = offset});
      if (c == '{') opened(open.back());
    } else if (c == ']' || c == '}') {
      if (open.back().object) closed(open.back());
      open.pop_back();
      if (open.empty()) return i;
    } else if (c == ',') {
      open.back().nameNext = open.back().object;
    }
  }
  return json.size();
}

// First pass: sets the object's end, and lists the objects whose members are not in name order
// with where each one's group will begin in Members. Returns the number of their members.
std::uint32_t listObjectsOutOfOrder(keptScan& scan, memberOrders& orders) {
  const std::string_view from = scan.Json.substr(orders.Start);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> listed;
  orders.End = walk(
      scan, orders.Start, [](openPart&) {},
      [from](openPart& part, std::uint32_t offset) {
        if (part.members++ > 0 && !nameBefore(from.substr(part.lastName), from.substr(offset)))
          part.listed = true;
        part.lastName = offset;
      },
      [&listed](const openPart& part) {
        if (part.listed) listed.emplace_back(part.start, part.members);
      });
  std::sort(listed.begin(), listed.end());
  std::uint32_t total = 0;
  for (const auto& [start, members] : listed) {
    orders.Objects.push_back(start);
    orders.Groups.push_back(total);
    total += members;
  }
  return total;
}

// Second pass: the members of the listed objects, each group in the order they are written.
void gatherMembers(keptScan& scan, memberOrders& orders, std::uint32_t total) {
  orders.Members.resize(total);
  std::size_t next = 0;
  (void)walk(
      scan, orders.Start,
      [&orders, &next](openPart& part) {
        if (next < orders.Objects.size() && orders.Objects[next] == part.start) {
          part.listed = true;
          part.nextSlot = orders.Groups[next++];
        }
      },
      [&orders](openPart& part, std::uint32_t offset) {
        if (part.listed) orders.Members[part.nextSlot++] = offset;
      },
      [](const openPart&) {});
}

// Sorts each group by name, keeps the last written of each name only, and closes the groups up.
// from is the text from the object's start.
void keepLastOfEachName(memberOrders& orders, std::string_view from) {
  const auto name = [from](std::uint32_t offset) { return from.substr(offset); };
  const auto byName = [&name](std::uint32_t a, std::uint32_t b) {
    if (nameBefore(name(a), name(b))) return true;
    return !nameBefore(name(b), name(a)) && a < b;
  };
  std::size_t kept = 0;
  for (std::size_t k = 0; k < orders.Groups.size(); ++k) {
    const auto first = orders.Members.begin() + orders.Groups[k];
    const auto last = k + 1 < orders.Groups.size() ? orders.Members.begin() + orders.Groups[k + 1]
                                                   : orders.Members.end();
    std::sort(first, last, byName);
    orders.Groups[k] = static_cast<std::uint32_t>(kept);
    for (auto member = first; member != last; ++member) {
      if (member + 1 != last && !nameBefore(name(*member), name(*(member + 1)))) continue;
      orders.Members[kept++] = *member;
    }
  }
  orders.Members.resize(kept);
}

}  // namespace

char unescapeKept(std::string_view& rest) {
  const char letter = rest.size() > 1 ? rest[1] : '\\';
  rest.remove_prefix(std::min<std::size_t>(rest.size(), 2));
  switch (letter) {
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    case 'u': {
      const std::size_t digits = std::min<std::size_t>(rest.size(), 4);
      unsigned value = 0;
      std::from_chars(rest.data(), rest.data() + digits, value, 16);
      rest.remove_prefix(digits);
      return static_cast<char>(value);
    }
    default:
      return letter;
  }
}

std::size_t keptScan::textEnd(std::size_t at) {
  std::size_t end = Json.size();
  for (std::size_t i = at + 1; i < Json.size(); i += 2) {
    i = Json.find_first_of("\"\\", i);
    if (i == std::string_view::npos) break;
    if (Json[i] == '"') {
      end = i + 1;
      break;
    }
  }
  Read += end - at;
  return end;
}

std::size_t keptScan::scalarEnd(std::size_t at) {
  const std::size_t end = std::min(Json.find_first_of(",]}", at), Json.size());
  Read += end - at;
  return end;
}

memberOrders findMemberOrders(keptScan& scan, std::size_t at) {
  memberOrders orders;
  orders.Start = at;
  const std::uint32_t total = listObjectsOutOfOrder(scan, orders);
  if (orders.Objects.empty()) return orders;
  gatherMembers(scan, orders, total);
  keepLastOfEachName(orders, scan.Json.substr(at));
  return orders;
}

std::span<const std::uint32_t> printOrder(const memberOrders& orders, std::size_t at) {
  if (at < orders.Start || at >= orders.End) return {};
  const auto offset = static_cast<std::uint32_t>(at - orders.Start);
  const auto found = std::lower_bound(orders.Objects.begin(), orders.Objects.end(), offset);
  if (found == orders.Objects.end() || *found != offset) return {};
  const auto k = static_cast<std::size_t>(found - orders.Objects.begin());
  const std::size_t end =
      k + 1 < orders.Groups.size() ? orders.Groups[k + 1] : orders.Members.size();
  return std::span(orders.Members).subspan(orders.Groups[k], end - orders.Groups[k]);
}

}  // namespace kelvaro
