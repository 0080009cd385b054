// The run's whole configuration: process-wide values with compiled-in defaults. Start-up writes the
// name, the resolver and the family; the resolver stage may replace "system" once.
#pragma once

#include <cstdint>
#include <string>

namespace settings {

extern const std::string VERSION;
extern const std::string PROGRAMNAME;
extern const std::string AUTHOR;
extern std::string _resolver;
extern std::int64_t _ipv;
extern std::int64_t _timeout;
extern std::int64_t _timeoutWhois;
extern bool _skipVerify;
extern std::string _addrToResolve;
extern const std::string ArgPrefix;
extern std::string _registry;

}  // namespace settings
