#pragma once
// The shape of the compiled-in configuration; src/main/host_config.cpp holds its values.
#include <string>

namespace kv {

struct WindowConfig {
  std::string label;
  std::string page;  // a path inside the page files
  int width = 0;
  int height = 0;
  int minWidth = 0;
  int minHeight = 0;
  bool centered = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title;
  bool fullscreen = false;
  bool focused = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool alwaysOnTop = false;
  bool contentProtected = false;
  bool skipTaskbar = false;
  bool fileDropEnabled = true;  // dropped files are taken by the shell, never by the page
};

struct HostConfig {
  std::string productName;
  std::string version;
  std::string description;
  std::string authors;
  std::string identifier;  // names the program's per-user folders
  WindowConfig window;
  std::string securityPolicy;
  std::string fileSystemScope;  // glob; "**" admits every path
  std::string openerPattern;    // addresses the page may open with the system
};

const HostConfig& hostConfig();

}  // namespace kv
