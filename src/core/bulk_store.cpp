/*
 * Keeps shared bytes under fresh random tokens in a map guarded by one mutex. Each put and take
 * first drops the entries past their expiry, so an expired token is never handed out.
 */
#include "core/bulk_store.hpp"

#include <algorithm>

#include "core/random.hpp"

namespace kv {

void BulkStore::dropExpired(Clock::time_point now) {
  std::erase_if(entries_, [&](const auto& e) { return e.second.expires <= now; });
}

std::string BulkStore::putShared(SharedBytes bytes) {
  std::string token = randomKey();
  const auto now = Clock::now();
  const std::lock_guard lock(mutex_);
  dropExpired(now);
  // Every entry has the same lifetime, so the earliest expiry is the oldest entry. The emptiness
  // test ends the loop even with a capacity of 0, and the new entry is still added.
  while (!entries_.empty() && entries_.size() >= capacity_) {
    entries_.erase(
        std::ranges::min_element(entries_, {}, [](const auto& e) { return e.second.expires; }));
  }
  entries_[token] = Entry{std::move(bytes), now + lifetime_};
  return token;
}

std::optional<SharedBytes> BulkStore::takeShared(const std::string& token) {
  const std::lock_guard lock(mutex_);
  dropExpired(Clock::now());
  const auto it = entries_.find(token);
  if (it == entries_.end()) return std::nullopt;
  // Erasing the entry after moving its bytes out makes each token good for one take.
  auto bytes = std::move(it->second.bytes);
  entries_.erase(it);
  return bytes;
}

std::optional<std::vector<std::uint8_t>> BulkStore::take(const std::string& token) {
  auto shared = takeShared(token);
  if (!shared) return std::nullopt;
  return bytesOf(*shared);
}

}  // namespace kv
