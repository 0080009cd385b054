#include "resolution/client/system_resolvers.h"

#include <algorithm>
#include <sstream>
#include <string_view>
#include <tuple>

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

std::vector<ipAddress> nameServerLines(const std::filesystem::path& resolvConf) {
  std::vector<ipAddress> found;
  auto head = readRegularFile(resolvConf, maxResolvConfBytes);
  if (!head) return found;
  std::string& content = head->Content;
  // A line cut by the size limit could name another address than the file does.
  if (head->Cut) content.erase(content.find_last_of('\n') + 1);
  // A stream takes running out of memory for the end of its text unless told to let it pass.
  std::istringstream file(std::move(content));
  file.exceptions(std::ios::badbit);
  std::string line;
  while (found.size() < maxNameServers && std::getline(file, line)) {
    if (!isNameServerLine(line)) continue;
    std::istringstream words(line.substr(nameServerKeyword.size()));
    words.exceptions(std::ios::badbit);
    std::string value;
    if (!(words >> value)) continue;
    if (auto address = parseIp(value)) found.push_back(std::move(*address));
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

Result<std::vector<serverAddr>> systemResolvers(const std::filesystem::path& resolvConf,
                                                std::uint16_t port) {
  auto addresses = nameServerLines(resolvConf);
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
  if (servers.empty()) {
    return fail("system resolvers: no usable name server in " + resolvConf.string());
  }
  return servers;
}

}  // namespace kelvaro
