#include "core/dispatcher.hpp"

#include <memory>

#include "core/file_ops.hpp"
#include "core/path_ops.hpp"
#include "core/service_table.hpp"
#include "core/text.hpp"

namespace kv {
namespace {

// Named arguments of one operation; a missing or mistyped one is refused with
// a text that names it.
class Args {
 public:
  Args(const Json& args, std::string op) : args_(args), op_(std::move(op)) {}

  const Json* find(std::string_view name) const {
    if (!args_.is_object()) return nullptr;
    const auto it = args_.find(name);
    return it == args_.end() || it->is_null() ? nullptr : &*it;
  }
  const Json& need(std::string_view name) const {
    const Json* v = find(name);
    if (!v) throw ServiceError("missing argument `" + std::string(name) + "` for `" + op_ + "`");
    return *v;
  }
  [[noreturn]] void mistyped(std::string_view name, std::string_view what) const {
    throw ServiceError("argument `" + std::string(name) + "` for `" + op_ + "` must be " +
                       std::string(what));
  }
  std::string text(std::string_view name) const {
    const Json& v = need(name);
    if (!v.is_string()) mistyped(name, "a text");
    return v.get<std::string>();
  }
  std::string text(std::string_view name, std::string fallback) const {
    return find(name) ? text(name) : std::move(fallback);
  }
  bool flag(std::string_view name, bool fallback) const {
    const Json* v = find(name);
    if (!v) return fallback;
    if (!v->is_boolean()) mistyped(name, "true or false");
    return v->get<bool>();
  }
  std::uint64_t number(std::string_view name) const {
    const Json& v = need(name);
    if (!v.is_number_unsigned() && !v.is_number_integer()) mistyped(name, "a whole number");
    return v.get<std::uint64_t>();
  }
  std::vector<std::string> texts(std::string_view name) const {
    const Json& v = need(name);
    if (!v.is_array()) mistyped(name, "a list of texts");
    std::vector<std::string> out;
    for (const auto& item : v) {
      if (!item.is_string()) mistyped(name, "a list of texts");
      out.push_back(item.get<std::string>());
    }
    return out;
  }
  std::vector<FileFilter> filters() const {
    std::vector<FileFilter> out;
    const Json* v = find("filters");
    if (!v) return out;
    if (!v->is_array()) mistyped("filters", "a list of {name, extensions}");
    for (const auto& f : *v) {
      if (!f.is_object()) mistyped("filters", "a list of {name, extensions}");
      const Args one(f, op_);
      out.push_back({one.text("name", ""), one.texts("extensions")});
    }
    return out;
  }

