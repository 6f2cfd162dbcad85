#pragma once
// The host services offered to the page, fixed when the host is built, and the
// verdict on a requested module and operation.
#include <span>
#include <string>
#include <string_view>

namespace kv {

struct ModuleServices {
  std::string_view module;
  std::span<const std::string_view> offered;
  std::span<const std::string_view> refused;
};

enum class Verdict { Offered, Refused, UnknownOperation, ModuleNotEnabled, NotImplemented };

struct ServiceCheck {
  Verdict verdict;
  std::string error;  // empty when offered
};

std::span<const ModuleServices> offeredModules();
std::span<const std::string_view> absentModules();  // known to the shell, not present here
std::span<const std::string_view> windowQueries();

ServiceCheck checkService(std::string_view module, std::string_view op);

}  // namespace kv
