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
  std::ofstream(dir / "empty");

  struct {
    std::filesystem::path path;
    std::size_t limit;
    std::string want, error;
  } const cases[] = {
      {dir / "plain", 100, "nameserver 192.0.2.1\n", ""},
      {dir / "plain", 10, "nameserver", ""},
      {dir / "plain-link", 100, "nameserver 192.0.2.1\n", ""},
      {dir / "empty", 100, "", ""},
      {fifo, 100, "", fifo.string() + " is not a regular file"},
      {"/dev/zero", 100, "", "/dev/zero is not a regular file"},
      {dir / "zero-link", 100, "", (dir / "zero-link").string() + " is not a regular file"},
      {dir, 100, "", dir.string() + " is not a regular file"},
      {dir / "missing", 100, "",
       "open " + (dir / "missing").string() + ": no such file or directory"},
  };
  for (const auto& c : cases) {
    const auto got = readRegularFile(c.path, c.limit);
    if (c.error.empty()) {
      ASSERT_TRUE(got.has_value()) << c.path << ": " << got.error().text;
      EXPECT_EQ(*got, c.want) << c.path;
    } else {
      ASSERT_FALSE(got.has_value()) << c.path;
      EXPECT_EQ(got.error().text, c.error) << c.path;
    }
  }
}
