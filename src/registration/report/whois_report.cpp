#include "registration/report/whois_report.h"

#include <fmt/format.h>

#include <functional>
#include <utility>

#include "base/quote.h"
#include "registration/report/parse_time.h"
#include "registration/report/vcard_text.h"
#include "report.h"

namespace {

// Takes each line of the report in turn.
using lineSink = std::function<void(std::string)>;

void addField(const lineSink& lines, std::string_view label, const std::string& value) {
  if (!value.empty()) lines(fmt::format("{}{}\n", label, escapeControls(value)));
}

// The "fn" and "org" properties of the jCard's property list, in their order. The list is built
// from its kept text here, one entity at a time.
void addVCard(const lineSink& lines, const std::vector<keptValue>& vcard) {
  if (vcard.size() < 2) return;
  const nlohmann::json properties = vcard[1].value();
  if (!properties.is_array()) return;
  for (const auto& property : properties) {
    if (!property.is_array() || property.size() < 4 || !property[0].is_string()) continue;
    const auto& name = property[0].get_ref<const std::string&>();
    const auto& value = property[3];
    if (value.is_string() && value.get_ref<const std::string&>().empty()) continue;
    if (name == "fn") lines("\tFull Name:\t" + escapeControls(vcardText(value)) + "\n");
    if (name == "org") lines("\tOrganization:\t" + escapeControls(vcardText(value)) + "\n");
  }
}

// The report's lines, made one at a time so that a record of many entities is never held twice.
void reportLines(const whoisRecord& record, const lineSink& lines) {
  lines("\n");
  addField(lines, "Handle:\t\t", record.Handle);
  addField(lines, "Name:\t\t", record.Name);
  addField(lines, "Net Type:\t", record.Type);
  addField(lines, "Country:\t", record.Country);
  for (const auto& event : record.Events) {
    if (event.EventAction == "registration") {
      lines("Registration:\t" + escapeControls(parseTime(event.EventDate)) + "\n");
      break;
    }
  }
  for (std::size_t i = 0; i < record.Entities.size(); ++i) {
    const auto& entity = record.Entities[i];
    lines(fmt::format("Entity {}:\n", i));
    addField(lines, "\tHandle:\t\t", entity.Handle);
    addVCard(lines, entity.VCardArray);
  }
}

}  // namespace

std::vector<std::string> whoisReportLines(const whoisRecord& record) {
  std::vector<std::string> lines;
  reportLines(record, [&lines](std::string line) { lines.push_back(std::move(line)); });
  return lines;
}

void printWhoisReport(const whoisRecord& record) {
  reportLines(record, [](const std::string& line) { report::message(line); });
}
