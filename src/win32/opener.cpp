/*
 * Opens a target with the shell's "open" verb and reports success, or the system's error text,
 * through done. For paths, forward slashes become backslashes first.
 */
#include "win32/opener.hpp"

#include <windows.h>
//
#include <shellapi.h>

#include <algorithm>

#include "core/file_ops.hpp"
#include "core/windows_paths.hpp"

namespace kv::win32 {

std::wstring shellTarget(const std::string& target, OpenTarget kind) {
  std::wstring wide = widePath(target);
  if (kind == OpenTarget::Path) std::replace(wide.begin(), wide.end(), L'/', L'\\');
  return wide;
}

void ShellOpener::open(const std::string& target, OpenTarget kind, Done done) {
  std::wstring file;
  try {
    file = shellTarget(target, kind);
  } catch (const std::exception& e) {
    // A target that cannot be converted to wide text ends in a failure answer, not an exception.
    return done(Outcome::failure(e.what()));
  }
  SHELLEXECUTEINFOW run{};
  run.cbSize = sizeof(run);
  // NOASYNC makes the call finish its work before it returns. NO_UI keeps the system from showing
  // its own error box.
  run.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  run.lpVerb = L"open";
  run.lpFile = file.c_str();
  run.nShow = SW_SHOWNORMAL;
  if (::ShellExecuteExW(&run)) return done(Outcome::success());
  done(Outcome::failure("the system could not open `" + target +
                        "`: " + osErrorText(static_cast<int>(::GetLastError()))));
}

}  // namespace kv::win32
