#pragma once
#include <gtk/gtk.h>

#include <functional>

#include "core/platform.hpp"

namespace kv::gtk {

// GTK's file choosers and message boxes, modal over the main window.
class GtkDialogs final : public Dialogs {
 public:
  explicit GtkDialogs(std::function<GtkWindow*()> parent) : parent_(std::move(parent)) {}
  void open(const OpenDialogOptions& options, Done done) override;
  void save(const SaveDialogOptions& options, Done done) override;
  void message(const MessageOptions& options, Done done) override;

 private:
  std::function<GtkWindow*()> parent_;
};

// "pdf" -> "*.[pP][dD][fF]": GTK's patterns match letter case exactly.
std::string extensionPattern(const std::string& extension);

}  // namespace kv::gtk
