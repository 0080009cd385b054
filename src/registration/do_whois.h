// The RDAP request of the registration stage: the record of the network that holds an address.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "registration/fetch/rdap_exchange.h"
#include "registration/record/whois_record.h"

namespace kelvaro {

struct whoisOptions {
  std::string registry;  // the base URL; the address is appended as it is
  // The user agent is the program's own; without an environment, the process's is read.
  exchangeOptions exchange;
};

// Fetches the registry's record for the address: a GET of the registry URL followed by the
// address, through the bootstrap service's redirects. Prints the source line ("\nWhois record
// source: host\n") as soon as the final response's header has arrived, then reads and decodes its
// body; TLS is set up with the run's context. Fails with "can't get proper response from whois:
// {cause}" before that line, else with "can't read response body: {cause}", "response body is
// empty" or "can't unmarshal json: {cause}".
[[nodiscard]] Result<whoisRecord> doWhois(std::string_view address, const whoisOptions& options,
                                          tlsContext& tls);

// The same with the options from settings::_registry, _timeoutWhois and _skipVerify, and the
// process environment.
[[nodiscard]] Result<whoisRecord> doWhois(std::string_view address, tlsContext& tls);

}  // namespace kelvaro
