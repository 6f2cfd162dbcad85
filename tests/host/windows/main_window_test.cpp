// The window "main" and the questions, in this process under a display: its
// size and limits, the close request, title, focus, the main thread's queue,
// and a task dialog answered by its buttons.
#include "win32/main_window.hpp"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <objbase.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "core/embedded_pages.hpp"
#include "core/windows_paths.hpp"
#include "win32/dialogs.hpp"
#include "win32/main_thread.hpp"

namespace kv::win32 {
namespace {

using namespace std::chrono_literals;

// Dispatches this thread's messages until `done` holds or time is up. The
// window's end posts WM_QUIT, which is taken here like any other message.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
  // Returns true as soon as `done` holds, so a condition that is already true succeeds even with
  // no time left. Each round empties the whole queue with PM_REMOVE and then sleeps 5 ms so the
  // wait does not spin. With a condition that never holds, as SetUp and TearDown pass, the call is
  // simply a timed pump that returns false.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    // The deadline is checked before pumping, so no round starts once the limit has passed.
    if (std::chrono::steady_clock::now() > end) return false;
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

class MainWindowTest : public ::testing::Test {
 protected:
  // COM is set up first and torn down last, in the reverse order of TearDown. The main-thread
  // singleton is obtained on this thread before the window is made and started.
  void SetUp() override {
    // The shell's file dialogs are COM objects of this single-threaded apartment.
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    Win32MainThread::instance();
    window_ = std::make_unique<MainWindow>(hostConfig().window, embedded::windowIconPng());
    window_->start(events_);
    // Gives the new window 100 ms of dispatching, so its first messages have run before any test
    // looks at it.
    pumpUntil([] { return false; }, 100ms);
  }
  // The window is destroyed before the final pump, so the messages its end posts are drained
  // before COM is uninitialised.
  void TearDown() override {
    window_.reset();
    pumpUntil([] { return false; }, 50ms);
    ::CoUninitialize();
  }
  // Gives the expected size in device pixels at the window's own DPI, so size checks hold at any
  // display scaling.
  int scaled(int logical) const {
    return devicePixels(logical, ::GetDpiForWindow(window_->handle()));
  }

