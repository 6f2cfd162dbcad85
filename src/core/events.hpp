#pragma once
// The page's event listeners, recorded per window. Only the close request
// changes what the host itself does: while the page listens for it, a close
// asked for by the user goes to the page instead of closing the window.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

inline constexpr std::string_view kCloseRequested = "close-requested";

class EventHub {
 public:
  // `deliver` gets the "kestrovane:event" detail text for the page.
  explicit EventHub(std::function<void(const std::string&)> deliver)
      : deliver_(std::move(deliver)) {}

  std::uint64_t listen(std::string event, std::string label);
  bool unlisten(std::uint64_t id);
  // The page that registered the listeners is gone (it navigated, reloaded or
  // its web process ended): its listeners go with it.
  void forgetAll();
  // Sends `event` with `payload` to each of its listeners (any window).
  void emit(std::string_view event, const nlohmann::json& payload);
  // True when the page listens for the close request of `label`; the request
  // has then been handed to it and the window must stay open.
  bool handleCloseRequest(std::string_view label);

 private:
  struct Listener {
    std::string event;
    std::string label;
  };
  // Sends to each listener of `event`; with a `label`, only to those of that
  // window or of every window. Returns how many got it.
  std::size_t deliverToListeners(std::string_view event, const nlohmann::json& payload,
                                 std::optional<std::string_view> label);

  std::function<void(const std::string&)> deliver_;
  std::mutex mutex_;
  std::uint64_t next_ = 1;
  std::map<std::uint64_t, Listener> listeners_;
};

}  // namespace kv
