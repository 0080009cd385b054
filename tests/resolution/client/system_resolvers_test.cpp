/*
 * Tests reading name servers from a resolv.conf-style file: which lines count, how values parse,
 * how the result is filtered and ordered, the loopback fallback, and how much of a file is read.
 * writeResolvConf puts each case's text in its own temporary file, systemResolvers reads it with
 * port 53, and listText joins the result into one line for comparison.
 */
#include "resolution/client/system_resolvers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/odd_files.h"

using namespace kelvaro;
using namespace std::literals;

namespace {

std::filesystem::path writeResolvConf(const std::string& content) {
  // The process ID and a call counter give each call its own name, so repeated calls and parallel
  // test processes do not share a file.
  static int counter = 0;
  const auto path =
      std::filesystem::temp_directory_path() /
      ("kelvaro-resolv-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
  // The temporary stream is flushed and closed at the end of this statement, before the path is
  // returned.
  std::ofstream(path) << content;
  return path;
}

std::string listText(const std::vector<serverAddr>& servers) {
  std::string text;
  for (const auto& server : servers) text += (text.empty() ? "" : " ") + serverAddrText(server);
  return text;
}

}  // namespace

TEST(SystemResolvers, ReadsSortsAndFiltersNameServers) {
  struct {
    std::string_view name, file, want;
  } const cases[] = {
      {"smaller second line wins", "nameserver 192.0.2.20\nnameserver 192.0.2.3\n",
       "192.0.2.3:53 192.0.2.20:53"},
      {"IPv4 before IPv6", "nameserver 2001:db8::1\nnameserver 192.0.2.9\n",
       "192.0.2.9:53 [2001:db8::1]:53"},
      {"only the first three count",
       "nameserver 192.0.2.4\nnameserver 192.0.2.3\nnameserver 192.0.2.2\nnameserver 192.0.2.1\n",
       "192.0.2.2:53 192.0.2.3:53 192.0.2.4:53"},
      {"host names do not count",
       "nameserver dns.resolver.test\nnameserver 192.0.2.5\nnameserver 192.0.2.6\nnameserver "
       "192.0.2.7\n",
       "192.0.2.5:53 192.0.2.6:53 192.0.2.7:53"},
      {"embedded resolver left out", "nameserver 127.0.0.11\nnameserver 192.0.2.7\n",
       "192.0.2.7:53"},
      {"duplicates once", "nameserver 192.0.2.7\nnameserver 192.0.2.7\n", "192.0.2.7:53"},
      {"zones kept and ordered",
       "nameserver fe80::1%eth1\nnameserver fe80::1\nnameserver fe80::1%eth0\n",
       "[fe80::1]:53 [fe80::1%eth0]:53 [fe80::1%eth1]:53"},
      {"mapped address counts as IPv6", "nameserver ::ffff:192.0.2.1\nnameserver 192.0.2.200\n",
       "192.0.2.200:53 [::ffff:192.0.2.1]:53"},
      {"comments and other keywords",
       "# nameserver 192.0.2.1\nsearch x.test\n; nameserver 192.0.2.2\noptions ndots:2\n",
       "127.0.0.1:53 [::1]:53"},
      // The C library reads IPv4 values with inet_aton: fewer parts, octal and hexadecimal.
      {"inet_aton forms", "nameserver 01.2.3.4\nnameserver 127.1\nnameserver 0x7f.0.0.3\n",
       "1.2.3.4:53 127.0.0.1:53 127.0.0.3:53"},
      {"a leading zero is octal", "nameserver 010.0.0.1\nnameserver 08.0.0.1\n", "8.0.0.1:53"},
      {"empty file falls back", "", "127.0.0.1:53 [::1]:53"},
      // The keyword begins the line, in lower case, with a blank or a tab after it.
      {"leading blank", " nameserver 127.0.0.60\nnameserver 192.0.2.7\n", "192.0.2.7:53"},
      {"leading tab", "\tnameserver 127.0.0.60\nnameserver 192.0.2.7\n", "192.0.2.7:53"},
      {"indented line alone falls back", " nameserver 127.0.0.60\n", "127.0.0.1:53 [::1]:53"},
      {"indented lines do not count towards three",
       " nameserver 192.0.2.1\n\tnameserver 192.0.2.1\nnameserver 192.0.2.4\nnameserver "
       "192.0.2.3\nnameserver 192.0.2.2\n",
       "192.0.2.2:53 192.0.2.3:53 192.0.2.4:53"},
      {"keyword in upper case", "NAMESERVER 127.0.0.60\nNameserver 127.0.0.61\n",
       "127.0.0.1:53 [::1]:53"},
      {"keyword glued to the address", "nameserver127.0.0.60\nnameserver 192.0.2.7\n",
       "192.0.2.7:53"},
      {"tab after the keyword", "nameserver\t127.0.0.60\n", "127.0.0.60:53"},
      {"comment after the address",
       "nameserver 127.0.0.60 # x\nnameserver 127.0.0.61\t; x\nnameserver 127.0.0.62 x\n",
       "127.0.0.60:53 127.0.0.61:53 127.0.0.62:53"},
      {"# or ; glued to the address", "nameserver 127.0.0.60#x\nnameserver 127.0.0.61;x\n",
       "127.0.0.1:53 [::1]:53"},
      {"blanks and tabs before the address", "nameserver \t 127.0.0.60\n", "127.0.0.60:53"},
      // Only a blank, a tab or the line end ends the value; an address with any other byte after
      // it is no address, and the line is skipped.
      {"carriage return", "nameserver 127.0.0.2\r\nnameserver 192.0.2.1\n", "192.0.2.1:53"},
      {"all lines end in CR LF", "nameserver 127.0.0.2\r\nnameserver 2001:db8::2\r\n",
       "127.0.0.1:53 [::1]:53"},
      {"vertical tab", "nameserver 127.0.0.9\vx\n", "127.0.0.1:53 [::1]:53"},
      {"form feed", "nameserver 127.0.0.9\f\nnameserver 192.0.2.7\n", "192.0.2.7:53"},
      {"skipped lines do not count towards three",
       "nameserver 192.0.2.1\r\nnameserver 192.0.2.4\nnameserver 192.0.2.3\nnameserver "
       "192.0.2.2\n",
       "192.0.2.2:53 192.0.2.3:53 192.0.2.4:53"},
      {"a NUL byte ends the line", "nameserver 127.0.0.60\0x\nnameserver 127.0.0.61\0\n"sv,
       "127.0.0.60:53 127.0.0.61:53"},
      {"zone on an IPv4 address", "nameserver 192.0.2.1%lo\n", "127.0.0.1:53 [::1]:53"},
      // The C library takes the address whatever follows "%"; a zone that names no interface is
      // left out.
      {"empty zone", "nameserver fe80::1%\n", "[fe80::1]:53"},
      {"zone with a carriage return", "nameserver fe80::1%eth0\r\n", "[fe80::1]:53"},
  };
  // Line rules: the lowercase keyword starts the line with a blank or tab after it; the value ends
  // at a blank, tab, NUL or line end, and any other byte after it, such as CR, form feed or a
  // glued # or ;, skips the line. IPv4 parses like inet_aton, so 08 is no octet.
  for (const auto& c : cases) {
    // The NUL case is a sv literal, so the string keeps the bytes after the embedded NUL.
    const auto path = writeResolvConf(std::string(c.file));
    const auto servers = systemResolvers(path, 53);
    // Removing the file before asserting leaves nothing behind when a case fails.
    std::filesystem::remove(path);
    ASSERT_TRUE(servers.has_value()) << c.name;
    EXPECT_EQ(listText(*servers), c.want) << c.name;
  }
}

TEST(SystemResolvers, MissingFileFallsBackAndEmptyListFails) {
  const auto missing = systemResolvers("/nonexistent/resolv.conf", 53);
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(listText(*missing), "127.0.0.1:53 [::1]:53");

  const auto path = writeResolvConf("nameserver 127.0.0.11\n");
  const auto empty = systemResolvers(path, 53);
  std::filesystem::remove(path);
  ASSERT_FALSE(empty.has_value());
  EXPECT_TRUE(empty.error().text.starts_with("system resolvers: ")) << empty.error().text;
}

// Only a regular file is read, and only its first 64 KiB; a FIFO, /dev/zero, the zero-link entry
// and a directory all give the fallback.
TEST(SystemResolvers, ReadsOnlyTheFrontOfARegularFile) {
  const testSupport::oddFiles odd("resolv-kinds");
  const auto& dir = odd.dir;
  // The line that crosses the 64 KiB limit would read as 192.0.2.1 when cut there.
  const std::string crossing = "nameserver 192.0.2.12\n";
  std::ofstream(dir / "crossing") << "#" << std::string(64 * 1024 - 22, 'x') << "\n" << crossing;
  // Exactly 64 KiB: the last line is whole though it has no line end. One byte more and the file
  // goes on past the limit, so the line counts as cut.
  const std::string exact = "#" + std::string(64 * 1024 - 23, 'x') + "\nnameserver 127.0.0.53";
  // One #, 65513 x, a newline and the 21-byte line make exactly 65536 bytes.
  ASSERT_EQ(exact.size(), 64u * 1024u);
  std::ofstream(dir / "exact") << exact;
  // The added newline makes 65537 bytes, so the last line lies across the limit and is dropped.
  std::ofstream(dir / "one-past") << exact << "\n";
  // The first line lies inside the limit; the second, after 200 KiB of #, is never read.
  std::ofstream(dir / "long") << "nameserver 192.0.2.5\n"
                              << std::string(std::size_t{200} * 1024, '#')
                              << "\nnameserver 192.0.2.1\n";
  struct {
    std::string name, want;
  } const cases[] = {
      {odd.fifo.string(), "127.0.0.1:53 [::1]:53"},
      {"/dev/zero", "127.0.0.1:53 [::1]:53"},
      {(dir / "zero-link").string(), "127.0.0.1:53 [::1]:53"},
      {dir.string(), "127.0.0.1:53 [::1]:53"},
      {(dir / "crossing").string(), "127.0.0.1:53 [::1]:53"},
      {(dir / "exact").string(), "127.0.0.53:53"},
      {(dir / "one-past").string(), "127.0.0.1:53 [::1]:53"},
      {(dir / "long").string(), "192.0.2.5:53"},
  };
  for (const auto& c : cases) {
    const auto servers = systemResolvers(c.name, 53);
    ASSERT_TRUE(servers.has_value()) << c.name;
    EXPECT_EQ(listText(*servers), c.want) << c.name;
  }
}
