// The reader of an RDAP body into a whoisRecord, the handler of the JSON events (json_events.h).
// It follows the record's shape: the network's members, the events and the entities and their
// members (whois_reader.cpp), and the vCard values, kept as text (vcard_values.h); every other
// value is read past without being built. It holds one frame for each open object and list, and of
// a string only the text that a field keeps.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "registration/record/json_input.h"
#include "registration/record/record_members.h"

namespace kelvaro {

// The open objects and arrays, one type for each kind of place.
struct skipFrame {};  // a value that fills no field, read past
struct networkFrame {
  place next;  // where the member being read goes
};
struct eventFrame {  // an element of the events list, kept when it closes
  packedList<whoisEvents>* list;
  whoisEvents event;
  place next;
};
struct entityFrame {  // an element of the entities list, kept when it closes
  packedList<whoisEntities>* list;
  whoisEntities entity;
  place next;
};
struct eventListFrame {
  packedList<whoisEvents>* list;
};
struct entityListFrame {
  packedList<whoisEntities>* list;
};
struct vcardFrame {  // the vcardArray: each element is a kept value
  keptList* list;
};
struct keptFrame {    // a list or object inside a kept value
  std::string* text;  // the text it is written to
  bool object;        // an object, whose members' names put the commas
  bool first = true;  // nothing written in it yet
};
using frame = std::variant<skipFrame, networkFrame, eventFrame, entityFrame, eventListFrame,
                           entityListFrame, vcardFrame, keptFrame>;

class whoisReader {
 public:
  explicit whoisReader(std::size_t bodySize);

  // The string route for the input that the reader reads.
  [[nodiscard]] stringRoute strings();
  // Reads the input's one JSON value into the record. False when the reading stopped: syntax then
  // says why, when it was malformed input.
  [[nodiscard]] bool read(jsonInput& source);

  whoisRecord record;
  std::optional<std::string> syntax;   // malformed input: decoding stops
  std::optional<std::string> refusal;  // the first value of the wrong kind, or a record too large:
                                       // reading goes on, so that malformed input still shows

  // The JSON events (json_events.h). The functions declared inline, here and below, are defined in
  // whois_reader.cpp and vcard_values.h and called from there alone: on the path of every token,
  // they are inlined into the reading loop as if they were defined in the class.
  void nextIsKey(bool key) { keyNext = key; }
  inline bool null();
  inline bool boolean(bool value);
  inline bool number(std::string_view written);
  inline bool string();
  inline bool startObject();
  inline bool startArray();
  inline bool key();
  inline bool endObject();
  inline bool endArray();

 private:
  // The record's shape (whois_reader.cpp). A string opens, then its text comes in pieces.
  inline void stringOpens();
  inline void stringText(std::string_view bytes);
  [[nodiscard]] inline place target();
  template <typename Place>
  void wrongKind(std::string_view found, const Place& into);
  inline void checkSize(std::size_t pending);
  inline void checkGrowth(std::size_t size);
  inline void nameOpens();
  template <typename Write>
  bool scalar(std::string_view found, Write write);
  inline void textValue(const textPlace& into, std::string_view found);
  template <typename ElementPlace>
  void nullElement(const ElementPlace& into, std::string_view found);
  inline bool open(frame opened);
  inline bool close(char closing);

  // The vCard values (vcard_values.h).
  [[nodiscard]] inline frame openVcard(keptList* list);
  [[nodiscard]] inline std::string& keptText();
  [[nodiscard]] inline frame openKept(char bracket);
  inline void openKeptString(std::string& text);
  inline void openKeptName(keptFrame& object);
  inline void keptStringText(std::string_view bytes);
  inline void closeKeptString();
  inline void closeKeptName(keptFrame& object);
  inline void closeKept(keptFrame& opened, char closing);

  std::size_t bodySize;
  std::size_t keptLimit;
  // A deque, so that opening a frame leaves the places that point into the others valid.
  std::deque<frame> frames;
  bool full = false;  // the record is too large: nothing more is kept

  // Where the text of the string being read goes, as the input passes it on.
  enum class route { drop, field, name, kept };
  route routing = route::drop;
  bool keyNext = false;           // the next string is a member's name
  std::string streamed;           // the text of a field's string, or the start of a member's name
  std::string* keptTo = nullptr;  // the kept text that a kept string is written to
  std::size_t checkedAt = 0;      // the size of that text when the record was last measured
};

}  // namespace kelvaro
