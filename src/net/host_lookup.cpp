#include "net/host_lookup.h"

#include <fmt/format.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "base/ascii_text.h"
#include "base/error.h"
#include "base/quote.h"
#include "base/special_file.h"
#include "net/domain_name.h"
#include "net/endpoint.h"
#include "net/socket_address.h"

namespace kelvaro {

namespace {

struct addrinfoDeleter {
  void operator()(addrinfo* p) const noexcept { freeaddrinfo(p); }
};

struct lookupOutcome {
  int status = 0;
  int savedErrno = 0;
  std::vector<ipAddress> addresses;
};

// Returns the text of a getaddrinfo status; for EAI_SYSTEM the text of the saved errno.
std::string lookupErrorText(int status, int savedErrno) {
  if (status == EAI_SYSTEM) return errnoText(savedErrno);
  return lowerFirst(gai_strerror(status));
}

lookupOutcome systemLookup(const std::string& name) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;  // one entry per address
  addrinfo* found = nullptr;
  lookupOutcome outcome;
  outcome.status = getaddrinfo(name.c_str(), nullptr, &hints, &found);
  outcome.savedErrno = errno;
  const std::unique_ptr<addrinfo, addrinfoDeleter> owned(found);
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6) continue;
    outcome.addresses.push_back(fromSocketAddress(entry->ai_addr).address);
  }
  return outcome;
}

// getaddrinfo has no time limit of its own: it runs on a thread of its own, which is joined when
// the answer comes in time and left to finish by itself when the time-out passes first.
Result<std::vector<ipAddress>> lookupWithin(const std::string& name,
                                            std::chrono::milliseconds timeout) {
  if (auto refused = hostLookupRefusal()) return fail(fmt::format("lookup {}", name), *refused);
  auto promise = std::make_shared<std::promise<lookupOutcome>>();
  auto future = promise->get_future();
  std::thread worker;
  try {
    worker = std::thread([promise, name] { promise->set_value(systemLookup(name)); });
  } catch (const std::system_error& e) {
    return fail(fmt::format("lookup {}: {}", name, errnoText(e.code().value())));
  }
  if (future.wait_for(timeout) != std::future_status::ready) {
    worker.detach();
    return fail(fmt::format("lookup {}: i/o timeout", name));
  }
  worker.join();
  auto outcome = future.get();
  if (outcome.status != 0) {
    return fail(
        fmt::format("lookup {}: {}", name, lookupErrorText(outcome.status, outcome.savedErrno)));
  }
  if (outcome.addresses.empty()) return fail(fmt::format("lookup {}: no such host", name));
  return std::move(outcome.addresses);
}

}  // namespace

std::vector<ipAddress> orderServerAddresses(std::vector<ipAddress> addresses) {
  std::sort(addresses.begin(), addresses.end(), ipLess);
  const auto same = [](const ipAddress& a, const ipAddress& b) {
    return !ipLess(a, b) && !ipLess(b, a);
  };
  addresses.erase(std::unique(addresses.begin(), addresses.end(), same), addresses.end());
  return addresses;
}

Result<std::vector<ipAddress>> serverAddresses(std::string_view host, std::uint16_t port,
                                               std::chrono::milliseconds timeout) {
  if (auto address = parseIp(host)) return std::vector<ipAddress>{std::move(*address)};
  // Creation has accepted the host, so it has an ASCII form; a name that somehow has none is looked
  // up as it is and fails there.
  auto ascii = domainNameAscii(host);
  const std::string name = ascii ? *ascii : std::string(host);
  auto found = lookupWithin(name, timeout);
  if (!found) {
    return fail(fmt::format("dialing {}", kelvaro::quoted(joinHostPort(host, port))),
                wrap("resolving hostname", found.error()));
  }
  return orderServerAddresses(std::move(*found));
}

}  // namespace kelvaro
