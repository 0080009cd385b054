#include "registration/fetch/rdap_exchange.h"

#include <optional>

#include "https/curl_options.h"
#include "https/response_header.h"
#include "https/tls_setup.h"
#include "base/quote.h"
#include "https/connect_watch.h"
#include "registration/fetch/redirect.h"
#include "registration/fetch/request_errors.h"

namespace {

using clock = std::chrono::steady_clock;

// At most this much of a redirect's own body is read before the request is dropped.
constexpr std::size_t redirectBodyBytes = 2048;

// What one request has seen so far.
struct requestState {
  std::string_view url;
  const std::function<void(std::string_view)>* finalHeader = nullptr;
  bodyBuffer* body = nullptr;
  long status = 0;
  std::optional<std::string> location;
  bool headerDone = false;
  bool redirect = false;
  std::size_t redirectBody = 0;
  bool tooLarge = false;
};

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& request = *static_cast<requestState*>(user);
  const std::string_view line(data, size * count);
  if (request.headerDone) return line.size();  // trailers
  if (const auto status = statusOf(line)) {
    request.status = *status;
    request.location.reset();
  } else if (endsHeader(line)) {
    if (request.status >= 100 && request.status < 200) return line.size();  // an interim response
    request.headerDone = true;
    request.redirect =
        isRedirectStatus(request.status) && request.location && !request.location->empty();
    if (!request.redirect) (*request.finalHeader)(request.url);
  } else if (const auto location = fieldValue(line, "location"); location && !request.location) {
    request.location = std::string(*location);
  }
  return line.size();
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& request = *static_cast<requestState*>(user);
  const std::size_t length = size * count;
  if (request.redirect) {
    request.redirectBody += length;
    return request.redirectBody > redirectBodyBytes ? 0 : length;
  }
  if (request.body->size() + length > maxBodyBytes) {
    request.tooLarge = true;
    return 0;
  }
  request.body->append({data, length});
  return length;
}

std::string curlCause(CURLcode code, const char* errorText) {
  return escapeControls(*errorText != '\0' ? errorText : curl_easy_strerror(code));
}

struct handleSetup {
  curlSlist headers;
  curlSlist pinned;
};

Result<void> setUp(CURL* easy, const exchangeOptions& options, handleSetup& lists,
                   char* errorText) {
  if (!appendTo(lists.headers, "Accept:")) return fail("out of memory");
  for (const auto& entry : options.pinnedHosts) {
    if (!appendTo(lists.pinned, entry.c_str())) return fail("out of memory");
  }
  curlOptions setup{easy};
  setup.set(CURLOPT_ERRORBUFFER, errorText);
  setup.set(CURLOPT_NOSIGNAL, 1L);
  setup.set(CURLOPT_HTTPGET, 1L);
  setup.set(CURLOPT_FOLLOWLOCATION, 0L);
  setup.set(CURLOPT_PROTOCOLS_STR, "http,https");
  setup.set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  setup.set(CURLOPT_ACCEPT_ENCODING, "gzip");
  setup.set(CURLOPT_USERAGENT, options.userAgent.c_str());
  setup.set(CURLOPT_HTTPHEADER, lists.headers.get());
  setup.set(CURLOPT_NOPROXY, "");
  setup.set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  setup.set(CURLOPT_HEADERFUNCTION, onHeader);
  setup.set(CURLOPT_WRITEFUNCTION, onBody);
  if (lists.pinned) setup.set(CURLOPT_RESOLVE, lists.pinned.get());
  if (setup.code != CURLE_OK) return fail(curl_easy_strerror(setup.code));
  return {};
}

}  // namespace

Result<void> fetchRdap(std::string_view firstUrl, const exchangeOptions& options, tlsContext& tls,
                       const std::function<void(std::string_view)>& finalHeader, bodyBuffer& body) {
  auto url = requestUrl(firstUrl);
  if (!url) return std::unexpected(requestError(firstUrl, url.error().text));
  // The handle uses these until its clean-up (which closes its sockets through the watch), so
  // they are made before it and outlive it.
  char errorText[CURL_ERROR_SIZE] = {};
  handleSetup lists;
  connectWatch watch;
  watch.connectLimit = options.connectLimit;
  watch.handshakeLimit = options.handshakeLimit;
  auto easy = newEasyHandle();
  if (!easy) return std::unexpected(requestError(*url, easy.error().text));
  if (auto applied = applyTls(easy->get(), tls, options.verify); !applied) {
    return std::unexpected(requestError(*url, applied.error().text));
  }
  if (auto ready = setUp(easy->get(), options, lists, errorText); !ready) {
    return std::unexpected(requestError(*url, ready.error().text));
  }
  if (auto watched = attachConnectWatch(easy->get(), watch); !watched) {
    return std::unexpected(requestError(*url, watched.error().text));
  }
  const auto deadline = clock::now() + options.overallLimit;
  std::optional<std::string> referer;
  for (int sent = 1;; ++sent) {
    const auto proxy = chooseProxy(*url, options.environment);
    if (!proxy) return std::unexpected(requestError(*url, proxy.error().text));
    long timeLeft = 0;
    if (options.overallLimit.count() > 0) {
      timeLeft = static_cast<long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count());
      if (timeLeft <= 0) {
        return std::unexpected(requestError(
            *url, "request cancelled (client time-out passed while awaiting headers)"));
      }
    }
    requestState request;
    request.url = *url;
    request.finalHeader = &finalHeader;
    request.body = &body;
    CURL* handle = easy->get();
    curlOptions thisRequest{handle};
    thisRequest.set(CURLOPT_URL, url->c_str());
    thisRequest.set(CURLOPT_REFERER, referer ? referer->c_str() : nullptr);
    thisRequest.set(CURLOPT_PROXY, proxy->c_str());
    thisRequest.set(CURLOPT_TIMEOUT_MS, timeLeft);
    thisRequest.set(CURLOPT_HEADERDATA, static_cast<void*>(&request));
    thisRequest.set(CURLOPT_WRITEDATA, static_cast<void*>(&request));
    if (thisRequest.code != CURLE_OK) {
      return std::unexpected(requestError(*url, curl_easy_strerror(thisRequest.code)));
    }
    startRequest(watch, url->starts_with("https:"));
    errorText[0] = '\0';
    const CURLcode code = curl_easy_perform(handle);
    if (request.headerDone && !request.redirect) {
      if (code == CURLE_OK) return {};
      if (request.tooLarge) return fail("response body is larger than 32 MiB");
      if (code == CURLE_OPERATION_TIMEDOUT) {
        return fail("request cancelled (client time-out passed while reading body)");
      }
      return fail(curlCause(code, errorText));
    }
    if (!request.redirect) {
      std::string cause =
          code == CURLE_OK ? "response ended before its header" : curlCause(code, errorText);
      if (watch.exceeded) cause = *watch.exceeded;
      if (code == CURLE_OPERATION_TIMEDOUT) {
        cause = "request cancelled (client time-out passed while awaiting headers)";
      }
      return std::unexpected(requestError(*url, cause));
    }
    auto next = resolveLocation(*url, *request.location);
    if (!next) return std::unexpected(requestError(*url, next.error().text));
    if (sent >= maxRequests) {
      return std::unexpected(requestError(*request.location, "stopped after 10 redirects"));
    }
    referer = refererFor(*url, *next);
    url = std::move(next);
  }
}
