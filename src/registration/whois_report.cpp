/*
 * Turns a WHOIS record into report lines: a leading blank line, the set fields, the first
 * registration date, then each entity, numbered from 0, with its handle and its jCard name and
 * organization. printWhoisReport writes each line as its own message.
 */
#include "registration/whois_report.h"

#include <fmt/format.h>

#include "quote.h"
#include "registration/parse_time.h"
#include "registration/vcard_text.h"
#include "report.h"

namespace {

// Empty values add no line; control characters in the value are escaped.
void addField(std::vector<std::string>& lines, std::string_view label, const std::string& value) {
  if (!value.empty()) lines.push_back(fmt::format("{}{}\n", label, escapeControls(value)));
}

// The "fn" and "org" properties of the jCard's property list, in their order.
void addVCard(std::vector<std::string>& lines, const std::vector<nlohmann::json>& vcard) {
  // Without a property list at index 1, nothing is added for the entity.
  if (vcard.size() < 2 || !vcard[1].is_array()) return;
  for (const auto& property : vcard[1]) {
    // A property needs at least four entries and a string name; its value is the fourth entry.
    if (!property.is_array() || property.size() < 4 || !property[0].is_string()) continue;
    const auto& name = property[0].get_ref<const std::string&>();
    const auto& value = property[3];
    // An empty string value is skipped; other values go through vcardText.
    if (value.is_string() && value.get_ref<const std::string&>().empty()) continue;
    if (name == "fn") lines.push_back("\tFull Name:\t" + escapeControls(vcardText(value)) + "\n");
    if (name == "org") {
      lines.push_back("\tOrganization:\t" + escapeControls(vcardText(value)) + "\n");
    }
  }
}

}  // namespace

std::vector<std::string> whoisReportLines(const whoisRecord& record) {
  std::vector<std::string> lines = {"\n"};
  addField(lines, "Handle:\t\t", record.Handle);
  addField(lines, "Name:\t\t", record.Name);
  addField(lines, "Net Type:\t", record.Type);
  addField(lines, "Country:\t", record.Country);
  for (const auto& event : record.Events) {
    // Only the first registration event is shown.
    if (event.EventAction == "registration") {
      lines.push_back("Registration:\t" + escapeControls(parseTime(event.EventDate)) + "\n");
      break;
    }
  }
  for (std::size_t i = 0; i < record.Entities.size(); ++i) {
    const auto& entity = record.Entities[i];
    lines.push_back(fmt::format("Entity {}:\n", i));
    addField(lines, "\tHandle:\t\t", entity.Handle);
    addVCard(lines, entity.VCardArray);
  }
  return lines;
}

void printWhoisReport(const whoisRecord& record) {
  for (const auto& line : whoisReportLines(record)) report::message(line);
}
