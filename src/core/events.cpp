/*
 * Listeners live in a map under one mutex, keyed by ids handed out from 1 upward. Delivery picks
 * the matching ids while locked and then sends one JSON message per listener after unlocking. A
 * close request counts as handled when at least one listener got it.
 */
#include "core/events.hpp"

#include <vector>

namespace kv {

std::uint64_t EventHub::listen(std::string event, std::string label) {
  const std::lock_guard lock(mutex_);
  const auto id = next_++;
  listeners_[id] = Listener{std::move(event), std::move(label)};
  return id;
}

bool EventHub::unlisten(std::uint64_t id) {
  const std::lock_guard lock(mutex_);
  return listeners_.erase(id) > 0;
}

void EventHub::forgetAll() {
  const std::lock_guard lock(mutex_);
  listeners_.clear();
}

std::size_t EventHub::deliverToListeners(std::string_view event, const nlohmann::json& payload,
                                         std::optional<std::string_view> label) {
  std::vector<std::uint64_t> ids;
  {
    const std::lock_guard lock(mutex_);
    for (const auto& [id, l] : listeners_) {
      // An empty listener label matches every window; with no label given, as from emit, every
      // listener of the event matches.
      if (l.event == event && (!label || l.label.empty() || l.label == *label)) ids.push_back(id);
    }
  }
  for (const auto id : ids) {
    deliver_(nlohmann::json{{"event", event}, {"id", id}, {"payload", payload}}.dump());
  }
  return ids.size();
}

void EventHub::emit(std::string_view event, const nlohmann::json& payload) {
  deliverToListeners(event, payload, std::nullopt);
}

bool EventHub::handleCloseRequest(std::string_view label) {
  return deliverToListeners(kCloseRequested, nullptr, label) > 0;
}

}  // namespace kv
