// The RDAP request of the registration stage: the record of the network that holds an address.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "registration/proxy_choice.h"
#include "registration/whois_record.h"

struct whoisOptions {
  std::string registry;                  // the base URL; the address is appended as it is
  std::chrono::milliseconds timeout{0};  // overall, every redirect and the body included; 0: none
  bool skipVerify = false;
  std::chrono::milliseconds connectLimit{30000};    // per connection attempt
  std::chrono::milliseconds handshakeLimit{10000};  // per TLS handshake
  environmentLookup environment;                    // where the proxy variables are read
  std::vector<std::string> pinnedHosts;  // "host:port:address" answers for name resolution
};

// The options from settings::_registry, _timeoutWhois and _skipVerify, with the process
// environment.
[[nodiscard]] whoisOptions whoisOptionsFromSettings();

// Fetches the registry's record for the address: a GET of the registry URL followed by the
// address, through the bootstrap service's redirects. Prints the source line ("\nWhois record
// source: host\n") as soon as the final response's header has arrived, then reads and decodes its
// body. Fails with "can't get proper response from whois: %v" before that line, else with "can't
// read response body: %v", "response body is empty" or "can't unmarshal json: %v".
[[nodiscard]] Result<whoisRecord> doWhois(std::string_view address, const whoisOptions& options);

// The same with the options from the settings.
[[nodiscard]] Result<whoisRecord> doWhois(std::string_view address);
