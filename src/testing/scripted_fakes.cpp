#include "testing/scripted_fakes.hpp"

#include <fstream>
#include <memory>
#include <vector>

namespace kv {
namespace {

// Opened in append mode at each call, so every call adds exactly one line after the ones already
// written.
void appendLine(const std::string& file, const Json& line) {
  std::ofstream out(file, std::ios::app);
  out << line.dump() << '\n';
}

Json filtersJson(const std::vector<FileFilter>& filters) {
  Json out = Json::array();
  for (const auto& f : filters) out.push_back({{"name", f.name}, {"extensions", f.extensions}});
  return out;
}

}  // namespace

std::optional<Outcome> ScriptedDialogs::next(const Json& call) {
  const std::lock_guard lock(mutex_);
  appendLine(folder_ + "/dialog-calls.jsonl", call);
  // The answers file is read again in full at each call, so a test may append answers while the
  // program runs. Blank lines are skipped and never use up an answer.
  std::ifstream in(folder_ + "/dialog-answers.jsonl");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  // Once every answer is used, the call gets a failure outcome through `done` instead of a dialog.
  if (used_ >= lines.size()) return Outcome::failure("test dialogs: no scripted answer left");
  // Parsing without exceptions gives a discarded value for bad text; used_ has already moved past
  // that line, so the next call reads the following one.
  const Json answer = Json::parse(lines[used_++], nullptr, false);
  if (answer.is_discarded())
    return Outcome::failure("test dialogs: the scripted answer is not JSON");
  // Only an object whose "real" is true is handed on. Any other value, even {"real": false}, is
  // the answer itself.
  if (answer.is_object() && answer.value("real", false)) return std::nullopt;
  return Outcome::success(answer);
}

void ScriptedDialogs::open(const OpenDialogOptions& options, Done done) {
  auto answer = next({{"op", "open"},
                      {"title", options.title},
                      {"filters", filtersJson(options.filters)},
                      {"multiple", options.multiple},
                      {"directory", options.directory}});
  if (answer) return done(std::move(*answer));
  real_.open(options, std::move(done));
}

void ScriptedDialogs::save(const SaveDialogOptions& options, Done done) {
  auto answer = next({{"op", "save"},
                      {"title", options.title},
                      {"filters", filtersJson(options.filters)},
                      {"defaultPath", options.defaultPath}});
  if (answer) return done(std::move(*answer));
  real_.save(options, std::move(done));
}

void ScriptedDialogs::message(const MessageOptions& options, Done done) {
  auto answer = next({{"op", "message"},
                      {"title", options.title},
                      {"message", options.message},
                      {"kind", options.kind},
                      {"okLabel", options.okLabel},
                      {"cancelLabel", options.cancelLabel}});
  if (answer) return done(std::move(*answer));
  real_.message(options, std::move(done));
}

void RecordingOpener::open(const std::string& target, OpenTarget, Done done) {
  {
    const std::lock_guard lock(mutex_);
    appendLine(folder_ + "/opened.jsonl", {{"target", target}});
  }
  // Nothing is opened; the request always succeeds once it is logged.
  done(Outcome::success());
}

TestStandIns scriptedStandIns(const std::string& folder, Dialogs& realDialogs) {
  return {std::make_unique<ScriptedDialogs>(folder, realDialogs),
          std::make_unique<RecordingOpener>(folder)};
}

}  // namespace kv
