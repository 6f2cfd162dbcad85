// Loaded by WebKit into the page's web process: gives the page's own document
// (the top frame of the program's origin only) a quick way to hand file
// contents to and from the host. Bytes travel as in-memory files passed with
// the web process's messages to the host: a download is read from one into a
// new ArrayBuffer, an upload is copied once into a new one. Tokens and
// the start key are checked by the host, as for the scheme's bulk addresses.
//
// In the page: window.__kestrovaneBulk__ = { take(token, done), open(token, done),
// put(key, bytes, done) }, where `bytes` is a Uint8Array, an ArrayBuffer or an
// array of them (the parts of one file, in order), and done(error, value) gets
// null and an ArrayBuffer (take), a file (open) or a token (put), or the
// refusal's text and null. A file { size, read(start, end), close() } keeps
// the host's in-memory file in this process and reads a range into a new
// ArrayBuffer at each call, so that a page need not hold the whole file.
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "core/bulk_share.hpp"
#include "core/own_origin.hpp"
#include "gtk/gobject_ptr.hpp"

namespace {

using kv::gtk::GErrorPtr;
using kv::gtk::GRef;
using Value = GRef<JSCValue>;

constexpr const char* kGlobalName = "__kestrovaneBulk__";

// What the host told the extension when the web process started.
struct Setup {
  WebKitWebExtension* extension = nullptr;
  std::string origin;  // the program's origin
};
Setup& setup() {
  static Setup instance;
  return instance;
}

bool isOwnDocument(const char* uri) {
  return uri && kv::isOwnOrigin(uri, setup().origin);
}

void callDone(JSCValue* done, JSCValue* error, JSCValue* value) {
  const auto result = Value::adopt(
      jsc_value_function_call(done, JSC_TYPE_VALUE, error, JSC_TYPE_VALUE, value, G_TYPE_NONE));
}

void succeed(JSCValue* done, JSCValue* value) {
  const auto null = Value::adopt(jsc_value_new_null(jsc_value_get_context(done)));
  callDone(done, null.get(), value);
}

void failWith(JSCValue* done, const char* text) {
  JSCContext* context = jsc_value_get_context(done);
  const auto error = Value::adopt(jsc_value_new_string(context, text));
  const auto null = Value::adopt(jsc_value_new_null(context));
  callDone(done, error.get(), null.get());
}

// Bytes `start` up to `start + size` of the file read into a new ArrayBuffer
// of the page; null on failure. (Mapping the file into the buffer would save
// the copy, but this engine may not give a buffer memory of its own.)
Value bufferOfRange(JSCContext* context, int fd, guint64 start, guint64 size) {
  const auto array = Value::adopt(jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, size));
  if (!array || !jsc_value_is_typed_array(array.get())) {
    jsc_context_clear_exception(context);
    return {};
  }
  gsize length = 0;
  auto* into = static_cast<guint8*>(jsc_value_typed_array_get_data(array.get(), &length));
  for (guint64 filled = 0; filled < size;) {
    const auto n = ::pread(fd, into + filled, size - filled, static_cast<off_t>(start + filled));
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return {};
    }
    filled += static_cast<guint64>(n);
  }
  return Value::adopt(jsc_value_typed_array_get_buffer(array.get()));
}

// True when `fd` is a regular file of exactly `size` bytes (the host sends sealed ones).
bool fileOfSize(int fd, guint64 size) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<guint64>(st.st_size) == size;
}

// A file the page keeps open: shared by its functions, closed when the page
// calls close() or when the last of them is collected.
struct OpenFile {
  int fd = -1;
  guint64 size = 0;
  int users = 0;
};

void closeFile(OpenFile* file) {
  if (file->fd >= 0) ::close(file->fd);
  file->fd = -1;
}

gpointer useFile(OpenFile* file) {
  ++file->users;
  return file;
}

