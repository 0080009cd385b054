#include "https/cert_folders.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "https/openssl_handles.h"
#include "support/harness.h"
#include "support/odd_files.h"

using namespace kelvaro;
namespace fs = std::filesystem;

namespace {

struct x509Deleter {
  void operator()(X509* p) const noexcept { X509_free(p); }
};
struct storeCtxDeleter {
  void operator()(X509_STORE_CTX* p) const noexcept { X509_STORE_CTX_free(p); }
};
using x509Cert = std::unique_ptr<X509, x509Deleter>;

x509Cert readCertificate(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return nullptr;
  x509Cert cert(PEM_read_X509(file, nullptr, nullptr, nullptr));
  std::fclose(file);
  return cert;
}

// Verifies the test server's certificate against a store that only has the look-up in folders.
bool verifiesThrough(const std::vector<std::string>& folders) {
  const x509Cert server = readCertificate(testSupport::certificates().certFile);
  const x509Store store(X509_STORE_new());
  if (!server || !store ||
      !addCertificateFolders(store.get(), folders, std::make_shared<bool>(false))) {
    return false;
  }
  const std::unique_ptr<X509_STORE_CTX, storeCtxDeleter> check(X509_STORE_CTX_new());
  if (!check || X509_STORE_CTX_init(check.get(), store.get(), server.get(), nullptr) != 1)
    return false;
  return X509_verify_cert(check.get()) == 1;
}

}  // namespace

// The issuer is found under its subject hash, .0, .1, ... up to the first file that cannot be used;
// a FIFO or a device under such a name ends the search at once instead of holding the handshake.
TEST(CertFolders, FindsIssuersInRegularHashedFilesOnly) {
  const testSupport::oddFiles odd("cert-folders");
  const std::string& hash = testSupport::certificates().caHash;
  ASSERT_NE(hash, "");
  const fs::path caFile = testSupport::certificates().caFile;

  struct {
    std::string name;
    fs::path zero, one;  // what "<hash>.0" and "<hash>.1" are (empty: nothing)
    bool verified;
  } const cases[] = {
      {"the CA at .0", caFile, {}, true},
      {"the CA at .1 after another certificate", testSupport::certificates().selfSignedCertFile,
       caFile, true},
      {"nothing", {}, {}, false},
      {"a FIFO at .0", odd.fifo, {}, false},
      {"a link to /dev/zero at .0", odd.zeroLink, {}, false},
      {"the CA at .1 behind a FIFO", odd.fifo, caFile, false},
  };
  for (const auto& c : cases) {
    const fs::path folder = odd.dir / "certs";
    fs::remove_all(folder);
    fs::create_directory(folder);
    if (!c.zero.empty()) fs::create_symlink(c.zero, folder / (hash + ".0"));
    if (!c.one.empty()) fs::create_symlink(c.one, folder / (hash + ".1"));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(verifiesThrough({(odd.dir / "none").string(), folder.string()}), c.verified)
        << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << c.name;
  }
}
