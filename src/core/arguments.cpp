/*
 * Reads one call's JSON arguments by name and refuses a missing or mistyped one with a
 * ServiceError naming it and "module.op". check walks the operation's list before the handler
 * runs, reading each argument only for its refusal. File paths are the exception: they are
 * resolved there and kept in paths_, so path() finds a name only after check has checked it as
 * FilePath. Handlers then read the values through the same typed accessors.
 */
#include "core/arguments.hpp"

#include <stdexcept>

#include "core/file_ops.hpp"
#include "core/path_ops.hpp"

namespace kv {

Args::Args(const Json& args, std::string_view module, std::string_view op, const HostServices& s)
    : args_(args),
      module_(module),
      op_(op),
      where_(std::string(module) + "." + std::string(op)),
      s_(s) {}

// A null value counts as absent, and arguments that are not an object leave every argument absent.
const Json* Args::find(std::string_view name) const {
  if (!args_.is_object()) return nullptr;
  const auto it = args_.find(name);
  return it == args_.end() || it->is_null() ? nullptr : &*it;
}

const Json& Args::need(std::string_view name) const {
  const Json* v = find(name);
  if (!v) throw ServiceError("missing argument `" + std::string(name) + "` for `" + where_ + "`");
  return *v;
}

void Args::mistyped(std::string_view name, std::string_view what) const {
  throw ServiceError("argument `" + std::string(name) + "` for `" + where_ + "` must be " +
                     std::string(what));
}

std::string Args::text(std::string_view name) const {
  const Json& v = need(name);
  if (!v.is_string()) mistyped(name, "a text");
  return v.get<std::string>();
}

std::string Args::text(std::string_view name, std::string fallback) const {
  // The fallback is used only when the argument is absent; a present value that is not a text is
  // still refused.
  return find(name) ? text(name) : std::move(fallback);
}

bool Args::flag(std::string_view name, bool fallback) const {
  const Json* v = find(name);
  if (!v) return fallback;
  if (!v->is_boolean()) mistyped(name, "true or false");
  return v->get<bool>();
}

std::uint64_t Args::number(std::string_view name) const {
  const Json& v = need(name);
  // A fractional number is refused.
  if (!v.is_number_unsigned() && !v.is_number_integer()) mistyped(name, "a whole number");
  return v.get<std::uint64_t>();
}

std::vector<std::string> Args::texts(std::string_view name) const {
  const Json& v = need(name);
  if (!v.is_array()) mistyped(name, "a list of texts");
  std::vector<std::string> out;
  for (const auto& item : v) {
    if (!item.is_string()) mistyped(name, "a list of texts");
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::vector<FileFilter> Args::filters() const {
  std::vector<FileFilter> out;
  const Json* v = find("filters");
  if (!v) return out;
  if (!v->is_array()) mistyped("filters", "a list of {name, extensions}");
  for (const auto& f : *v) {
    if (!f.is_object()) mistyped("filters", "a list of {name, extensions}");
    // Each filter is read through its own Args with the same module and operation, so its refusals
    // name the same call. Its name defaults to "" and its extensions are required.
    const Args one(f, module_, op_, s_);
    out.push_back({one.text("name", ""), one.texts("extensions")});
  }
  return out;
}

std::string Args::withoutNul(std::string_view name) const {
  std::string value = text(name);
  // The system's calls would cut the text at the NUL and act on another path.
  if (value.find('\0') != std::string::npos) {
    throw ServiceError("argument `" + std::string(name) + "` for `" + where_ +
                       "` holds a NUL character");
  }
  return value;
}

std::string Args::filePath(std::string_view name) const {
  std::string path = withoutNul(name);
  // ".." is refused on the text as given, before it is joined to a base folder.
  if (hasParentComponent(path)) throw ServiceError(std::string(kTraversalRefusal));
  if (const Json* base = find("baseDir")) {
    if (!base->is_string()) mistyped("baseDir", "a text");
    const auto directory = base->get<std::string>();
    // baseDir must name a folder known to the host; an unknown name is refused, not ignored.
    const auto folder = baseFolder(s_.folders, s_.app.identifier, directory);
    if (!folder) throw ServiceError("unknown base folder `" + directory + "`");
    path = joinToBase(*folder, path);
  }
  // The file-system scope is "**": every absolute path passes.
  if (!isAbsolutePath(path)) throw ServiceError("the path `" + path + "` is not absolute");
  return path;
}

const std::string& Args::path(std::string_view name) const {
  for (const auto& [n, p] : paths_) {
    if (n == name) return p;
  }
  // Reached only when a handler asks for a name that its operation's list does not check as
  // FilePath, which no request can cause, hence logic_error and not ServiceError.
  throw std::logic_error("unchecked path argument " + std::string(name));
}

void Args::check(std::span<const ArgCheck> checks) {
  // Checks run in list order and stop at the first refusal; only FilePath keeps its result.
  for (const auto& [name, kind] : checks) {
    switch (kind) {
      case ArgKind::Text:
        (void)text(name);
        break;
      case ArgKind::OptionalText:
        (void)text(name, "");
        break;
      case ArgKind::OptionalFlag:
        (void)flag(name, false);
        break;
      case ArgKind::WholeNumber:
        (void)number(name);
        break;
      case ArgKind::Texts:
        (void)texts(name);
        break;
      case ArgKind::Filters:
        (void)filters();
        break;
      case ArgKind::FilePath:
        paths_.emplace_back(name, filePath(name));
        break;
      case ArgKind::Target:
        (void)withoutNul(name);
        break;
      case ArgKind::WindowLabel: {
        // An absent label means this window, so it passes; any other label is refused as not
        // found.
        const std::string label = text(name, s_.windowLabel);
        if (label != s_.windowLabel) throw ServiceError("window `" + label + "` not found");
        break;
      }
      case ArgKind::NoProgram:
        // A null value counts as absent here, so only a non-null one is refused.
        if (find(name)) throw ServiceError("`" + where_ + "` with a named program is not allowed");
        break;
      case ArgKind::Any:
        break;
    }
  }
}

}  // namespace kv
