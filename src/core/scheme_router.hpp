#pragma once
// Answers every request of the page's own scheme: the bulk-transfer addresses
// under "/__bulk/" and, for everything else, the embedded page files.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bulk_store.hpp"
#include "core/page_files.hpp"

namespace kv {

inline constexpr std::string_view kBulkPrefix = "__bulk/";
inline constexpr std::string_view kBulkUpload = "__bulk/upload";
inline constexpr std::string_view kKeyHeader = "X-Kestrovane-Key";

struct SchemeRequest {
  std::string method;  // "GET", "POST", ...
  std::string uri;
  std::string keyHeader;  // the value of X-Kestrovane-Key, if any
  std::vector<std::uint8_t> body;
};

class SchemeRouter {
 public:
  SchemeRouter(PageSet pages, ServeOptions options, BulkStore& bulk, std::string key)
      : pages_(pages), options_(std::move(options)), bulk_(bulk), key_(std::move(key)) {}

  // Only an upload needs the body; the backend reads it when this says so.
  bool wantsBody(std::string_view method, std::string_view uri) const;
  // An upload with the wrong key (403) or an announced length over
  // kMaxUploadBytes (413) is answered before any of its body is read.
  std::optional<HttpAnswer> refuseBeforeReading(const SchemeRequest& request,
                                                std::uint64_t declared) const;
  // The answer to an upload whose body could not be read (413 when too large).
  HttpAnswer unreadUpload(const std::string& why) const;
  HttpAnswer answer(const SchemeRequest& request) const;

 private:
  PageSet pages_;  // two views of the constant tables
  ServeOptions options_;
  BulkStore& bulk_;
  std::string key_;
};

}  // namespace kv
