/*
 * Opens a URI or a local path with the system's default application through GIO, and answers
 * through Done once the launch ends. A path is first turned into a file URI. The launch runs
 * asynchronously, with the callback kept on the heap until onLaunched takes it back and calls it.
 */
#include "gtk/gtk_opener.hpp"

#include <gio/gio.h>

#include <memory>

#include "gtk/gobject_ptr.hpp"

namespace kv::gtk {
namespace {

void onLaunched(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Done> done(static_cast<Done*>(data));
  GError* raw = nullptr;
  if (g_app_info_launch_default_for_uri_finish(result, &raw)) {
    (*done)(Outcome::success());
  } else {
    // The GError is adopted so it is freed; without one, a fixed text is reported.
    const GErrorPtr error(raw);
    (*done)(Outcome::failure(error ? error->message : "the system could not open it"));
  }
}

}  // namespace

void GioOpener::open(const std::string& target, OpenTarget kind, Done done) {
  std::string uri = target;
  if (kind == OpenTarget::Path) {
    GError* raw = nullptr;
    // GLib refuses a relative path here, and its error text goes to done.
    const GChars fileUri(g_filename_to_uri(target.c_str(), nullptr, &raw));
    const GErrorPtr error(raw);
    if (!fileUri) return done(Outcome::failure(error ? error->message : "not a file path"));
    uri = fileUri.get();
  }
  g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr, onLaunched,
                                          new Done(std::move(done)));
}

}  // namespace kv::gtk
