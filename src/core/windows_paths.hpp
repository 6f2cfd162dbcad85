#pragma once
// Windows: the checks every file service makes on a path before the system
// sees it, and the text conversions between the page's UTF-8 and the wide
// strings of the Win32 API.
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// Why a path names no ordinary file, or nothing when it may be used: a
// reserved device name as a component ("CON", "nul.txt", "COM1"), an
// alternate data stream ("a.txt:hidden"; a colon anywhere but after a drive
// letter), or a device path ("\\.\PhysicalDrive0", "\\?\GLOBALROOT\..."). Drive
// paths ("C:\a"), UNC paths ("\\server\share\a") and their long forms
// ("\\?\C:\a", "\\?\UNC\server\share\a") are ordinary.
std::optional<std::string> windowsPathRefusal(std::string_view path);

// UTF-8 to UTF-16 and back; text that is no valid UTF-8 is refused (ServiceError).
std::wstring widePath(std::string_view path);
std::string narrowText(std::wstring_view text);

}  // namespace kv
