#include "https/tls_setup.h"

#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "https/cert_bundle.h"
#include "https/curl_options.h"

namespace {

int storeLoads = 0;

const char* environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// Folders are searched by subject hash when a handshake needs an issuer, so nothing is parsed up
// front; only an explicit bundle file is read whole.
X509_STORE* buildStore() {
  ++storeLoads;
  X509_STORE* store = X509_STORE_new();
  if (store == nullptr) return nullptr;
  if (const char* file = environmentValue("SSL_CERT_FILE")) {
    (void)loadCertificateBundle(store, file);
  }
  const char* dirs = environmentValue("SSL_CERT_DIR");
  const std::string folders = dirs != nullptr ? dirs : X509_get_default_cert_dir();
  std::string_view rest = folders;
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string folder(rest.substr(0, colon));
    if (!folder.empty()) X509_STORE_load_path(store, folder.c_str());
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
  }
  return store;
}

X509_STORE* sharedStore() {
  static X509_STORE* const store = buildStore();
  return store;
}

CURLcode attachStore(CURL*, void* sslContext, void*) {
  X509_STORE* store = sharedStore();
  if (store == nullptr) return CURLE_SSL_CACERT_BADFILE;
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext), store);
  return CURLE_OK;
}

CURLSH* sessionCache() {
  static CURLSH* const share = [] {
    CURLSH* created = curl_share_init();
    if (created != nullptr) curl_share_setopt(created, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    return created;
  }();
  return share;
}

Error curlError(std::string_view what, CURLcode code) {
  return {std::string(what) + ": " + curl_easy_strerror(code)};
}

}  // namespace

Result<curlEasy> newEasyHandle() {
  static const CURLcode initialised = [] {
    // The process ends right after its run: OpenSSL's clean-up at exit would only free memory
    // that the exit frees anyway, so it is not registered.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    return curl_global_init(CURL_GLOBAL_DEFAULT);
  }();
  if (initialised != CURLE_OK)
    return std::unexpected(curlError("initialising libcurl", initialised));
  curlEasy easy(curl_easy_init());
  if (!easy) return fail("creating an HTTP handle: out of memory");
  return easy;
}

Result<void> applyTls(CURL* easy, bool verify) {
  curlOptions options{easy};
  if (CURLSH* share = sessionCache()) options.set(CURLOPT_SHARE, share);
  options.set(CURLOPT_CAINFO, nullptr);
  options.set(CURLOPT_CAPATH, nullptr);
  options.set(CURLOPT_SSL_VERIFYPEER, verify ? 1L : 0L);
  options.set(CURLOPT_SSL_VERIFYHOST, verify ? 2L : 0L);
  if (verify) options.set(CURLOPT_SSL_CTX_FUNCTION, attachStore);
  if (options.code != CURLE_OK) return std::unexpected(curlError("setting up TLS", options.code));
  return {};
}

int trustStoreLoads() { return storeLoads; }
