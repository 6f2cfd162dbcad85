/*
 * Shows GTK's native file choosers and message boxes, modal over the window that parent_ returns,
 * and reports the answer through the Done callback once the dialog responds. No call waits for the
 * dialog: the callback, and for choosers the chooser itself, is moved onto the heap and handed to
 * the response signal. Its handler takes that state back into a unique_ptr, destroys the dialog
 * and calls done. A chooser answers null on cancel, a path string, or an array of paths when
 * several may be picked; a message box answers true only for its OK button.
 */
#include "gtk/gtk_dialogs.hpp"

#include <cctype>
#include <filesystem>
#include <memory>

#include "gtk/gobject_ptr.hpp"

namespace kv::gtk {
namespace {

// The chooser and the page's callback, kept alive until the dialog answers.
struct PendingChooser {
  // Holds the chooser's only reference, so the chooser lives until the response handler frees the
  // pending state.
  GRef<GtkFileChooserNative> chooser;
  Done done;
  // Whether the answer is the whole list or only its first path.
  bool multiple = false;
};

void onChooserResponse(GtkNativeDialog* dialog, int response, gpointer data) {
  // Takes ownership back, so the pending state and the chooser's reference are freed when this
  // returns.
  std::unique_ptr<PendingChooser> pending(static_cast<PendingChooser*>(data));
  Json value = nullptr;
  // Any other response, such as cancel or closing the dialog, leaves the value null.
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    Json list = Json::array();
    for (GSList* n = names; n; n = n->next) list.push_back(static_cast<const char*>(n->data));
    // Each name is copied into the JSON before the list and its strings are freed.
    g_slist_free_full(names, g_free);
    if (pending->multiple) {
      value = list;
    } else if (!list.empty()) {
      value = list.front();
    }
  }
  gtk_native_dialog_destroy(dialog);
  pending->done(Outcome::success(std::move(value)));
}

void addFilters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();  // floating: the chooser takes it
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) {
      // A lone "*" matches every file; any other extension gets a case-blind pattern.
      gtk_file_filter_add_pattern(filter, ext == "*" ? "*" : extensionPattern(ext).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

void runChooser(GtkFileChooserNative* native, bool multiple, Done done) {
  auto* pending =
      new PendingChooser{GRef<GtkFileChooserNative>::adopt(native), std::move(done), multiple};
  g_signal_connect(native, "response", G_CALLBACK(onChooserResponse), pending);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

void onMessageResponse(GtkDialog* dialog, int response, gpointer data) {
  // Takes back the callback allocated in message(), freed after it runs.
  std::unique_ptr<Done> done(static_cast<Done*>(data));
  // Destroyed before done is called; any response but YES, closing the box included, answers
  // false.
  gtk_widget_destroy(GTK_WIDGET(dialog));
  (*done)(Outcome::success(response == GTK_RESPONSE_YES));
}

GtkMessageType messageType(const std::string& kind) {
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  // Any other kind, an empty one too, is shown as information.
  return GTK_MESSAGE_INFO;
}

}  // namespace

// Example: "tar.gz" gives "*.[tT][aA][rR].[gG][zZ]"; digits and dots are copied as they are, so
// "mp3" gives "*.[mM][pP]3".
std::string extensionPattern(const std::string& extension) {
  std::string pattern = "*.";
  for (const char c : extension) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(u));
      pattern += static_cast<char>(std::toupper(u));
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

void GtkDialogs::open(const OpenDialogOptions& options, Done done) {
  const auto action =
      options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* native =
      gtk_file_chooser_native_new(options.title.empty() ? "Open" : options.title.c_str(), parent_(),
                                  action, "_Open", "_Cancel");
  auto* chooser = GTK_FILE_CHOOSER(native);
  // The flag goes to the chooser here and again to runChooser, which decides whether the answer is
  // a list.
  gtk_file_chooser_set_select_multiple(chooser, options.multiple);
  addFilters(chooser, options.filters);
  // An empty default path leaves GTK's own starting folder.
  if (!options.defaultPath.empty()) {
    gtk_file_chooser_set_current_folder(chooser, options.defaultPath.c_str());
  }
  runChooser(native, options.multiple, std::move(done));
}

void GtkDialogs::save(const SaveDialogOptions& options, Done done) {
  GtkFileChooserNative* native =
      gtk_file_chooser_native_new(options.title.empty() ? "Save" : options.title.c_str(), parent_(),
                                  GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  auto* chooser = GTK_FILE_CHOOSER(native);
  // The chooser itself asks before an existing file is replaced.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  addFilters(chooser, options.filters);
  const std::filesystem::path proposed(options.defaultPath);
  // Only an absolute default with a folder part sets the folder: "report.pdf" sets only the name,
  // "/tmp/report.pdf" sets both.
  if (proposed.has_parent_path() && proposed.is_absolute()) {
    gtk_file_chooser_set_current_folder(chooser, proposed.parent_path().c_str());
  }
  if (proposed.has_filename()) {
    gtk_file_chooser_set_current_name(chooser, proposed.filename().c_str());
  }
  // A save chooser picks one path, so the answer is a string or null.
  runChooser(native, false, std::move(done));
}

void GtkDialogs::message(const MessageOptions& options, Done done) {
  GtkWidget* dialog = gtk_message_dialog_new(
      parent_(), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      messageType(options.kind), GTK_BUTTONS_NONE, "%s", options.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
  // An empty cancel label gives a box with one button.
  if (!options.cancelLabel.empty()) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), options.cancelLabel.c_str(), GTK_RESPONSE_NO);
  }
  gtk_dialog_add_button(GTK_DIALOG(dialog), options.okLabel.c_str(), GTK_RESPONSE_YES);
  // Enter picks the OK button.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
  // The callback is moved onto the heap; onMessageResponse frees it.
  g_signal_connect(dialog, "response", G_CALLBACK(onMessageResponse), new Done(std::move(done)));
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace kv::gtk
