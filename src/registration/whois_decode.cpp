/*
 * Decodes a whois JSON body, given whole or in pieces, into a whoisRecord by streaming nlohmann's
 * SAX events through whoisReader. The reader keeps one frame for each open object or array. The
 * top frame, and for record, event and entity frames the slot set by the last key, decides where
 * the next value goes. Values under a generic slot are built up as nlohmann::json trees. Values
 * nobody takes are read and dropped under skip frames. A syntax fault stops reading. A value of
 * the wrong kind is only remembered, and decodeWhois reports it when nothing worse happened.
 */
#include "registration/whois_decode.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "registration/json_errors.h"
#include "registration/json_input.h"
#include "registration/record_slots.h"

namespace {

using json = nlohmann::json;

// Deeper nesting is refused, so that printing a kept value never recurses without bound.
constexpr std::size_t maxDepth = 10000;

// An open object or array.
enum class frameKind {
  // Skip frames stand for values that are read and dropped, along with everything nested in them.
  // valueList, array and object frames hold kept generic values.
  skip,
  record,
  event,
  entity,
  eventList,
  entityList,
  valueList,
  array,
  object
};

// Only the pointer that matches kind is set. The others stay null.
struct frame {
  frameKind kind = frameKind::skip;
  whoisRecord* record = nullptr;
  whoisEvents* event = nullptr;
  whoisEntities* entity = nullptr;
  std::vector<whoisEvents>* events = nullptr;
  std::vector<whoisEntities>* entities = nullptr;
  std::vector<json>* values = nullptr;
  json* generic = nullptr;
  std::string key;  // object inside a kept value: the member being read
  slot next;        // record, event or entity: where the member being read goes
};

frame makeFrame(frameKind kind) {
  frame made;
  made.kind = kind;
  return made;
}

struct whoisReader {
  explicit whoisReader(jsonInput& source) : input(source) {}

  jsonInput& input;
  whoisRecord record;
  std::vector<frame> frames;
  std::optional<std::string> syntax;    // malformed input: decoding stops
  std::optional<std::string> mismatch;  // the first value of the wrong kind: reading goes on

  // With no frame open, the next value is the root object. Inside an event or entity list, each
  // element becomes a new event or entity appended to that list. Inside kept values, each element
  // is kept as generic.
  slot target() const {
    if (frames.empty()) return makeSlot(slotKind::root, "whoisRecord");
    const frame& top = frames.back();
    slot made;
    switch (top.kind) {
      case frameKind::record:
      case frameKind::event:
      case frameKind::entity:
        return top.next;
      case frameKind::eventList:
        made = makeSlot(slotKind::event, "whoisRecord.events", "whoisEvents");
        made.events = top.events;
        break;
      case frameKind::entityList:
        made = makeSlot(slotKind::entity, "whoisRecord.entities", "whoisEntities");
        made.entities = top.entities;
        break;
      case frameKind::valueList:
      case frameKind::array:
      case frameKind::object:
        made.kind = slotKind::generic;
        break;
      case frameKind::skip:
        break;
    }
    return made;
  }

  // Only the first mismatch is kept. The message names what was found, the field, and the wanted
  // type when the slot has one.
  void wrongKind(std::string_view found, const slot& into) {
    if (mismatch) return;
    std::string text =
        "cannot unmarshal " + std::string(found) + " into " + std::string(into.field);
    if (!into.wantType.empty()) text += " of type " + std::string(into.wantType);
    mismatch = std::move(text);
  }

  // Puts a kept value into the open list or object and returns where it now lives.
  json* place(json value) {
    frame& top = frames.back();
    if (top.kind == frameKind::valueList) {
      top.values->push_back(std::move(value));
      return &top.values->back();
    }
    if (top.kind == frameKind::array) {
      top.generic->push_back(std::move(value));
      return &top.generic->back();
    }
    json& member = (*top.generic)[top.key];
    member = std::move(value);
    return &member;
  }

  // A text slot takes the string by move. A null leaves the text as it was. In an event or entity
  // list, a null appends an empty entry. The make callback builds a json only when the value is
  // kept. Other slots accept null silently and note any other kind as a mismatch. Always returns
  // true, so parsing goes on.
  template <typename Make>
  bool scalar(std::string_view found, std::string* text, Make make) {
    const slot into = target();
    const bool isNull = found == "null";
    switch (into.kind) {
      case slotKind::skip:
        break;
      case slotKind::text:
        if (text != nullptr) {
          *into.text = std::move(*text);
        } else if (!isNull) {
          wrongKind(found, into);
        }
        break;
      case slotKind::event:
      case slotKind::entity:
        if (!isNull) {
          wrongKind(found, into);
        } else if (into.kind == slotKind::event) {
          into.events->emplace_back();
        } else {
          into.entities->emplace_back();
        }
        break;
      case slotKind::generic:
        place(make());
        break;
      default:
        if (!isNull) wrongKind(found, into);
        break;
    }
    return true;
  }

