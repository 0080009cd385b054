#include "registration/record/whois_decode.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "registration/record/json_errors.h"
#include "registration/record/json_events.h"
#include "registration/record/json_input.h"
#include "registration/record/record_members.h"

namespace kelvaro {

namespace {

using json = nlohmann::json;

// Deeper nesting is refused: the reader keeps a frame for each open object or array, so the cap
// bounds what hostile input can make it hold.
constexpr std::size_t maxDepth = 10000;

// A record may keep up to twice its body and this much more before it is refused: with the body
// itself, that bounds a hostile body's cost at about three times its size.
constexpr std::size_t keptAllowance = std::size_t{1} << 20;

template <typename... Ts>
struct overloaded : Ts... {
  using Ts::operator()...;
};
// Spelled out for clang 16, which does not deduce an aggregate's arguments by itself.
template <typename... Ts>
overloaded(Ts...) -> overloaded<Ts...>;

struct whoisReader {
  whoisReader(jsonInput& source, std::size_t size)
      : input(source), bodySize(size), keptLimit(2 * size + keptAllowance) {}

  jsonInput& input;
  std::size_t bodySize;
  std::size_t keptLimit;
  whoisRecord record;
  // A deque, so that opening a frame leaves the places that point into the others valid.
  std::deque<frame> frames;
  std::optional<std::string> syntax;   // malformed input: decoding stops
  std::optional<std::string> refusal;  // the first value of the wrong kind, or a record too large:
                                       // reading goes on, so that malformed input still shows
  bool full = false;                   // the record is too large: nothing more is kept

