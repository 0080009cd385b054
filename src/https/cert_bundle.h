// Loading of a PEM file of trusted certificates into a certificate store.
#pragma once

#include <openssl/x509_vfy.h>

#include <filesystem>

#include "base/error.h"

namespace kelvaro {

// Adds every certificate and revocation list of the PEM file at path to store. The file is read
// only when it is a regular file, and at most its first 16 MiB, so a FIFO or a device never makes
// the caller wait. Fails when the file cannot be read that way or holds nothing to add; the store
// may then hold part of it. Running out of memory for the file's content or for the reader over it
// throws std::bad_alloc, so that it is never taken for a file that cannot be used.
[[nodiscard]] Result<void> loadCertificateBundle(X509_STORE* store,
                                                 const std::filesystem::path& path);

}  // namespace kelvaro
