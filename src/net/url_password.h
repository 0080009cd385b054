// Passwords in URLs, proxy values and resolver texts, kept out of every text the program shows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvaro {

// Where a text keeps a password: lead is what stands right before it (the user name as written
// and ":"), password its bytes as written.
struct urlPassword {
  std::string lead, password;
};

// The password of a URL or proxy value as libcurl reads it (a value without a scheme is read with
// "http://" before it, as a proxy is). When libcurl cannot read the value, the password is taken
// generously: everything from the first ":" of the user part (after "scheme://", after "//", or
// from the start) to the last "@". Nothing when the value holds none.
[[nodiscard]] std::optional<urlPassword> passwordOf(std::string_view value);

// The text with "***" for the password wherever lead is followed by the password, or by the
// start of it that ends the text (a message cut short); and wherever the password, or the part of
// it after one of its "." or ":", stands right before an "@" (a piece of the value cut out behind
// the lead, such as a port or a domain name label). Each also as quoted() writes it between its
// quotes. Without a password, the text as it is.
[[nodiscard]] std::string hidePassword(std::string_view text,
                                       const std::optional<urlPassword>& secret);

// The URL with its own password shown as "***".
[[nodiscard]] std::string hideUrlPassword(std::string_view url);

}  // namespace kelvaro
