#pragma once
#include "core/opener_rule.hpp"
#include "core/platform.hpp"

namespace kv::gtk {

// Opens with the system's default handler through GIO.
class GioOpener final : public SystemOpener {
 public:
  explicit GioOpener(const OpenerRule& rule) : rule_(rule) {}
  void open(const std::string& target, Done done) override;

 private:
  const OpenerRule& rule_;
};

}  // namespace kv::gtk
