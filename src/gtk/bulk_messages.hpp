#pragma once
// The host's end of the web process's bulk messages (src/webext/): a download
// token answered with an in-memory file of its bytes, an upload's in-memory
// file answered with a token. Only the page of the program's own origin is
// served; the files are made and read on the worker threads.
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "core/bulk_share.hpp"
#include "core/worker_pool.hpp"

namespace kv::gtk {

class BulkMessages {
 public:
  // `pageOrigin` gives the origin of the document now in the web view.
  BulkMessages(BulkStore& store, std::string key, WorkerPool& workers, std::string origin,
               std::function<std::string()> pageOrigin)
      : share_(store, std::move(key)),
        workers_(workers),
        origin_(std::move(origin)),
        pageOrigin_(std::move(pageOrigin)) {}

  void attach(WebKitWebView* view);

 private:
  static gboolean onMessage(WebKitWebView*, WebKitUserMessage* message, gpointer self);
  void handle(WebKitUserMessage* message);

  BulkShare share_;
  WorkerPool& workers_;
  std::string origin_;
  std::function<std::string()> pageOrigin_;
};

}  // namespace kv::gtk
