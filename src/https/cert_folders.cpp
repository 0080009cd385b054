#include "https/cert_folders.h"

#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/x509.h>

#include <memory>
#include <new>

#include "https/cert_bundle.h"

namespace kelvaro {

namespace {

// What a look-up searches, and where it says that a search ran out of memory.
struct folderSearch {
  std::vector<std::string> folders;
  std::shared_ptr<bool> outOfMemory;
};

struct lookupMethodDeleter {
  void operator()(X509_LOOKUP_METHOD* p) const noexcept { X509_LOOKUP_meth_free(p); }
};

// Loads "<hash>.<n>" (or "<hash>.r<n>") for n = 0, 1, ... from one folder into the store, up to
// the first file that is missing or holds nothing usable, as OpenSSL's own folder look-up does.
void loadHashedFiles(X509_STORE* store, const std::string& folder, unsigned long hash,
                     bool revocations) {
  for (int n = 0;; ++n) {
    const auto name = fmt::format("{}/{:08x}.{}{}", folder, hash, revocations ? "r" : "", n);
    if (!loadCertificateBundle(store, name)) return;
  }
}

// The look-up's answer: the store's object of that kind and subject, found once the folders'
// files are in the store. Like OpenSSL's own folder look-up, it hands back the store's object
// without a reference of its own; the caller takes one.
int searchFolders(const folderSearch& search, X509_STORE* store, X509_LOOKUP_TYPE type,
                  const X509_NAME* name, X509_OBJECT* found) {
  int ok = 0;
  const unsigned long hash = X509_NAME_hash_ex(name, nullptr, nullptr, &ok);
  if (ok == 0) return 0;
  for (const auto& folder : search.folders) {
    loadHashedFiles(store, folder, hash, type == X509_LU_CRL);
    if (!X509_STORE_lock(store)) return 0;
    X509_OBJECT* object =
        X509_OBJECT_retrieve_by_subject(X509_STORE_get0_objects(store), type, name);
    int set = 0;
    if (object != nullptr && type == X509_LU_X509) {
      X509* cert = X509_OBJECT_get0_X509(object);
      set = X509_OBJECT_set1_X509(found, cert);
      if (set == 1) X509_free(cert);
    } else if (object != nullptr) {
      X509_CRL* crl = X509_OBJECT_get0_X509_CRL(object);
      set = X509_OBJECT_set1_X509_CRL(found, crl);
      if (set == 1) X509_CRL_free(crl);
    }
    X509_STORE_unlock(store);
    if (object != nullptr) {
      // Files that held nothing usable may have left errors on OpenSSL's queue.
      ERR_clear_error();
      return set;
    }
  }
  return 0;
}

// Called by OpenSSL when verification needs an issuer or a revocation list. No exception may cross
// OpenSSL's frames, so this catches them all: a search that runs out of memory finds nothing, with
// OpenSSL's reason on its error queue, and says so through the shared flag, which makes the
// request fail as out of memory; anything else (a fault) finds nothing.
int folderGetBySubject(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name,
                       X509_OBJECT* found) noexcept {
  if (type != X509_LU_X509 && type != X509_LU_CRL) return 0;
  const auto* search = static_cast<const folderSearch*>(X509_LOOKUP_get_method_data(lookup));
  X509_STORE* store = X509_LOOKUP_get_store(lookup);
  if (search == nullptr || store == nullptr) return 0;
  try {
    return searchFolders(*search, store, type, name, found);
  } catch (const std::bad_alloc&) {
    *search->outOfMemory = true;
    ERR_raise(ERR_LIB_X509, ERR_R_MALLOC_FAILURE);
  } catch (...) {  // a C callback: see above
    ERR_raise(ERR_LIB_X509, ERR_R_INTERNAL_ERROR);
  }
  return 0;
}

void folderFree(X509_LOOKUP* lookup) noexcept {
  delete static_cast<folderSearch*>(X509_LOOKUP_get_method_data(lookup));
  X509_LOOKUP_set_method_data(lookup, nullptr);
}

// One method for the whole process: OpenSSL keeps a pointer to it in each look-up made from it.
const X509_LOOKUP_METHOD* folderMethod() {
  static const std::unique_ptr<X509_LOOKUP_METHOD, lookupMethodDeleter> method = [] {
    std::unique_ptr<X509_LOOKUP_METHOD, lookupMethodDeleter> made(
        X509_LOOKUP_meth_new("kelvaro hashed folders"));
    if (made && (X509_LOOKUP_meth_set_get_by_subject(made.get(), folderGetBySubject) != 1 ||
                 X509_LOOKUP_meth_set_free(made.get(), folderFree) != 1)) {
      made.reset();
    }
    return made;
  }();
  return method.get();
}

}  // namespace

Result<void> addCertificateFolders(X509_STORE* store, std::vector<std::string> folders,
                                   std::shared_ptr<bool> outOfMemory) {
  const X509_LOOKUP_METHOD* method = folderMethod();
  if (method == nullptr) return fail("adding certificate folders: out of memory");
  auto owned =
      std::make_unique<folderSearch>(folderSearch{std::move(folders), std::move(outOfMemory)});
  X509_LOOKUP* lookup = X509_STORE_add_lookup(store, const_cast<X509_LOOKUP_METHOD*>(method));
  if (lookup == nullptr) return fail("adding certificate folders: out of memory");
  X509_LOOKUP_set_method_data(lookup, owned.release());
  return {};
}

}  // namespace kelvaro
