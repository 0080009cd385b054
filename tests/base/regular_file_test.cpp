#include "base/regular_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/odd_files.h"

using namespace kelvaro;

TEST(RegularFile, ReadsOnlyRegularFilesUpToTheLimit) {
  const testSupport::oddFiles odd("regular-file");
  const auto& dir = odd.dir;
  const auto& fifo = odd.fifo;
  std::ofstream(dir / "plain") << "nameserver 192.0.2.1\n";
  std::filesystem::create_symlink(dir / "plain", dir / "plain-link");
  { const std::ofstream created(dir / "empty"); }
  // More than one read's worth.
  std::ofstream(dir / "big") << std::string(40000, 'b');

  struct {
    std::filesystem::path path;
    std::size_t limit;
    std::string want;
    bool cut;
    std::string error;
  } const cases[] = {
      {dir / "plain", 100, "nameserver 192.0.2.1\n", false, ""},
      {dir / "plain", 10, "nameserver", true, ""},
      {dir / "plain", 21, "nameserver 192.0.2.1\n", false, ""},
      {dir / "plain", 20, "nameserver 192.0.2.1", true, ""},
      {dir / "plain", 0, "", true, ""},
      {dir / "big", 40000, std::string(40000, 'b'), false, ""},
      {dir / "big", 39999, std::string(39999, 'b'), true, ""},
      {dir / "plain-link", 100, "nameserver 192.0.2.1\n", false, ""},
      {dir / "empty", 100, "", false, ""},
      {dir / "empty", 0, "", false, ""},
      {fifo, 100, "", false, fifo.string() + " is not a regular file"},
      {"/dev/zero", 100, "", false, "/dev/zero is not a regular file"},
      {dir / "zero-link", 100, "", false, (dir / "zero-link").string() + " is not a regular file"},
      {dir, 100, "", false, dir.string() + " is not a regular file"},
      {dir / "missing", 100, "", false,
       "open " + (dir / "missing").string() + ": no such file or directory"},
  };
  for (const auto& c : cases) {
    const auto got = readRegularFile(c.path, c.limit);
    if (c.error.empty()) {
      ASSERT_TRUE(got.has_value()) << c.path << ": " << got.error().text;
      EXPECT_EQ(got->Content, c.want) << c.path << " limit " << c.limit;
      EXPECT_EQ(got->Cut, c.cut) << c.path << " limit " << c.limit;
    } else {
      ASSERT_FALSE(got.has_value()) << c.path;
      EXPECT_EQ(got.error().text, c.error) << c.path;
    }
  }
}
