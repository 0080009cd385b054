// The run's whole configuration: process-wide values with compiled-in defaults. Start-up writes the
// name, the resolver and the family; the resolver stage may replace "system" once.
#pragma once

#include <cstdint>
#include <string>

namespace kelvaro {

namespace settings {

extern const std::string VERSION;  // the project's version, from the build
extern const std::string PROGRAMNAME;
extern const std::string AUTHOR;
extern std::string _resolver;        // "system", a plain DNS server address or a DoH URL
extern std::int64_t _ipv;            // 4 or 6: the address family asked for
extern std::int64_t _timeout;        // seconds: every time limit of a DNS exchange
extern std::int64_t _timeoutWhois;   // seconds: the RDAP request's time limit, body included
extern bool _skipVerify;             // accept any server certificate
extern std::string _addrToResolve;   // the name, after normalising
extern const std::string ArgPrefix;  // what starts an option on the command line
extern std::string _registry;        // the RDAP bootstrap URL; the address is appended

}  // namespace settings

}  // namespace kelvaro
