#include "https/tls_setup.h"

#include <openssl/conf.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/quote.h"
#include "base/special_file.h"
#include "https/cert_bundle.h"
#include "https/cert_folders.h"
#include "https/curl_options.h"
#include "https/openssl_memory.h"

namespace kelvaro {

namespace {

const char* environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// Folders are searched by subject hash when a handshake needs an issuer, so nothing is parsed up
// front; only an explicit bundle file is read whole. Why that file added nothing is kept for the
// failure of a handshake that could not be verified; a search of the folders that runs out of
// memory marks the context. Running out of memory here throws std::bad_alloc.
x509Store buildStore(tlsContext& tls) {
  x509Store store(X509_STORE_new());
  if (!store) return nullptr;
  if (const char* file = environmentValue("SSL_CERT_FILE")) {
    if (auto loaded = loadCertificateBundle(store.get(), file); !loaded) {
      tls.refusedTrustFile = loaded.error();
    }
  }
  const char* dirs = environmentValue("SSL_CERT_DIR");
  const std::string listed = dirs != nullptr ? dirs : X509_get_default_cert_dir();
  std::vector<std::string> folders;
  std::string_view rest = listed;
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    if (colon != 0) folders.emplace_back(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
  }
  if (!addCertificateFolders(store.get(), std::move(folders), tls.outOfMemory)) {
    return nullptr;
  }
  return store;
}

// Called by libcurl for each new TLS connection, a proxy's included, with the run's context, once
// libcurl has set the connection's verification mode. A connection that checks no certificate
// (verification skipped) needs no store. No exception may cross libcurl's frames: running out of
// memory fails the connection with libcurl's own code and marks the context, so that the request
// fails as out of memory.
CURLcode attachStore(CURL*, void* sslContext, void* context) noexcept {
  auto* connection = static_cast<SSL_CTX*>(sslContext);
  if ((SSL_CTX_get_verify_mode(connection) & SSL_VERIFY_PEER) == 0) return CURLE_OK;
  auto& tls = *static_cast<tlsContext*>(context);
  try {
    if (!tls.trustStore) tls.trustStore = buildStore(tls);
  } catch (const std::bad_alloc&) {
    *tls.outOfMemory = true;
    return CURLE_OUT_OF_MEMORY;
  }
  if (!tls.trustStore) return CURLE_SSL_CACERT_BADFILE;
  SSL_CTX_set1_cert_store(connection, tls.trustStore.get());
  return CURLE_OK;
}

// Whether the configuration file that OpenSSL would read (OPENSSL_CONF, else its built-in path)
// is a FIFO or a device. OpenSSL opens and reads it with no limit while libcurl initialises it,
// so a FIFO there would hold the run and a device would feed it without end.
bool configFileUnusable() {
  // As OpenSSL takes it: set, even to nothing, it replaces the built-in path.
  if (const char* named = std::getenv("OPENSSL_CONF")) return isSpecialFile(named);
  const opensslText builtIn(CONF_get1_default_config_file());
  return builtIn && isSpecialFile(builtIn.get());
}

// Called by libcurl before each host-name look-up of a transfer: a non-zero answer ends the
// transfer with libcurl's resolution failure instead.
int refuseUnsafeLookup(void*, void*, void*) noexcept { return hostLookupRefused() ? 1 : 0; }

// libcurl's process-wide initialisation, done once before its first object is made. Its
// counterpart, curl_global_cleanup, is never called: the process ends right after its one run, and
// the exit frees what libcurl holds.
Result<void> initialiseCurl() {
  static const CURLcode initialised = [] {
    // The process ends right after its run: OpenSSL's clean-up at exit would only free memory
    // that the exit frees anyway, so it is not registered. A configuration file that is a FIFO or
    // a device is treated as a missing one: OpenSSL starts without it (the first initialisation
    // decides; libcurl's own then asks for the file in vain).
    std::uint64_t flags = OPENSSL_INIT_NO_ATEXIT;
    if (configFileUnusable()) flags |= OPENSSL_INIT_NO_LOAD_CONFIG;
    OPENSSL_init_crypto(flags, nullptr);
    return curl_global_init(CURL_GLOBAL_DEFAULT);
  }();
  if (initialised != CURLE_OK)
    return std::unexpected(curlError("initialising libcurl", initialised));
  return {};
}

}  // namespace

bool transferOutOfMemory(CURLcode code, const tlsContext& tls) {
  return code == CURLE_OUT_OF_MEMORY ||
         (code != CURLE_OK && (*tls.outOfMemory || opensslRanOutOfMemory()));
}

std::string withLocalFileNote(std::string cause, CURLcode code, const tlsContext& tls) {
  if (code == CURLE_PEER_FAILED_VERIFICATION && tls.refusedTrustFile) {
    // The path comes from the environment: its control characters are shown as escapes.
    return cause + " (SSL_CERT_FILE not used: " + escapeControls(tls.refusedTrustFile->text) + ")";
  }
  if (code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY) {
    if (auto refused = hostLookupRefusal()) return cause + " (" + refused->text + ")";
  }
  return cause;
}

Result<curlEasy> newEasyHandle() {
  if (auto initialised = initialiseCurl(); !initialised)
    return std::unexpected(initialised.error());
  curlEasy easy(curl_easy_init());
  if (!easy) return fail("creating an HTTP handle: out of memory");
  // A host-name look-up that outlives the transfer's time limit (the C library's resolver waiting
  // on its configuration file, say) is left to finish by itself; without this, cleaning the
  // handle up would wait for it with no limit. A look-up that could only wait or feed on a
  // special file is not started at all.
  curlOptions setup{easy.get()};
  setup.set(CURLOPT_QUICK_EXIT, 1L);
  setup.set(CURLOPT_RESOLVER_START_FUNCTION, refuseUnsafeLookup);
  if (setup.code != CURLE_OK)
    return std::unexpected(curlError("creating an HTTP handle", setup.code));
  return easy;
}

Result<tlsContext> newTlsContext() {
  if (auto initialised = initialiseCurl(); !initialised)
    return std::unexpected(initialised.error());
  tlsContext tls;
  tls.sessions.reset(curl_share_init());
  if (!tls.sessions) return fail("creating the TLS session cache: out of memory");
  const auto shared =
      curl_share_setopt(tls.sessions.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  if (shared != CURLSHE_OK) {
    return fail(std::string("creating the TLS session cache: ") + curl_share_strerror(shared));
  }
  return tls;
}

Result<void> applyTls(CURL* easy, tlsContext& tls, bool verify) {
  curlOptions options{easy};
  options.set(CURLOPT_SHARE, tls.sessions.get());
  // No CA file or folder of libcurl's own, for the server nor for an https proxy: every peer is
  // checked against the context's store.
  options.set(CURLOPT_CAINFO, nullptr);
  options.set(CURLOPT_CAPATH, nullptr);
  options.set(CURLOPT_PROXY_CAINFO, nullptr);
  options.set(CURLOPT_PROXY_CAPATH, nullptr);
  options.set(CURLOPT_SSL_VERIFYPEER, verify ? 1L : 0L);
  options.set(CURLOPT_SSL_VERIFYHOST, verify ? 2L : 0L);
  options.set(CURLOPT_SSL_CTX_FUNCTION, attachStore);
  options.set(CURLOPT_SSL_CTX_DATA, &tls);
  if (options.code != CURLE_OK) return std::unexpected(curlError("setting up TLS", options.code));
  return {};
}

}  // namespace kelvaro
