/*
 * Sets up a libcurl easy handle that sends DNS queries as HTTPS GET requests to one resolver, and
 * performs one such request with it. newDohHttpClient configures the handle once: TLS, the Accept
 * and Host headers, an optional pinned address list, redirects and timeouts. dohRequest packs the
 * query with ID 0, builds the URL, runs the transfer and unpacks the body as a DNS message. A
 * transfer struct on dohRequest's stack reaches onHeader and onBody through the HEADERDATA and
 * WRITEDATA pointers, which are cleared after the transfer. onHeader's inFinalBody flag decides
 * whether a failure is reported as "reading" or "requesting".
 */
#include "resolution/doh_exchange.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>

#include "https/tls_setup.h"
#include "quote.h"
#include "resolution/doh_url.h"
#include "resolution/exchange_report.h"
#include "resolution/host_port.h"

namespace {

// What one transfer gathers through the callbacks.
struct transfer {
  // Cleared at each status line, so the body of a redirect or 1xx block is dropped and only the
  // final response's bytes remain.
  std::string body;
  // Set when onBody refuses a chunk; dohRequest checks it before the curl result, because the
  // refusal surfaces from libcurl only as a generic write error.
  bool bodyTooLarge = false;
  long status = 0;           // status of the header block being read
  bool location = false;     // that block has a Location field
  bool inFinalBody = false;  // the final response's header block is complete
};

// A block counts as redirected only with one of these codes and a Location field; a 302 without
// Location ends the transfer and is the final response.
bool isFollowedRedirect(long status, bool location) {
  return location &&
         (status == 301 || status == 302 || status == 303 || status == 307 || status == 308);
}

// OR-ing 0x20 lowers ASCII letters, so prefix must be all lowercase; ':' (0x3A) maps to itself, so
// "Location:" and "LOCATION:" both match "location:".
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if ((text[i] | 0x20) != prefix[i]) return false;
  }
  return true;
}

// Follows the header blocks of the response and of any redirect before it, to tell a failure
// while waiting for the final response from one while reading its body.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& state = *static_cast<transfer*>(user);
  const std::string_view line(data, size * count);
  // A status line starts a new block, e.g. "HTTP/2 301" gives 301 by reading digits after the
  // first blank; a line with no number leaves 0, which is below 200 and never marks a block final.
  if (line.starts_with("HTTP/")) {
    const auto blank = line.find(' ');
    long status = 0;
    if (blank != std::string_view::npos) {
      std::from_chars(line.data() + blank + 1, line.data() + line.size(), status);
    }
    // Resetting all per-block state here keeps a redirect's Location or body from carrying into
    // the next response.
    state.body.clear();
    state.status = status;
    state.location = false;
    state.inFinalBody = false;
  } else if (line == "\r\n" || line == "\n") {
    // The blank line ends a block; it is final only for a status of 200 or more that is not a
    // followed redirect, so both 100 Continue and a 301 with Location leave inFinalBody false.
    state.inFinalBody = state.status >= 200 && !isFollowedRedirect(state.status, state.location);
  } else if (startsWithNoCase(line, "location:")) {
    state.location = true;
  }
  // Returning the full length tells libcurl the header was consumed; any other value would abort
  // the transfer.
  return size * count;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& state = *static_cast<transfer*>(user);
  const std::size_t length = size * count;
  // The sum is checked before appending, so the body never grows past maxDohBody; a chunk that
  // would bring the total to maxDohBody + 1 is refused whole.
  if (state.body.size() + length > maxDohBody) {
    state.bodyTooLarge = true;
    return 0;  // anything but length ends the transfer with a write error
  }
  state.body.append(data, length);
  return length;
}

// Prefers the error-buffer text, which names the specific cause, and falls back to the generic
// text for the code when that buffer is empty.
Error curlCause(CURLcode code, const char* detail) {
  return {detail != nullptr && *detail != '\0' ? detail : curl_easy_strerror(code)};
}

std::string pinnedEntry(const dohServer& server, const std::vector<ipAddress>& addresses) {
  std::string entry = server.host + ":" + std::to_string(server.port) + ":";
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    if (i > 0) entry += ',';
    entry += addresses[i].v6 ? "[" + ipText(addresses[i]) + "]" : ipText(addresses[i]);
  }
  return entry;
}

}  // namespace

