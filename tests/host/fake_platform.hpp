#pragma once
// Stand-ins for a backend, so the dispatcher runs without a window: a main
// thread that the test pumps, a window that records what it was asked, and
// dialogs that answer from a list.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/dispatcher.hpp"
#include "core/random.hpp"
#include "core/shared_bytes.hpp"

namespace kv::test {

class PumpedMainThread final : public MainThread {
 public:
  void post(std::function<void()> task) override {
    {
      const std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    wake_.notify_all();
  }
  // Runs posted tasks on the calling ("main") thread until `until` holds.
  bool pumpUntil(const std::function<bool()>& until,
                 std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!until()) {
      std::unique_lock lock(mutex_);
      if (!wake_.wait_until(lock, deadline, [&] { return !tasks_.empty(); })) return false;
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
};

class RecordingWindow final : public WindowPort {
 public:
  Json query(std::string_view name) override { return std::string(name); }
  void setTitle(const std::string& t) override { calls.push_back("setTitle " + t); }
  void focus() override { calls.push_back("focus"); }
  void close() override { calls.push_back("close"); }
  void toggleDevtools() override { calls.push_back("toggleDevtools"); }
  void emitToPage(const std::string& detail) override { events.push_back(detail); }
  std::vector<std::string> calls;
  std::vector<std::string> events;
};

class ListDialogs final : public Dialogs {
 public:
  void open(const OpenDialogOptions& o, Done done) override {
    lastFilters = o.filters;
    done(Outcome::success(next()));
  }
  void save(const SaveDialogOptions& o, Done done) override {
    lastDefaultPath = o.defaultPath;
    done(Outcome::success(next()));
  }
  void message(const MessageOptions& o, Done done) override {
    lastMessage = o;
    done(Outcome::success(next()));
  }
  Json next() {
    Json v = answers.empty() ? Json(nullptr) : answers.front();
    if (!answers.empty()) answers.erase(answers.begin());
    return v;
  }
  std::vector<Json> answers;
  std::vector<FileFilter> lastFilters;
  std::string lastDefaultPath;
  MessageOptions lastMessage;
};

class ListOpener final : public SystemOpener {
 public:
  void open(const std::string& target, OpenTarget kind, Done done) override {
    opened.push_back(target);
    kinds.push_back(kind);
    done(Outcome::success());
  }
  std::vector<std::string> opened;
  std::vector<OpenTarget> kinds;
};

// tests/host/bridge_refusals.json, shared with the fake host of the browser
// tests. The JSON library refuses escaped lone surrogates, which is what one
// row is about: they are read as plain text here, and `requestText` restores
// them in the text of a request built from a row.
inline Json refusalTable() {
  std::ifstream in(std::filesystem::path(KESTROVANE_SOURCE_DIR) /
                   "tests/host/bridge_refusals.json");
  const std::string raw{std::istreambuf_iterator<char>(in), {}};
  static const std::regex escaped(R"(\\u(d[89a-f][0-9a-f]{2}))", std::regex::icase);
  return Json::parse(std::regex_replace(raw, escaped, R"(\\u$1)"));
}
inline std::string requestText(const Json& request) {
  static const std::regex dumped(R"(\\\\u(d[89a-f][0-9a-f]{2}))", std::regex::icase);
  return std::regex_replace(request.dump(), dumped, R"(\u$1)");
}

// A temporary folder, removed again at the end of the test.
struct TempFolder {
  TempFolder()
      : path(std::filesystem::temp_directory_path() /
             ("kestrovane-test-" + randomKey().substr(0, 12))) {
    std::filesystem::create_directory(path);
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
  std::string operator/(const std::string& name) const { return (path / name).string(); }
  std::filesystem::path path;
};

// An in-memory file holding `bytes` as the web process sends an upload: its
// size sealed, and with `sealContent` its bytes too.
inline Fd uploadFile(std::string_view bytes, bool sealContent = true) {
  Fd fd = newSharedFile();
  if (::write(fd.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    throw std::runtime_error("the upload's bytes could not be written");
  }
  sealSharedFile(fd.get(), sealContent);
  return fd;
}

// A dispatcher with every part faked; `call` sends one request and waits for its answer.
struct Bridge {
  static constexpr const char* kKey = "0123456789abcdef0123456789abcdef";
  static constexpr const char* kOrigin = "app://localhost";

  explicit Bridge(SystemFolders folders = {})
      : services{.app = {"KESTROVANE", "0.1.0", "0.1.0", "com.kestrovane.app"},
                 .origin = kOrigin,
                 .key = kKey,
                 .windowLabel = "main",
                 .folders = std::move(folders),
                 .opener = opener,
                 .bulk = bulk,
                 .workers = workers,
                 .mainThread = mainThread,
                 .dialogs = dialogs,
                 .systemOpener = systemOpener,
                 .window = window,
                 .events = events} {}

  // The answer as JSON, or nullopt when the request was dropped.
  std::optional<Json> send(const Json& request, std::string_view origin = kOrigin) {
    return sendText(request.dump(), origin);
  }
  std::optional<Json> sendText(const std::string& text, std::string_view origin = kOrigin) {
    std::optional<std::string> answer;
    const auto mainId = std::this_thread::get_id();
    bool onMain = true;
    int answers = 0;
    const bool accepted = dispatcher.handle(text, origin, [&](std::string t) {
      onMain = std::this_thread::get_id() == mainId;
      answer = std::move(t);
      ++answers;
    });
    if (!accepted) return std::nullopt;
    if (!mainThread.pumpUntil([&] { return answer.has_value(); })) return Json("timed out");
    answeredOnMain = onMain;
    answeredOnce = answers == 1;
    return Json::parse(*answer);
  }
  Json call(const std::string& module, const std::string& op, Json args = Json::object()) {
    return *send({{"key", kKey}, {"id", ++lastId}, {"module", module}, {"op", op}, {"args", args}});
  }

  OpenerRule opener{R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)"};
  BulkStore bulk;
  WorkerPool workers{2};
  PumpedMainThread mainThread;
  ListDialogs dialogs;
  ListOpener systemOpener;
  RecordingWindow window;
  EventHub events{[this](const std::string& d) { window.emitToPage(d); }};
  HostServices services;
  Dispatcher dispatcher{services};
  int lastId = 0;
  bool answeredOnMain = false;
  bool answeredOnce = false;
};

}  // namespace kv::test
