/*
 * Fetches and decodes the RDAP record for an address. The settings overload builds whoisOptions
 * and passes them on. The main overload sets the user agent and fills in a missing environment. It
 * then fetches through fetchRdap with a callback that prints the source line and records that it
 * did. Last, it checks that the body is not empty and decodes it.
 */
#include "registration/do_whois.h"

#include "base/quote.h"
#include "command_line/normalise.h"
#include "registration/record/whois_decode.h"
#include "report.h"
#include "settings.h"

namespace kelvaro {

namespace {

whoisOptions whoisOptionsFromSettings() {
  whoisOptions options;
  options.registry = settings::_registry;
  constexpr std::int64_t longest = std::int64_t{1} << 40;  // seconds; beyond any real limit
  // A timeout of zero or less leaves overallLimit as exchangeOptions sets it.
  if (settings::_timeoutWhois > 0) {
    options.exchange.overallLimit =
        std::chrono::seconds(std::min(settings::_timeoutWhois, longest));
  }
  options.exchange.verify = !settings::_skipVerify;
  options.exchange.environment = processEnvironment();
  return options;
}

}  // namespace

Result<whoisRecord> doWhois(std::string_view address, const whoisOptions& options,
                            tlsContext& tls) {
  exchangeOptions exchange = options.exchange;
  exchange.userAgent = "kelvaro/" + settings::VERSION;
  if (!exchange.environment) exchange.environment = processEnvironment();

  // This flag chooses the failure message: once the source line is out, a failure belongs to
  // reading the body.
  bool sourcePrinted = false;
  const auto printSource = [&sourcePrinted](std::string_view url) {
    report::printf("\nWhois record source: {}\n", escapeControls(extractDomain(url)));
    sourcePrinted = true;
  };
  bodyBuffer body;
  const auto fetched =
      fetchRdap(options.registry + std::string(address), exchange, tls, printSource, body);
  if (!fetched) {
    return fail(sourcePrinted ? "can't read response body" : "can't get proper response from whois",
                fetched.error());
  }
  if (body.size() == 0) return fail("response body is empty");
  auto record = decodeWhois(body);
  if (!record) return fail("can't unmarshal json", record.error());
  return record;
}

Result<whoisRecord> doWhois(std::string_view address, tlsContext& tls) {
  return doWhois(address, whoisOptionsFromSettings(), tls);
}

}  // namespace kelvaro
