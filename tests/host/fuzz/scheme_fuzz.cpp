// libFuzzer target: one request of the page's scheme through the router (bulk
// addresses and the embedded page files). The input is split at its first two
// newlines into the address, the key header and the body; its first byte picks
// the method.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/bulk_store.hpp"
#include "core/embedded_pages.hpp"
#include "core/host_config.hpp"
#include "core/scheme_router.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static kv::BulkStore bulk;
  static const kv::SchemeRouter router(kv::embedded::pages(),
                                       {.origin = "app://localhost",
                                        .configuredPolicy = kv::hostConfig().securityPolicy,
                                        .nonce = [] { return std::uint64_t{42}; },
                                        .log = [](const std::string&) {}},
                                       bulk, "0123456789abcdef0123456789abcdef");
  static const std::string token = bulk.put({1, 2, 3});
  if (size == 0) return 0;
  constexpr std::array<std::string_view, 4> kMethods{"GET", "POST", "PUT", "HEAD"};
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  kv::SchemeRequest r;
  r.method = kMethods[data[0] % kMethods.size()];
  const auto cut = [&] {
    const auto at = rest.find('\n');
    const auto part = rest.substr(0, at);
    rest = at == std::string_view::npos ? std::string_view{} : rest.substr(at + 1);
    return std::string(part);
  };
  r.uri = cut();
  r.keyHeader = cut();
  r.body.assign(rest.begin(), rest.end());
  const kv::HttpAnswer answer = router.answer(r);
  if (answer.status < 100 || answer.status > 599) __builtin_trap();
  return 0;
}
