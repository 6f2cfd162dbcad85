// Linux: the in-memory files are sealed memfds.
#include "core/bulk_share.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include "core/service_error.hpp"
#include "core/text.hpp"
#include "core/upload_body.hpp"

namespace kv {

std::string BulkShare::put(std::string_view key, Fd file, std::uint64_t size,
                           std::uint64_t limit) const {
  if (!sameSecret(key, key_)) throw ServiceError(std::string(kWrongBulkKey));
  if (size > limit) {
    throw ServiceError(tooLargeText(limit));
  }
  struct stat st {};
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    throw ServiceError("the shared bytes are not a file in memory");
  }
  // Sealed, the bytes can neither change nor end early while they are written out.
  constexpr int kFixed = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
  const int seals = ::fcntl(file.get(), F_GET_SEALS);
  if (seals < 0 || (seals & kFixed) != kFixed) {
    throw ServiceError("the shared bytes are not sealed");
  }
  if (static_cast<std::uint64_t>(st.st_size) != size) {
    throw ServiceError("the shared bytes are " + std::to_string(st.st_size) + " bytes, not " +
                       std::to_string(size));
  }
  return store_.putShared(SharedBytes{std::move(file), size});
}

}  // namespace kv
