/*
 * Gathers the per-user folders by name for the host's path services. Each name in the table maps
 * to a shell known folder looked up with SHGetKnownFolderPath, and "temp" comes from GetTempPathW.
 * A lookup that fails yields an empty string, and that name is then left out of the map.
 */
#include "win32/known_folders.hpp"

#include <windows.h>
//
#include <knownfolders.h>
#include <shlobj.h>

#include <memory>
#include <string>

#include "core/windows_paths.hpp"

namespace kv {
namespace {

std::string knownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
  // Owns the buffer from the call on, so CoTaskMemFree runs on every return, including when the
  // call failed.
  const std::unique_ptr<wchar_t, decltype(&::CoTaskMemFree)> owned(path, &::CoTaskMemFree);
  return SUCCEEDED(result) && path ? narrowText(path) : std::string();
}

std::string temporaryFolder() {
  wchar_t path[MAX_PATH + 1];
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, path);
  // A failing GetTempPathW returns 0, so the text stays empty and "temp" is left out. The loop
  // below drops the trailing separator ("C:\Temp\" becomes "C:\Temp") but keeps a drive root such
  // as "C:\" whole.
  std::wstring text(path, n);
  while (text.size() > 3 && text.back() == L'\\') text.pop_back();
  return narrowText(text);
}

}  // namespace

SystemFolders windowsSystemFolders() {
  SystemFolders folders;
  const std::pair<const char*, const KNOWNFOLDERID*> kKnown[] = {
      {"home", &FOLDERID_Profile},        {"localData", &FOLDERID_LocalAppData},
      {"data", &FOLDERID_RoamingAppData}, {"config", &FOLDERID_RoamingAppData},
      {"cache", &FOLDERID_LocalAppData},  {"document", &FOLDERID_Documents},
      {"download", &FOLDERID_Downloads},  {"desktop", &FOLDERID_Desktop},
      {"picture", &FOLDERID_Pictures},    {"audio", &FOLDERID_Music},
      {"video", &FOLDERID_Videos},        {"public", &FOLDERID_Public}};
  for (const auto& [name, id] : kKnown) {
    auto path = knownFolder(*id);
    if (!path.empty()) folders.byName.emplace(name, std::move(path));
  }
  if (auto temp = temporaryFolder(); !temp.empty()) folders.byName.emplace("temp", std::move(temp));
  return folders;
}

}  // namespace kv
