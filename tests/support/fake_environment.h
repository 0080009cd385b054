// An environment for proxy tests: only the variables given, so that the machine's own proxy
// settings never interfere; and a variable of the process's own environment set for a while, for
// what the platform reads there (SSL_CERT_FILE, SSL_CERT_DIR).
#pragma once

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "registration/fetch/proxy_choice.h"

namespace testSupport {

using environmentValues = std::map<std::string, std::string, std::less<>>;

inline kelvaro::environmentLookup fakeEnvironment(environmentValues values) {
  return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

// Sets the process's variable name to value (unsets it for none) for the lifetime of the object and
// puts the old value back afterwards. No other thread may read the environment meanwhile.
class scopedVariable {
 public:
  scopedVariable(std::string name, const std::optional<std::string>& value)
      : variable(std::move(name)) {
    if (const char* old = std::getenv(variable.c_str())) saved = old;
    set(value);
  }
  scopedVariable(const scopedVariable&) = delete;
  scopedVariable& operator=(const scopedVariable&) = delete;
  ~scopedVariable() { set(saved); }

 private:
  void set(const std::optional<std::string>& value) const {
    if (value) {
      setenv(variable.c_str(), value->c_str(), 1);
    } else {
      unsetenv(variable.c_str());
    }
  }
  std::string variable;
  std::optional<std::string> saved;
};

}  // namespace testSupport
