// An environment for proxy tests: only the variables given, so that the machine's own proxy
// settings never interfere.
#pragma once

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

}  // namespace testSupport
