// The parts of the whole-file operations that are the same on every system:
// the path checks, the error texts' form and the temporary files' names.
#include "core/file_ops.hpp"

#include <algorithm>
#include <array>
#include <filesystem>

#include "core/text.hpp"

namespace kv {

bool hasParentComponent(std::string_view path) {
  const std::filesystem::path parts(path);
  return std::ranges::any_of(parts, [](const std::filesystem::path& part) { return part == ".."; });
}

std::string pathErrorText(std::string_view path, int code) {
  return "path: " + std::string(path) + ": " + osErrorText(code);
}

std::string temporaryPrefix(std::string_view fileName) {
  // FNV-1a: a stable short tag of the name, so that a temporary name stays
  // short whatever the name's length and leftovers can be told by target.
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : fileName) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  const std::array<std::uint8_t, 8> tag{
      static_cast<std::uint8_t>(hash >> 56), static_cast<std::uint8_t>(hash >> 48),
      static_cast<std::uint8_t>(hash >> 40), static_cast<std::uint8_t>(hash >> 32),
      static_cast<std::uint8_t>(hash >> 24), static_cast<std::uint8_t>(hash >> 16),
      static_cast<std::uint8_t>(hash >> 8),  static_cast<std::uint8_t>(hash)};
  return ".kestrovane-" + toHex(tag) + "-";
}

}  // namespace kv
