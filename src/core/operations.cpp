/*
 * Holds the table of bridge operations, each a module and operation name with argument checks and
 * a handler, and resolves a request's names against it. File handlers run their work through
 * onWorker and answer on the main thread. Path, window, event and app handlers answer at once on
 * the caller's thread, and dialogs and the system opener answer through the backend's callbacks.
 * An entry without a handler is a known but refused operation, which lookUpOperation reports apart
 * from unknown operations, disabled modules and unknown modules.
 */
#include "core/operations.hpp"

#include <algorithm>
#include <array>
#include <memory>

#include "core/file_ops.hpp"
#include "core/path_ops.hpp"
#include "core/text.hpp"

namespace kv {

// --- handlers --------------------------------------------------------------------

namespace {

// Runs `work` on a worker thread and hands its outcome to `done` on the main
// thread. Nothing of the dispatcher is touched from the worker; a stopped pool
// (the program is ending) answers nothing.
void onWorker(HostServices& s, std::function<Json(const std::stop_token&)> work, Done done) {
  // Only the main-thread port is captured, by reference, so the worker task keeps nothing else of
  // s.
  MainThread& main = s.mainThread;
  s.workers.submit(
      [&main, work = std::move(work), done = std::move(done)](const std::stop_token& stop) mutable {
        Outcome outcome;
        try {
          // An exception derived from std::exception reaches done as a failure carrying its text
          // instead of escaping the worker.
          outcome = Outcome::success(work(stop));
        } catch (const std::exception& e) {
          outcome = Outcome::failure(e.what());
        }
        // Work that ends after the pool was asked to stop posts nothing, so done is dropped
        // unanswered.
        if (stop.stop_requested()) return;
        main.post([outcome = std::move(outcome), done = std::move(done)]() mutable {
          done(std::move(outcome));
        });
      });
}

void dialogOpen(HostServices& s, const Args& a, Done done) {
  // Absent optional arguments give a single selection of files, not folders, with empty title and
  // default path.
  s.dialogs.open({a.filters(), a.flag("multiple", false), a.flag("directory", false),
                  a.text("title", ""), a.text("defaultPath", "")},
                 std::move(done));
}

void dialogSave(HostServices& s, const Args& a, Done done) {
  s.dialogs.save({a.filters(), a.text("defaultPath", ""), a.text("title", "")}, std::move(done));
}

void dialogMessage(HostServices& s, const Args& a, Done done) {
  s.dialogs.message(
      {a.text("message"), a.text("title", ""), a.text("kind", "info"), a.text("okLabel", "Ok"), ""},
      [done = std::move(done)](Outcome o) {
        // Which button was pressed is dropped: a successful message dialog answers null.
        if (o.ok) o.value = nullptr;
        done(std::move(o));
      });
}

void dialogQuestion(HostServices& s, const Args& a, Done done) {
  // "ask" defaults its buttons to Yes and No, "confirm" to Ok and Cancel; the dialog's answer
  // passes through unchanged.
  const bool ask = a.op() == "ask";
  s.dialogs.message(
      {a.text("message"), a.text("title", ""), a.text("kind", "info"),
       a.text("okLabel", ask ? "Yes" : "Ok"), a.text("cancelLabel", ask ? "No" : "Cancel")},
      std::move(done));
}

void fsReadFile(HostServices& s, const Args& a, Done done) {
  onWorker(
      s,
      [path = a.path("path"), &opener = s.opener, &bulk = s.bulk](const std::stop_token& stop) {
        auto bytes = readWholeFileShared(path, kMaxReadBytes, stop);
        // The file is recorded for the opener only after the read returned, so a read that throws
        // leaves nothing the page may open.
        opener.recordFile(path);
        // The bytes go into the bulk store and the page gets back a token to fetch them, not the
        // contents.
        return Json{{"bulk", bulk.putShared(std::move(bytes))}};
      },
      std::move(done));
}

void fsReadTextFile(HostServices& s, const Args& a, Done done) {
  onWorker(
      s,
      [path = a.path("path"), &opener = s.opener](const std::stop_token& stop) {
        const auto bytes = readWholeFile(path, kMaxReadBytes, stop);
        opener.recordFile(path);
        return Json(utf8Lossy({reinterpret_cast<const char*>(bytes.data()), bytes.size()}));
      },
      std::move(done));
}

void fsWriteFile(HostServices& s, const Args& a, Done done) {
  onWorker(
      s,
      [path = a.path("path"), token = a.text("bulk"), &opener = s.opener, &bulk = s.bulk,
       &workers = s.workers](const std::stop_token&) {
        // The token is taken, so a second write naming the same token fails with the error below.
        const auto bytes = bulk.takeShared(token);
        if (!bytes)
          throw ServiceError("the bulk token `" + token + "` is unknown, used or expired");
        // The call hands back a descriptor of the replaced file. Negative ones are skipped, and
        // closing the others is sent to another worker so this answer is not held up.
        auto replaced = std::make_shared<Fd>(writeSharedBytesAtomically(path, *bytes));
        opener.recordFile(path);
        // The replaced file is freed on another worker while this one answers.
        if (replaced->get() >= 0)
          workers.submit([replaced](const std::stop_token&) { (void)replaced->close(); });
        return Json(nullptr);
      },
      std::move(done));
}

void fsReadDir(HostServices& s, const Args& a, Done done) {
  onWorker(
      s,
      [path = a.path("path")](const std::stop_token&) {
        Json out = Json::array();
        for (const auto& e : listFolder(path)) {
          out.push_back({{"name", e.name},
                         {"isDirectory", e.isDirectory},
                         {"isFile", e.isFile},
                         {"isSymlink", e.isSymlink}});
        }
        return out;
      },
      std::move(done));
}

void fsMkdir(HostServices& s, const Args& a, Done done) {
  onWorker(
      s,
      [path = a.path("path"), recursive = a.flag("recursive", false)](const std::stop_token&) {
        createFolder(path, recursive);
        return Json(nullptr);
      },
      std::move(done));
}

void fsRename(HostServices& s, const Args& a, Done done) {
  onWorker(
      s,
      [from = a.path("oldPath"), to = a.path("newPath")](const std::stop_token&) {
        renamePath(from, to);
        return Json(nullptr);
      },
      std::move(done));
}

void fsExists(HostServices& s, const Args& a, Done done) {
  onWorker(
      s, [path = a.path("path")](const std::stop_token&) { return Json(pathExists(path)); },
      std::move(done));
}

void pathResolveDirectory(HostServices& s, const Args& a, Done done) {
  const std::string directory = a.text("directory");
  // Runs on the caller's thread: an unknown name, or one whose system folder is blank, throws
  // before done is reached.
  const auto folder = baseFolder(s.folders, s.app.identifier, directory);
  if (!folder) throw ServiceError("unknown base folder `" + directory + "`");
  // With no path argument the answer is the folder followed by a separator.
  done(Outcome::success(joinToBase(*folder, a.text("path", ""))));
}

void pathJoin(HostServices&, const Args& a, Done done) {
  // The path handlers below answer at once on the caller's thread with the result of the matching
  // path_ops function.
  done(Outcome::success(joinPaths(a.texts("paths"))));
}
void pathResolve(HostServices&, const Args& a, Done done) {
  done(Outcome::success(resolvePaths(a.texts("paths"))));
}
void pathNormalize(HostServices&, const Args& a, Done done) {
  done(Outcome::success(normalizePath(a.text("path"))));
}
void pathDirname(HostServices&, const Args& a, Done done) {
  done(Outcome::success(dirnameOf(a.text("path"))));
}
void pathExtname(HostServices&, const Args& a, Done done) {
  done(Outcome::success(extnameOf(a.text("path"))));
}
void pathBasename(HostServices&, const Args& a, Done done) {
  done(Outcome::success(basenameOf(a.text("path"), a.text("ext", ""))));
}
void pathIsAbsolute(HostServices&, const Args& a, Done done) {
  done(Outcome::success(isAbsolutePath(a.text("path"))));
}

void windowQuery(HostServices& s, const Args& a, Done done) {
  // The operation name itself is passed to the window as the query, so each query name in the
  // table reaches it unchanged.
  done(Outcome::success(s.window.query(a.op())));
}
void windowSetTitle(HostServices& s, const Args& a, Done done) {
  s.window.setTitle(a.text("title"));
  // Set-title, focus and devtools answer a success without a value right after the call.
  done(Outcome::success());
}
void windowSetFocus(HostServices& s, const Args&, Done done) {
  s.window.focus();
  done(Outcome::success());
}
void windowToggleDevtools(HostServices& s, const Args&, Done done) {
  s.window.toggleDevtools();
  done(Outcome::success());
}
void windowClose(HostServices& s, const Args&, Done done) {
  done(Outcome::success());  // answer first: the page goes away with the window
  s.window.close();
}

void eventListen(HostServices& s, const Args& a, Done done) {
  // The label defaults to this window's label, and the answer is the id from the hub, which
  // unlisten takes back.
  done(Outcome::success(s.events.listen(a.text("event"), a.text("label", s.windowLabel))));
}
void eventUnlisten(HostServices& s, const Args& a, Done done) {
  s.events.unlisten(a.number("id"));
  done(Outcome::success());
}
void eventEmit(HostServices& s, const Args& a, Done done) {
  const Json* payload = a.find("payload");
  // A missing payload is emitted as null.
  s.events.emit(a.text("event"), payload ? *payload : Json(nullptr));
  done(Outcome::success());
}

void appName(HostServices& s, const Args&, Done done) {
  done(Outcome::success(s.app.name));
}
void appVersion(HostServices& s, const Args&, Done done) {
  done(Outcome::success(s.app.version));
}
void appShellVersion(HostServices& s, const Args&, Done done) {
  done(Outcome::success(s.app.shellVersion));
}

void shellOpen(HostServices& s, const Args& a, Done done) {
  const std::string target = a.text("path");
  // Checked here as well, so that the refusal names the limit instead of the opener's general
  // message.
  if (target.size() > kMaxOpenTargetBytes) {
    throw ServiceError("the path to open is longer than " + std::to_string(kMaxOpenTargetBytes) +
                       " bytes");
  }
  if (!s.opener.admits(target)) {
    throw ServiceError("the path `" + target + "` failed the opener's pattern " +
                       s.opener.pattern() +
                       " and is no file or folder that the page wrote or read in this run");
  }
  // A target that matches the pattern opens as an address even when it is also a recorded path.
  s.systemOpener.open(target, s.opener.isAddress(target) ? OpenTarget::Address : OpenTarget::Path,
                      std::move(done));
}

// The page may ask, and is always told no.
void notificationPermission(HostServices&, const Args&, Done done) {
  // Permission is always answered "denied" and isPermissionGranted always false, while notify
  // itself is refused.
  done(Outcome::success("denied"));
}
void notificationGranted(HostServices&, const Args&, Done done) {
  done(Outcome::success(false));
}

using enum ArgKind;

std::vector<Operation> buildTable() {
  // Shared argument lists: path holds a file path, text any text, label a window label, and
  // question serves both ask and confirm.
  const std::vector<ArgCheck> path{{"path", FilePath}};
  const std::vector<ArgCheck> text{{"path", Text}};
  const std::vector<ArgCheck> label{{"label", WindowLabel}};
  const std::vector<ArgCheck> question{{"message", Text},
                                       {"title", OptionalText},
                                       {"kind", OptionalText},
                                       {"okLabel", OptionalText},
                                       {"cancelLabel", OptionalText}};
  // Entries with nullptr as handler and no checks are known names that lookUpOperation refuses as
  // not allowed; the window and rest lists add more of them.
  std::vector<Operation> t{
      {"dialog",
       "open",
       {{"filters", Filters},
        {"multiple", OptionalFlag},
        {"directory", OptionalFlag},
        {"title", OptionalText},
        {"defaultPath", OptionalText}},
       dialogOpen},
      {"dialog",
       "save",
       {{"filters", Filters}, {"defaultPath", OptionalText}, {"title", OptionalText}},
       dialogSave},
      {"dialog",
       "message",
       {{"message", Text},
        {"title", OptionalText},
        {"kind", OptionalText},
        {"okLabel", OptionalText}},
       dialogMessage},
      {"dialog", "ask", question, dialogQuestion},
      {"dialog", "confirm", question, dialogQuestion},

      {"fs", "readFile", path, fsReadFile},
      {"fs", "readTextFile", path, fsReadTextFile},
      {"fs", "writeFile", {{"path", FilePath}, {"bulk", Text}}, fsWriteFile},
      {"fs", "readDir", path, fsReadDir},
      {"fs", "mkdir", {{"path", FilePath}, {"recursive", OptionalFlag}}, fsMkdir},
      {"fs", "rename", {{"oldPath", FilePath}, {"newPath", FilePath}}, fsRename},
      {"fs", "exists", path, fsExists},
      {"fs", "copyFile", {}, nullptr},
      {"fs", "remove", {}, nullptr},
      {"fs", "removeDir", {}, nullptr},

      {"path",
       "resolveDirectory",
       {{"directory", Text}, {"path", OptionalText}},
       pathResolveDirectory},
      {"path", "join", {{"paths", Texts}}, pathJoin},
      {"path", "normalize", text, pathNormalize},
      {"path", "resolve", {{"paths", Texts}}, pathResolve},
      {"path", "dirname", text, pathDirname},
      {"path", "extname", text, pathExtname},
      {"path", "basename", {{"path", Text}, {"ext", OptionalText}}, pathBasename},
      {"path", "isAbsolute", text, pathIsAbsolute},
  };
  // Every window query shares one handler and takes only the label argument.
  for (const std::string_view query :
       {"scaleFactor",  "innerPosition",  "outerPosition",  "innerSize",         "outerSize",
        "isFullscreen", "isMinimized",    "isMaximized",    "isFocused",         "isDecorated",
        "isResizable",  "isMaximizable",  "isMinimizable",  "isClosable",        "isVisible",
        "title",        "currentMonitor", "primaryMonitor", "availableMonitors", "theme"}) {
    t.push_back({"window", query, label, windowQuery});
  }
  t.push_back({"window", "setTitle", {{"label", WindowLabel}, {"title", Text}}, windowSetTitle});
  t.push_back({"window", "close", label, windowClose});
  t.push_back({"window", "setFocus", label, windowSetFocus});
  t.push_back({"window", "toggleDevtools", label, windowToggleDevtools});
  // Known window operations that are all refused.
  for (const std::string_view refused : {"create",
                                         "center",
                                         "requestUserAttention",
                                         "setResizable",
                                         "setMaximizable",
                                         "setMinimizable",
                                         "setClosable",
                                         "maximize",
                                         "unmaximize",
                                         "toggleMaximize",
                                         "minimize",
                                         "unminimize",
                                         "show",
                                         "hide",
                                         "setDecorations",
                                         "setAlwaysOnTop",
                                         "setContentProtected",
                                         "setSize",
                                         "setMinSize",
                                         "setMaxSize",
                                         "setPosition",
                                         "setFullscreen",
                                         "setIcon",
                                         "setSkipTaskbar",
                                         "setCursorGrab",
                                         "setCursorVisible",
                                         "setCursorIcon",
                                         "setCursorPosition",
                                         "setIgnoreCursorEvents",
                                         "startDragging",
                                         "print"}) {
    t.push_back({"window", refused, {}, nullptr});
  }
  const std::vector<Operation> rest{
      {"event", "listen", {{"event", Text}, {"label", OptionalText}}, eventListen},
      {"event", "unlisten", {{"id", WholeNumber}}, eventUnlisten},
      {"event", "emit", {{"event", Text}, {"payload", Any}}, eventEmit},

      {"app", "getName", {}, appName},
      {"app", "getVersion", {}, appVersion},
      {"app", "getShellVersion", {}, appShellVersion},
      {"app", "show", {}, nullptr},
      {"app", "hide", {}, nullptr},

      {"shell", "open", {{"path", Target}, {"with", NoProgram}}, shellOpen},
      {"shell", "execute", {}, nullptr},
      {"shell", "spawn", {}, nullptr},
      {"shell", "stdinWrite", {}, nullptr},
      {"shell", "kill", {}, nullptr},
      {"shell", "sidecar", {}, nullptr},

      {"notification", "requestPermission", {}, notificationPermission},
      {"notification", "isPermissionGranted", {}, notificationGranted},
      {"notification", "notify", {}, nullptr},
  };
  t.insert(t.end(), rest.begin(), rest.end());
  return t;
}

using namespace std::string_view_literals;
// Modules the page may name that are reported as not enabled rather than not implemented.
constexpr std::array kAbsent{"process"sv,        "os"sv,       "http"sv, "cli"sv,
                             "globalShortcut"sv, "clipboard"sv};

}  // namespace

std::span<const Operation> operations() {
  // Built once on first use and kept for the program's life, so the spans handed out stay valid.
  // Initialising a function-local static is thread-safe in C++.
  static const std::vector<Operation> table = buildTable();
  return table;
}

std::span<const std::string_view> absentModules() {
  return kAbsent;
}

Lookup lookUpOperation(std::string_view module, std::string_view op) {
  bool moduleKnown = false;
  // One linear scan decides everything: the first entry with both names wins, and any entry of the
  // module marks it known.
  for (const auto& o : operations()) {
    if (o.module != module) continue;
    moduleKnown = true;
    if (o.op != op) continue;
    // A null handler means known but refused, e.g. "fs.copyFile" answers that it is not allowed.
    if (o.handler) return {&o, {}};
    return {nullptr, "`" + std::string(module) + "." + std::string(op) + "` is not allowed"};
  }
  // "fs.touch" lands here, since fs has entries but none named touch.
  if (moduleKnown) {
    return {nullptr, "`" + std::string(op) + "` is not an operation of module `" +
                         std::string(module) + "`"};
  }
  // "os.type" is refused as not enabled; a module found nowhere, like "xyz", is not implemented.
  if (std::find(kAbsent.begin(), kAbsent.end(), module) != kAbsent.end()) {
    return {nullptr, "module `" + std::string(module) + "` is not enabled"};
  }
  return {nullptr, "not implemented"};
}

}  // namespace kv
