// What a resolver client talks to and how: the server records that creation makes from a resolver
// text, and the resolver options. Plain values that can be copied; what an exchange opens belongs
// to the client, not to them.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace kelvaro {

struct upstreamOptions {
  std::chrono::seconds timeout{6};  // seconds; every time limit of an exchange
  bool skipVerify = false;          // DNS over HTTPS only: accept any server certificate
};

// A plain DNS server: UDP, with TCP when the UDP answer is truncated or answers another question.
struct plainServer {
  std::string host;  // IP text or domain name, without brackets; IPv6 may carry "%zone"
  std::uint16_t port = 53;
  std::string address;  // host ":" port, IPv6 in brackets: [2001:db8::53]:53
};

// A DNS-over-HTTPS server (scheme https). Texts are kept as the resolver text wrote them.
struct dohServer {
  std::string host;                     // IP text or domain name, without brackets
  std::uint16_t port = 443;             // the URL's port, 443 when it names none
  std::optional<std::string> userInfo;  // the text before "@", when the URL has one
  std::string path;                     // e.g. /dns-query; may be empty
  std::optional<std::string> query;     // the text after "?", named in messages only, never sent
  std::string urlText;  // the server in messages: https://dns.resolver.test:443/dns-query?name=x
};

}  // namespace kelvaro
