#include "resolution/client/system_resolvers.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "base/ascii_text.h"
#include "base/regular_file.h"

namespace kelvaro {

namespace {

constexpr std::size_t maxNameServers = 3;
// Far above any real configuration; a file that is longer is read this far.
constexpr std::size_t maxResolvConfBytes = std::size_t{64} * 1024;

constexpr std::string_view nameServerKeyword = "nameserver";

// As the C library reads the file: the keyword begins the line, in lower case, and a blank or a tab
// follows it. An indented line, or one whose keyword runs into the address, names no server.
bool isNameServerLine(std::string_view line) {
  return line.starts_with(nameServerKeyword) && line.size() > nameServerKeyword.size() &&
         (line[nameServerKeyword.size()] == ' ' || line[nameServerKeyword.size()] == '\t');
}

// The value as the C library takes it: an IPv4 address in any form that inet_aton reads, or an IPv6
// address before an optional "%" and zone. inet_aton stops at white space and takes what came
// before it, but the C library refuses a value with anything after the address, so a value that
// still holds white space (a carriage return, a vertical tab or a form feed: blanks, tabs and line
// ends have ended it) is no IPv4 address. The C library ignores a zone that it cannot use; one that
// is empty or holds a control character names no interface, so the address is taken without it.
std::optional<ipAddress> nameServerAddress(std::string_view value) {
  const std::string text(value);
  ipAddress address;
  in_addr v4{};
  if (value.find_first_of("\r\v\f") == std::string_view::npos &&
      inet_aton(text.c_str(), &v4) != 0) {
    std::memcpy(address.bytes.data(), &v4, sizeof v4);
    return address;
  }
  const auto percent = value.find('%');
  if (inet_pton(AF_INET6, text.substr(0, percent).c_str(), address.bytes.data()) != 1) {
    return std::nullopt;
  }
  address.v6 = true;
  if (percent != std::string_view::npos) {
    const auto zone = value.substr(percent + 1);
    if (std::none_of(zone.begin(), zone.end(), isAsciiControl)) address.zone = zone;
  }
  return address;
}

// The first three addresses of nameserver lines, read as the C library reads each line: as a C
// text, up to its first NUL byte; the value after blanks and tabs, up to the next one.
std::vector<ipAddress> nameServerLines(std::string_view text) {
  std::vector<ipAddress> found;
  while (found.size() < maxNameServers && !text.empty()) {
    const auto lineEnd = std::min(text.find('\n'), text.size());
    auto line = text.substr(0, lineEnd);
    text.remove_prefix(std::min(lineEnd + 1, text.size()));
    line = line.substr(0, line.find('\0'));
    if (!isNameServerLine(line)) continue;
    auto value = line.substr(nameServerKeyword.size());
    value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
    value = value.substr(0, value.find_first_of(" \t"));
    if (auto address = nameServerAddress(value)) found.push_back(std::move(*address));
  }
  return found;
}

bool isDockerEmbeddedDns(const ipAddress& address) {
  return !address.v6 && address.bytes[0] == 127 && address.bytes[1] == 0 && address.bytes[2] == 0 &&
         address.bytes[3] == 11;
}

bool sameServer(const serverAddr& a, const serverAddr& b) {
  return a.address.v6 == b.address.v6 && a.address.bytes == b.address.bytes &&
         a.address.zone == b.address.zone && a.port == b.port;
}

}  // namespace

std::vector<serverAddr> resolvConfServers(std::string_view text, std::uint16_t port) {
  auto addresses = nameServerLines(text);
  if (addresses.empty()) {
    ipAddress v4Loopback;
    v4Loopback.bytes[0] = 127;
    v4Loopback.bytes[3] = 1;
    ipAddress v6Loopback;
    v6Loopback.v6 = true;
    v6Loopback.bytes[15] = 1;
    addresses = {v4Loopback, v6Loopback};
  }

  std::vector<serverAddr> servers;
  for (auto& address : addresses) {
    if (isDockerEmbeddedDns(address)) continue;
    servers.push_back({std::move(address), port});
  }
  std::sort(servers.begin(), servers.end(), [](const serverAddr& a, const serverAddr& b) {
    if (ipLess(a.address, b.address)) return true;
    if (ipLess(b.address, a.address)) return false;
    return a.port < b.port;
  });
  servers.erase(std::unique(servers.begin(), servers.end(), sameServer), servers.end());
  return servers;
}

Result<std::vector<serverAddr>> systemResolvers(const std::filesystem::path& resolvConf,
                                                std::uint16_t port) {
  std::string content;
  if (auto head = readRegularFile(resolvConf, maxResolvConfBytes)) {
    content = std::move(head->Content);
    // A line cut by the size limit could name another address than the file does.
    if (head->Cut) content.erase(content.find_last_of('\n') + 1);
  }
  auto servers = resolvConfServers(content, port);
  if (servers.empty()) {
    return fail("system resolvers: no usable name server in " + resolvConf.string());
  }
  return servers;
}

}  // namespace kelvaro
