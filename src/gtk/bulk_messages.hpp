#pragma once
// The host's end of the web process's bulk messages (src/webext/): a download
// token answered with an in-memory file of its bytes, an upload's in-memory
// file answered with a token. This carries WebKit's messages only; the
// neutral host (Host::takeBulk, Host::putBulk) checks and answers them.
#include <webkit2/webkit2.h>

#include <string>

#include "core/host.hpp"

namespace kv::gtk {

class BulkMessages {
 public:
  explicit BulkMessages(Host& host) : host_(host) {}

  void attach(WebKitWebView* view);

 private:
  static gboolean onMessage(WebKitWebView* view, WebKitUserMessage* message, gpointer self);
  // The sender is the document now in `view`.
  void handle(WebKitWebView* view, WebKitUserMessage* message);

  Host& host_;
};

}  // namespace kv::gtk
