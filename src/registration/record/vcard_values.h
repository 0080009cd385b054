// The vCard values of an entity, kept as compact JSON text as they are read (kept_value.h): the
// elements of the vcardArray joined by commas, and inside them every list, object, member's name,
// string and scalar written out again, a string's text escaped piece by piece as the input passes
// it on. Nothing of a value is built; the record is measured against its limit as the text grows.
// These are the reader's own inline functions (whois_reader.h), on the path of every byte of a
// vCard value: only whois_reader.cpp includes them, and calls them.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "registration/record/whois_reader.h"

namespace kelvaro {

// The vcardArray opens: an entity's earlier one, if any, is replaced.
frame whoisReader::openVcard(keptList* list) {
  *list = {};
  return vcardFrame{list};
}

// The text that a kept value is written to: the open vcardArray's, after a comma between
// elements, or that of the open list or object it is part of (a member's name is written
// already).
std::string& whoisReader::keptText() {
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

// A list or object inside a kept value, opened with its bracket.
frame whoisReader::openKept(char bracket) {
  std::string& text = keptText();
  if (full) return skipFrame{};
  text.push_back(bracket);
  return keptFrame{&text, bracket == '{'};
}

// A string value opens in that text: its text follows the quote.
void whoisReader::openKeptString(std::string& text) {
  if (full) return;
  text.push_back('"');
  keptTo = &text;
  routing = route::kept;
}

// A member's name opens in a kept object, after a comma between members.
void whoisReader::openKeptName(keptFrame& object) {
  if (full) return;
  if (!std::exchange(object.first, false)) object.text->push_back(',');
  object.text->push_back('"');
  keptTo = object.text;
  routing = route::kept;
}

void whoisReader::keptStringText(std::string_view bytes) {
  appendJsonEscaped(*keptTo, bytes);
  checkGrowth(keptTo->size());
}

void whoisReader::closeKeptString() {
  keptTo->push_back('"');
  checkSize(0);
}

void whoisReader::closeKeptName(keptFrame& object) {
  if (!full) object.text->append("\":");
}

void whoisReader::closeKept(keptFrame& opened, char closing) { opened.text->push_back(closing); }

}  // namespace kelvaro
