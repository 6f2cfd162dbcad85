#pragma once
// The shell's file dialogs (IFileOpenDialog, IFileSaveDialog) and task dialogs
// for the questions, modal over the main window. Each call returns when the
// user has answered, so `done` runs before it returns, on the main thread.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "core/platform.hpp"

namespace kv::win32 {

// One line of the dialog's file-type list: "PDF Document" and "*.pdf", or
// "Images & PDFs" and "*.png;*.jpg". "*" stands for every file ("*.*"), as
// does a filter without extensions. Windows matches them in any letter case.
struct FilterSpec {
  std::wstring name;
  std::wstring pattern;
};
std::vector<FilterSpec> filterSpecs(const std::vector<FileFilter>& filters);

// The extension the save dialog appends to a name typed without one: the
// first of the first filter, unless that filter admits every file.
std::wstring defaultExtension(const std::vector<FileFilter>& filters);

// The save dialog's proposal split into the folder it starts in (only for
// an absolute path) and the file name it shows.
struct SaveProposal {
  std::wstring folder;
  std::wstring name;
};
SaveProposal saveProposal(const std::string& defaultPath);

// The buttons of a question, from left to right: the OK label answers true
// (IDYES), the cancel label, where there is one, false (IDNO).
struct QuestionButton {
  int id;
  std::wstring label;
};
std::vector<QuestionButton> questionButtons(const MessageOptions& options);
// The kind's icon: "warning", "error", anything else the information icon.
PCWSTR questionIcon(const std::string& kind);

class Win32Dialogs final : public Dialogs {
 public:
  explicit Win32Dialogs(std::function<HWND()> parent) : parent_(std::move(parent)) {}
  void open(const OpenDialogOptions& options, Done done) override;
  void save(const SaveDialogOptions& options, Done done) override;
  void message(const MessageOptions& options, Done done) override;

 private:
  std::function<HWND()> parent_;
};

}  // namespace kv::win32
