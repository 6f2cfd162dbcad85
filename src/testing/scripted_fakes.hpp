#pragma once
// Test-only stand-ins for the native dialogs and the system opener, used only
// when the test switch of the program is on (KESTROVANE_TEST_FAKES, see
// core/host.hpp; automation is then allowed too). The desktop tests
// (tests/desktop) start the real program with it. The answers come from a
// file the test writes; every call is logged as one JSON line, so a test can
// check what the page asked for.
//
// Folder layout (the folder is named by the test switch):
//   dialog-answers.jsonl  one JSON value per dialog, used in order; the object
//                         {"real": true} hands that dialog to the real one
//   dialog-calls.jsonl    written: {"op": ..., "title": ..., ...} per dialog
//   opened.jsonl          written: {"target": ...} per admitted open request
#include <mutex>
#include <optional>
#include <string>

#include "core/platform.hpp"
#include "core/shell.hpp"

namespace kv {

class ScriptedDialogs final : public Dialogs {
 public:
  ScriptedDialogs(std::string folder, Dialogs& real) : folder_(std::move(folder)), real_(real) {}
  void open(const OpenDialogOptions& options, Done done) override;
  void save(const SaveDialogOptions& options, Done done) override;
  void message(const MessageOptions& options, Done done) override;

 private:
  // The next scripted answer; nullopt means "ask the real dialog".
  std::optional<Outcome> next(const Json& call);

  std::string folder_;
  Dialogs& real_;
  std::mutex mutex_;
  std::size_t used_ = 0;
};

class RecordingOpener final : public SystemOpener {
 public:
  explicit RecordingOpener(std::string folder) : folder_(std::move(folder)) {}
  void open(const std::string& target, OpenTarget kind, Done done) override;

 private:
  std::string folder_;
  std::mutex mutex_;
};

// The stand-ins of the test switch: ScriptedDialogs over `realDialogs` and a
// RecordingOpener, both in `folder` (the program's MakeTestStandIns).
TestStandIns scriptedStandIns(const std::string& folder, Dialogs& realDialogs);

}  // namespace kv
