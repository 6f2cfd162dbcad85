#pragma once
// The system's per-user folders on Windows, by the names the "path" services
// use: the known folders of the shell (SHGetKnownFolderPath).
#include "core/folders.hpp"

namespace kv {

// "localData" is the local application-data folder (FOLDERID_LocalAppData),
// "data" and "config" the roaming one, "cache" the local one, "temp" the
// temporary folder; a folder the system does not give is left out.
SystemFolders windowsSystemFolders();

}  // namespace kv
