// The parts of a DNS-over-HTTPS resolver URL that a request is made of, and the request URL itself.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct dohTarget {
  std::string userInfo;  // the text before "@" in the authority, as written; empty when none
  std::string host;      // the URL's host, an IPv6 address with its brackets
  std::uint16_t port = 443;
  std::string path;  // the URL's path, as written; may be empty
  std::string
      serverUrl;  // how messages name the server: the URL with ":" and the port after the host
};

// Splits a resolver URL ("https://" is optional) into its parts. A port written after the host
// replaces defaultPort; otherwise the server URL text gets ":" and defaultPort after the host. The
// URL's query and fragment are kept only in the server URL text. Never fails: the resolver client
// has already checked the host.
[[nodiscard]] dohTarget dohTargetFrom(std::string_view url, std::uint16_t defaultPort = 443);

// Returns "https://", the user information and "@" when there is any, the host, ":" and the port,
// the path, then "?dns=" and the wire form of the query in base64url without padding.
[[nodiscard]] std::string dohRequestUrl(const dohTarget& target,
                                        std::span<const std::uint8_t> wire);

// Returns the bytes in the URL-safe base64 alphabet with the trailing "=" left off.
[[nodiscard]] std::string base64Url(std::span<const std::uint8_t> bytes);
