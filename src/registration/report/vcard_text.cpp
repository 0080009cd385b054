#include "registration/report/vcard_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "registration/record/kept_value.h"

namespace kelvaro {

namespace {

constexpr std::size_t pieceSize = std::size_t{64} * 1024;

// Gathers printed text and passes it on in pieces of about pieceSize bytes, cut between
// characters.
struct pieceWriter {
  const std::function<void(std::string_view)>& write;
  std::string held;

  void add(std::string_view text) {
    while (!text.empty()) {
      const std::size_t taken = std::min(text.size(), pieceSize);
      held += text.substr(0, taken);
      text.remove_prefix(taken);
      if (held.size() >= pieceSize) pass(false);
    }
  }
  void pass(bool all) {
    std::size_t cut = held.size();
    if (!all) {
      while (cut > 0 && (static_cast<unsigned char>(held[cut - 1]) & 0xc0) == 0x80) --cut;
      if (cut > 0) --cut;  // the lead byte of a character that may go on in the next piece
    }
    if (cut == 0) return;
    write(std::string_view(held).substr(0, cut));
    held.erase(0, cut);
  }
};

// The byte that the escape at the start of rest stands for; rest moves past it. Kept texts escape
// only the quote, the backslash and the control characters, so every escape is one byte.
char unescape(std::string_view& rest) {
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

// The decoded bytes of a kept JSON text, one at a time: -1 after the last.
struct textBytes {
  std::string_view rest;  // after the opening quote
  int next() {
    if (rest.empty() || rest.front() == '"') return -1;
    if (rest.front() == '\\') return static_cast<unsigned char>(unescape(rest));
    const auto byte = static_cast<unsigned char>(rest.front());
    rest.remove_prefix(1);
    return byte;
  }
};

// Orders member names by their decoded bytes, as a map of names would.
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

bool sameName(std::string_view left, std::string_view right) {
  return !nameBefore(left, right) && !nameBefore(right, left);
}

std::string_view nameAt(std::string_view members, std::uint32_t at) {
  return keptIterator{members.substr(at)}.text();
}

// The value of the member at that offset.
std::string_view valueAt(std::string_view members, std::uint32_t at) {
  return keptIterator{members.substr(at + nameAt(members, at).size() + 1)}.text();
}

// The offsets of an object's members in the order they are printed: by name, the last of each
// name only.
std::vector<std::uint32_t> memberOrder(std::string_view members) {
  std::vector<std::uint32_t> order;
  for (std::size_t at = 0; at < members.size();) {
    order.push_back(static_cast<std::uint32_t>(at));
    at += nameAt(members, order.back()).size() + 1;
    at += keptIterator{members.substr(at)}.text().size() + 1;
  }
  const auto byName = [members](std::uint32_t a, std::uint32_t b) {
    return nameBefore(nameAt(members, a), nameAt(members, b));
  };
  std::stable_sort(order.begin(), order.end(), byName);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i + 1 < order.size() && sameName(nameAt(members, order[i]), nameAt(members, order[i + 1])))
      continue;
    order[kept++] = order[i];
  }
  order.resize(kept);
  return order;
}

std::string numberText(std::string_view written) {
  const std::string copy(written);
  const double value = std::strtod(copy.c_str(), nullptr);
  return std::isfinite(value) ? fmt::format("{}", value) : copy;
}

// A list or object being printed. Values nest as deep as decoding allows, so they are walked with
// this explicit stack rather than by recursion.
struct openValue {
  bool object;
  bool asJson;             // elements are written as compact JSON (inside an object's marker)
  std::string_view close;  // written after the last element
  std::string_view inner;  // the text inside the brackets
  keptIterator next;       // a list's next element
  std::vector<std::uint32_t> order;  // an object's members, by offset
  std::size_t done = 0;              // elements printed
};

// Writes a scalar whole, or the start of a list or object and opens it.
void begin(std::string_view value, bool asJson, pieceWriter& out, std::vector<openValue>& open) {
  const char first = value.front();
  const std::string_view inner = value.substr(1, value.size() >= 2 ? value.size() - 2 : 0);
  if (first == '[') {
    out.add("[");
    open.push_back({false, asJson, "]", inner, keptIterator{inner}, {}});
  } else if (first == '{') {
    out.add(asJson ? "{" : "(object {");
    open.push_back({true, true, asJson ? "}" : "})", inner, {}, memberOrder(inner)});
  } else if (asJson) {
    out.add(first == '-' || (first >= '0' && first <= '9') ? numberText(value) : value);
  } else if (first == '"') {
    for (std::string_view rest = inner; !rest.empty();) {
      const auto plain = std::min(rest.find('\\'), rest.size());
      out.add(rest.substr(0, plain));
      rest.remove_prefix(plain);
      if (!rest.empty()) {
        const char byte = unescape(rest);
        out.add({&byte, 1});
      }
    }
  } else if (first == 't' || first == 'f') {
    out.add(first == 't' ? "(bool true)" : "(bool false)");
  } else if (first == 'n') {
    out.add("(null)");
  } else {
    out.add("(number " + numberText(value) + ")");
  }
}

}  // namespace

void writeVcardText(std::string_view keptJson, const std::function<void(std::string_view)>& write) {
  if (keptJson.empty()) return;
  pieceWriter out{write, {}};
  std::vector<openValue> open;
  begin(keptJson, false, out, open);
  while (!open.empty()) {
    openValue& top = open.back();
    const bool more = top.object ? top.done < top.order.size() : !top.next.rest.empty();
    if (!more) {
      out.add(top.close);
      open.pop_back();
      continue;
    }
    if (top.done++ > 0) out.add(top.asJson ? "," : " ");
    std::string_view element;
    if (top.object) {
      const std::uint32_t at = top.order[top.done - 1];
      out.add(nameAt(top.inner, at));
      out.add(":");
      element = valueAt(top.inner, at);
    } else {
      element = top.next.text();
      ++top.next;
    }
    begin(element, top.asJson, out, open);  // may open a value: top is not used after it
  }
  out.pass(true);
}

std::string vcardText(std::string_view keptJson) {
  std::string text;
  writeVcardText(keptJson, [&text](std::string_view piece) { text += piece; });
  return text;
}

}  // namespace kelvaro
