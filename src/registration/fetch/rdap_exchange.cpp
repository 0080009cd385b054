#include "registration/fetch/rdap_exchange.h"

#include <fmt/format.h>

#include <new>
#include <optional>

#include "base/quote.h"
#include "https/connect_watch.h"
#include "https/curl_options.h"
#include "https/gzip_body.h"
#include "https/response_header.h"
#include "https/tls_setup.h"
#include "net/url_password.h"
#include "registration/fetch/redirect.h"

namespace kelvaro {

namespace {

using clock = std::chrono::steady_clock;

// At most this much of a redirect's own body is read before the request is dropped.
constexpr std::size_t redirectBodyBytes = 2048;

constexpr std::string_view cancelledAwaitingHeaders =
    "request cancelled (client time-out passed while awaiting headers)";

// One exchange: the handle, what it points to, and where the final response goes. The handle
// uses the error buffer, the lists and the watch until its clean-up (which closes its sockets
// through the watch), so they are declared before it and outlive it. It stays where it is made.
struct rdapExchange {
  const exchangeOptions& options;
  const std::function<void(std::string_view)>& finalHeader;
  bodyBuffer& body;
  clock::time_point deadline{};  // of the overall limit, set once the handle is ready
  char errorText[CURL_ERROR_SIZE] = {};
  curlSlist headers{};
  curlSlist pinned{};
  connectWatch watch{};
  curlEasy easy{};
  const tlsContext* tls = nullptr;  // what the handle is set up with
};

// What one request has seen through the callbacks.
struct requestState {
  std::string_view url;
  rdapExchange* exchange = nullptr;
  responseTrack responses;
  std::optional<gzipBody> gzip;  // the decoder of a gzip-coded final body, from its first byte
  std::optional<Error> decodingFault;  // why the decoder stopped the transfer
};

// How one request ended.
struct requestOutcome {
  CURLcode code = CURLE_OK;
  requestState state;
  proxyChoice proxy;  // an empty url when the request went directly
};

// Running out of memory ends the transfer (a count that is not the line's) and is kept for judge.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto& request = *static_cast<requestState*>(user);
  const std::string_view line(data, size * count);
  try {
    const auto step =
        trackHeader(request.responses, line, followedRedirects(request.exchange->easy.get()));
    if (step == headerStep::newResponse) request.gzip.reset();  // a decoder serves one body
    if (step == headerStep::finalHeader) request.exchange->finalHeader(request.url);
  } catch (const std::bad_alloc&) {
    request.responses.outOfMemory = true;
    // The final header was not taken in: the request failed before its source line.
    request.responses.headerDone = false;
    return 0;
  }
  return line.size();
}

// Keeps a piece of body, or skips it when it belongs to no final response; 0 stops the transfer.
std::size_t keepBody(requestState& request, std::string_view piece) {
  bodyBuffer& body = request.exchange->body;
  return takeBody(request.responses, piece, body.size(), maxBodyBytes, redirectBodyBytes,
                  [&body](std::string_view kept) { body.append(kept); });
}

// Decodes a piece of a gzip-coded final body and keeps what it decodes. False stops the transfer.
bool inflateBody(requestState& request, std::string_view piece) {
  if (!request.gzip) {
    auto made = newGzipBody();
    if (!made) {
      request.decodingFault = std::move(made.error());
      return false;
    }
    request.gzip = std::move(*made);
  }
  bool kept = true;
  auto decoded = inflatePiece(*request.gzip, piece, [&](std::string_view bytes) {
    kept = keepBody(request, bytes) == bytes.size();
    return kept;
  });
  if (!decoded) request.decodingFault = std::move(decoded.error());
  return decoded && kept;
}

// The program decodes a gzip-coded final body itself, since libcurl's decoder takes a stream cut
// short, even one without its trailer, as a whole one.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto& request = *static_cast<requestState*>(user);
  const std::string_view piece(data, size * count);
  if (!request.responses.headerDone || !gzipCoded(request.responses.codings)) {
    return keepBody(request, piece);
  }
  try {
    return inflateBody(request, piece) ? piece.size() : 0;
  } catch (const std::bad_alloc&) {
    request.responses.outOfMemory = true;
    return 0;
  }
}

