// TLS set-up shared by every HTTPS exchange of a run: one trust store, loaded at most once, and one
// TLS session cache, so that a second connection to the same server resumes the first session.
#pragma once

#include <curl/curl.h>

#include "base/error.h"
#include "https/curl_handles.h"

// Returns a new easy handle after the process-wide libcurl initialisation (done once).
// Fails when libcurl cannot create a handle.
[[nodiscard]] Result<curlEasy> newEasyHandle();

// Applies the run's TLS choices to the handle: with verification, the shared trust store (the file
// named by SSL_CERT_FILE when set, plus the folders of SSL_CERT_DIR or the system's hashed
// certificate folder, searched only for the certificates a handshake needs); without it, no
// certificate check at all. Either way the handle joins the run's TLS session cache.
[[nodiscard]] Result<void> applyTls(CURL* easy, bool verify);

// How many times the trust store was built in this process (0 or 1); for tests and benchmarks.
[[nodiscard]] int trustStoreLoads();
