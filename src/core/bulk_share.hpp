#pragma once
// The host's side of the web process's bulk messages (src/webext/), without
// the window's messaging so that it can be tested: a download token is
// answered with the in-memory file of its bytes, an upload's in-memory file
// (sealed by the web process) is deposited under a new token.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/bulk_store.hpp"

namespace kv {

// The messages between the web process's extension and the host. A request
// names what it wants; the reply is kBulkReplyBytes (size, with the file),
// kBulkReplyToken (the token) or kBulkReplyError (the refusal's text).
inline constexpr const char* kBulkTakeMessage = "kestrovane.bulk.take";  // (s token)
inline constexpr const char* kBulkPutMessage = "kestrovane.bulk.put";    // (s key, t size) + file
inline constexpr const char* kBulkReplyBytes = "kestrovane.bulk.bytes";  // (t size) + file
inline constexpr const char* kBulkReplyToken = "kestrovane.bulk.token";  // (s token)
inline constexpr const char* kBulkReplyError = "kestrovane.bulk.error";  // (s text)

class BulkShare {
 public:
  BulkShare(BulkStore& store, std::string key) : store_(store), key_(std::move(key)) {}

  // The bytes behind a download token, once (kUnknownBulkToken otherwise).
  SharedBytes take(const std::string& token) const;
  // Deposits an upload and gives its token. The key is checked before the file
  // is looked at (kWrongBulkKey); the file must be an in-memory file of exactly
  // `size` bytes (at most `limit`) whose size and content are sealed.
  std::string put(std::string_view key, Fd file, std::uint64_t size, std::uint64_t limit) const;

 private:
  BulkStore& store_;
  std::string key_;
};

}  // namespace kv