// Makes the handle with what stays the same for every request of the exchange.
Result<void> prepare(rdapExchange& exchange, tlsContext& tls) {
  const exchangeOptions& options = exchange.options;
  exchange.watch.connectLimit = options.connectLimit;
  exchange.watch.handshakeLimit = options.handshakeLimit;
  auto easy = newEasyHandle();
  if (!easy) return std::unexpected(easy.error());
  exchange.easy = std::move(*easy);
  exchange.tls = &tls;
  CURL* handle = exchange.easy.get();
  if (auto applied = applyTls(handle, tls, options.verify); !applied) return applied;

  if (auto added = appendTo(exchange.headers, "Accept:"); !added) return added;
  for (const auto& entry : options.pinnedHosts) {
    if (auto added = appendTo(exchange.pinned, entry.c_str()); !added) return added;
  }
  curlOptions setup{handle};
  setup.set(CURLOPT_ERRORBUFFER, exchange.errorText);
  setup.set(CURLOPT_NOSIGNAL, 1L);
  setup.set(CURLOPT_HTTPGET, 1L);
  setup.set(CURLOPT_FOLLOWLOCATION, 0L);
  setup.set(CURLOPT_PROTOCOLS_STR, "http,https");
  setup.set(CURLOPT_HTTP_VERSION, httpVersionOffer);
  setup.set(CURLOPT_ACCEPT_ENCODING, "gzip");
  // Bodies come as they were sent; onBody decodes a gzip-coded one.
  setup.set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
  setup.set(CURLOPT_USERAGENT, options.userAgent.c_str());
  setup.set(CURLOPT_HTTPHEADER, exchange.headers.get());
  setup.set(CURLOPT_NOPROXY, "");
  setup.set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  setup.set(CURLOPT_HEADERFUNCTION, onHeader);
  setup.set(CURLOPT_WRITEFUNCTION, onBody);
  if (exchange.pinned) setup.set(CURLOPT_RESOLVE, exchange.pinned.get());
  if (setup.code != CURLE_OK) return fail(curl_easy_strerror(setup.code));
  return attachConnectWatch(handle, exchange.watch);
}

// Sends one GET for url with what is left of the overall limit. Fails with the client's error
// when the request cannot go out; how it went is for judge.
Result<requestOutcome> send(rdapExchange& exchange, const std::string& url,
                            const std::optional<std::string>& referer) {
  const exchangeOptions& options = exchange.options;
  const auto proxy = chooseProxy(url, options.environment);
  if (!proxy) return std::unexpected(requestError(url, proxy.error().text));
  long timeLeft = 0;
  if (options.overallLimit.count() > 0) {
    timeLeft = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(exchange.deadline - clock::now())
            .count());
    if (timeLeft <= 0) return std::unexpected(requestError(url, cancelledAwaitingHeaders));
  }
  requestOutcome outcome;
  outcome.state.url = url;
  outcome.state.exchange = &exchange;
  outcome.proxy = *proxy;
  // libcurl would send the URL's user information as Basic authorisation.
  const std::string sentUrl = withoutUserInfo(url);
  CURL* handle = exchange.easy.get();
  curlOptions request{handle};
  request.set(CURLOPT_URL, sentUrl.c_str());
  request.set(CURLOPT_REFERER, referer ? referer->c_str() : nullptr);
  // The proxy's credentials go apart from its URL, so that no message of libcurl's holds them.
  const auto& credentials = outcome.proxy;
  request.set(CURLOPT_PROXY, credentials.url.c_str());
  request.set(CURLOPT_PROXYUSERNAME, credentials.user ? credentials.user->c_str() : nullptr);
  request.set(CURLOPT_PROXYPASSWORD,
              credentials.password ? credentials.password->c_str() : nullptr);
  request.set(CURLOPT_TIMEOUT_MS, timeLeft);
  request.set(CURLOPT_HEADERDATA, static_cast<void*>(&outcome.state));
  request.set(CURLOPT_WRITEDATA, static_cast<void*>(&outcome.state));
  if (request.code != CURLE_OK) {
    return std::unexpected(requestError(url, curl_easy_strerror(request.code)));
  }
  startRequest(exchange.watch, url.starts_with("https:"));
  exchange.errorText[0] = '\0';
  outcome.code = curl_easy_perform(handle);
  return outcome;
}

