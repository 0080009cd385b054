// Owning handles for OpenSSL objects.
#pragma once

#include <openssl/x509_vfy.h>

#include <memory>

struct x509StoreDeleter {
  void operator()(X509_STORE* p) const noexcept { X509_STORE_free(p); }
};

using x509Store = std::unique_ptr<X509_STORE, x509StoreDeleter>;
