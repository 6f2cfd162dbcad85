#pragma once
// File contents cross the bridge as one-off scheme URLs instead of JSON: a read
// deposits its bytes here under a token that the page fetches once; an upload
// deposits the page's bytes under a token that a write then takes.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kv {

class BulkStore {
 public:
  using Clock = std::chrono::steady_clock;
  explicit BulkStore(Clock::duration lifetime = std::chrono::seconds(60)) : lifetime_(lifetime) {}

  std::string put(std::vector<std::uint8_t> bytes);
  // Single use: a token's bytes are handed out once, and never after its lifetime.
  std::optional<std::vector<std::uint8_t>> take(const std::string& token);

 private:
  struct Entry {
    std::vector<std::uint8_t> bytes;
    Clock::time_point expires;
  };
  void dropExpired(Clock::time_point now);

  Clock::duration lifetime_;
  std::mutex mutex_;
  std::map<std::string, Entry> entries_;
};

}  // namespace kv