  // Where the value that comes next goes.
  place target() {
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
  void wrongKind(std::string_view found, const Place& into) {
    if (refusal) return;
    std::string text =
        "cannot unmarshal " + std::string(found) + " into " + std::string(into.field);
    if (!into.want.empty()) text += " of type " + std::string(into.want);
    refusal = std::move(text);
  }

  // Stops keeping when what the record holds, with pending bytes about to be added, passes the
  // limit.
  void checkSize(std::size_t pending) {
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

  // The text that a kept value is written to: the open vcardArray's, after a comma between
  // elements, or that of the open list or object it is part of (a member's name is written
  // already).
  std::string& keptText() {
    std::string* text = nullptr;
    if (auto* list = std::get_if<vcardFrame>(&frames.back())) {
      if (list->list->Count++ > 0) list->list->Text.push_back(',');
      text = &list->list->Text;
    } else {
      auto& open = std::get<keptFrame>(frames.back());
      if (!open.object && !std::exchange(open.first, false)) open.text->push_back(',');
      text = open.text;
    }
    checkSize(text->size());
    return *text;
  }

  // Where the text of the string being read goes, as the input passes it on.
  enum class route { drop, field, name, kept };
  route routing = route::drop;
  bool keyNext = false;           // the next string is a member's name
  std::string streamed;           // the text of a field's string, or the start of a member's name
  std::string* keptTo = nullptr;  // the kept text that a kept string is written to
  std::size_t checkedAt = 0;      // the size of that text when the record was last measured
  static constexpr std::size_t nameLimit = 64;  // longer names match no field
  static constexpr std::size_t checkEvery = std::size_t{64} * 1024;

  void nextIsKey(bool key) { keyNext = key; }

  void stringOpens() {
    streamed.clear();
    checkedAt = 0;
    routing = route::drop;
    if (keyNext) {
      if (frames.empty()) return;
      std::visit(overloaded{
                     [&](keptFrame& f) {
                       if (full) return;
                       if (!std::exchange(f.first, false)) f.text->push_back(',');
                       f.text->push_back('"');
                       keptTo = f.text;
                       routing = route::kept;
                     },
                     [&](networkFrame&) { routing = route::name; },
                     [&](eventFrame&) { routing = route::name; },
                     [&](entityFrame&) { routing = route::name; },
                     [](auto&) {},
                 },
                 frames.back());
      return;
    }
    std::visit(overloaded{
                   [&](const textPlace&) { routing = route::field; },
                   [&](const keptPlace&) {
                     std::string& out = keptText();
                     if (full) return;
                     out.push_back('"');
                     keptTo = &out;
                     routing = route::kept;
                   },
                   [](const auto&) {},
               },
               target());
  }

  void stringText(std::string_view bytes) {
    switch (routing) {
      case route::drop:
        return;
      case route::name:
        streamed.append(bytes.substr(0, nameLimit + 1 - std::min(streamed.size(), nameLimit + 1)));
        return;
      case route::field:
        streamed.append(bytes);
        if (streamed.size() - checkedAt < checkEvery) return;
        checkedAt = streamed.size();
        checkSize(streamed.size());
        break;
      case route::kept:
        appendJsonEscaped(*keptTo, bytes);
        if (keptTo->size() - checkedAt < checkEvery) return;
        checkedAt = keptTo->size();
        checkSize(keptTo->size());
        break;
    }
    if (full) routing = route::drop;
  }

  template <typename Write>
  bool scalar(std::string_view found, std::string* text, Write write) {
    const bool isNull = found == "null";
    std::visit(overloaded{
                   [](const skipPlace&) {},
                   [&](const textPlace& into) {
                     if (text != nullptr) {
                       *into.text = std::move(*text);
                       checkSize(0);
                     } else if (!isNull) {
                       wrongKind(found, into);
                     }
                   },
                   [&](const eventPlace& into) {
                     if (!isNull) return wrongKind(found, into);
                     into.list->push_back({});
                     checkSize(0);
                   },
                   [&](const entityPlace& into) {
                     if (!isNull) return wrongKind(found, into);
                     into.list->push_back({});
                     checkSize(0);
                   },
                   [&](const keptPlace&) {
                     std::string& out = keptText();
                     if (!full) write(out);
                   },
                   [&](const auto& into) {
                     if (!isNull) wrongKind(found, into);
                   },
               },
               target());
    return true;
  }

  bool open(frame opened) {
    if (frames.size() >= maxDepth) {
      syntax = "exceeded max depth";
      return false;
    }
    frames.push_back(std::move(opened));
    return true;
  }

  // A list or object inside a kept value, opened with its bracket.
  frame openKept(char bracket) {
    std::string& text = keptText();
    if (full) return skipFrame{};
    text.push_back(bracket);
    return keptFrame{&text, bracket == '{'};
  }

  // JSON reader events.
  bool null() {
    return scalar("null", nullptr, [](std::string& out) { out += "null"; });
  }
  bool boolean(bool value) {
    return scalar("bool", nullptr, [value](std::string& out) { out += value ? "true" : "false"; });
  }
  bool number_integer(std::int64_t value) {
    return scalar("number", nullptr, [value](std::string& out) { appendJsonNumber(out, value); });
  }
  bool number_unsigned(std::uint64_t value) {
    return scalar("number", nullptr, [value](std::string& out) { appendJsonNumber(out, value); });
  }
  bool number_float(double, const std::string& written) {
    return scalar("number", nullptr, [&written](std::string& out) { out += written; });
  }
  bool string(std::string&) {
    if (std::exchange(routing, route::drop) == route::kept) {
      keptTo->push_back('"');
      checkSize(0);
      return true;
    }
    return scalar("string", &streamed, [](std::string&) {});
  }
  bool binary(json::binary_t&) { return true; }

  bool start_object(std::size_t) {
    frame opened =
        std::visit(overloaded{
                       [&](const rootPlace&) -> frame { return networkFrame{skipPlace{}}; },
                       [&](const eventPlace& into) -> frame {
                         return eventFrame{into.list, {}, skipPlace{}};
                       },
                       [&](const entityPlace& into) -> frame {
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

  bool start_array(std::size_t) {
    frame opened = std::visit(overloaded{
                                  [](const eventsPlace& into) -> frame {
                                    into.list->clear();
                                    return eventListFrame{into.list};
                                  },
                                  [](const entitiesPlace& into) -> frame {
                                    into.list->clear();
                                    return entityListFrame{into.list};
                                  },
                                  [](const vcardPlace& into) -> frame {
                                    *into.list = {};
                                    return vcardFrame{into.list};
                                  },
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

  bool key(std::string&) {
    const bool kept = std::exchange(routing, route::drop) == route::kept;
    std::visit(overloaded{
                   [&](networkFrame& f) { f.next = memberPlace(record, streamed); },
                   [&](eventFrame& f) { f.next = memberPlace(f.event, streamed); },
                   [&](entityFrame& f) { f.next = memberPlace(f.entity, streamed); },
                   [&](keptFrame& f) {
                     if (kept && !full) f.text->append("\":");
                   },
                   [](auto&) {},
               },
               frames.back());
    return true;
  }

  bool end_object() { return close('}'); }
  bool end_array() { return close(']'); }

  // Closes the open object or array: an event or entity goes into its list, a kept list or
  // object gets its closing bracket.
  bool close(char closing) {
    frame closed = std::move(frames.back());
    frames.pop_back();
    if (full) return true;
    std::visit(overloaded{
                   [](eventFrame& f) { f.list->push_back(f.event); },
                   [](entityFrame& f) { f.list->push_back(f.entity); },
                   [closing](keptFrame& f) { f.text->push_back(closing); },
                   [](auto&) {},
               },
               closed);
    checkSize(0);
    return true;
  }

  bool parse_error(std::size_t position, const std::string& lastToken,
                   const nlohmann::detail::exception& fault) {
    const std::string character = input.lastCharacter();
    const std::string before = input.bytesBefore();
    jsonFault seen;
    seen.readerMessage = fault.what();
    seen.lastToken = lastToken;
    seen.atEnd = position > input.delivered();
    seen.character = character;
    seen.before = before;
    syntax = syntaxErrorText(seen);
    return false;
  }
};

std::size_t totalSize(std::span<const std::string_view> pieces) {
  std::size_t total = 0;
  for (const auto piece : pieces) total += piece.size();
  return total;
}

Result<whoisRecord> decode(std::span<const std::string_view> pieces,
                           std::function<void(std::size_t)> passed) {
  whoisReader* to = nullptr;
  stringRoute strings{[&to] { to->stringOpens(); },
                      [&to](std::string_view bytes) { to->stringText(bytes); }};
  jsonInput input(pieces, std::move(passed), std::move(strings));
  whoisReader reader(input, totalSize(pieces));
  to = &reader;
  bool read = false;
  try {
    jsonEvents<whoisReader> events(input, reader);
    read = events.read();
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  } catch (const std::exception& fault) {
    return fail(fault.what());
  }
  if (reader.syntax) return fail(*reader.syntax);
  if (!read) return fail("malformed JSON");
  if (reader.refusal) return fail(*reader.refusal);
  return std::move(reader.record);
}

}  // namespace

Result<whoisRecord> decodeWhois(std::span<const std::string_view> pieces) {
  return decode(pieces, {});
}

Result<whoisRecord> decodeWhois(bodyBuffer& body) {
  const auto pieces = body.pieces();
  auto record = decode(pieces, [&body](std::size_t piece) { body.release(piece); });
  for (std::size_t piece = 0; piece < pieces.size(); ++piece) body.release(piece);
  return record;
}

Result<whoisRecord> decodeWhois(std::string_view body) {
  const std::array<std::string_view, 1> pieces = {body};
  return decodeWhois(pieces);
}

}  // namespace kelvaro
