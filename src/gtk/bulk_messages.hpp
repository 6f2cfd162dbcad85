#pragma once
// The host's end of the web process's bulk messages (src/webext/): a download
// token answered with an in-memory file of its bytes, an upload's in-memory
// file answered with a token. This carries WebKit's messages only; the
// neutral host (Host::takeBulk, Host::putBulk) checks and answers them.
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "core/host.hpp"

namespace kv::gtk {

class BulkMessages {
 public:
  // `pageOrigin` gives the origin of the document now in the web view.
  BulkMessages(Host& host, std::function<std::string()> pageOrigin)
      : host_(host), pageOrigin_(std::move(pageOrigin)) {}

  void attach(WebKitWebView* view);

 private:
  static gboolean onMessage(WebKitWebView*, WebKitUserMessage* message, gpointer self);
  void handle(WebKitUserMessage* message);

  Host& host_;
  std::function<std::string()> pageOrigin_;
};

}  // namespace kv::gtk
