/*
 * Runs the shell's file-open, file-save and question dialogs and calls `done` with the outcome
 * before each method returns. Open and save create a COM dialog, give it the shared settings
 * through prepare, show it, and turn the chosen items into file system paths. A cancelled dialog
 * gives success with null; a failed one gives an error text built by hresultText. The public
 * helpers turn the page's options into the shell's forms: filter patterns, a default extension,
 * the save dialog's start folder and name, and the question's buttons.
 */
#include "win32/dialogs.hpp"

#include <commctrl.h>
#include <shobjidl.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "core/windows_paths.hpp"
#include "win32/com_ptr.hpp"

namespace kv::win32 {
namespace {

std::string hresultText(HRESULT result) {
  wchar_t* text = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its pointer in
  // `text`. `n` is its length in characters, and 0 means no message was found.
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(result), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = n ? narrowText({text, n}) : std::string("unknown error");
  ::LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  char code[16];
  // The code is printed as eight hex digits, so a result of 5 reads "0x00000005".
  std::snprintf(code, sizeof(code), "0x%08lX", static_cast<unsigned long>(result));
  return message + " (" + code + ")";
}

// A shell item for an existing folder, or nothing.
ComPtr<IShellItem> folderItem(const std::wstring& path) {
  ComPtr<IShellItem> item;
  // An empty path or one the shell cannot parse gives an empty holder, and prepare then leaves the
  // start folder unset.
  if (path.empty() || FAILED(::SHCreateItemFromParsingName(path.c_str(), nullptr, IID_IShellItem,
                                                           item.putVoid()))) {
    return {};
  }
  return item;
}

std::optional<std::string> itemPath(IShellItem* item) {
  CoText path;
  // Items with no file system path fail here. openFiles skips them and saveFile answers null.
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, path.put()))) return std::nullopt;
  return narrowText(path.view());
}

// What the open and the save dialog share: the title, the options, the
// file types and the folder to start in.
void prepare(IFileDialog* dialog, const std::string& title, FILEOPENDIALOGOPTIONS wanted,
             const std::vector<FileFilter>& filters, const std::wstring& folder) {
  FILEOPENDIALOGOPTIONS options = 0;
  // The dialog's own default options are kept and the wanted ones are added. FOS_NOCHANGEDIR keeps
  // the dialog from changing the process's working folder.
  dialog->GetOptions(&options);
  dialog->SetOptions(options | wanted | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR);
  if (!title.empty()) dialog->SetTitle(widePath(title).c_str());
  const auto specs = filterSpecs(filters);
  // A folder picker gets no file types.
  if (!specs.empty() && !(wanted & FOS_PICKFOLDERS)) {
    std::vector<COMDLG_FILTERSPEC> types;
    // `types` points into `specs`, which lives until prepare returns, so the pointers stay valid
    // during SetFileTypes.
    for (const auto& s : specs) types.push_back({s.name.c_str(), s.pattern.c_str()});
    dialog->SetFileTypes(static_cast<UINT>(types.size()), types.data());
    // The index counts from 1, so the first filter is selected.
    dialog->SetFileTypeIndex(1);
  }
  if (const auto item = folderItem(folder)) dialog->SetFolder(item.get());
}

// Shows the dialog; nothing when the user cancelled, an error text when it failed.
std::optional<Outcome> show(IFileDialog* dialog, HWND parent, const char* which) {
  const HRESULT shown = dialog->Show(parent);
  // Cancelling counts as success with a null answer, not as a failure.
  if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return Outcome::success(nullptr);
  if (FAILED(shown)) {
    return Outcome::failure(std::string("the ") + which + " dialog failed: " + hresultText(shown));
  }
  // nullopt means the user made a choice, so the caller goes on to read the results.
  return std::nullopt;
}

template <typename Dialog>
std::optional<Outcome> create(const CLSID& type, const IID& kind, ComPtr<Dialog>& dialog,
                              const char* which) {
  // On success `dialog` holds the new reference; nullopt tells the caller to continue.
  const HRESULT made =
      ::CoCreateInstance(type, nullptr, CLSCTX_INPROC_SERVER, kind, dialog.putVoid());
  if (FAILED(made)) {
    return Outcome::failure(std::string("the ") + which +
                            " dialog cannot be created: " + hresultText(made));
  }
  return std::nullopt;
}

Outcome openFiles(HWND parent, const OpenDialogOptions& options) {
  ComPtr<IFileOpenDialog> dialog;
  if (auto failed = create(CLSID_FileOpenDialog, IID_IFileOpenDialog, dialog, "open")) {
    return *failed;
  }
  // Folder picking replaces the must-exist check for files.
  FILEOPENDIALOGOPTIONS wanted = options.directory ? FOS_PICKFOLDERS : FOS_FILEMUSTEXIST;
  if (options.multiple) wanted |= FOS_ALLOWMULTISELECT;
  prepare(dialog.get(), options.title, wanted, options.filters,
          options.defaultPath.empty() ? std::wstring() : widePath(options.defaultPath));
  if (auto answered = show(dialog.get(), parent, "open")) return *answered;
  ComPtr<IShellItemArray> chosen;
  if (FAILED(dialog->GetResults(chosen.put()))) return Outcome::success(nullptr);
  DWORD count = 0;
  chosen->GetCount(&count);
  Json paths = Json::array();
  for (DWORD i = 0; i < count; ++i) {
    ComPtr<IShellItem> item;
    if (FAILED(chosen->GetItemAt(i, item.put()))) continue;
    if (auto path = itemPath(item.get())) paths.push_back(std::move(*path));
  }
  // With `multiple` the answer is always an array, possibly empty. Otherwise it is the first path
  // or null.
  if (options.multiple) return Outcome::success(std::move(paths));
  return Outcome::success(paths.empty() ? Json(nullptr) : paths.front());
}

