#pragma once
// The page's own origin: whether an address is on it, the origin of an
// address, and the refusal every way into the host gives another origin.
#include <string>
#include <string_view>

namespace kv {

// The origin itself, or followed by a path, query or fragment ("app://localhost.evil" is not).
inline bool isOwnOrigin(std::string_view uri, std::string_view origin) {
  if (origin.empty() || uri.substr(0, origin.size()) != origin) return false;
  const auto rest = uri.substr(origin.size());
  return rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#';
}

// "app://localhost/a?b" -> "app://localhost"; "" for an address without "://".
inline std::string originOf(std::string_view uri) {
  const auto scheme = uri.find("://");
  if (scheme == std::string_view::npos) return {};
  const auto end = uri.find_first_of("/?#", scheme + 3);
  return std::string(uri.substr(0, end));
}

inline std::string foreignOriginRefusal(std::string_view origin) {
  return "origin `" + std::string(origin) + "` may not call host services";
}

}  // namespace kv
