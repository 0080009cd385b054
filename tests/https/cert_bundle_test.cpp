#include "https/cert_bundle.h"

#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "support/harness.h"
#include "support/odd_files.h"

using namespace kelvaro;

namespace {

struct storeDeleter {
  void operator()(X509_STORE* p) const noexcept { X509_STORE_free(p); }
};

}  // namespace

// Only a regular PEM file is loaded; a FIFO or a device named by SSL_CERT_FILE is left alone at
// once instead of making the run wait or grow.
TEST(CertBundle, LoadsOnlyARegularPemFile) {
  const testSupport::oddFiles odd("cert-bundle");
  const auto& dir = odd.dir;
  std::ofstream(dir / "text") << "no certificate here\n";
  const std::string ca = testSupport::certificates().caFile;
  ASSERT_NE(ca, "");

  struct {
    std::filesystem::path path;
    int certificates;
  } const cases[] = {
      {ca, 1}, {odd.fifo, 0}, {odd.zeroLink, 0}, {dir, 0}, {dir / "missing", 0}, {dir / "text", 0},
  };
  for (const auto& c : cases) {
    const std::unique_ptr<X509_STORE, storeDeleter> store(X509_STORE_new());
    const auto loaded = loadCertificateBundle(store.get(), c.path);
    EXPECT_EQ(loaded.has_value(), c.certificates > 0) << c.path;
    EXPECT_EQ(sk_X509_OBJECT_num(X509_STORE_get0_objects(store.get())), c.certificates) << c.path;
  }
}
