/*
 * Reads a PEM file through readRegularFile's size cap and parses it from memory with OpenSSL.
 * Every certificate and revocation list found goes into the given store, and the load fails unless
 * at least one of them was accepted.
 */
#include "https/cert_bundle.h"

#include <openssl/bio.h>
#include <openssl/pem.h>

#include <new>

#include "base/regular_file.h"
#include "https/openssl_handles.h"

namespace kelvaro {

namespace {

// Far above any real bundle of root certificates (the system's holds a few hundred kilobytes).
constexpr std::size_t maxBundleBytes = std::size_t{16} * 1024 * 1024;

}  // namespace

Result<void> loadCertificateBundle(X509_STORE* store, const std::filesystem::path& path) {
  const auto head = readRegularFile(path, maxBundleBytes);
  if (!head) return std::unexpected(head.error());
  const std::string& content = head->Content;
  // The memory reader reads content in place, so content must outlive input; the int cast cannot
  // overflow because the read is capped at 16 MiB.
  const opensslBio input(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
  if (!input) throw std::bad_alloc();
  const x509InfoStack found(PEM_X509_INFO_read_bio(input.get(), nullptr, nullptr, nullptr));
  int added = 0;
  // A parse that yields no stack skips the loop, so added stays 0 and the load fails.
  for (int i = 0; found && i < sk_X509_INFO_num(found.get()); ++i) {
    const X509_INFO* info = sk_X509_INFO_value(found.get(), i);
    if (info->x509 != nullptr && X509_STORE_add_cert(store, info->x509) == 1) ++added;
    if (info->crl != nullptr && X509_STORE_add_crl(store, info->crl) == 1) ++added;
  }
  // An entry the store refused is not counted, so a file whose every entry was refused fails here
  // as well.
  if (added == 0) return fail(path.string() + " holds no PEM certificate");
  return {};
}

}  // namespace kelvaro