void dropFile(gpointer data) {
  auto* file = static_cast<OpenFile*>(data);
  if (--file->users > 0) return;
  closeFile(file);
  delete file;
}

// read(start, end): the range as a new ArrayBuffer; throws for a range
// outside the file, after close(), or when the bytes cannot be read.
JSCValue* readRange(double start, double end, gpointer data) {
  auto* file = static_cast<OpenFile*>(data);
  JSCContext* context = jsc_context_get_current();
  const auto size = static_cast<double>(file->size);
  if (!(start >= 0 && start <= end && end <= size) ||
      start != static_cast<double>(static_cast<guint64>(start)) ||
      end != static_cast<double>(static_cast<guint64>(end))) {
    jsc_context_throw(context, "the range lies outside the file");
    return nullptr;
  }
  if (file->fd < 0) {
    jsc_context_throw(context, "the file has been closed");
    return nullptr;
  }
  const auto from = static_cast<guint64>(start);
  auto buffer = bufferOfRange(context, file->fd, from, static_cast<guint64>(end) - from);
  if (!buffer) jsc_context_throw(context, "the file's bytes could not be read");
  return buffer.release();  // the engine takes the reference
}

void closeRange(gpointer data) {
  closeFile(static_cast<OpenFile*>(data));
}

void defineValue(JSCValue* object, const char* name, const Value& value) {
  jsc_value_object_define_property_data(object, name, static_cast<JSCValuePropertyFlags>(0),
                                        value.get());
}

void freeze(JSCContext* context, JSCValue* object) {
  const auto freezer = Value::adopt(jsc_context_evaluate(context, "Object.freeze", -1));
  const auto frozen =
      Value::adopt(jsc_value_function_call(freezer.get(), JSC_TYPE_VALUE, object, G_TYPE_NONE));
}

// The page's object for an open file; takes `fd` over.
Value fileObject(JSCContext* context, int fd, guint64 size) {
  auto* file = new OpenFile{fd, size, 0};
  auto object = Value::adopt(jsc_value_new_object(context, nullptr, nullptr));
  defineValue(object.get(), "size",
              Value::adopt(jsc_value_new_number(context, static_cast<double>(size))));
  defineValue(object.get(), "read",
              Value::adopt(jsc_value_new_function(context, "read", G_CALLBACK(readRange),
                                                  useFile(file), dropFile, JSC_TYPE_VALUE, 2,
                                                  G_TYPE_DOUBLE, G_TYPE_DOUBLE)));
  defineValue(object.get(), "close",
              Value::adopt(jsc_value_new_function(context, "close", G_CALLBACK(closeRange),
                                                  useFile(file), dropFile, G_TYPE_NONE, 0)));
  freeze(context, object.get());
  return object;
}

// What a request waits for: the callback, and for a download whether the
// page wants the file kept open instead of its bytes.
struct Waiting {
  Value done;
  bool keepOpen;
};

// The reply's file as the value handed to `done` (take, open) or its token (put).
void answer(const Waiting& waiting, WebKitUserMessage* reply) {
  JSCValue* done = waiting.done.get();
  const char* name = webkit_user_message_get_name(reply);
  GVariant* params = webkit_user_message_get_parameters(reply);
  const char* text = nullptr;
  if (std::strcmp(name, kv::kBulkReplyError) == 0 && params &&
      g_variant_is_of_type(params, G_VARIANT_TYPE("(s)"))) {
    g_variant_get(params, "(&s)", &text);
    failWith(done, text);
    return;
  }
  if (std::strcmp(name, kv::kBulkReplyToken) == 0 && params &&
      g_variant_is_of_type(params, G_VARIANT_TYPE("(s)"))) {
    g_variant_get(params, "(&s)", &text);
    succeed(done, Value::adopt(jsc_value_new_string(jsc_value_get_context(done), text)).get());
    return;
  }
  GUnixFDList* list = webkit_user_message_get_fd_list(reply);
  if (std::strcmp(name, kv::kBulkReplyBytes) != 0 || !params ||
      !g_variant_is_of_type(params, G_VARIANT_TYPE("(t)")) || !list ||
      g_unix_fd_list_get_length(list) != 1) {
    failWith(done, "the host's answer to a file transfer is malformed");
    return;
  }
  guint64 size = 0;
  g_variant_get(params, "(t)", &size);
  const int fd = g_unix_fd_list_get(list, 0, nullptr);
  JSCContext* context = jsc_value_get_context(done);
  Value value;
  if (fd >= 0 && fileOfSize(fd, size)) {
    if (waiting.keepOpen) {
      value = fileObject(context, fd, size);
    } else {
      value = bufferOfRange(context, fd, 0, size);
      ::close(fd);
    }
  } else if (fd >= 0) {
    ::close(fd);
  }
  if (!value) {
    failWith(done, "the file's bytes could not be taken over from the host");
    return;
  }
  succeed(done, value.get());
}

