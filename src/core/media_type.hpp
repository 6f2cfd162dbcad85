#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kv {

// Media type of a served file: recognised from the leading bytes (unless the
// path ends in ".svg"); failing that, from the text after the path's last ".".
std::string mediaTypeFor(std::string_view path, std::span<const std::uint8_t> bytes);

// The byte-signature recogniser alone; empty when nothing is recognised.
std::string sniffMediaType(std::span<const std::uint8_t> bytes);

}  // namespace kv
