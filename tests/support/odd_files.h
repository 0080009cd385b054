// Local files that are not regular files, for the readers of resolv.conf, zone files and
// certificate bundles.
#pragma once

#include <filesystem>
#include <string>

namespace testSupport {

// A fresh folder under the temporary folder, named after the test and the process, holding a FIFO
// without writer ("fifo") and a link to /dev/zero ("zero-link"). The folder and all it holds are
// removed with the object.
struct oddFiles {
  explicit oddFiles(const std::string& name);
  oddFiles(const oddFiles&) = delete;
  oddFiles& operator=(const oddFiles&) = delete;
  ~oddFiles();

  std::filesystem::path dir, fifo, zeroLink;
};

}  // namespace testSupport
