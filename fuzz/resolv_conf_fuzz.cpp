// Any text as /etc/resolv.conf: at most three name servers, and the same ones that the C library
// takes from that text (less 127.0.0.11), or 127.0.0.1 and ::1 when it takes none. The C library's
// reading is followed here step by step on C strings, and its address checks are its own:
// getaddrinfo for a numeric IPv4 host without a colon (it reads inet_aton's forms and refuses
// anything after them) and inet_pton for IPv6.
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/quote.h"
#include "resolution/client/system_resolvers.h"

using namespace kelvaro;

namespace {

struct address {
  bool v6 = false;
  std::array<std::uint8_t, 16> bytes{};
  bool operator==(const address&) const = default;
};

bool numericIpv4(const char* text, address& out) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* found = nullptr;
  if (getaddrinfo(text, nullptr, &hints, &found) != 0) return false;
  const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  std::memcpy(out.bytes.data(), &in->sin_addr, 4);
  freeaddrinfo(found);
  return true;
}

// The C library's reading: each line as a C string; "nameserver" and a blank or a tab at its
// start; blanks and tabs skipped; the value ended at a blank, a tab or a line end; an IPv4 address
// read whole, else an IPv6 address before "%"; at most three.
std::vector<address> cLibraryServers(std::string_view text) {
  std::vector<address> taken;
  while (!text.empty() && taken.size() < 3) {
    const auto end = text.find('\n');
    std::string line(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    line += '\n';
    char* cp = line.data();
    if (std::strncmp(cp, "nameserver", 10) != 0 || (cp[10] != ' ' && cp[10] != '\t')) continue;
    cp += 10;
    while (*cp == ' ' || *cp == '\t') ++cp;
    if (char* stop = std::strpbrk(cp, " \t\n")) *stop = '\0';
    if (*cp == '\0') continue;
    address found;
    // getaddrinfo would also take a mapped IPv6 address ("::ffff:192.0.2.1") as IPv4.
    if (std::strchr(cp, ':') == nullptr && numericIpv4(cp, found)) {
      taken.push_back(found);
      continue;
    }
    if (char* percent = std::strchr(cp, '%')) *percent = '\0';
    found.v6 = true;
    if (*cp != '\0' && inet_pton(AF_INET6, cp, found.bytes.data()) == 1) taken.push_back(found);
  }
  return taken;
}

std::string listText(const std::vector<address>& list) {
  std::string text;
  for (const auto& a : list) {
    char shown[INET6_ADDRSTRLEN] = "";
    inet_ntop(a.v6 ? AF_INET6 : AF_INET, a.bytes.data(), shown, sizeof shown);
    (text += text.empty() ? "" : " ") += shown;
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<address> got;
  for (const auto& server : resolvConfServers(text, 53)) {
    got.push_back({server.address.v6, server.address.bytes});
  }
  std::vector<address> want = cLibraryServers(text);
  const address embedded{false, {127, 0, 0, 11}};
  if (want.empty()) {
    want = {address{false, {127, 0, 0, 1}},
            address{true, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}}};
  }
  std::erase(want, embedded);
  const auto covers = [](const std::vector<address>& a, const std::vector<address>& b) {
    return std::all_of(b.begin(), b.end(), [&a](const address& x) {
      return std::find(a.begin(), a.end(), x) != a.end();
    });
  };
  if (got.size() > 3 || !covers(want, got) || !covers(got, want)) {
    std::fprintf(stderr, "the file %s gives %s; the C library takes %s\n", quoted(text).c_str(),
                 listText(got).c_str(), listText(want).c_str());
    std::abort();
  }
  return 0;
}
