#pragma once
// Opens what the opener rule admitted with the system's default handler
// (ShellExecuteExW, "open"): an address in the handler of its scheme, a file
// in the program associated with it, a folder in the file manager.
#include <string>

#include "core/platform.hpp"

namespace kv::win32 {

// What the shell is given: an address as the page wrote it, a path with the
// system's separators ("C:/a/b.pdf" as "C:\a\b.pdf").
std::wstring shellTarget(const std::string& target, OpenTarget kind);

class ShellOpener final : public SystemOpener {
 public:
  // Answers when the shell has started the handler, or with the system's
  // error text (no handler is asked for by a box of the system's own).
  void open(const std::string& target, OpenTarget kind, Done done) override;
};

}  // namespace kv::win32
