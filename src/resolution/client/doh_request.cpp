#include "resolution/client/doh_request.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <new>

#include "base/base64.h"
#include "base/quote.h"
#include "https/curl_options.h"
#include "https/response_header.h"
#include "https/tls_setup.h"
#include "net/endpoint.h"
#include "net/url.h"

namespace kelvaro {

namespace {

// What one transfer gathers through the callbacks.
struct transfer {
  CURL* handle = nullptr;  // whose callbacks fill this
  std::string body;        // the final response's body
  bool bodyTooLarge = false;
  bool inFinalBody = false;  // the final response's header block is complete
  responseTrack responses;   // redirects that libcurl follows included
};

// Follows the header blocks of the response and of any redirect before it, to tell a failure
// while waiting for the final response from one while reading its body. Running out of memory
// ends the transfer (a count that is not the line's).
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto& state = *static_cast<transfer*>(user);
  const std::string_view line(data, size * count);
  try {
    const auto step = trackHeader(state.responses, line, followedRedirects(state.handle));
    if (step == headerStep::newResponse) state.body.clear();
  } catch (const std::bad_alloc&) {
    state.responses.outOfMemory = true;
    return 0;
  }
  state.inFinalBody = state.responses.headerDone;
  return line.size();
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto& state = *static_cast<transfer*>(user);
  // Anything but the piece's length ends the transfer with a write error.
  const std::size_t taken =
      takeBody(state.responses, {data, size * count}, state.body.size(), maxDohBody, maxDohBody,
               [&state](std::string_view piece) { state.body.append(piece); });
  state.bodyTooLarge = state.responses.tooLarge;
  return taken;
}

// libcurl's pinning entry: host ":" port ":" and the addresses joined by commas, IPv6 in brackets.
std::string pinnedEntry(const dohServer& server, const std::vector<ipAddress>& addresses) {
  std::string entry = joinHostPort(server.host, server.port) + ":";
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    if (i > 0) entry += ',';
    entry += bracketedHost(ipText(addresses[i]));
  }
  return entry;
}

// The client's header lists: Accept and Host, and the pinned addresses when there are any. False
// when memory ran out.
bool fillLists(dohHttpClient& client, const dohServer& server,
               const std::vector<ipAddress>& addresses) {
  for (const std::string& header : {std::string("Accept: application/dns-message"),
                                    "Host: " + joinHostPort(server.host, server.port)}) {
    if (!appendTo(client.headers, header.c_str())) return false;
  }
  return addresses.empty() || appendTo(client.pinned, pinnedEntry(server, addresses).c_str());
}

// Sets the handle's options for every request to the server; returns the first failure.
CURLcode setUp(const dohHttpClient& client, const upstreamOptions& options) {
  const long limit = static_cast<long>(std::chrono::milliseconds(options.timeout).count());
  curlOptions setup{client.easy.get()};
  setup.set(CURLOPT_NOSIGNAL, 1L);
  setup.set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  setup.set(CURLOPT_HTTP_VERSION, httpVersionOffer);
  // The request is always https; a redirect may lead to http, as with any HTTP client.
  setup.set(CURLOPT_PROTOCOLS_STR, "http,https");
  setup.set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // The empty text keeps libcurl from taking a proxy from the environment.
  setup.set(CURLOPT_PROXY, "");
  // The path goes as the resolver text wrote it; libcurl would remove its dot segments.
  setup.set(CURLOPT_PATH_AS_IS, 1L);
  setup.set(CURLOPT_FOLLOWLOCATION, 1L);
  // Nine redirects are followed; the tenth fails, as for the registration request.
  setup.set(CURLOPT_MAXREDIRS, 9L);
  setup.set(CURLOPT_TIMEOUT_MS, limit);
  setup.set(CURLOPT_CONNECTTIMEOUT_MS, limit);
  // The next address family is tried only when the first has no address left, so connections
  // follow the pinned order.
  if (limit > 0) setup.set(CURLOPT_HAPPY_EYEBALLS_TIMEOUT_MS, limit);
  setup.set(CURLOPT_HTTPHEADER, client.headers.get());
  if (client.pinned) setup.set(CURLOPT_RESOLVE, client.pinned.get());
  setup.set(CURLOPT_HEADERFUNCTION, onHeader);
  setup.set(CURLOPT_WRITEFUNCTION, onBody);
  return setup.code;
}

// A failure of the request that no time limit ended.
std::unexpected<exchangeFailure> requestFailure(Error error) {
  return std::unexpected(exchangeFailure{std::move(error), std::nullopt});
}

