// Owning handles for OpenSSL objects.
#pragma once

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>

namespace kelvaro {

// X509_STORE is reference counted, so this drops one reference; the store and its contents go when
// the last one does.
struct x509StoreDeleter {
  void operator()(X509_STORE* p) const noexcept { X509_STORE_free(p); }
};

// Text OpenSSL allocated must be released through OpenSSL's allocator, not through free or delete.
struct opensslTextDeleter {
  void operator()(char* p) const noexcept { OPENSSL_free(p); }
};

struct opensslBioDeleter {
  void operator()(BIO* p) const noexcept { BIO_free(p); }
};
// Frees each entry together with the certificate and revocation list it holds; a store that took
// them keeps its own references.
struct x509InfoStackDeleter {
  void operator()(STACK_OF(X509_INFO) * p) const noexcept {
    sk_X509_INFO_pop_free(p, X509_INFO_free);
  }
};

using x509Store = std::unique_ptr<X509_STORE, x509StoreDeleter>;
using opensslText = std::unique_ptr<char, opensslTextDeleter>;  // text OpenSSL allocated
using opensslBio = std::unique_ptr<BIO, opensslBioDeleter>;
using x509InfoStack = std::unique_ptr<STACK_OF(X509_INFO), x509InfoStackDeleter>;

}  // namespace kelvaro
