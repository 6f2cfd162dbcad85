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

void EventHub::deliver(std::uint64_t id, std::string_view event, const nlohmann::json& payload) {
  const nlohmann::json detail{{"event", event}, {"id", id}, {"payload", payload}};
  deliver_(detail.dump());
}

void EventHub::emit(std::string_view event, const nlohmann::json& payload) {
  std::vector<std::uint64_t> ids;
  {
    const std::lock_guard lock(mutex_);
    for (const auto& [id, l] : listeners_) {
      if (l.event == event) ids.push_back(id);
    }
  }
  for (const auto id : ids) deliver(id, event, payload);
}

bool EventHub::handleCloseRequest(std::string_view label) {
  std::vector<std::uint64_t> ids;
  {
    const std::lock_guard lock(mutex_);
    for (const auto& [id, l] : listeners_) {
      if (l.event == kCloseRequested && (l.label.empty() || l.label == label)) ids.push_back(id);
    }
  }
  for (const auto id : ids) deliver(id, kCloseRequested, nullptr);
  return !ids.empty();
}

}  // namespace kv