// Sends the GET of url on the handle, the callbacks gathering into state and libcurl's detail of a
// failure going into detail. Returns how the transfer ended; fails with libcurl's text when the
// request cannot be set up.
Result<CURLcode> performGet(CURL* handle, const std::string& url, transfer& state,
                            std::array<char, CURL_ERROR_SIZE>& detail) {
  state.handle = handle;
  curlOptions request{handle};
  request.set(CURLOPT_URL, url.c_str());
  request.set(CURLOPT_HEADERDATA, &state);
  request.set(CURLOPT_WRITEDATA, &state);
  request.set(CURLOPT_ERRORBUFFER, detail.data());
  if (request.code != CURLE_OK) return fail(curl_easy_strerror(request.code));
  const CURLcode code = curl_easy_perform(handle);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, nullptr);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, nullptr);
  return code;
}

// Judges how a transfer ended: a body too long, memory run out, or libcurl's error, named
// "reading" once the final response's body was under way and "requesting" before it.
exchangeResult<void> judgeTransfer(const transfer& state, CURLcode code, const char* detail,
                                   const std::string& name, const tlsContext& tls) {
  if (state.bodyTooLarge) {
    return requestFailure(
        wrap("reading " + name,
             {fmt::format("body is longer than {} bytes, the most a DNS message can take",
                          maxDohBody)}));
  }
  if (code == CURLE_OK && !state.responses.outOfMemory) return {};
  const std::string during = (state.inFinalBody ? "reading " : "requesting ") + name;
  if (state.responses.outOfMemory || transferOutOfMemory(code, tls)) {
    return requestFailure(wrap(during, {"out of memory"}));
  }
  const Error err =
      wrap(during,
           Error{withLocalFileNote(curlCause(code, detail, controlCharacters::kept), code, tls)});
  if (code != CURLE_OPERATION_TIMEDOUT) return requestFailure(err);
  return std::unexpected(exchangeFailure{err, timedOutAttempt{"tcp", err}});
}

// The DNS message of a transfer that went through: status 200 and a body that decodes, with ID 0,
// which becomes the query's ID.
exchangeResult<dnsMessage> responseMessage(CURL* handle, const std::string& body,
                                           const std::string& name, std::uint16_t id) {
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) {
    return requestFailure({fmt::format("expected status {}, got {} from {}", 200, status, name)});
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(body.data());
  auto message = unpackMessage({bytes, body.size()});
  if (!message) {
    return requestFailure(
        wrap(fmt::format("unpacking response from {}: body is {}", name, escapeControls(body)),
             message.error()));
  }
  if (ldns_pkt_id(message->packet.get()) != 0) return requestFailure({std::string(idMismatchText)});
  ldns_pkt_set_id(message->packet.get(), id);
  return std::move(*message);
}

}  // namespace

Result<dohHttpClient> newDohHttpClient(const dohServer& server,
                                       const std::vector<ipAddress>& addresses,
                                       const upstreamOptions& options, tlsContext& tls) {
  auto easy = newEasyHandle();
  if (!easy) return std::unexpected(easy.error());
  dohHttpClient client{std::move(*easy), nullptr, nullptr, &tls};
  if (auto applied = applyTls(client.easy.get(), tls, !options.skipVerify); !applied) {
    return std::unexpected(applied.error());
  }
  if (!fillLists(client, server, addresses)) {
    return fail("setting up the HTTP client: out of memory");
  }
  if (const CURLcode code = setUp(client, options); code != CURLE_OK) {
    return std::unexpected(curlError("setting up the HTTP client", code));
  }
  return client;
}

Result<std::string> dohRequestUrl(const dohServer& server, std::span<const std::uint8_t> wire) {
  return urlWithQuery(server.urlText, "dns=" + base64Url(wire));
}

exchangeResult<dnsMessage> dohRequest(dohHttpClient& client, const dohServer& server,
                                      const dnsQuery& query) {
  const auto wire = packQuery(query, 0);
  if (!wire) return requestFailure(wrap("packing message", wire.error()));

  const std::string& name = server.urlText;
  const auto url = dohRequestUrl(server, *wire);
  if (!url) return requestFailure(wrap("creating http request to " + name, url.error()));

  transfer state;
  std::array<char, CURL_ERROR_SIZE> detail{};
  const auto code = performGet(client.easy.get(), *url, state, detail);
  if (!code) return requestFailure(wrap("creating http request to " + name, code.error()));
  if (auto judged = judgeTransfer(state, *code, detail.data(), name, *client.tls); !judged) {
    return std::unexpected(std::move(judged.error()));
  }
  return responseMessage(client.easy.get(), state.body, name, query.Id);
}

}  // namespace kelvaro
