#pragma once
// The scripts the host puts into its page at document start (see docs/bridge.md).
#include <string>
#include <string_view>

namespace kv::gtk {

inline constexpr const char* kScriptWorld = "kestrovane";
inline constexpr const char* kMessageHandler = "kestrovane";

// Page world: window.__KESTROVANE__ = {key, label}, with `webProcessEnded: true`
// once a web process of this run has ended (the page then offers its newest copy).
std::string pageWorldScript(std::string_view key, std::string_view label, bool webProcessEnded);
// Isolated world: carries "kestrovane:request" events to the message handler
// and answers back as "kestrovane:response"; adds the Ctrl+Shift+I listener
// and stops navigations of the top frame away from `origin` (Navigation API).
std::string relayScript(std::string_view key, std::string_view origin);
// Isolated world: dispatches one "kestrovane:event" with `detail` (JSON text).
std::string eventScript(std::string_view detail);

}  // namespace kv::gtk
