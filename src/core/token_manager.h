// The token cache shared by the two token-manager authenticators (iam and dunmere).
//
// A token is valid while it is non-empty and the current second is before its
// expiration. An invalid token is fetched synchronously under the kind's fetch lock
// (re-checked inside, so callers that all find it expired cause one fetch). A valid
// token whose refresh time has passed is served while one background renewal runs;
// the refresh time is pushed 60 s ahead under the kind's refresh lock when a renewal
// starts, so a second caller within that minute starts none.
//
// Renewals run on their own threads and are waited for at process exit after being
// cancelled, so none is cut off in the middle of the TLS library's clean-up.
// Thread-safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/error.h"
#include "http/request_context.h"

namespace vaultry::core {

struct TokenRecord {
  std::string AccessToken;
  int64_t RefreshTime = 0;  // Unix seconds
  int64_t Expiration = 0;   // Unix seconds
};

// The two process-wide locks of one authenticator kind.
struct TokenLocks {
  std::mutex fetch;
  std::mutex refresh;
};

// Current Unix second.
using TokenClock = std::function<int64_t()>;

class TokenManager {
 public:
  // Fetches a new record; `context` (absent for a synchronous fetch) cancels it.
  using Fetch = std::function<Result<TokenRecord>(std::shared_ptr<http::Context> context)>;

  // `drop_on_failure`: a failed fetch removes the current record (so the next call
  // fetches synchronously) instead of keeping it.
  TokenManager(TokenLocks& locks, bool drop_on_failure);
  TokenManager(const TokenManager&) = delete;
  TokenManager& operator=(const TokenManager&) = delete;

  // The access token, fetching or renewing as described above. With `in_background`
  // a renewal runs on its own thread, and `fetch` must then keep whatever it uses
  // alive by itself, this manager's owner included, since the renewal may outlive the
  // call; without it the renewal runs in the calling thread.
  Result<std::string> GetToken(const Fetch& fetch, bool in_background = true);

  std::shared_ptr<const TokenRecord> record() const;
  void SetClock(TokenClock clock);
  int64_t Now() const;

 private:
  bool IsTokenValid() const;
  bool NeedsRefresh();
  Error SynchronousFetch(const Fetch& fetch);
  void StartRenewal(const Fetch& fetch, bool in_background);
  void Store(const Result<TokenRecord>& outcome);

  TokenLocks& locks_;
  const bool drop_on_failure_;
  mutable std::mutex mutex_;  // guards record_ and clock_
  std::shared_ptr<const TokenRecord> record_;
  TokenClock clock_;
  // Outcome of the latest background renewal; shared with its thread.
  struct Renewal {
    std::atomic<bool> done{false};
    Error error;
  };
  std::shared_ptr<Renewal> renewal_;
};

}  // namespace vaultry::core
