#pragma once
// The page files stored (brotli-compressed) in the executable, and the rules by
// which a request for one is answered.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv {

struct PageFile {
  std::string_view path;  // without a leading "/", e.g. "assets/index-x.js"
  std::span<const std::uint8_t> compressed;
};

struct PageSet {
  std::span<const PageFile> files;
  // Policy sources "'sha256-<base64>'": one per script file, then the one of
  // the empty text that stands for the document itself.
  std::span<const std::string_view> scriptDigests;

  const PageFile* find(std::string_view path) const;
};

struct HttpAnswer {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;

  std::string header(std::string_view name) const;  // empty when absent
};

struct ServeOptions {
  std::string_view origin;  // e.g. "app://localhost"
  std::string_view configuredPolicy;
  std::function<std::uint64_t()> nonce;
  std::function<void(const std::string&)> log;  // one line per fallback
};

// Steps from the requested address to the looked-up path: cut at the first
// "?" or "#", strip the page's origin (any other address gives ""), drop one
// trailing "/", percent-decode (invalid UTF-8 becomes U+FFFD), "" means
// "index.html", otherwise drop the leading "/".
std::string requestedPagePath(std::string_view uri, std::string_view origin);

// Throws std::runtime_error when the data is not a valid brotli stream.
std::vector<std::uint8_t> brotliDecompress(std::span<const std::uint8_t> compressed);

// Answers a request for a page file; every request gets some file, since
// "index.html" is always present.
HttpAnswer servePageFile(const PageSet& pages, std::string_view uri, const ServeOptions& options);

}  // namespace kv
