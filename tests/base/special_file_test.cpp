#include "base/special_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/odd_files.h"

using namespace kelvaro;

TEST(SpecialFile, TellsFifosAndDevicesFromFilesAndFolders) {
  const testSupport::oddFiles odd("special-file");
  std::ofstream(odd.dir / "plain") << "nameserver 127.0.0.1\n";
  struct {
    std::filesystem::path path;
    bool special;
  } const cases[] = {
      {odd.fifo, true},           {odd.zeroLink, true}, {"/dev/null", true},
      {odd.dir / "plain", false}, {odd.dir, false},     {odd.dir / "missing", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isSpecialFile(c.path), c.special) << c.path;
}