Outcome saveFile(HWND parent, const SaveDialogOptions& options) {
  ComPtr<IFileSaveDialog> dialog;
  if (auto failed = create(CLSID_FileSaveDialog, IID_IFileSaveDialog, dialog, "save")) {
    return *failed;
  }
  // "C:/docs/a.txt" becomes the start folder "C:\docs" and the name "a.txt".
  const SaveProposal proposal = saveProposal(options.defaultPath);
  prepare(dialog.get(), options.title, FOS_OVERWRITEPROMPT, options.filters, proposal.folder);
  const std::wstring extension = defaultExtension(options.filters);
  // The dialog adds this extension when the user types a name without one.
  if (!extension.empty()) dialog->SetDefaultExtension(extension.c_str());
  if (!proposal.name.empty()) dialog->SetFileName(proposal.name.c_str());
  if (auto answered = show(dialog.get(), parent, "save")) return *answered;
  ComPtr<IShellItem> item;
  if (FAILED(dialog->GetResult(item.put()))) return Outcome::success(nullptr);
  auto path = itemPath(item.get());
  return Outcome::success(path ? Json(std::move(*path)) : Json(nullptr));
}

}  // namespace

std::vector<FilterSpec> filterSpecs(const std::vector<FileFilter>& filters) {
  std::vector<FilterSpec> specs;
  for (const auto& filter : filters) {
    std::wstring pattern;
    for (const auto& extension : filter.extensions) {
      if (!pattern.empty()) pattern += L';';
      // Extensions {"png", "jpg"} give "*.png;*.jpg", and "*" gives "*.*". A filter with no
      // extensions gets "*.*" below.
      pattern += extension == "*" ? L"*.*" : L"*." + widePath(extension);
    }
    specs.push_back({widePath(filter.name), pattern.empty() ? L"*.*" : pattern});
  }
  return specs;
}

std::wstring defaultExtension(const std::vector<FileFilter>& filters) {
  // Only the first extension of the first filter counts; "*" gives no default.
  if (filters.empty() || filters.front().extensions.empty()) return {};
  const std::string& first = filters.front().extensions.front();
  return first == "*" ? std::wstring() : widePath(first);
}

SaveProposal saveProposal(const std::string& defaultPath) {
  std::wstring path = widePath(defaultPath);
  std::replace(path.begin(), path.end(), L'/', L'\\');
  const auto cut = path.rfind(L'\\');
  // A bare name such as "a.txt" has no folder, so the dialog keeps its own start folder.
  if (cut == std::wstring::npos) return {{}, path};
  const bool drive = path.size() > 2 && path[1] == L':' && path[2] == L'\\';
  const bool absolute = drive || path.starts_with(L"\\\\");
  // At a drive's root the dialog starts in the root, not in the drive's current folder.
  std::wstring folder = path.substr(0, drive && cut == 2 ? 3 : cut);
  // A relative folder, as in "docs\a.txt", is dropped and only the name is kept. Drive paths and
  // "\\" network paths keep theirs.
  return {absolute ? std::move(folder) : std::wstring(), path.substr(cut + 1)};
}

std::vector<QuestionButton> questionButtons(const MessageOptions& options) {
  // The first button always carries okLabel, even when that label is empty. The second is added
  // only when cancelLabel is set.
  std::vector<QuestionButton> buttons{{IDYES, widePath(options.okLabel)}};
  if (!options.cancelLabel.empty()) buttons.push_back({IDNO, widePath(options.cancelLabel)});
  return buttons;
}

// Any kind other than "warning" or "error", including an empty one, gets the information icon.
PCWSTR questionIcon(const std::string& kind) {
  if (kind == "warning") return TD_WARNING_ICON;
  if (kind == "error") return TD_ERROR_ICON;
  return TD_INFORMATION_ICON;
}

void Win32Dialogs::open(const OpenDialogOptions& options, Done done) {
  done(openFiles(parent_(), options));
}

void Win32Dialogs::save(const SaveDialogOptions& options, Done done) {
  done(saveFile(parent_(), options));
}

void Win32Dialogs::message(const MessageOptions& options, Done done) {
  // `buttons`, `title` and `text` own the strings that `config` points to, so they must outlive
  // TaskDialogIndirect.
  const auto buttons = questionButtons(options);
  std::vector<TASKDIALOG_BUTTON> list;
  for (const auto& b : buttons) list.push_back({b.id, b.label.c_str()});
  const std::wstring title = widePath(options.title);
  const std::wstring text = widePath(options.message);
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof(config);
  config.hwndParent = parent_();
  // With cancellation allowed, Escape or closing the dialog ends it without pressing IDYES, which
  // answers false.
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  config.pszWindowTitle = title.c_str();
  config.pszMainIcon = questionIcon(options.kind);
  config.pszContent = text.c_str();
  config.cButtons = static_cast<UINT>(list.size());
  config.pButtons = list.data();
  config.nDefaultButton = IDYES;
  int pressed = 0;
  const HRESULT shown = ::TaskDialogIndirect(&config, &pressed, nullptr, nullptr);
  if (FAILED(shown)) return done(Outcome::failure("the question failed: " + hresultText(shown)));
  // Only the okLabel button, IDYES, answers true; the cancel button and closing the dialog answer
  // false.
  done(Outcome::success(pressed == IDYES));
}

}  // namespace kv::win32