// The verdict on a request that was sent, the sent-th of the exchange: the URL to follow next,
// nothing when the final response's body has been read, or the error that ends the exchange
// (the client's error while no final header has arrived, the bare cause after that).
Result<std::optional<std::string>> judge(const rdapExchange& exchange,
                                         const requestOutcome& outcome, const std::string& url,
                                         int sent) {
  const auto& responses = outcome.state.responses;
  const auto cause = [&] {
    return withLocalFileNote(
        curlCause(outcome.code, exchange.errorText, controlCharacters::escaped), outcome.code,
        *exchange.tls);
  };
  // Whatever else the request saw, a callback that ran out of memory ended it.
  if (responses.outOfMemory || exchange.watch.outOfMemory ||
      transferOutOfMemory(outcome.code, *exchange.tls)) {
    if (responses.headerDone) return fail("out of memory");
    return std::unexpected(requestError(url, "out of memory"));
  }
  if (responses.headerDone) {
    if (outcome.code == CURLE_OK) {
      if (const auto& gzip = outcome.state.gzip) {
        if (auto ended = finishGzip(*gzip); !ended) return std::unexpected(ended.error());
      }
      return std::nullopt;
    }
    if (responses.tooLarge) {
      return fail(fmt::format("response body is larger than {} MiB", maxBodyBytes >> 20));
    }
    if (const auto& fault = outcome.state.decodingFault) return std::unexpected(*fault);
    if (outcome.code == CURLE_OPERATION_TIMEDOUT) {
      return fail("request cancelled (client time-out passed while reading body)");
    }
    return fail(cause());
  }
  if (!responses.redirect) {
    std::string failure = outcome.code == CURLE_OK ? "response ended before its header" : cause();
    if (exchange.watch.exceeded) failure = *exchange.watch.exceeded;
    if (outcome.code == CURLE_OPERATION_TIMEDOUT) failure = cancelledAwaitingHeaders;
    return std::unexpected(requestError(url, failure));
  }
  auto next = resolveLocation(url, *responses.location);
  if (!next) return std::unexpected(requestError(url, next.error().text));
  if (sent >= maxRequests) {
    return std::unexpected(requestError(withPasswordHidden(*responses.location),
                                        fmt::format("stopped after {} redirects", maxRequests)));
  }
  return std::optional<std::string>(std::move(*next));
}

}  // namespace

Error requestError(std::string_view url, std::string_view cause) {
  return {"Get " + quoted(url) + ": " + std::string(cause)};
}

Result<void> fetchRdap(std::string_view firstUrl, const exchangeOptions& options, tlsContext& tls,
                       const std::function<void(std::string_view)>& finalHeader, bodyBuffer& body) {
  auto url = requestUrl(firstUrl);
  if (!url) return std::unexpected(requestError(withPasswordHidden(firstUrl), url.error().text));
  rdapExchange exchange{.options = options, .finalHeader = finalHeader, .body = body};
  if (auto ready = prepare(exchange, tls); !ready) {
    return std::unexpected(requestError(*url, ready.error().text));
  }
  exchange.deadline = clock::now() + options.overallLimit;
  std::optional<std::string> referer;
  for (int sent = 1;; ++sent) {
    const auto outcome = send(exchange, *url, referer);
    if (!outcome) return std::unexpected(outcome.error());
    auto next = judge(exchange, *outcome, *url, sent);
    if (!next) return std::unexpected(next.error());
    if (!*next) return {};
    referer = refererFor(*url, **next);
    url = std::move(**next);
  }
}

}  // namespace kelvaro
