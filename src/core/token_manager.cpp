#include "core/token_manager.h"

#include <thread>
#include <vector>

#include "core/utils.h"

namespace vaultry::core {
namespace {

// The background renewals of the process. Created by the first renewal, which comes
// after the first token fetch has initialised the HTTP and TLS libraries; so at exit
// its destructor runs before their clean-up, cancels the renewals still running and
// waits for them (a cancelled transfer ends within about a second).
class RenewalThreads {
 public:
  void Start(std::shared_ptr<http::Context> context, std::function<void()> work) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Reap renewals that have ended.
    for (auto it = running_.begin(); it != running_.end();) {
      if (*it->finished) {
        it->thread.join();
        it = running_.erase(it);
      } else {
        ++it;
      }
    }
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([work = std::move(work), finished] {
      work();
      *finished = true;
    });
    running_.push_back({std::move(thread), std::move(context), finished});
  }

  ~RenewalThreads() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Entry& entry : running_) entry.context->Cancel();
    for (Entry& entry : running_) entry.thread.join();
  }

 private:
  struct Entry {
    std::thread thread;
    std::shared_ptr<http::Context> context;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  std::mutex mutex_;
  std::vector<Entry> running_;
};

RenewalThreads& Renewals() {
  static RenewalThreads renewals;
  return renewals;
}

constexpr int64_t kRefreshRetryDelay = 60;

}  // namespace

TokenManager::TokenManager(TokenLocks& locks, bool drop_on_failure)
    : locks_(locks), drop_on_failure_(drop_on_failure), clock_(GetCurrentTime) {}

std::shared_ptr<const TokenRecord> TokenManager::record() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return record_;
}

void TokenManager::SetClock(TokenClock clock) {
  std::lock_guard<std::mutex> lock(mutex_);
  clock_ = std::move(clock);
}

int64_t TokenManager::Now() const {
  TokenClock clock;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    clock = clock_;
  }
  return clock();
}

bool TokenManager::IsTokenValid() const {
  std::shared_ptr<const TokenRecord> current = record();
  return current && !current->AccessToken.empty() && Now() < current->Expiration;
}

bool TokenManager::NeedsRefresh() {
  std::lock_guard<std::mutex> refresh_lock(locks_.refresh);
  int64_t now = Now();
  std::lock_guard<std::mutex> lock(mutex_);
  if (!record_ || record_->RefreshTime < 0 || now <= record_->RefreshTime) return false;
  // Push the refresh time a minute ahead so that callers within that minute start no
  // renewal of their own.
  auto pushed = std::make_shared<TokenRecord>(*record_);
  pushed->RefreshTime = now + kRefreshRetryDelay;
  record_ = std::move(pushed);
  return true;
}

void TokenManager::Store(const Result<TokenRecord>& outcome) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (outcome.ok()) {
    record_ = std::make_shared<const TokenRecord>(*outcome);
  } else if (drop_on_failure_) {
    record_.reset();
  }
}

Error TokenManager::SynchronousFetch(const Fetch& fetch) {
  Result<TokenRecord> outcome = fetch(nullptr);
  Store(outcome);
  return outcome.error();
}

void TokenManager::StartRenewal(const Fetch& fetch, bool in_background) {
  auto renewal = std::make_shared<Renewal>();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Belt and braces beside the refresh-time push: never two renewals at once.
    if (renewal_ && !renewal_->done) return;
    renewal_ = renewal;
  }
  auto context = std::make_shared<http::Context>();
  auto work = [this, fetch, renewal, context] {
    Result<TokenRecord> outcome = fetch(context);
    Store(outcome);
    renewal->error = outcome.error();
    renewal->done = true;
  };
  if (in_background) {
    Renewals().Start(context, std::move(work));
  } else {
    work();
  }
}

Result<std::string> TokenManager::GetToken(const Fetch& fetch, bool in_background) {
  if (!IsTokenValid()) {
    std::lock_guard<std::mutex> fetch_lock(locks_.fetch);
    if (!IsTokenValid()) {
      if (Error err = SynchronousFetch(fetch); !err.ok()) return err;
    }
  } else if (NeedsRefresh()) {
    StartRenewal(fetch, in_background);
    std::shared_ptr<Renewal> renewal;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      renewal = renewal_;
    }
    if (renewal && renewal->done && !renewal->error.ok()) return renewal->error;
  }
  std::shared_ptr<const TokenRecord> current = record();
  if (!current || current->AccessToken.empty()) {
    return Error("Error while trying to get access token");
  }
  return current->AccessToken;
}

}  // namespace vaultry::core