// The header and pinned lists are kept in the client because libcurl stores only pointers to them;
// they must live as long as the handle.
Result<dohHttpClient> newDohHttpClient(const dohServer& server,
                                       const std::vector<ipAddress>& addresses,
                                       const upstreamOptions& options) {
  auto easy = newEasyHandle();
  if (!easy) return std::unexpected(easy.error());
  dohHttpClient client{std::move(*easy), nullptr, nullptr};
  CURL* handle = client.easy.get();
  if (auto tls = applyTls(handle, !options.skipVerify); !tls) return std::unexpected(tls.error());

  for (const std::string& header : {std::string("Accept: application/dns-message"),
                                    "Host: " + joinHostPort(server.host, server.port)}) {
    // For a non-empty list curl_slist_append returns the old head, so it is released before reset;
    // otherwise the owner would free the list it is about to own. A null result leaves the old
    // list owned and freed on return.
    curl_slist* grown = curl_slist_append(client.headers.get(), header.c_str());
    if (grown == nullptr) return fail("setting up the HTTP client: out of memory");
    static_cast<void>(client.headers.release());
    client.headers.reset(grown);
  }
  // With no addresses, name resolution is left to libcurl itself.
  if (!addresses.empty()) {
    client.pinned.reset(curl_slist_append(nullptr, pinnedEntry(server, addresses).c_str()));
    if (!client.pinned) return fail("setting up the HTTP client: out of memory");
  }

  // For CURLOPT_TIMEOUT_MS a zero limit means no limit, and the happy-eyeballs option below is
  // then not set.
  const long limit = static_cast<long>(std::chrono::milliseconds(options.timeout).count());
  const auto& offer = options.httpVersions;
  // HTTP/2 over TLS is requested only when "h2" is among the offered versions; otherwise HTTP/1.1
  // is used.
  const bool http2 = std::find(offer.begin(), offer.end(), "h2") != offer.end();
  CURLcode code = CURLE_OK;
  // Each option is set only while every earlier one succeeded, so code holds the first failure and
  // later options are skipped.
  const auto set = [&](CURLoption option, auto value) {
    if (code == CURLE_OK) code = curl_easy_setopt(handle, option, value);
  };
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  set(CURLOPT_HTTP_VERSION,
      static_cast<long>(http2 ? CURL_HTTP_VERSION_2TLS : CURL_HTTP_VERSION_1_1));
  // The request is always https; a redirect may lead to http, as with any HTTP client.
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // The empty text keeps libcurl from taking a proxy from the environment.
  set(CURLOPT_PROXY, "");
  set(CURLOPT_FOLLOWLOCATION, 1L);
  // Nine redirects are followed; the tenth fails, as for the registration request.
  set(CURLOPT_MAXREDIRS, 9L);
  set(CURLOPT_TIMEOUT_MS, limit);
  set(CURLOPT_CONNECTTIMEOUT_MS, limit);
  // The next address family is tried only when the first has no address left, so connections
  // follow the pinned order.
  if (limit > 0) set(CURLOPT_HAPPY_EYEBALLS_TIMEOUT_MS, limit);
  set(CURLOPT_HTTPHEADER, client.headers.get());
  if (client.pinned) set(CURLOPT_RESOLVE, client.pinned.get());
  set(CURLOPT_HEADERFUNCTION, onHeader);
  set(CURLOPT_WRITEFUNCTION, onBody);
  // On failure the partly built client is discarded; its owners free the handle and lists on
  // return.
  if (code != CURLE_OK) {
    return fail("setting up the HTTP client", Error{curl_easy_strerror(code)});
  }
  return client;
}

// The query goes out with ID 0, and the response must carry ID 0 too; the caller's ID is put back
// before returning.
Result<ldnsPkt> dohRequest(dohHttpClient& client, const dohServer& server, const dnsQuery& query) {
  const auto wire = packQuery(query, 0);
  if (!wire) return fail("packing message", wire.error());

  const std::string& name = server.urlText;
  const std::string url = dohRequestUrl(server, *wire);
  // libcurl's URL parser checks the built URL first, so a malformed one fails with a specific
  // message before any transfer.
  const curlUrl parsed(curl_url());
  if (!parsed) return fail("creating http request to " + name, Error{"out of memory"});
  if (const CURLUcode bad = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0); bad) {
    return fail("creating http request to " + name, Error{curl_url_strerror(bad)});
  }

  CURL* handle = client.easy.get();
  // state and detail live only for this call; the pointers to them are cleared after
  // curl_easy_perform, so a later use of the handle cannot reach freed stack memory.
  transfer state;
  std::array<char, CURL_ERROR_SIZE> detail{};
  CURLcode code = curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_HEADERDATA, &state);
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_WRITEDATA, &state);
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, detail.data());
  if (code != CURLE_OK) {
    return fail("creating http request to " + name, Error{curl_easy_strerror(code)});
  }
  code = curl_easy_perform(handle);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, nullptr);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, nullptr);

  // Checked before code because the refusal in onBody makes the transfer fail with a write error;
  // this names the real cause.
  if (state.bodyTooLarge) {
    return fail("reading " + name,
                Error{fmt::format("body is longer than {} bytes, the most a DNS message can take",
                                  maxDohBody)});
  }
  // A failure after the final response's headers is "reading"; one while connecting, in redirects
  // or before those headers is "requesting".
  if (code != CURLE_OK) {
    const Error err = wrap((state.inFinalBody ? "reading " : "requesting ") + name,
                           curlCause(code, detail.data()));
    if (code == CURLE_OPERATION_TIMEDOUT) reportTimeout(name, "tcp", err);
    return std::unexpected(err);
  }

  // After redirects this is the status of the last response.
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200)
    return fail(fmt::format("expected status {}, got {} from {}", 200, status, name));

  const auto* bytes = reinterpret_cast<const std::uint8_t*>(state.body.data());
  // On failure, the error quotes the body with control characters escaped so binary bytes show up
  // readably.
  auto message = unpackMessage({bytes, state.body.size()});
  if (!message) {
    return fail(
        fmt::format("unpacking response from {}: body is {}", name, escapeControls(state.body)),
        message.error());
  }
  if (ldns_pkt_id(message->get()) != 0) return fail("dns: id mismatch");
  ldns_pkt_set_id(message->get(), query.Id);
  return message;
}
