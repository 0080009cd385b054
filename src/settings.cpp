#include "settings.h"

namespace kelvaro {

namespace settings {

// The build passes the project's version.
const std::string VERSION = KELVARO_VERSION;
const std::string PROGRAMNAME = "Kelvaro";
const std::string AUTHOR = "Quistor";
std::string _resolver = "system";
std::int64_t _ipv = 4;
std::int64_t _timeout = 6;
std::int64_t _timeoutWhois = 6;
bool _skipVerify = false;
std::string _addrToResolve = "www.example.com";
const std::string ArgPrefix = "+";
std::string _registry = "https://rdap-bootstrap.arin.net/bootstrap/ip/";

}  // namespace settings

}  // namespace kelvaro