  // Declared before events_, so it is built before the hub's callback can reach it and destroyed
  // after it.
  std::vector<std::string> delivered_;
  // Each detail string the hub sends to the page is appended to delivered_, in order.
  EventHub events_{[this](const std::string& detail) { delivered_.push_back(detail); }};
  // Held by unique_ptr so TearDown can destroy the window at a chosen point, and tests can still
  // ask alive() after it has closed.
  std::unique_ptr<MainWindow> window_;
};

TEST_F(MainWindowTest, OpensCentredAt1200By800WithItsTitleIconAndFrame) {
  EXPECT_EQ(window_->query("innerSize"), Json({{"width", scaled(1200)}, {"height", scaled(800)}}));
  EXPECT_EQ(window_->query("title"), "KESTROVANE");
  // Centring is checked against the work area of the primary display, without the taskbar. Margins
  // may differ by 1 pixel when the leftover space is odd: for a work area 1921 wide and a window
  // 1216 wide, the margins are 352 and 353.
  RECT outer{};
  ::GetWindowRect(window_->handle(), &outer);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  ::GetMonitorInfoW(::MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& area = monitor.rcWork;
  EXPECT_NEAR(outer.left - area.left, area.right - outer.right, 1);
  EXPECT_NEAR(outer.top - area.top, area.bottom - outer.bottom, 1);
  // WM_GETICON answers a non-zero handle only when that icon size was set, so both the big and the
  // small icon must be present.
  EXPECT_NE(::SendMessageW(window_->handle(), WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_NE(::SendMessageW(window_->handle(), WM_GETICON, ICON_SMALL, 0), 0);
  wchar_t type[64] = {};
  ::GetClassNameW(window_->handle(), type, 64);
  EXPECT_STREQ(type, kMainWindowClass);
  // The `<< query` names which query failed.
  for (const char* query : {"isResizable", "isMaximizable", "isMinimizable", "isClosable",
                            "isDecorated", "isVisible"}) {
    EXPECT_EQ(window_->query(query), true) << query;
  }
  for (const char* query : {"isFullscreen", "isMinimized", "isMaximized"}) {
    EXPECT_EQ(window_->query(query), false) << query;
  }
}

TEST_F(MainWindowTest, CannotBeMadeSmallerThan800By600AndHasNoUpperLimit) {
  const HWND w = window_->handle();
  ::SetWindowPos(w, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
  // Asking for an outer 300 by 200 is clamped, so the inner size stops at the 800 by 600 minimum.
  EXPECT_EQ(window_->query("innerSize"), Json({{"width", scaled(800)}, {"height", scaled(600)}}));
  ::SetWindowPos(w, nullptr, 0, 0, 1500, 950, SWP_NOMOVE | SWP_NOZORDER);
  const Json larger = window_->query("innerSize");
  EXPECT_GT(larger["width"].get<int>(), scaled(1200));
  EXPECT_GT(larger["height"].get<int>(), scaled(800));
}

TEST_F(MainWindowTest, AUserCloseGoesToThePageWhileItListens) {
  // listen returns the listener id, which must come back inside the delivered event.
  const auto id = events_.listen(std::string(kCloseRequested), "main");
  ::SendMessageW(window_->handle(), WM_CLOSE, 0, 0);
  // SendMessageW runs the close handling before it returns. The window is still alive, and the
  // request has already been delivered once with a null payload.
  EXPECT_TRUE(window_->alive());
  ASSERT_EQ(delivered_.size(), 1u);
  EXPECT_EQ(Json::parse(delivered_[0]),
            Json({{"event", "close-requested"}, {"id", id}, {"payload", nullptr}}));
  // The page stops listening: the next close closes.
  events_.unlisten(id);
  ::SendMessageW(window_->handle(), WM_CLOSE, 0, 0);
  // With no listener left, the same WM_CLOSE destroys the window, and no second event is
  // delivered.
  EXPECT_FALSE(window_->alive());
  EXPECT_EQ(delivered_.size(), 1u);
}

TEST_F(MainWindowTest, AUserCloseClosesAtOnceWithoutAListenerOfThisWindow) {
  // Only a close-requested listener of this window holds the close. One for another window, or one
  // for another event of this window, does not.
  events_.listen(std::string(kCloseRequested), "another");
  events_.listen("file-dropped", "main");
  ::SendMessageW(window_->handle(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(window_->alive());
  EXPECT_TRUE(delivered_.empty());
}

TEST_F(MainWindowTest, ThePagesCloseClosesWithoutACloseRequest) {
  events_.listen(std::string(kCloseRequested), "main");
  // close() from the page skips the close request, even while a listener waits for one.
  window_->close();
  EXPECT_FALSE(window_->alive());
  EXPECT_TRUE(delivered_.empty());
  // Once the window is gone, a query throws instead of answering.
  EXPECT_THROW(window_->query("title"), std::runtime_error);
}

TEST_F(MainWindowTest, TakesAnyTitleAndFocus) {
  // The title is returned byte for byte as it was set, escaped non-ASCII bytes included.
  window_->setTitle("Pl\xc3\xa4ne \xe2\x80\x93 KESTROVANE");
  EXPECT_EQ(window_->query("title"), "Pl\xc3\xa4ne \xe2\x80\x93 KESTROVANE");
  ::ShowWindow(window_->handle(), SW_MINIMIZE);
  EXPECT_EQ(window_->query("isMinimized"), true);
  window_->focus();
  // focus() restores a minimized window at once. Gaining the focus can take further messages, so
  // that part is waited for with pumpUntil.
  EXPECT_EQ(window_->query("isMinimized"), false);
  EXPECT_TRUE(pumpUntil([&] { return window_->query("isFocused") == true; }));
}

TEST_F(MainWindowTest, TheFocusWorkersRequestReachesTheWindowOnTheMainThread) {
  // The no-op deleter lets the handle share the window without deleting it, since window_ still
  // owns it.
  auto shared = std::shared_ptr<MainWindow>(window_.get(), [](MainWindow*) {});
  MainWindowHandle handle(shared);
  ::ShowWindow(window_->handle(), SW_MINIMIZE);
  // The worker is joined, so the request has been made before the check. Until this thread pumps,
  // the window stays minimized.
  std::thread([&handle] { handle.requestFocus(); }).join();
  EXPECT_EQ(window_->query("isMinimized"), true);  // posted, not yet run
  EXPECT_TRUE(pumpUntil([&] { return window_->query("isMinimized") == false; }));
}

// All 50 tasks are posted from one worker, yet each must run only when this thread pumps, in the
// order posted, on main.threadId(). The vectors are touched only by the tasks, which all run on
// the one thread.
TEST(MainThreadTest, RunsPostedTasksOnTheMainThreadInOrder) {
  auto& main = Win32MainThread::instance();
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  std::thread([&] {
    for (int i = 0; i < 50; ++i) {
      main.post([&order, &threads, i] {
        order.push_back(i);
        threads.push_back(std::this_thread::get_id());
      });
    }
  }).join();
  ASSERT_TRUE(pumpUntil([&] { return order.size() == 50; }));
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
  for (const auto id : threads) EXPECT_EQ(id, main.threadId());
}

TEST(MainThreadTest, ATaskThatThrowsEndsTheLoopAndItsErrorComesOutAfterwards) {
  auto& main = Win32MainThread::instance();
  bool later = false;
  // The second task is queued behind the throwing one. It does not run in this loop, only in the
  // later pump.
  main.post([] { throw StartError("the web view has no settings"); });
  main.post([&later] { later = true; });
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
  // The failure's quit carries exit code 1 in wParam.
  EXPECT_EQ(message.wParam, 1u);
  try {
    main.rethrowFailure();
    ADD_FAILURE() << "no failure came out";
  } catch (const StartError& e) {
    EXPECT_STREQ(e.what(), "the web view has no settings");
  }
  // The stored failure is cleared by the first rethrow, so a second call throws nothing.
  EXPECT_NO_THROW(main.rethrowFailure());  // once only
  EXPECT_TRUE(pumpUntil([&] { return later; }));
}

// Presses a button of the task dialog titled `title` once it is shown, and
// reports the dialog's owner.
std::thread pressWhenShown(const wchar_t* title, int button, std::atomic<HWND>& owner) {
  // Polls for up to 2000 × 10 ms, about 20 s. The owner is stored before the click, and if the
  // dialog never appears, the thread ends with owner still null and nothing pressed. The button is
  // pressed from this separate thread while the test thread is inside dialogs.message.
  return std::thread([title, button, &owner] {
    for (int i = 0; i < 2000; ++i) {
      if (HWND dialog = ::FindWindowW(L"#32770", title)) {
        owner = ::GetWindow(dialog, GW_OWNER);
        ::SendMessageW(dialog, TDM_CLICK_BUTTON, button, 0);
        return;
      }
      std::this_thread::sleep_for(10ms);
    }
  });
}

// kind picks the dialog's icon, button is the id pressed, and answer is the value the outcome must
// carry.
struct QuestionCase {
  const char* kind;
  int button;
  bool answer;
};

// Built on the window fixture, so the question has a real window to be owned by.
class QuestionTest : public MainWindowTest, public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(QuestionTest, IsAnsweredByItsButtonsOverTheWindow) {
  Win32Dialogs dialogs([this] { return window_->handle(); });
  // Atomic because the pressing thread writes it while this thread waits.
  std::atomic<HWND> owner = nullptr;
  auto presser = pressWhenShown(L"Unsaved changes", GetParam().button, owner);
  std::optional<Outcome> answer;
  dialogs.message({"Discard the changes?", "Unsaved changes", GetParam().kind, "Yes", "No"},
                  [&](Outcome o) { answer = std::move(o); });
  presser.join();
  ASSERT_TRUE(answer.has_value());
  ASSERT_TRUE(answer->ok) << answer->error;
  // IDYES answers true and IDNO answers false, whatever the kind.
  EXPECT_EQ(answer->value, GetParam().answer);
  // The dialog must be owned by the window that Win32Dialogs was given.
  EXPECT_EQ(owner.load(), window_->handle());
}

INSTANTIATE_TEST_SUITE_P(Kinds, QuestionTest,
                         ::testing::Values(QuestionCase{"warning", IDYES, true},
                                           QuestionCase{"warning", IDNO, false},
                                           QuestionCase{"info", IDNO, false},
                                           QuestionCase{"error", IDYES, true}));

// A folder of its own under the system's temporary folder, removed after the test.
class ScratchFolder {
 public:
  // The process id in the name keeps concurrent test processes apart. Two folders in one process
  // would share the path.
  ScratchFolder() {
    wchar_t temp[MAX_PATH + 1];
    ::GetTempPathW(MAX_PATH + 1, temp);
    path_ = std::filesystem::path(temp) /
            ("kestrovane-dialogs-" + std::to_string(::GetCurrentProcessId()));
    std::filesystem::create_directories(path_);
  }
  // Neither copied nor moved, so exactly one object removes the folder.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ScratchFolder(ScratchFolder&&) = delete;
  ScratchFolder& operator=(ScratchFolder&&) = delete;
  ~ScratchFolder() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
  }
  // Names a file inside the folder as UTF-8 without creating it.
  std::string file(const char* name) const { return narrowText((path_ / name).wstring()); }

 private:
  std::filesystem::path path_;
};

// The file dialog's visible text field (its file name), or nothing yet.
HWND nameField(HWND dialog) {
  // Returns the first visible Edit child. Returning FALSE stops the enumeration there, and hidden
  // Edits are passed over. The answer is nullptr while the dialog has none.
  HWND field = nullptr;
  ::EnumChildWindows(
      dialog,
      [](HWND child, LPARAM found) -> BOOL {
        wchar_t type[32] = {};
        ::GetClassNameW(child, type, 32);
        if (std::wstring(type) != L"Edit" || !::IsWindowVisible(child)) return TRUE;
        *reinterpret_cast<HWND*>(found) = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&field));
  return field;
}

// Types `name` into the file dialog titled `title` once it is shown (when
// `name` is given) and presses its OK button, again while the dialog is still
// setting itself up; a dialog that never takes the answer is cancelled, so
// that the test ends.
std::thread acceptWhenShown(const wchar_t* title, std::wstring name) {
  return std::thread([title, name] {
    for (int i = 0; i < 2000; ++i) {
      HWND dialog = ::FindWindowW(L"#32770", title);
      // A dialog that exists but is not yet visible is still being set up, so the search goes on.
      if (!dialog || !::IsWindowVisible(dialog)) {
        std::this_thread::sleep_for(10ms);
        continue;
      }
      // Up to 20 attempts. Each one types the name if one is given, then posts OK and waits up to
      // 50 × 10 ms for the dialog to go. An empty name keeps the name the dialog proposed.
      for (int attempt = 0; attempt < 20 && ::IsWindow(dialog); ++attempt) {
        if (HWND field = nameField(dialog); field && !name.empty()) {
          ::SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
        }
        ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        for (int j = 0; j < 50 && ::IsWindow(dialog); ++j) std::this_thread::sleep_for(10ms);
      }
      // Cancelling ends a dialog that ignored every OK, so the test's call returns.
      if (::IsWindow(dialog)) ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
      return;
    }
  });
}

// OK is pressed without typing, so the answer is the proposed name with the first filter's
// extension appended.
TEST_F(MainWindowTest, TheSaveDialogProposesTheNameAndAddsTheFiltersExtension) {
  const ScratchFolder folder;
  Win32Dialogs dialogs([this] { return window_->handle(); });
  auto accepter = acceptWhenShown(L"Save the plan", L"");
  std::optional<Outcome> answer;
  dialogs.save({{{"Kestrovane Project", {"kestrovane"}}}, folder.file("plan"), "Save the plan"},
               [&](Outcome o) { answer = std::move(o); });
  accepter.join();
  ASSERT_TRUE(answer.has_value());
  ASSERT_TRUE(answer->ok) << answer->error;
  EXPECT_EQ(answer->value, folder.file("plan.kestrovane"));
}

TEST_F(MainWindowTest, TheOpenDialogAnswersTheChosenFile) {
  const ScratchFolder folder;
  const std::string chosen = folder.file("site.kestrovane");
  // widePath lets the file be written even when the temporary path holds non-ASCII characters. The
  // file must exist for the open dialog to accept it.
  std::ofstream(std::filesystem::path(widePath(chosen))) << "{}";
  Win32Dialogs dialogs([this] { return window_->handle(); });
  auto accepter = acceptWhenShown(L"Open a plan", L"site.kestrovane");
  std::optional<Outcome> answer;
  dialogs.open({{{"Kestrovane Project", {"kestrovane"}}},
                false,
                false,
                "Open a plan",
                narrowText(std::filesystem::path(widePath(chosen)).parent_path().wstring())},
               [&](Outcome o) { answer = std::move(o); });
  accepter.join();
  ASSERT_TRUE(answer.has_value());
  ASSERT_TRUE(answer->ok) << answer->error;
  EXPECT_EQ(answer->value, chosen);
}

}  // namespace
}  // namespace kv::win32
