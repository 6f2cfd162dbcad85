/*
 * Routes WebKit's bulk take and put messages to the host and turns the host's answer into a reply
 * message. onMessage claims only the two bulk names and passes them to handle. handle checks the
 * sender's origin and the parameter shape, then calls Host::takeBulk or Host::putBulk with a
 * callback that replies later. replyMessage picks the reply's kind: a refusal, a token, or a byte
 * count with the file descriptor attached.
 */
#include "gtk/bulk_messages.hpp"

#include <gio/gunixfdlist.h>

#include <array>
#include <cstring>

#include "gtk/gobject_ptr.hpp"
#include "gtk/main_window.hpp"

namespace kv::gtk {
namespace {

WebKitUserMessage* errorReply(const std::string& text) {
  return webkit_user_message_new(kBulkReplyError, g_variant_new("(s)", text.c_str()));
}

// The message that answers the host's reply.
WebKitUserMessage* replyMessage(BulkReply reply) {
  // Checked in this order: a refusal wins over a token, and a reply with neither carries bytes.
  if (!reply.refusal.empty()) return errorReply(reply.refusal);
  if (!reply.token.empty()) {
    return webkit_user_message_new(kBulkReplyToken, g_variant_new("(s)", reply.token.c_str()));
  }
  // The list takes the descriptor over; the web process reads the file from its start.
  const auto list = GRef<GUnixFDList>::adopt(
      g_unix_fd_list_new_from_array(std::array{reply.bytes.file.release()}.data(), 1));
  return webkit_user_message_new_with_fd_list(
      kBulkReplyBytes, g_variant_new("(t)", static_cast<guint64>(reply.bytes.size)), list.get());
}

}  // namespace

void BulkMessages::attach(WebKitWebView* view) {
  g_signal_connect(view, "user-message-received", G_CALLBACK(onMessage), this);
}

gboolean BulkMessages::onMessage(WebKitWebView* view, WebKitUserMessage* message, gpointer self) {
  const char* name = webkit_user_message_get_name(message);
  // Returning FALSE leaves every other message to other handlers of the signal.
  if (std::strcmp(name, kBulkTakeMessage) != 0 && std::strcmp(name, kBulkPutMessage) != 0) {
    return FALSE;
  }
  static_cast<BulkMessages*>(self)->handle(view, message);
  return TRUE;
}

void BulkMessages::handle(WebKitWebView* view, WebKitUserMessage* message) {
  const std::string refusal = host_.senderRefusal(documentOrigin(view));
  if (!refusal.empty()) {
    webkit_user_message_send_reply(message, errorReply(refusal));
    return;
  }
  const bool take = std::strcmp(webkit_user_message_get_name(message), kBulkTakeMessage) == 0;
  GVariant* params = webkit_user_message_get_parameters(message);
  const char* type = take ? "(s)" : "(st)";
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(type))) {
    webkit_user_message_send_reply(message, errorReply("a malformed bulk message"));
    return;
  }
  // The callback holds its own reference to the message, so it can still reply after handle has
  // returned.
  auto reply = [held = GRef<WebKitUserMessage>::share(message)](BulkReply r) {
    webkit_user_message_send_reply(held.get(), replyMessage(std::move(r)));
  };
  if (take) {
    const char* token = nullptr;
    g_variant_get(params, "(&s)", &token);
    host_.takeBulk(token, reply);
    return;
  }
  const char* key = nullptr;
  guint64 size = 0;
  g_variant_get(params, "(&st)", &key, &size);
  GUnixFDList* list = webkit_user_message_get_fd_list(message);
  // Exactly one descriptor is accepted; with none, with several, or with a failed get, the file
  // stays -1 and is refused below.
  Fd file(list && g_unix_fd_list_get_length(list) == 1 ? g_unix_fd_list_get(list, 0, nullptr) : -1);
  if (file.get() < 0) {
    webkit_user_message_send_reply(message, errorReply("a bulk upload without its bytes"));
    return;
  }
  host_.putBulk(key, std::move(file), size, reply);
}

}  // namespace kv::gtk
