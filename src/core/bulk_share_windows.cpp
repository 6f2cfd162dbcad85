// Windows, plain form: an upload's bytes are a temporary file of this process
// (see shared_bytes_windows.cpp). Windows files carry no seals, so the checks
// are the key, the limit, that it is a file on disk and that its size is the
// announced one; nothing but this process holds the file.
#include <windows.h>
//
#include <io.h>

#include "core/bulk_share.hpp"
#include "core/service_error.hpp"
#include "core/text.hpp"

namespace kv {

std::string BulkShare::put(std::string_view key, Fd file, std::uint64_t size,
                           std::uint64_t limit) const {
  if (!sameSecret(key, key_)) throw ServiceError(std::string(kWrongBulkKey));
  if (size > limit) {
    throw ServiceError("the bytes are larger than " + std::to_string(limit) + " bytes");
  }
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(file.get()));
  LARGE_INTEGER actual{};
  if (handle == INVALID_HANDLE_VALUE || ::GetFileType(handle) != FILE_TYPE_DISK ||
      !::GetFileSizeEx(handle, &actual)) {
    throw ServiceError("the shared bytes are not a file");
  }
  if (static_cast<std::uint64_t>(actual.QuadPart) != size) {
    throw ServiceError("the shared bytes are " + std::to_string(actual.QuadPart) + " bytes, not " +
                       std::to_string(size));
  }
  return store_.putShared(SharedBytes{std::move(file), size});
}

}  // namespace kv
