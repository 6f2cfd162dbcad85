#pragma once
// Unpredictable values from the operating system's random source: the bridge
// key, the bulk tokens and the style nonces must not be guessable by a page
// that did not receive them.
#include <cstdint>
#include <string>

namespace kv {

std::uint64_t randomU64();

// 128 random bits as 32 lower-case hex digits.
std::string randomKey();

}  // namespace kv
