// Sets TZ (unset for nullptr) for the lifetime of the object and puts the old value back
// afterwards, telling the C library each time. The environment is the process's: no other thread
// may read it meanwhile.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace kelvaro {

class scopedTz {
 public:
  explicit scopedTz(const char* value) {
    if (const char* old = std::getenv("TZ")) saved = old;
    set(value);
  }
  scopedTz(const scopedTz&) = delete;
  scopedTz& operator=(const scopedTz&) = delete;
  ~scopedTz() { set(saved ? saved->c_str() : nullptr); }

 private:
  static void set(const char* value) {
    if (value != nullptr) {
      setenv("TZ", value, 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  std::optional<std::string> saved;
};

}  // namespace kelvaro
