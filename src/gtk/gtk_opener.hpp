#pragma once
#include "core/platform.hpp"

namespace kv::gtk {

// Opens with the system's default handler through GIO.
class GioOpener final : public SystemOpener {
 public:
  void open(const std::string& target, OpenTarget kind, Done done) override;
};

}  // namespace kv::gtk
