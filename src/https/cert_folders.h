// Trusted certificates looked up in hashed folders when a handshake needs them.
#pragma once

#include <openssl/x509_vfy.h>

#include <memory>
#include <string>
#include <vector>

#include "base/error.h"

namespace kelvaro {

// Adds to store a look-up that searches the folders, in order, for the certificates and revocation
// lists of a subject when verification asks for them: the files "<hash>.0", "<hash>.1", ... (and
// "<hash>.r0", ... for revocation lists), hash being the subject's name hash, up to the first
// number that cannot be used. Each file is read as loadCertificateBundle reads it, so a FIFO or a
// device under such a name ends the search there instead of making the handshake wait. A search
// that runs out of memory finds nothing (OpenSSL's own answer for a failed look-up) and sets
// *outOfMemory, which the look-up shares with the caller, so that the handshake's failure can be
// told for what it is. Fails only when OpenSSL cannot make the look-up (out of memory).
[[nodiscard]] Result<void> addCertificateFolders(X509_STORE* store,
                                                 std::vector<std::string> folders,
                                                 std::shared_ptr<bool> outOfMemory);

}  // namespace kelvaro
