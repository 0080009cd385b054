#include "registration/record/whois_decode.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "registration/record/json_errors.h"
#include "registration/record/json_input.h"
#include "registration/record/record_slots.h"

namespace {

using json = nlohmann::json;

// Deeper nesting is refused, so that printing a kept value never recurses without bound.
constexpr std::size_t maxDepth = 10000;

// An open object or array.
enum class frameKind {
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

struct frame {
  frameKind kind = frameKind::skip;
  whoisRecord* record = nullptr;
  whoisEvents* event = nullptr;
  whoisEntities* entity = nullptr;
  std::vector<whoisEvents>* events = nullptr;
  std::vector<whoisEntities>* entities = nullptr;
  std::vector<keptValue>* values = nullptr;
  std::string* text = nullptr;  // list or object inside a kept value: the text it is written to
  bool first = true;            // list or object inside a kept value: nothing written in it yet
  slot next;                    // record, event or entity: where the member being read goes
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

  void wrongKind(std::string_view found, const slot& into) {
    if (mismatch) return;
    std::string text =
        "cannot unmarshal " + std::string(found) + " into " + std::string(into.field);
    if (!into.wantType.empty()) text += " of type " + std::string(into.wantType);
    mismatch = std::move(text);
  }

  // The text that a kept value is written to: a new element of the open value list, or the text
  // of the open list or object that it is part of (a member's name is written already).
  std::string& keptText() {
    frame& top = frames.back();
    if (top.kind == frameKind::valueList) return top.values->emplace_back().Text;
    if (top.kind == frameKind::array && !std::exchange(top.first, false)) top.text->push_back(',');
    return *top.text;
  }

  template <typename Write>
  bool scalar(std::string_view found, std::string* text, Write write) {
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
        write(keptText());
        break;
      default:
        if (!isNull) wrongKind(found, into);
        break;
    }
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

  // JSON reader events.
  bool null() {
    return scalar("null", nullptr, [](std::string& out) { out += "null"; });
  }
  bool boolean(bool value) {
    return scalar("bool", nullptr, [value](std::string& out) { out += value ? "true" : "false"; });
  }
  bool number_integer(std::int64_t value) { return number(static_cast<double>(value)); }
  bool number_unsigned(std::uint64_t value) { return number(static_cast<double>(value)); }
  bool number_float(double value, const std::string&) { return number(value); }
  bool number(double value) {
    return scalar("number", nullptr, [value](std::string& out) { appendJsonNumber(out, value); });
  }
  bool string(std::string& value) {
    return scalar("string", &value,
                  [&value](std::string& out) { appendJsonText(out, std::move(value)); });
  }
  bool binary(json::binary_t&) { return true; }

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
        opened.text = &keptText();
        opened.text->push_back('{');
        break;
      case slotKind::skip:
        break;
      default:
        wrongKind("object", into);
        break;
    }
    return open(std::move(opened));
  }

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
        opened.text = &keptText();
        opened.text->push_back('[');
        break;
      case slotKind::skip:
        break;
      default:
        wrongKind("array", into);
        break;
    }
    return open(std::move(opened));
  }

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
        if (!std::exchange(top.first, false)) top.text->push_back(',');
        appendJsonText(*top.text, std::move(name));
        top.text->push_back(':');
        break;
      default:
        break;
    }
    return true;
  }

  bool end_object() { return close('}'); }
  bool end_array() { return close(']'); }

  // Closes the open object or array; a kept value that is complete gives back its spare room.
  bool close(char closing) {
    std::string* text = frames.back().text;
    frames.pop_back();
    if (text != nullptr) {
      text->push_back(closing);
      if (frames.back().kind == frameKind::valueList) text->shrink_to_fit();
    }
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

Result<whoisRecord> decode(jsonInput& input) {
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

}  // namespace

Result<whoisRecord> decodeWhois(std::span<const std::string_view> pieces) {
  jsonInput input(pieces);
  return decode(input);
}

Result<whoisRecord> decodeWhois(bodyBuffer& body) {
  const auto pieces = body.pieces();
  jsonInput input(pieces, [&body](std::size_t piece) { body.release(piece); });
  auto record = decode(input);
  for (std::size_t piece = 0; piece < pieces.size(); ++piece) body.release(piece);
  return record;
}

Result<whoisRecord> decodeWhois(std::string_view body) {
  const std::array<std::string_view, 1> pieces = {body};
  return decodeWhois(pieces);
}
