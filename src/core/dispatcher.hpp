#pragma once
// Reads one bridge request, checks it against the key, the origin and the
// operation table, performs it and answers it once. The wire form is written
// down in docs/bridge.md.
#include <functional>
#include <string>
#include <string_view>

#include "core/host_services.hpp"

namespace kv {

class Dispatcher {
 public:
  explicit Dispatcher(HostServices& services) : s_(services) {}

  // Called on the main thread with the text of one request and the origin of
  // the page that sent it. Returns false when the request is dropped (no or a
  // wrong key, or not a request at all): it then never gets an answer.
  // Otherwise `answer` is called exactly once, on the main thread, with the
  // answer's JSON text. Never throws: it runs inside the web view's callback.
  bool handle(std::string_view text, std::string_view senderOrigin,
              std::function<void(std::string)> answer) noexcept;

 private:
  HostServices& s_;
};

}  // namespace kv
