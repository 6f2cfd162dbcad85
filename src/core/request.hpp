#pragma once
// Reads the text of one bridge request into its fields. Requests of this
// bridge are small and shallow (file bytes travel through bulk addresses), so
// a text that is too long, nested too deep, not valid Unicode or not JSON is
// never built into a value: it is read only far enough to find its key and id,
// so that it gets an answer that says what is wrong instead of being dropped
// in silence or overflowing the stack.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/platform.hpp"

namespace kv {

inline constexpr std::size_t kMaxRequestBytes = std::size_t{4} * 1024 * 1024;
inline constexpr std::size_t kMaxRequestDepth = 64;

struct BridgeRequest {
  std::optional<std::string> key;  // the top-level "key" when it is a text
  Json id;                         // the top-level "id"; null when absent or not a plain value
  std::string problem;             // why the request is refused as a whole; empty when sound
  std::string module;
  std::string op;
  Json args = Json::object();
};

// Never throws for any input text.
BridgeRequest readRequest(std::string_view text);

}  // namespace kv