void onReply(GObject* page, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<Waiting> waiting(static_cast<Waiting*>(data));
  GError* raw = nullptr;
  const auto reply = GRef<WebKitUserMessage>::adopt(
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(page), result, &raw));
  const GErrorPtr error(raw);
  if (reply) {
    answer(*waiting, reply.get());
  } else {
    failWith(waiting->done.get(),
             error ? error->message : "the host did not answer the file transfer");
  }
}

// Sends `message` for the page whose id `data` holds; `done` hears the outcome.
void send(gpointer data, WebKitUserMessage* message, JSCValue* done, bool keepOpen = false) {
  WebKitWebPage* page = setup().extension ? webkit_web_extension_get_page(
                                                setup().extension, *static_cast<guint64*>(data))
                                          : nullptr;
  if (!page) {
    // The message is floating until sent: sunk here, it goes with its holder.
    const auto unsent =
        GRef<WebKitUserMessage>::adopt(static_cast<WebKitUserMessage*>(g_object_ref_sink(message)));
    failWith(done, "the page is gone");
    return;
  }
  auto* waiting = new Waiting{Value::share(done), keepOpen};
  webkit_web_page_send_message_to_view(page, message, nullptr, onReply, waiting);
}

bool usableCallback(JSCValue* done) {
  if (done && jsc_value_is_function(done)) return true;
  if (done) jsc_context_throw(jsc_value_get_context(done), "the last argument must be a function");
  return false;
}

void take(const char* token, JSCValue* done, gpointer data) {
  if (!usableCallback(done)) return;
  send(data,
       webkit_user_message_new(kv::kBulkTakeMessage, g_variant_new("(s)", token ? token : "")),
       done);
}

void openFile(const char* token, JSCValue* done, gpointer data) {
  if (!usableCallback(done)) return;
  send(data,
       webkit_user_message_new(kv::kBulkTakeMessage, g_variant_new("(s)", token ? token : "")),
       done, true);
}

// The bytes of one part (a typed array or an ArrayBuffer); false for anything else.
bool partBytes(JSCValue* part, const guint8*& data, gsize& size) {
  if (jsc_value_is_typed_array(part)) {
    gsize length = 0;
    data = static_cast<const guint8*>(jsc_value_typed_array_get_data(part, &length));
    size = jsc_value_typed_array_get_size(part);
    return true;
  }
  if (jsc_value_is_array_buffer(part)) {
    data = static_cast<const guint8*>(jsc_value_array_buffer_get_data(part, &size));
    return true;
  }
  return false;
}

