#include "core/random.hpp"

#include <array>
#include <mutex>
#include <random>

#include "core/text.hpp"

namespace kv {

std::uint64_t randomU64() {
  // std::random_device reads the system's entropy source here (getrandom on
  // Linux); it is not a seeded pseudo-random engine.
  static std::mutex mutex;
  static std::random_device device;
  const std::lock_guard lock(mutex);
  const std::uint64_t hi = device();
  const std::uint64_t lo = device();
  return (hi << 32) | (lo & 0xFFFFFFFFULL);
}

std::string randomKey() {
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < bytes.size(); i += 8) {
    std::uint64_t v = randomU64();
    for (std::size_t j = 0; j < 8; ++j, v >>= 8) bytes.at(i + j) = static_cast<std::uint8_t>(v);
  }
  return toHex(bytes);
}

}  // namespace kv
