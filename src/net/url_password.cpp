#include "net/url_password.h"

#include <algorithm>
#include <vector>

#include "base/quote.h"
#include "net/url.h"

namespace kelvaro {

namespace {

// Where the user part of a value begins.
std::size_t userStart(std::string_view value) {
  if (hasScheme(value)) return value.find("://") + 3;
  return value.starts_with("//") ? 2 : 0;
}

// From the first ":" of the user part to the last "@": a password as long as any reading of a
// value that libcurl refused could take it.
std::optional<urlPassword> generousPassword(std::string_view value, std::size_t start) {
  const auto at = value.rfind('@');
  if (at == std::string_view::npos || at < start) return std::nullopt;
  const auto colon = value.find(':', start);
  if (colon == std::string_view::npos || colon > at) return std::nullopt;
  return urlPassword{std::string(value.substr(start, colon + 1 - start)),
                     std::string(value.substr(colon + 1, at - colon - 1))};
}

// The bytes [start, end) of a text that show a password; an empty span marks where an empty
// password stands.
struct hiddenSpan {
  std::size_t start, end;
};

// Where the lead is followed by the password, or by the start of it that ends the text.
void findAfterLead(std::string_view text, const urlPassword& secret,
                   std::vector<hiddenSpan>& spans) {
  const std::string_view lead = secret.lead, password = secret.password;
  for (auto found = text.find(lead); found != std::string_view::npos;
       found = text.find(lead, found + 1)) {
    const auto start = found + lead.size();
    const auto shown = text.substr(start, password.size());
    // An empty password has no byte to hide; "user:@" still reads "user:***@".
    if (password.empty() ? text.substr(start).starts_with('@') : password.starts_with(shown)) {
      spans.push_back({start, start + shown.size()});
    }
  }
}

// Where the password, or what follows one of its "." or ":", stands right before an "@": the
// pieces that a host, port or label cut from the value can begin with, the longest first.
void findBeforeAt(std::string_view text, std::string_view password,
                  std::vector<hiddenSpan>& spans) {
  if (password.empty()) return;
  std::vector<std::string_view> tails{password};
  for (std::size_t i = 0; i + 1 < password.size(); ++i) {
    if (password[i] == '.' || password[i] == ':') tails.push_back(password.substr(i + 1));
  }
  for (auto at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
    const auto before = text.substr(0, at);
    for (const auto tail : tails) {
      if (!before.ends_with(tail)) continue;
      spans.push_back({at - tail.size(), at});
      break;
    }
  }
}

}  // namespace

std::optional<urlPassword> passwordOf(std::string_view value) {
  const auto start = userStart(value);
  std::string asked(value);
  if (!hasScheme(value)) asked.insert(0, value.starts_with("//") ? "http:" : "http://");
  const auto read = readUrl(asked);
  if (!read) return generousPassword(value, start);
  const auto& password = read->password;
  if (!password) return std::nullopt;
  urlPassword secret{read->user.value_or("") + ":", *password};
  // The value as written must hold what libcurl read; anything else is taken generously.
  if (!value.substr(start).starts_with(secret.lead + secret.password + "@")) {
    return generousPassword(value, start);
  }
  return secret;
}

std::string hidePassword(std::string_view text, const std::optional<urlPassword>& secret) {
  if (!secret) return std::string(text);
  std::vector<hiddenSpan> spans;
  const auto escaped = [](std::string_view raw) {
    const auto inQuotes = quoted(raw);
    return inQuotes.substr(1, inQuotes.size() - 2);
  };
  const urlPassword quotedForm{escaped(secret->lead), escaped(secret->password)};
  for (const auto* form : {&*secret, &quotedForm}) {
    findAfterLead(text, *form, spans);
    findBeforeAt(text, form->password, spans);
  }
  std::ranges::sort(spans, {}, &hiddenSpan::start);
  std::string out;
  std::size_t shownUpTo = 0;
  for (std::size_t i = 0; i < spans.size();) {
    const auto start = spans[i].start;
    auto end = spans[i].end;
    // Spans that overlap or touch become one "***".
    for (++i; i < spans.size() && spans[i].start <= end; ++i) end = std::max(end, spans[i].end);
    out += text.substr(shownUpTo, start - shownUpTo);
    out += "***";
    shownUpTo = end;
  }
  return out + std::string(text.substr(shownUpTo));
}

std::string hideUrlPassword(std::string_view url) { return hidePassword(url, passwordOf(url)); }

}  // namespace kelvaro
