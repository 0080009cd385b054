#include "registration/report/whois_report.h"

#include <fmt/format.h>

#include <array>
#include <functional>
#include <iterator>
#include <utility>

#include "base/quote.h"
#include "registration/report/parse_time.h"
#include "registration/report/vcard_text.h"
#include "report.h"

namespace kelvaro {

namespace {

// Takes each line of the report in turn: whole, or made in parts (see report::messageInParts).
struct lineSink {
  std::function<void(std::string)> whole;
  std::function<void(const std::function<void(const report::partWriter&)>&)> inParts;

  void operator()(std::string line) const { whole(std::move(line)); }
};

void addField(const lineSink& lines, std::string_view label, const std::string& value) {
  if (!value.empty()) lines(fmt::format("{}{}\n", label, escapeControls(value)));
}

// The "fn" and "org" properties of the jCard's property list, in their order. The list and its
// properties are read from their kept text one element at a time, and a value is printed as it is
// read, in pieces.
void addVCard(const lineSink& lines, const keptList& vcard) {
  if (vcard.size() < 2) return;
  const auto properties = listElements(std::next(vcard.begin()).text());
  if (!properties) return;
  for (auto property = properties->begin(); property != properties->end(); ++property) {
    const auto parts = listElements(property.text());
    if (!parts) continue;
    std::array<std::string_view, 4> first;  // name, parameters, value type, value
    std::size_t count = 0;
    for (auto part = parts->begin(); part != parts->end() && count < first.size(); ++part) {
      first[count++] = part.text();
    }
    // Kept texts are compact JSON, so a text is "fn" exactly when its JSON form is.
    const auto name = first[0];
    if (count < first.size() || first[3] == R"("")") continue;
    if (name != R"("fn")" && name != R"("org")") continue;
    const std::string_view label = name == R"("fn")" ? "\tFull Name:\t" : "\tOrganization:\t";
    const std::string_view value = first[3];
    lines.inParts([label, value](const report::partWriter& write) {
      write(label);
      writeVcardText(value, [&write](std::string_view piece) { write(escapeControls(piece)); });
      write("\n");
    });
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
  std::size_t i = 0;
  for (const whoisEntities& entity : record.Entities) {
    lines(fmt::format("Entity {}:\n", i++));
    addField(lines, "\tHandle:\t\t", entity.Handle);
    addVCard(lines, entity.VCardArray);
  }
}

}  // namespace

std::vector<std::string> whoisReportLines(const whoisRecord& record) {
  std::vector<std::string> lines;
  const auto whole = [&lines](std::string line) { lines.push_back(std::move(line)); };
  const auto inParts = [&lines](const std::function<void(const report::partWriter&)>& make) {
    std::string line;
    make([&line](std::string_view part) { line += part; });
    lines.push_back(std::move(line));
  };
  reportLines(record, {whole, inParts});
  return lines;
}

void printWhoisReport(const whoisRecord& record) {
  reportLines(record,
              {[](const std::string& line) { report::message(line); }, report::messageInParts});
}

}  // namespace kelvaro
