#pragma once
// Whether an address is on the page's own origin: the origin itself, or
// followed by a path, query or fragment ("app://localhost.evil" is not).
#include <string_view>

namespace kv {

inline bool isOwnOrigin(std::string_view uri, std::string_view origin) {
  if (origin.empty() || uri.substr(0, origin.size()) != origin) return false;
  const auto rest = uri.substr(origin.size());
  return rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#';
}

}  // namespace kv
