// TLS set-up shared by every HTTPS exchange of a run: one trust store, built at most once, and one
// TLS session cache, so that a second connection to the same server resumes the first session.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "https/curl_handles.h"
#include "https/openssl_handles.h"

namespace kelvaro {

// The TLS state of one run. Handles set up with it point into it: it must outlive them and stay
// where it is once the first of them is set up.
struct tlsContext {
  curlShare sessions;    // the TLS session cache that every handle joins
  x509Store trustStore;  // none until the first verified handshake needs it
  // Why the file named by SSL_CERT_FILE added nothing to the store, once the store is built.
  std::optional<Error> refusedTrustFile;
  // Set when building the trust store, or searching its certificate folders for a handshake, ran
  // out of memory; shared with the folders' look-up inside the store.
  std::shared_ptr<bool> outOfMemory = std::make_shared<bool>(false);
};

// Whether a transfer on a handle set up with the context failed for want of memory: libcurl ran
// out (CURLE_OUT_OF_MEMORY), the trust store did (the handshake then fails as unverified), or an
// allocation of OpenSSL's failed (a read then fails in OpenSSL's words for it). Such a request
// fails with "out of memory" whatever libcurl says.
[[nodiscard]] bool transferOutOfMemory(CURLcode code, const tlsContext& tls);

// The cause of a failed transfer on a handle set up with the context, with what a local file did
// to it, in parentheses: when the peer's certificate could not be verified and SSL_CERT_FILE added
// nothing to the store, why ("... (SSL_CERT_FILE not used: /dev/stdin is not a regular file)");
// when a host name could not be resolved because the look-up was refused, why ("...
// (/etc/resolv.conf is not a regular file)"). Any other cause is returned unchanged.
[[nodiscard]] std::string withLocalFileNote(std::string cause, CURLcode code,
                                            const tlsContext& tls);

// Returns a new easy handle after the process-wide libcurl initialisation (done once). A host-name
// look-up that outlives a transfer is left behind instead of being waited for, and none starts
// while /etc/resolv.conf is a FIFO or a device.
// Fails when libcurl cannot create a handle.
[[nodiscard]] Result<curlEasy> newEasyHandle();

// Returns a fresh TLS context with an empty session cache and no trust store yet. Fails when
// libcurl cannot be initialised or cannot make the cache.
[[nodiscard]] Result<tlsContext> newTlsContext();

// Applies the run's TLS choices to the handle: with verification, the server's certificate is
// checked against the context's trust store (the file named by SSL_CERT_FILE when set, plus the
// folders of SSL_CERT_DIR or the system's hashed certificate folder, searched only for the
// certificates a handshake needs), built at the first verified handshake of any handle set up
// with the context; without it, not at all. An https proxy's certificate is always checked, against
// the same store. Either way the handle joins the context's TLS session cache.
[[nodiscard]] Result<void> applyTls(CURL* easy, tlsContext& tls, bool verify);

}  // namespace kelvaro
