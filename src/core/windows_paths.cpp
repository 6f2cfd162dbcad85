/*
 * Checks a UTF-8 path for what Windows would take as a device, a stream or a device namespace, and
 * converts text between UTF-8 and UTF-16 for Win32 calls. windowsPathRefusal first strips a
 * long-form prefix or a drive letter, then refuses any colon left, then walks the components one
 * at a time through isReservedName. widePath and narrowText each call the system converter twice:
 * once to learn the length, then again to fill a string of that length.
 */
#include "core/windows_paths.hpp"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "core/service_error.hpp"

namespace kv {
namespace {

// Case-blind ASCII comparison; strings of different lengths are never equal, because ranges::equal
// compares the sizes too.
bool sameLetters(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

// The system takes these names as devices in any folder, also with an
// extension ("nul.txt") and with trailing spaces or dots.
bool isReservedName(std::string_view component) {
  // Cuts at the first dot and then drops trailing spaces, so "nul.txt" and "CON " both leave a
  // reserved stem; with no dot, find gives npos and substr keeps the whole component.
  auto stem = component.substr(0, component.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  static constexpr std::array<std::string_view, 6> kPlain{"CON", "PRN",    "AUX",
                                                          "NUL", "CONIN$", "CONOUT$"};
  if (std::ranges::any_of(kPlain, [&](std::string_view n) { return sameLetters(stem, n); })) {
    return true;
  }
  // COM or LPT followed by exactly one ASCII digit: "com1" and "LPT9" are refused, "COM10" and
  // "COMX" are not.
  return stem.size() == 4 &&
         (sameLetters(stem.substr(0, 3), "COM") || sameLetters(stem.substr(0, 3), "LPT")) &&
         std::isdigit(static_cast<unsigned char>(stem[3]));
}

// True for "C:" alone or "C:" followed by a separator; "C:a" is not taken as a drive, so its colon
// is later refused as a stream.
bool isDriveAt(std::string_view path, std::size_t at) {
  return path.size() > at + 1 && std::isalpha(static_cast<unsigned char>(path[at])) &&
         path[at + 1] == ':' && (path.size() == at + 2 || isSeparator(path[at + 2]));
}

}  // namespace

std::optional<std::string> windowsPathRefusal(std::string_view path) {
  std::string_view rest = path;
  // The long forms keep their prefix out of the component checks; any other
  // path in the device namespaces names a device or a volume, not a file.
  if (rest.size() >= 4 && isSeparator(rest[0]) && isSeparator(rest[1]) &&
      (rest[2] == '?' || rest[2] == '.') && isSeparator(rest[3])) {
    if (rest[2] == '.') return "names a device path, not a file";
    rest.remove_prefix(4);
    if (isDriveAt(rest, 0)) {
      rest.remove_prefix(2);
    } else if (rest.size() >= 4 && sameLetters(rest.substr(0, 3), "UNC") && isSeparator(rest[3])) {
      rest.remove_prefix(4);
    } else {
      return "names a device path, not a file";
    }
  } else if (isDriveAt(rest, 0)) {
    rest.remove_prefix(2);
  }
  // Runs after the drive is removed, so the drive's colon is the only one allowed:
  // "C:\a.txt:hidden" is refused here.
  if (rest.find(':') != std::string_view::npos) return "names an alternate data stream";
  while (!rest.empty()) {
    // end is the index of the next separator, or rest.size() for the last component; an empty
    // component from doubled separators is not reserved.
    const auto end = std::ranges::find_if(rest, isSeparator) - rest.begin();
    const auto component = rest.substr(0, static_cast<std::size_t>(end));
    if (isReservedName(component)) {
      return "names the device `" + std::string(component) + "`, not a file";
    }
    // Skips the component and its separator; the min stops the last component, which has no
    // separator after it, from overrunning.
    rest.remove_prefix(std::min(rest.size(), static_cast<std::size_t>(end) + 1));
  }
  return std::nullopt;
}

std::wstring widePath(std::string_view path) {
  if (path.empty()) return {};
  // MB_ERR_INVALID_CHARS makes the call return 0 on ill-formed UTF-8 instead of putting substitute
  // characters in.
  const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                         static_cast<int>(path.size()), nullptr, 0);
  if (size <= 0) throw ServiceError("path: " + std::string(path) + ": not valid UTF-8");
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                        wide.data(), size);
  return wide;
}

std::string narrowText(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(std::max(size, 0)), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size,
                        nullptr, nullptr);
  return narrow;
}

}  // namespace kv
