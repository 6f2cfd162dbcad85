#include "core/upload_body.hpp"

#include <algorithm>
#include <memory>

namespace kv {

std::string tooLargeText(std::uint64_t limit) {
  return "the bytes are larger than " + std::to_string(limit) + " bytes";
}

std::vector<std::uint8_t> readUploadBody(const ReadSome& read, std::uint64_t declared,
                                         std::uint64_t limit, const std::stop_token& stop) {
  std::vector<std::uint8_t> body;
  // Only set aside: the pages are touched when bytes are copied in.
  body.reserve(static_cast<std::size_t>(std::min(declared, limit)));
  constexpr std::size_t kStep = std::size_t{1} << 20;
  // Left unfilled: a read writes only the bytes it gives, so a small body
  // touches one page of the step, not a megabyte of zeros.
  const auto step = std::make_unique_for_overwrite<std::uint8_t[]>(kStep);
  for (;;) {
    if (stop.stop_requested()) throw ServiceError("the upload was stopped");
    const std::int64_t n = read(step.get(), kStep);
    if (n < 0) throw ServiceError("the upload could not be read");
    if (n == 0) return body;
    if (body.size() + static_cast<std::uint64_t>(n) > limit) {
      throw ServiceError(tooLargeText(limit));
    }
    body.insert(body.end(), step.get(), step.get() + n);
  }
}

}  // namespace kv