  // Every frame counts toward maxDepth, skip frames included. Returning false makes sax_parse
  // stop.
  bool open(frame opened) {
    if (frames.size() >= maxDepth) {
      syntax = "exceeded max depth";
      return false;
    }
    frames.push_back(std::move(opened));
    return true;
  }

  // JSON reader events.
  bool null() {
    return scalar("null", nullptr, [] { return json(nullptr); });
  }
  bool boolean(bool value) {
    return scalar("bool", nullptr, [value] { return json(value); });
  }
  // Integers are stored as doubles, matching how numbers are printed. Beyond 2^53 they round:
  // 2^53+1 becomes 2^53.
  bool number_integer(std::int64_t value) {
    return scalar("number", nullptr, [value] { return json(static_cast<double>(value)); });
  }
  bool number_unsigned(std::uint64_t value) {
    return scalar("number", nullptr, [value] { return json(static_cast<double>(value)); });
  }
  bool number_float(double value, const std::string&) {
    return scalar("number", nullptr, [value] { return json(value); });
  }
  bool string(std::string& value) {
    return scalar("string", &value, [&value] { return json(std::move(value)); });
  }
  // Text JSON carries no binary values, so there is nothing to place.
  bool binary(json::binary_t&) { return true; }

  // Each start pushes exactly one frame, even for an object of the wrong kind, which gets a
  // default skip frame. Each end pops one, so frames stay paired with the open values.
  bool start_object(std::size_t) {
    const slot into = target();
    frame opened;
    switch (into.kind) {
      case slotKind::root:
        opened = makeFrame(frameKind::record);
        opened.record = &record;
        break;
      case slotKind::event:
        opened = makeFrame(frameKind::event);
        opened.event = &into.events->emplace_back();
        break;
      case slotKind::entity:
        opened = makeFrame(frameKind::entity);
        opened.entity = &into.entities->emplace_back();
        break;
      case slotKind::generic:
        opened = makeFrame(frameKind::object);
        opened.generic = place(json::object());
        break;
      case slotKind::skip:
        break;
      default:
        wrongKind("object", into);
        break;
    }
    return open(std::move(opened));
  }

  // Lists are cleared first, so a repeated member keeps only the elements of its last array.
  bool start_array(std::size_t) {
    const slot into = target();
    frame opened;
    switch (into.kind) {
      case slotKind::events:
        into.events->clear();
        opened = makeFrame(frameKind::eventList);
        opened.events = into.events;
        break;
      case slotKind::entities:
        into.entities->clear();
        opened = makeFrame(frameKind::entityList);
        opened.entities = into.entities;
        break;
      case slotKind::values:
        into.values->clear();
        opened = makeFrame(frameKind::valueList);
        opened.values = into.values;
        break;
      case slotKind::generic:
        opened = makeFrame(frameKind::array);
        opened.generic = place(json::array());
        break;
      case slotKind::skip:
        break;
      default:
        wrongKind("array", into);
        break;
    }
    return open(std::move(opened));
  }

  // Keys arrive only inside an open object, so frames is not empty. In skip frames the name is
  // ignored.
  bool key(std::string& name) {
    frame& top = frames.back();
    switch (top.kind) {
      case frameKind::record:
        top.next = recordSlot(*top.record, name);
        break;
      case frameKind::event:
        top.next = eventSlot(*top.event, name);
        break;
      case frameKind::entity:
        top.next = entitySlot(*top.entity, name);
        break;
      case frameKind::object:
        top.key = std::move(name);
        break;
      default:
        break;
    }
    return true;
  }

  bool end_object() {
    frames.pop_back();
    return true;
  }
  bool end_array() {
    frames.pop_back();
    return true;
  }

  // atEnd is set when the reader's position lies past the bytes the input has delivered. The last
  // character and the bytes before it come from the input to build the message.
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

}  // namespace

// Exceptions thrown during parsing become failures. A syntax message comes first, then a bare
// false from the parser. A mismatch is reported only when the whole text was read.
Result<whoisRecord> decodeWhois(std::span<const std::string_view> pieces) {
  jsonInput input(pieces);
  whoisReader reader(input);
  bool read = false;
  try {
    read = json::sax_parse(input.begin(), jsonInput::end(), &reader);
  } catch (const std::exception& fault) {
    return fail(fault.what());
  }
  if (reader.syntax) return fail(*reader.syntax);
  if (!read) return fail("malformed JSON");
  if (reader.mismatch) return fail(*reader.mismatch);
  return std::move(reader.record);
}

Result<whoisRecord> decodeWhois(std::string_view body) {
  // A whole body is decoded as a single piece.
  const std::array<std::string_view, 1> pieces = {body};
  return decodeWhois(pieces);
}
