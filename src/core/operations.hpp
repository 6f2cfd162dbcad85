#pragma once
// The one table of every operation the host knows: its module, its name, the
// checks of its arguments and its handler. An operation without a handler is
// refused. Which modules and operations are offered, which are refused and
// which are unknown all follow from this table alone.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/host_services.hpp"

namespace kv {

enum class ArgKind {
  Text,          // a text
  OptionalText,  // a text, or absent
  OptionalFlag,  // true or false, or absent
  WholeNumber,   // a whole number
  Texts,         // a list of texts
  Filters,       // a list of {name, extensions}, or absent
  FilePath,      // a text naming a file: no NUL, no ".." component, absolute once joined to
                 // the optional `baseDir`
  Target,        // a text without NUL: an address, a file or a folder to open
  WindowLabel,   // the label of this host's window, or absent (meaning that window)
  NoProgram,     // must be absent: naming a program is refused
  Any,           // any value, or absent
};

struct ArgCheck {
  std::string_view name;
  ArgKind kind;
};

// The arguments of one call, checked against its operation's list before its
// handler runs; a missing or mistyped one is refused with a text that names it.
class Args {
 public:
  Args(const Json& args, std::string_view module, std::string_view op, const HostServices& s);

  void check(std::span<const ArgCheck> checks);

  std::string_view op() const { return op_; }
  const Json* find(std::string_view name) const;
  std::string text(std::string_view name) const;
  std::string text(std::string_view name, std::string fallback) const;
  bool flag(std::string_view name, bool fallback) const;
  std::uint64_t number(std::string_view name) const;
  std::vector<std::string> texts(std::string_view name) const;
  std::vector<FileFilter> filters() const;
  // A checked file path, joined to its base folder.
  const std::string& path(std::string_view name) const;

 private:
  const Json& need(std::string_view name) const;
  [[noreturn]] void mistyped(std::string_view name, std::string_view what) const;
  std::string withoutNul(std::string_view name) const;
  std::string filePath(std::string_view name) const;

  const Json& args_;
  std::string module_;
  std::string op_;
  std::string where_;  // "fs.readFile"
  const HostServices& s_;
  std::vector<std::pair<std::string, std::string>> paths_;
};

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
