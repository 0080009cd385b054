#include "registration/record/whois_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "registration/record/json_errors.h"
#include "registration/record/json_events.h"
#include "registration/record/vcard_values.h"

namespace kelvaro {

namespace {

// Deeper nesting is refused: the reader keeps a frame for each open object or array, so the cap
// bounds what hostile input can make it hold.
constexpr std::size_t maxDepth = 10000;

// A record may keep up to twice its body and this much more before it is refused: with the body
// itself, that bounds a hostile body's cost at about three times its size.
constexpr std::size_t keptAllowance = std::size_t{1} << 20;

constexpr std::size_t nameLimit = 64;  // longer names match no field
// A string being kept is measured against the limit each time it has grown by this much.
constexpr std::size_t checkEvery = std::size_t{64} * 1024;

template <typename... Ts>
struct overloaded : Ts... {
  using Ts::operator()...;
};
// Spelled out for clang 16, which does not deduce an aggregate's arguments by itself.
template <typename... Ts>
overloaded(Ts...) -> overloaded<Ts...>;

}  // namespace

whoisReader::whoisReader(std::size_t size) : bodySize(size), keptLimit(2 * size + keptAllowance) {}

stringRoute whoisReader::strings() {
  return {[this] { stringOpens(); }, [this](std::string_view bytes) { stringText(bytes); }};
}

bool whoisReader::read(jsonInput& source) {
  jsonEvents<whoisReader> events(source, *this);
  if (events.read()) return true;
  if (const auto& fault = events.fault()) syntax = syntaxErrorText(*fault);
  return false;
}

// Where the value that comes next goes.
place whoisReader::target() {
  if (full) return skipPlace{};
  if (frames.empty()) return rootPlace{};
  return std::visit(overloaded{
                        [](skipFrame&) -> place { return skipPlace{}; },
                        [](networkFrame& f) { return f.next; },
                        [](eventFrame& f) { return f.next; },
                        [](entityFrame& f) { return f.next; },
                        [](eventListFrame& f) -> place { return eventPlace{f.list}; },
                        [](entityListFrame& f) -> place { return entityPlace{f.list}; },
                        [](vcardFrame&) -> place { return keptPlace{}; },
                        [](keptFrame&) -> place { return keptPlace{}; },
                    },
                    frames.back());
}

template <typename Place>
void whoisReader::wrongKind(std::string_view found, const Place& into) {
  if (refusal) return;
  std::string text = "cannot unmarshal " + std::string(found) + " into " + std::string(into.field);
  if (!into.want.empty()) text += " of type " + std::string(into.want);
  refusal = std::move(text);
}

// Stops keeping when what the record holds, with pending bytes about to be added, passes the
// limit.
void whoisReader::checkSize(std::size_t pending) {
  const std::size_t kept = record.Handle.size() + record.Country.size() + record.Name.size() +
                           record.Type.size() + record.Events.bytes() + record.Entities.bytes() +
                           pending;
  if (kept <= keptLimit || full) return;
  full = true;
  if (!refusal) {
    refusal = fmt::format("record too large: more than {} bytes to keep from a body of {} bytes",
                          keptLimit, bodySize);
  }
  record = {};
}

// Measures the record again once the string being kept, now of that size, has grown enough.
void whoisReader::checkGrowth(std::size_t size) {
  if (size - checkedAt < checkEvery) return;
  checkedAt = size;
  checkSize(size);
}

void whoisReader::stringOpens() {
  streamed.clear();
  checkedAt = 0;
  routing = route::drop;
  if (keyNext) return nameOpens();
  std::visit(overloaded{
                 [&](const textPlace&) { routing = route::field; },
                 [&](const keptPlace&) { openKeptString(keptText()); },
                 [](const auto&) {},
             },
             target());
}

// A member's name: matched against the fields of the network, an event or an entity, or kept
// inside a vCard value.
void whoisReader::nameOpens() {
  if (frames.empty()) return;
  std::visit(overloaded{
                 [&](keptFrame& f) { openKeptName(f); },
                 [&](networkFrame&) { routing = route::name; },
                 [&](eventFrame&) { routing = route::name; },
                 [&](entityFrame&) { routing = route::name; },
                 [](auto&) {},
             },
             frames.back());
}

void whoisReader::stringText(std::string_view bytes) {
  switch (routing) {
    case route::drop:
      return;
    case route::name:
      streamed.append(bytes.substr(0, nameLimit + 1 - std::min(streamed.size(), nameLimit + 1)));
      return;
    case route::field:
      streamed.append(bytes);
      checkGrowth(streamed.size());
      break;
    case route::kept:
      keptStringText(bytes);
      break;
  }
  if (full) routing = route::drop;
}

// A value of one token, found ("null", "bool", "number" or "string"); write writes it to a kept
// value's text.
template <typename Write>
bool whoisReader::scalar(std::string_view found, Write write) {
  std::visit(overloaded{
                 [](const skipPlace&) {},
                 [&](const textPlace& into) { textValue(into, found); },
                 [&](const eventPlace& into) { nullElement(into, found); },
                 [&](const entityPlace& into) { nullElement(into, found); },
                 [&](const keptPlace&) {
                   std::string& out = keptText();
                   if (!full) write(out);
                 },
                 [&](const auto& into) {
                   if (found != "null") wrongKind(found, into);
                 },
             },
             target());
  return true;
}

// A text field takes the string just read; null leaves it empty.
void whoisReader::textValue(const textPlace& into, std::string_view found) {
  if (found == "string") {
    *into.text = std::move(streamed);
    checkSize(0);
  } else if (found != "null") {
    wrongKind(found, into);
  }
}

// An element of the events or entities list may be null: an empty element.
template <typename ElementPlace>
void whoisReader::nullElement(const ElementPlace& into, std::string_view found) {
  if (found != "null") return wrongKind(found, into);
  into.list->push_back({});
  checkSize(0);
}

bool whoisReader::null() {
  return scalar("null", [](std::string& out) { out += "null"; });
}
bool whoisReader::boolean(bool value) {
  return scalar("bool", [value](std::string& out) { out += value ? "true" : "false"; });
}
// A number is kept as written, but for -0: an integer is kept in its shortest form, and that of
// the integer -0 is 0.
bool whoisReader::number(std::string_view written) {
  return scalar("number", [written](std::string& out) { out += written == "-0" ? "0" : written; });
}
bool whoisReader::string() {
  if (std::exchange(routing, route::drop) == route::kept) {
    closeKeptString();
    return true;
  }
  return scalar("string", [](std::string&) {});
}

bool whoisReader::open(frame opened) {
  if (frames.size() >= maxDepth) {
    syntax = "exceeded max depth";
    return false;
  }
  frames.push_back(std::move(opened));
  return true;
}

// The network at the top, an element of the events or entities list, or an object in a vCard
// value.
bool whoisReader::startObject() {
  frame opened = std::visit(overloaded{
                                [](const rootPlace&) -> frame { return networkFrame{skipPlace{}}; },
                                [](const eventPlace& into) -> frame {
                                  return eventFrame{into.list, {}, skipPlace{}};
                                },
                                [](const entityPlace& into) -> frame {
                                  return entityFrame{into.list, {}, skipPlace{}};
                                },
                                [&](const keptPlace&) { return openKept('{'); },
                                [](const skipPlace&) -> frame { return skipFrame{}; },
                                [&](const auto& into) -> frame {
                                  wrongKind("object", into);
                                  return skipFrame{};
                                },
                            },
                            target());
  return open(std::move(opened));
}

// The events, the entities, an entity's vcardArray, or a list in a vCard value.
bool whoisReader::startArray() {
  frame opened = std::visit(overloaded{
                                [](const eventsPlace& into) -> frame {
                                  into.list->clear();
                                  return eventListFrame{into.list};
                                },
                                [](const entitiesPlace& into) -> frame {
                                  into.list->clear();
                                  return entityListFrame{into.list};
                                },
                                [&](const vcardPlace& into) { return openVcard(into.list); },
                                [&](const keptPlace&) { return openKept('['); },
                                [](const skipPlace&) -> frame { return skipFrame{}; },
                                [&](const auto& into) -> frame {
                                  wrongKind("array", into);
                                  return skipFrame{};
                                },
                            },
                            target());
  return open(std::move(opened));
}

bool whoisReader::key() {
  const bool kept = std::exchange(routing, route::drop) == route::kept;
  std::visit(overloaded{
                 [&](networkFrame& f) { f.next = memberPlace(record, streamed); },
                 [&](eventFrame& f) { f.next = memberPlace(f.event, streamed); },
                 [&](entityFrame& f) { f.next = memberPlace(f.entity, streamed); },
                 [&](keptFrame& f) {
                   if (kept) closeKeptName(f);
                 },
                 [](auto&) {},
             },
             frames.back());
  return true;
}

bool whoisReader::endObject() { return close('}'); }
bool whoisReader::endArray() { return close(']'); }

// Closes the open object or array: an event or entity goes into its list, a kept list or object
// gets its closing bracket.
bool whoisReader::close(char closing) {
  frame closed = std::move(frames.back());
  frames.pop_back();
  if (full) return true;
  std::visit(overloaded{
                 [](eventFrame& f) { f.list->push_back(f.event); },
                 [](entityFrame& f) { f.list->push_back(f.entity); },
                 [&](keptFrame& f) { closeKept(f, closing); },
                 [](auto&) {},
             },
             closed);
  checkSize(0);
  return true;
}

}  // namespace kelvaro
