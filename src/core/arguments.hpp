#pragma once
// The arguments of one bridge call, read and checked against its operation's
// list (core/operations.hpp) before its handler runs. A missing or mistyped
// argument is refused with a ServiceError whose text names it and the call,
// e.g. "missing argument `path` for `fs.readFile`".
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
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

}  // namespace kv
