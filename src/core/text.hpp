#pragma once
// Small text helpers shared by the serving rules and the bridge.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kv {

// Decodes %XX escapes into bytes; malformed escapes are kept as they are.
std::string percentDecode(std::string_view text);

// Returns `bytes` as valid UTF-8: every ill-formed sequence becomes U+FFFD.
std::string utf8Lossy(std::string_view bytes);

std::string toHex(std::span<const std::uint8_t> bytes);

bool endsWith(std::string_view text, std::string_view suffix);

// Compares every character, so the time taken does not tell how much matched.
bool sameSecret(std::string_view a, std::string_view b);

}  // namespace kv
