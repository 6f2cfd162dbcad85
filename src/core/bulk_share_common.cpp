// The parts of the bulk share that are the same on every system.
#include "core/bulk_share.hpp"

#include "core/service_error.hpp"

namespace kv {

SharedBytes BulkShare::take(const std::string& token) const {
  auto bytes = store_.takeShared(token);
  if (!bytes) throw ServiceError(std::string(kUnknownBulkToken));
  return std::move(*bytes);
}

}  // namespace kv