 private:
  const Json& args_;
  std::string op_;
};

std::string qualified(const std::string& module, const std::string& op) {
  return module + "." + op;
}

std::string namedBaseFolder(const HostServices& s, const std::string& directory) {
  const auto folder = baseFolder(s.folders, s.app.identifier, directory);
  if (!folder) throw ServiceError("unknown base folder `" + directory + "`");
  return *folder;
}

}  // namespace

bool Dispatcher::handle(std::string_view text, std::string_view senderOrigin,
                        std::function<void(std::string)> answer) {
  const Json request = Json::parse(text, nullptr, false);
  if (!request.is_object()) return false;
  const auto key = request.find("key");
  if (key == request.end() || !key->is_string() || !sameSecret(key->get<std::string>(), s_.key)) {
    return false;
  }
  const Json id = request.value("id", Json(nullptr));
  auto reply = [id, answer = std::move(answer)](const Outcome& o) {
    Json out{{"id", id}, {"ok", o.ok}};
    if (o.ok) {
      out["value"] = o.value;
    } else {
      out["error"] = o.error;
    }
    answer(out.dump(-1, ' ', false, Json::error_handler_t::replace));
  };
  if (senderOrigin != s_.origin) {
    reply(
        Outcome::failure("origin `" + std::string(senderOrigin) + "` may not call host services"));
    return true;
  }
  const std::string module = request.value("module", "");
  const std::string op = request.value("op", "");
  const ServiceCheck check = checkService(module, op);
  if (check.verdict != Verdict::Offered) {
    reply(Outcome::failure(check.error));
    return true;
  }
  const Json args = request.value("args", Json::object());
  try {
    perform(module, op, args, reply);
  } catch (const std::exception& e) {
    reply(Outcome::failure(e.what()));
  }
  return true;
}

void Dispatcher::onWorker(std::function<Json()> work, Done done) {
  s_.workers.submit([this, work = std::move(work), done = std::move(done)]() mutable {
    Outcome outcome;
    try {
      outcome = Outcome::success(work());
    } catch (const std::exception& e) {
      outcome = Outcome::failure(e.what());
    }
    s_.mainThread.post([outcome = std::move(outcome), done = std::move(done)]() mutable {
      done(std::move(outcome));
    });
  });
}

void Dispatcher::perform(const std::string& module, const std::string& op, const Json& args,
                         Done done) {
  if (module == "dialog") return dialogService(op, args, std::move(done));
  if (module == "fs") return fsService(op, args, std::move(done));
  if (module == "path") return pathService(op, args, done);
  if (module == "window") return windowService(op, args, done);
  if (module == "event") return eventService(op, args, done);
  if (module == "shell") return shellService(args, std::move(done));
  if (module == "app") {
    if (op == "getName") return done(Outcome::success(s_.app.name));
    if (op == "getVersion") return done(Outcome::success(s_.app.version));
    return done(Outcome::success(s_.app.shellVersion));
  }
  // notification: the page may ask, and is always told no.
  if (op == "requestPermission") return done(Outcome::success("denied"));
  done(Outcome::success(false));
}

void Dispatcher::dialogService(const std::string& op, const Json& args, Done done) {
  const Args a(args, qualified("dialog", op));
  if (op == "open") {
    s_.dialogs.open({a.filters(), a.flag("multiple", false), a.flag("directory", false),
                     a.text("title", ""), a.text("defaultPath", "")},
                    std::move(done));
  } else if (op == "save") {
    s_.dialogs.save({a.filters(), a.text("defaultPath", ""), a.text("title", "")}, std::move(done));
  } else if (op == "message") {
    s_.dialogs.message({a.text("message"), a.text("title", ""), a.text("kind", "info"),
                        a.text("okLabel", "Ok"), ""},
                       [done = std::move(done)](Outcome o) {
                         if (o.ok) o.value = nullptr;
                         done(std::move(o));
                       });
  } else {
    const bool ask = op == "ask";
    s_.dialogs.message(
        {a.text("message"), a.text("title", ""), a.text("kind", "info"),
         a.text("okLabel", ask ? "Yes" : "Ok"), a.text("cancelLabel", ask ? "No" : "Cancel")},
        std::move(done));
  }
}

void Dispatcher::fsService(const std::string& op, const Json& args, Done done) {
  const Args a(args, qualified("fs", op));
  // Every path argument is checked here, on the main thread, before any file is touched.
  const auto fsPath = [&](std::string_view name) {
    std::string path = a.text(name);
    if (hasParentComponent(path)) throw ServiceError(std::string(kTraversalRefusal));
    if (const Json* base = a.find("baseDir")) {
      if (!base->is_string()) a.mistyped("baseDir", "a text");
      path = joinToBase(namedBaseFolder(s_, base->get<std::string>()), path);
    }
    // The file-system scope is "**": every absolute path passes.
    if (!isAbsolutePath(path)) throw ServiceError("the path `" + path + "` is not absolute");
    return path;
  };
  OpenerRule& opener = s_.opener;
  BulkStore& bulk = s_.bulk;
  if (op == "readFile") {
    return onWorker(
        [path = fsPath("path"), &opener, &bulk] {
          auto bytes = readWholeFile(path);
          opener.recordFile(path);
          return Json{{"bulk", bulk.put(std::move(bytes))}};
        },
        std::move(done));
  }
  if (op == "readTextFile") {
    return onWorker(
        [path = fsPath("path"), &opener] {
          const auto bytes = readWholeFile(path);
          opener.recordFile(path);
          return Json(utf8Lossy({reinterpret_cast<const char*>(bytes.data()), bytes.size()}));
        },
        std::move(done));
  }
  if (op == "writeFile") {
    return onWorker(
        [path = fsPath("path"), token = a.text("bulk"), &opener, &bulk] {
          const auto bytes = bulk.take(token);
          if (!bytes)
            throw ServiceError("the bulk token `" + token + "` is unknown, used or expired");
          writeWholeFileAtomically(path, *bytes);
          opener.recordFile(path);
          return Json(nullptr);
        },
        std::move(done));
  }
  if (op == "readDir") {
    return onWorker(
        [path = fsPath("path")] {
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
  if (op == "mkdir") {
    return onWorker(
        [path = fsPath("path"), recursive = a.flag("recursive", false)] {
          createFolder(path, recursive);
          return Json(nullptr);
        },
        std::move(done));
  }
  if (op == "rename") {
    return onWorker(
        [from = fsPath("oldPath"), to = fsPath("newPath")] {
          renamePath(from, to);
          return Json(nullptr);
        },
        std::move(done));
  }
  onWorker([path = fsPath("path")] { return Json(pathExists(path)); }, std::move(done));
}

void Dispatcher::pathService(const std::string& op, const Json& args, const Done& done) {
  const Args a(args, qualified("path", op));
  if (op == "resolveDirectory") {
    const std::string folder = namedBaseFolder(s_, a.text("directory"));
    return done(Outcome::success(joinToBase(folder, a.text("path", ""))));
  }
  if (op == "join") return done(Outcome::success(joinPaths(a.texts("paths"))));
  if (op == "resolve") return done(Outcome::success(resolvePaths(a.texts("paths"))));
  if (op == "normalize") return done(Outcome::success(normalizePath(a.text("path"))));
  if (op == "dirname") return done(Outcome::success(dirnameOf(a.text("path"))));
  if (op == "extname") return done(Outcome::success(extnameOf(a.text("path"))));
  if (op == "basename")
    return done(Outcome::success(basenameOf(a.text("path"), a.text("ext", ""))));
  done(Outcome::success(isAbsolutePath(a.text("path"))));
}

void Dispatcher::windowService(const std::string& op, const Json& args, const Done& done) {
  const Args a(args, qualified("window", op));
  const std::string label = a.text("label", s_.windowLabel);
  if (label != s_.windowLabel) throw ServiceError("window `" + label + "` not found");
  if (op == "setTitle") {
    s_.window.setTitle(a.text("title"));
  } else if (op == "setFocus") {
    s_.window.focus();
  } else if (op == "toggleDevtools") {
    s_.window.toggleDevtools();
  } else if (op == "close") {
    done(Outcome::success());  // answer first: the page goes away with the window
    s_.window.close();
    return;
  } else {
    return done(Outcome::success(s_.window.query(op)));
  }
  done(Outcome::success());
}

void Dispatcher::eventService(const std::string& op, const Json& args, const Done& done) {
  const Args a(args, qualified("event", op));
  if (op == "listen") {
    return done(
        Outcome::success(s_.events.listen(a.text("event"), a.text("label", s_.windowLabel))));
  }
  if (op == "unlisten") {
    s_.events.unlisten(a.number("id"));
    return done(Outcome::success());
  }
  const Json* payload = a.find("payload");
  s_.events.emit(a.text("event"), payload ? *payload : Json(nullptr));
  done(Outcome::success());
}

void Dispatcher::shellService(const Json& args, Done done) {
  const Args a(args, "shell.open");
  const std::string target = a.text("path");
  if (a.find("with")) throw ServiceError("`shell.open` with a named program is not allowed");
  if (!s_.opener.admits(target)) {
    throw ServiceError("the path `" + target + "` failed the opener's pattern " +
                       s_.opener.pattern() +
                       " and is no file or folder that the page wrote or read in this run");
  }
  s_.systemOpener.open(target, std::move(done));
}

}  // namespace kv
