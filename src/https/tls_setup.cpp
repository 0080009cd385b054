#include "https/tls_setup.h"

#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

#include "https/cert_bundle.h"
#include "https/curl_options.h"

namespace kelvaro {

namespace {

const char* environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// Folders are searched by subject hash when a handshake needs an issuer, so nothing is parsed up
// front; only an explicit bundle file is read whole.
x509Store buildStore() {
  x509Store store(X509_STORE_new());
  if (!store) return nullptr;
  if (const char* file = environmentValue("SSL_CERT_FILE")) {
    (void)loadCertificateBundle(store.get(), file);
  }
  const char* dirs = environmentValue("SSL_CERT_DIR");
  const std::string folders = dirs != nullptr ? dirs : X509_get_default_cert_dir();
  std::string_view rest = folders;
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string folder(rest.substr(0, colon));
    if (!folder.empty()) X509_STORE_load_path(store.get(), folder.c_str());
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
  }
  return store;
}

// Called by libcurl for each new TLS connection, a proxy's included, with the run's context, once
// libcurl has set the connection's verification mode. A connection that checks no certificate
// (verification skipped) needs no store. Running out of memory fails the connection rather than
// passing an exception through libcurl.
CURLcode attachStore(CURL*, void* sslContext, void* context) {
  auto* connection = static_cast<SSL_CTX*>(sslContext);
  if ((SSL_CTX_get_verify_mode(connection) & SSL_VERIFY_PEER) == 0) return CURLE_OK;
  auto& tls = *static_cast<tlsContext*>(context);
  try {
    if (!tls.trustStore) tls.trustStore = buildStore();
  } catch (const std::bad_alloc&) {
    return CURLE_OUT_OF_MEMORY;
  }
  if (!tls.trustStore) return CURLE_SSL_CACERT_BADFILE;
  SSL_CTX_set1_cert_store(connection, tls.trustStore.get());
  return CURLE_OK;
}

// libcurl's process-wide initialisation, done once before its first object is made. Its
// counterpart, curl_global_cleanup, is never called: the process ends right after its one run, and
// the exit frees what libcurl holds.
Result<void> initialiseCurl() {
  static const CURLcode initialised = [] {
    // The process ends right after its run: OpenSSL's clean-up at exit would only free memory
    // that the exit frees anyway, so it is not registered.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    return curl_global_init(CURL_GLOBAL_DEFAULT);
  }();
  if (initialised != CURLE_OK)
    return std::unexpected(curlError("initialising libcurl", initialised));
  return {};
}

}  // namespace

Result<curlEasy> newEasyHandle() {
  if (auto initialised = initialiseCurl(); !initialised)
    return std::unexpected(initialised.error());
  curlEasy easy(curl_easy_init());
  if (!easy) return fail("creating an HTTP handle: out of memory");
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