bool writeAll(int fd, const guint8* data, gsize size) {
  for (gsize written = 0; written < size;) {
    const auto n = ::write(fd, data + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<gsize>(n);
  }
  return true;
}

// Writes `bytes` (one part, or an array of parts written one after the other)
// to `fd`: the size written, or an error text.
const char* writeParts(int fd, JSCValue* bytes, guint64& size) {
  constexpr const char* kNotBytes =
      "the bytes to save must be a Uint8Array, an ArrayBuffer or an array of them";
  constexpr const char* kNoMemory = "the bytes to save could not be put in memory for the host";
  const guint8* data = nullptr;
  gsize length = 0;
  if (partBytes(bytes, data, length)) {
    size = length;
    return writeAll(fd, data, length) ? nullptr : kNoMemory;
  }
  if (!jsc_value_is_array(bytes)) return kNotBytes;
  const auto count = Value::adopt(jsc_value_object_get_property(bytes, "length"));
  const auto parts = static_cast<guint>(jsc_value_to_int32(count.get()));
  size = 0;
  for (guint i = 0; i < parts; ++i) {
    const auto part = Value::adopt(jsc_value_object_get_property_at_index(bytes, i));
    const bool usable = partBytes(part.get(), data, length);
    const bool written = usable && writeAll(fd, data, length);
    if (!usable) return kNotBytes;
    if (!written) return kNoMemory;
    size += length;
  }
  return nullptr;
}

void put(const char* key, JSCValue* bytes, JSCValue* done, gpointer data) {
  if (!usableCallback(done)) return;
  int fd = ::memfd_create("kestrovane-upload", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  guint64 size = 0;
  const char* failure = fd < 0 ? "the bytes to save could not be put in memory for the host"
                               : writeParts(fd, bytes, size);
  if (!failure &&
      ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    failure = "the bytes to save could not be sealed for the host";
  }
  if (failure) {
    if (fd >= 0) ::close(fd);
    failWith(done, failure);
    return;
  }
  // The list takes the descriptor over.
  const auto list = GRef<GUnixFDList>::adopt(g_unix_fd_list_new_from_array(&fd, 1));
  send(data,
       webkit_user_message_new_with_fd_list(
           kv::kBulkPutMessage, g_variant_new("(st)", key ? key : "", size), list.get()),
       done);
}

void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                           gpointer) {
  if (!webkit_frame_is_main_frame(frame) || !isOwnDocument(webkit_frame_get_uri(frame))) return;
  const auto context =
      GRef<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, world));
  JSCContext* js = context.get();
  const auto api = Value::adopt(jsc_value_new_object(js, nullptr, nullptr));
  auto pageId = [page] { return new guint64(webkit_web_page_get_id(page)); };
  auto forget = [](gpointer id) { delete static_cast<guint64*>(id); };
  defineValue(api.get(), "take",
              Value::adopt(jsc_value_new_function(js, "take", G_CALLBACK(take), pageId(), forget,
                                                  G_TYPE_NONE, 2, G_TYPE_STRING, JSC_TYPE_VALUE)));
  defineValue(
      api.get(), "open",
      Value::adopt(jsc_value_new_function(js, "open", G_CALLBACK(openFile), pageId(), forget,
                                          G_TYPE_NONE, 2, G_TYPE_STRING, JSC_TYPE_VALUE)));
  defineValue(
      api.get(), "put",
      Value::adopt(jsc_value_new_function(js, "put", G_CALLBACK(put), pageId(), forget, G_TYPE_NONE,
                                          3, G_TYPE_STRING, JSC_TYPE_VALUE, JSC_TYPE_VALUE)));
  const auto global = Value::adopt(jsc_context_get_global_object(js));
  defineValue(global.get(), kGlobalName, api);
  freeze(js, api.get());
}

}  // namespace

// WebKit calls this by name when the web process starts; `data` is the
// program's origin. (Declared here without WebKit's const, which GVariant's
// functions do not take.)
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, GVariant* data) {
  setup().extension = extension;
  if (data && g_variant_is_of_type(data, G_VARIANT_TYPE_STRING)) {
    setup().origin = g_variant_get_string(data, nullptr);
  }
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(onWindowObjectCleared), nullptr);
}
