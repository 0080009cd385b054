#include "registration/report/vcard_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <utility>
#include <vector>

#include "registration/report/member_order.h"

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
  // An object's members in print order, when that is not the order they are written in: printing
  // goes to each in turn, and on past the object once the one written last has been printed.
  std::span<const std::uint32_t> order;
  std::size_t lastWritten = 0;  // where the name of the member written last begins
  std::size_t end = 0;          // just past that member's value, once it is printed
  bool inLast = false;          // that member's value is being printed
  std::size_t done = 0;         // members printed, in print order
};

// Prints a kept value by reading its text once from start to end, except where an object's
// members print in another order than written: those are read in print order instead.
struct printer {
  keptScan scan;
  pieceWriter out;
  std::vector<openValue> open;
  memberOrders orders;  // for the object being printed that holds the others
  std::size_t at = 0;   // where the text is read

  // Writes the scalar at `at` whole, or the start of the list or object there and opens it.
  void begin(bool asJson) {
    const std::string_view json = scan.Json;
    if (at >= json.size()) return;
    const char first = json[at];
    if (first == '[' || first == '{') {
      ++scan.Read;
      if (first == '[') {
        out.add("[");
        open.push_back({false, asJson, "]", {}});
      } else {
        if (at < orders.Start || at >= orders.End) orders = findMemberOrders(scan, at);
        const auto order = printOrder(orders, at);
        out.add(asJson ? "{" : "(object {");
        open.push_back({true, true, asJson ? "}" : "})", order});
        if (!order.empty())
          open.back().lastWritten = orders.Start + *std::ranges::max_element(order);
      }
      ++at;
      return;
    }
    const std::size_t end = first == '"' ? scan.textEnd(at) : scan.scalarEnd(at);
    const std::string_view value = json.substr(at, end - at);
    at = end;
    if (asJson) {
      out.add(first == '-' || (first >= '0' && first <= '9') ? numberText(value) : value);
    } else if (first == '"') {
      for (std::string_view rest = value.substr(1, value.size() - 2); !rest.empty();) {
        const auto plain = std::min(rest.find('\\'), rest.size());
        out.add(rest.substr(0, plain));
        rest.remove_prefix(plain);
        if (!rest.empty()) {
          const char byte = unescapeKept(rest);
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

  // Prints the next element of the innermost open value, or closes it.
  void step() {
    openValue& top = open.back();
    const std::string_view json = scan.Json;
    if (!top.order.empty()) {
      if (std::exchange(top.inLast, false)) top.end = at;
      if (top.done == top.order.size()) {
        out.add(top.close);
        at = top.end + 1;
        open.pop_back();
        return;
      }
      if (top.done > 0) out.add(",");
      const std::size_t name = orders.Start + top.order[top.done++];
      at = scan.textEnd(name) + 1;  // past the colon
      ++scan.Read;
      out.add(json.substr(name, at - name));
      top.inLast = name == top.lastWritten;
      begin(true);  // may open a value: top is not used after it
      return;
    }
    const char next = at < json.size() ? json[at] : ']';
    if (next == ']' || next == '}') {
      ++scan.Read;
      ++at;
      out.add(top.close);
      open.pop_back();
      return;
    }
    if (next == ',') {
      ++scan.Read;
      ++at;
      out.add(top.asJson ? "," : " ");
    }
    if (top.object) {
      const std::size_t name = at;
      at = scan.textEnd(name) + 1;
      ++scan.Read;
      out.add(json.substr(name, at - name));
    }
    begin(top.asJson);
  }
};

}  // namespace

std::size_t writeVcardText(std::string_view keptJson,
                           const std::function<void(std::string_view)>& write) {
  printer print{{keptJson}, {write, {}}, {}, {}};
  print.begin(false);
  while (!print.open.empty()) print.step();
  print.out.pass(true);
  return print.scan.Read;
}

std::string vcardText(std::string_view keptJson) {
  std::string text;
  writeVcardText(keptJson, [&text](std::string_view piece) { text += piece; });
  return text;
}

}  // namespace kelvaro
