#pragma once
// The one table of every operation the host knows: its module, its name, the
// checks of its arguments and its handler. An operation without a handler is
// refused. Which modules and operations are offered, which are refused and
// which are unknown all follow from this table alone.
#include <span>
#include <string_view>
#include <vector>

#include "core/arguments.hpp"
#include "core/host_services.hpp"

namespace kv {

// Performs the call and answers it through `done`, exactly once; a thrown
// ServiceError is answered as an error by the caller.
using Handler = void (*)(HostServices& s, const Args& a, Done done);

struct Operation {
  std::string_view module;
  std::string_view op;
  std::vector<ArgCheck> checks;
  Handler handler = nullptr;  // none: refused
};

std::span<const Operation> operations();
// Modules the shell knows that are not present in this host.
std::span<const std::string_view> absentModules();

struct Lookup {
  const Operation* offered = nullptr;  // set when the operation is offered
  std::string refusal;                 // otherwise, the text the page gets
};
Lookup lookUpOperation(std::string_view module, std::string_view op);

}  // namespace kv
