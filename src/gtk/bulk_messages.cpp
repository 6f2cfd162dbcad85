#include "gtk/bulk_messages.hpp"

#include <gio/gunixfdlist.h>

#include <array>
#include <cstring>
#include <exception>
#include <memory>

#include "core/file_ops.hpp"
#include "gtk/gobject_ptr.hpp"
#include "gtk/main_window.hpp"

namespace kv::gtk {
namespace {

WebKitUserMessage* errorReply(const std::string& text) {
  return webkit_user_message_new(kBulkReplyError, g_variant_new("(s)", text.c_str()));
}

// Replies on the main thread, where WebKit expects it.
void replyOnMain(const GRef<WebKitUserMessage>& message, std::function<WebKitUserMessage*()> make) {
  GtkMainThread::instance().post(
      [message, make = std::move(make)] { webkit_user_message_send_reply(message.get(), make()); });
}

}  // namespace

void BulkMessages::attach(WebKitWebView* view) {
  g_signal_connect(view, "user-message-received", G_CALLBACK(onMessage), this);
}

gboolean BulkMessages::onMessage(WebKitWebView*, WebKitUserMessage* message, gpointer self) {
  const char* name = webkit_user_message_get_name(message);
  if (std::strcmp(name, kBulkTakeMessage) != 0 && std::strcmp(name, kBulkPutMessage) != 0) {
    return FALSE;
  }
  static_cast<BulkMessages*>(self)->handle(message);
  return TRUE;
}

void BulkMessages::handle(WebKitUserMessage* message) {
  const std::string origin = pageOrigin_();
  if (origin != origin_) {
    webkit_user_message_send_reply(
        message, errorReply("origin `" + origin + "` may not call host services"));
    return;
  }
  const bool take = std::strcmp(webkit_user_message_get_name(message), kBulkTakeMessage) == 0;
  GVariant* params = webkit_user_message_get_parameters(message);
  const char* type = take ? "(s)" : "(st)";
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(type))) {
    webkit_user_message_send_reply(message, errorReply("a malformed bulk message"));
    return;
  }
  auto held = GRef<WebKitUserMessage>::share(message);
  if (take) {
    const char* token = nullptr;
    g_variant_get(params, "(&s)", &token);
    workers_.submit([this, held, token = std::string(token)](const std::stop_token&) {
      try {
        auto taken = share_.take(token);
        auto file = std::make_shared<Fd>(std::move(taken.file));
        // The web process reads the file from its start.
        replyOnMain(held, [file, size = taken.size] {
          // The list takes the descriptor over.
          const auto list = GRef<GUnixFDList>::adopt(
              g_unix_fd_list_new_from_array(std::array{file->release()}.data(), 1));
          return webkit_user_message_new_with_fd_list(
              kBulkReplyBytes, g_variant_new("(t)", static_cast<guint64>(size)), list.get());
        });
      } catch (const std::exception& e) {
        replyOnMain(held, [text = std::string(e.what())] { return errorReply(text); });
      }
    });
    return;
  }
  const char* key = nullptr;
  guint64 size = 0;
  g_variant_get(params, "(&st)", &key, &size);
  GUnixFDList* list = webkit_user_message_get_fd_list(message);
  Fd file(list && g_unix_fd_list_get_length(list) == 1 ? g_unix_fd_list_get(list, 0, nullptr) : -1);
  if (file.get() < 0) {
    webkit_user_message_send_reply(message, errorReply("a bulk upload without its bytes"));
    return;
  }
  auto shared = std::make_shared<Fd>(std::move(file));
  workers_.submit([this, held, shared, key = std::string(key), size](const std::stop_token&) {
    try {
      const std::string token = share_.put(key, std::move(*shared), size, kMaxReadBytes);
      replyOnMain(held, [token] {
        return webkit_user_message_new(kBulkReplyToken, g_variant_new("(s)", token.c_str()));
      });
    } catch (const std::exception& e) {
      replyOnMain(held, [text = std::string(e.what())] { return errorReply(text); });
    }
  });
}

}  // namespace kv::gtk
