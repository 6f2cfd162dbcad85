#pragma once
// An upload's body (POST /__bulk/upload), read as it arrives: the host never
// holds more than the bytes that came, never more than the largest file it
// writes or reads back, and refuses a larger body before reading any of it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/file_ops.hpp"

namespace kv {

// The same limit as the extension's put and the whole-file reads.
inline constexpr std::uint64_t kMaxUploadBytes = kMaxReadBytes;

// "the bytes are larger than <limit> bytes", the refusal of every way in.
std::string tooLargeText(std::uint64_t limit);

// Reads up to `size` bytes into `into`; gives the count, 0 at the end, or
// less than 0 on a failure.
using ReadSome = std::function<std::int64_t(std::uint8_t* into, std::size_t size)>;

// Reads the whole body. `declared` is its announced length (0: not
// announced); memory is set aside for it but not filled ahead of the bytes.
// Throws ServiceError(tooLargeText(limit)) once more than `limit` bytes
// arrive, and ServiceError on a failed read or a stop request.
std::vector<std::uint8_t> readUploadBody(const ReadSome& read, std::uint64_t declared,
                                         std::uint64_t limit, const std::stop_token& stop = {});

}  // namespace kv
