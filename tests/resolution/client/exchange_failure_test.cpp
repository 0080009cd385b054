/*
 * Checks how withDeferred merges a clean-up error into a result: alone it gets a deferred prefix;
 * with a returned error both are quoted, inner quotes escaped.
 */
#include "resolution/client/exchange_failure.h"

#include <gtest/gtest.h>

using namespace kelvaro;

TEST(DeferredError, AddsTheCleanUpErrorToTheResult) {
  EXPECT_EQ(withDeferred(std::nullopt, Error{"close udp: bad file descriptor"}).text,
            "deferred: close udp: bad file descriptor");
  EXPECT_EQ(
      withDeferred(Error{R"(bad question section: mismatched name "x.")"},
                   Error{"close: i/o error"})
          .text,
      R"(returned: "bad question section: mismatched name \"x.\"", deferred: "close: i/o error")");
}
