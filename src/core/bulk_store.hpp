#pragma once
// File contents cross the bridge apart from the JSON requests: a read
// deposits its bytes here under a token that the page takes once; an upload
// deposits the page's bytes under a token that a write then takes. The bytes
// are held in in-memory files (see shared_bytes.hpp).
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/shared_bytes.hpp"

namespace kv {

// The refusals of a bulk transfer, the same on every way bytes travel.
inline constexpr std::string_view kUnknownBulkToken = "unknown, used or expired bulk token";
inline constexpr std::string_view kWrongBulkKey = "wrong key";

class BulkStore {
 public:
  using Clock = std::chrono::steady_clock;
  // Each held entry is an open file: beyond `capacity` of them the oldest is
  // dropped, so that tokens never taken cannot use up the host's descriptors.
  explicit BulkStore(Clock::duration lifetime = std::chrono::seconds(60),
                     std::size_t capacity = 256)
      : lifetime_(lifetime), capacity_(capacity) {}

  std::string putShared(SharedBytes bytes);
  std::string put(const std::vector<std::uint8_t>& bytes) {
    return putShared(sharedBytesOf(bytes));
  }
  // Single use: a token's bytes are handed out once, and never after its lifetime.
  std::optional<SharedBytes> takeShared(const std::string& token);
  // The same, read back into a buffer.
  std::optional<std::vector<std::uint8_t>> take(const std::string& token);

 private:
  struct Entry {
    SharedBytes bytes;
    Clock::time_point expires;
  };
  void dropExpired(Clock::time_point now);

  Clock::duration lifetime_;
  std::size_t capacity_;
  std::mutex mutex_;
  std::map<std::string, Entry> entries_;
};

}  // namespace kv
