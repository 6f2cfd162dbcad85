// The neutral host as a backend uses it: the start's switch, the stand-ins
// of the test switch, the page's scheme and the bulk messages, with every
// port of the backend faked.
#include "core/host.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include "core/embedded_pages.hpp"
#include "core/host_config.hpp"
#include "fake_platform.hpp"

namespace kv {
namespace {

using test::ListDialogs;
using test::ListOpener;

// The stand-ins the last start made, and the folder it was given.
struct StandInRecord {
  std::string folder;
  // Not owning: the unique_ptr returned in TestStandIns owns these dialogs, so the pointer is good
  // only while whatever holds that result keeps it.
  ListDialogs* dialogs = nullptr;
};
// A function-local static, so every start in the process writes the same record; each
// makeListStandIns call overwrites it, and a test reads it right after the start it cares about.
StandInRecord& standIns() {
  static StandInRecord record;
  return record;
}
// Ignores the Dialogs it is given and scripts its own, whose answer differs from any answer a test
// gives the backend's own dialogs, so a test can tell which dialogs answered.
TestStandIns makeListStandIns(const std::string& folder, Dialogs&) {
  auto dialogs = std::make_unique<ListDialogs>();
  dialogs->answers = {Json("/scripted/plan.pdf")};
  standIns() = {folder, dialogs.get()};
  return {std::move(dialogs), std::make_unique<ListOpener>()};
}

ShellContext contextWith(MakeTestStandIns make) {
  return {hostConfig(), embedded::pages(), {}, make};
}

// Sets the test switch for one scope.
struct TestSwitch {
  // The destructor unsets the variable rather than restoring an earlier value, so a switch set
  // before the scope is gone after it; the environment is shared by the whole process.
  explicit TestSwitch(const char* folder) { ::setenv(kTestSwitch, folder, 1); }
  ~TestSwitch() { ::unsetenv(kTestSwitch); }
  // Copying is deleted so that only one object ever unsets the variable for a given scope.
  TestSwitch(const TestSwitch&) = delete;
  TestSwitch& operator=(const TestSwitch&) = delete;
};

// A backend with every port faked, and its host.
struct Backend {
  // Members are built in declaration order, so main, dialogs, opener and window already exist when
  // context and then host are constructed from them.
  explicit Backend(const HostStart& start, MakeTestStandIns make = nullptr)
      : context(contextWith(make)),
        host(context, start,
             {.dialogs = dialogs,
              .opener = opener,
              .window = window,
              .mainThread = main,
              .folders = {}}) {}
  // Sends one request as JSON text with kPageOrigin and pumps the faked main thread until the
  // reply lands; returns the text "dropped" when the dispatcher refuses it and "timed out" when
  // pumpUntil gives up, so tests compare against those strings.
  Json call(const std::string& module, const std::string& op, const std::string& key,
            Json args = Json::object()) {
    std::optional<std::string> answer;
    const Json request{{"key", key}, {"id", 1}, {"module", module}, {"op", op}, {"args", args}};
    // A false return means the request was not taken and no answer will come, so waiting would
    // only time out.
    if (!host.dispatcher().handle(request.dump(), kPageOrigin,
                                  [&](std::string text) { answer = std::move(text); })) {
      return "dropped";
    }
    if (!main.pumpUntil([&] { return answer.has_value(); })) return "timed out";
    return Json::parse(*answer);
  }

  // The fakes come before context and host, so they are destroyed after the host that uses them.
  test::PumpedMainThread main;
  ListDialogs dialogs;
  ListOpener opener;
  test::RecordingWindow window;
  ShellContext context;
  Host host;
};

// 32 characters, the same length hostStart gives its own keys.
constexpr const char* kKey = "0123456789abcdef0123456789abcdef";
const HostStart kStart{.origin = std::string(kPageOrigin),
                       .key = kKey,
                       .pageAddress = "app://localhost/index.html",
                       .testFolder = ""};

TEST(HostStart, ReadsTheTestSwitchOnlyWhereItsStandInsCanBeMade) {
  const auto plain = hostStart(contextWith(makeListStandIns));
  EXPECT_EQ(plain.origin, "app://localhost");
  EXPECT_EQ(plain.pageAddress, "app://localhost/index.html");
  EXPECT_EQ(plain.key.size(), 32U);
  // A second start is made just to show that two starts never share a key.
  EXPECT_NE(plain.key, hostStart(contextWith(nullptr)).key) << "a new key for every start";
  EXPECT_FALSE(plain.automation());

  // Stays set to the end of the test, so every later start here sees the switch.
  const TestSwitch on("/tmp/kestrovane-fakes");
  const auto tested = hostStart(contextWith(makeListStandIns));
  EXPECT_EQ(tested.testFolder, "/tmp/kestrovane-fakes");
  EXPECT_TRUE(tested.automation());
  EXPECT_FALSE(hostStart(contextWith(nullptr)).automation())
      << "a program without stand-ins ignores the switch";
  // The second argument replaces the origin, and the page address is that origin with
  // "/index.html" appended.
  EXPECT_EQ(hostStart(contextWith(nullptr), "https://app.localhost").pageAddress,
            "https://app.localhost/index.html");
}

TEST(Host, AnswersDialogsWithTheStandInsOnlyWhileTheSwitchIsOn) {
  Backend real(kStart, makeListStandIns);
  real.dialogs.answers = {Json("/real/plan.pdf")};
  EXPECT_EQ(real.call("dialog", "open", kKey)["value"], "/real/plan.pdf");

  HostStart tested = kStart;
  tested.testFolder = "/tmp/kestrovane-fakes";
  Backend scripted(tested, makeListStandIns);
  scripted.dialogs.answers = {Json("/real/plan.pdf")};
  EXPECT_EQ(scripted.call("dialog", "open", kKey)["value"], "/scripted/plan.pdf");
  EXPECT_EQ(standIns().folder, "/tmp/kestrovane-fakes");
  // The one scripted real answer is still unused, so the backend's dialogs were never asked.
  EXPECT_EQ(scripted.dialogs.answers.size(), 1U) << "the real dialog was not asked";
  // With a wrong key the dispatcher drops the request, so call reports "dropped".
  EXPECT_EQ(scripted.call("dialog", "open", "wrong"), "dropped");
}

TEST(Host, EmitsThePagesEventsThroughTheWindow) {
  Backend b(kStart);
  ASSERT_TRUE(b.call("event", "listen", kKey, {{"event", "close-requested"}})["ok"]);
  // With a listener registered, the close request is handled and turned into exactly one event on
  // the window.
  EXPECT_TRUE(b.host.events().handleCloseRequest("main"));
  EXPECT_EQ(b.window.events.size(), 1U);
}

// One request of the page's scheme, its body in pieces ("!" fails the read).
struct Exchange final : SchemeExchange {
  explicit Exchange(std::vector<std::string> body = {}) : pieces(std::move(body)) {}
  // Records the thread and counts each read. A "!" piece returns -1 without advancing next, so
  // every later read fails too; 0 is returned once all pieces are used.
  std::int64_t readBody(std::uint8_t* into, std::size_t size) override {
    readOn = std::this_thread::get_id();
    ++reads;
    if (next == pieces.size()) return 0;
    if (pieces[next] == "!") return -1;
    const std::string& piece = pieces[next++];
    const auto n = std::min(piece.size(), size);
    std::copy_n(piece.begin(), n, into);
    return static_cast<std::int64_t>(n);
  }
  void respond(HttpAnswer a) override {
    answeredOn = std::this_thread::get_id();
    answer = std::move(a);
  }
  void fail(const std::string& text) override { failure = text; }
  // The answer's body as text, or empty when nothing has answered yet.
  std::string text() const {
    return answer ? std::string(answer->body.begin(), answer->body.end()) : "";
  }

  std::vector<std::string> pieces;
  std::size_t next = 0;
  int reads = 0;
  std::thread::id readOn;
  std::thread::id answeredOn;
  std::optional<HttpAnswer> answer;
  std::string failure;
};

// Pumping covers answers given during serve as well as ones posted later; status 0, which no real
// answer has, comes back when nothing answered.
HttpAnswer serve(Backend& b, SchemeRequest request, std::uint64_t declared,
                 std::shared_ptr<Exchange> exchange) {
  b.host.serve(std::move(request), declared, exchange);
  EXPECT_TRUE(b.main.pumpUntil([&] { return exchange->answer.has_value(); }));
  EXPECT_EQ(exchange->answeredOn, std::this_thread::get_id()) << "answered on the main thread";
  return exchange->answer.value_or(HttpAnswer{.status = 0, .headers = {}, .body = {}});
}

TEST(Host, ServesPageFilesAtOnceAndReadsUploadsOnAWorker) {
  Backend b(kStart);
  const std::string upload = "app://localhost/__bulk/upload";

  auto page = std::make_shared<Exchange>();
  // A page file needs no pumping: its answer is already set when serve returns.
  b.host.serve({"GET", "app://localhost/", "", {}}, 0, page);
  ASSERT_TRUE(page->answer) << "a page file is answered before serve returns";
  EXPECT_EQ(page->answer->status, 200);
  EXPECT_EQ(page->reads, 0);

  auto wrongKey = std::make_shared<Exchange>(std::vector<std::string>{"plan"});
  EXPECT_EQ(serve(b, {"POST", upload, "nope", {}}, 4, wrongKey).status, 403);
  // A wrong key is refused from the request alone, so the body is never touched.
  EXPECT_EQ(wrongKey->reads, 0) << "refused before any of the body is read";

  auto plan = std::make_shared<Exchange>(std::vector<std::string>{"pl", "an"});
  // The pieces "pl" and "an" together are 4 bytes, matching the declared length.
  const HttpAnswer deposited = serve(b, {"POST", upload, kKey, {}}, 4, plan);
  ASSERT_EQ(deposited.status, 200);
  EXPECT_NE(plan->readOn, std::this_thread::get_id()) << "the body is read on a worker";
  auto download = std::make_shared<Exchange>();
  // The upload's answer body is the bulk token, which names the download address.
  const HttpAnswer back =
      serve(b, {"GET", "app://localhost/__bulk/" + plan->text(), "", {}}, 0, download);
  EXPECT_EQ(std::string(back.body.begin(), back.body.end()), "plan");

  // The second read fails, so the upload is answered with 400 and a text saying so.
  auto broken = std::make_shared<Exchange>(std::vector<std::string>{"pl", "!"});
  const HttpAnswer unread = serve(b, {"POST", upload, kKey, {}}, 4, broken);
  EXPECT_EQ(unread.status, 400);
  EXPECT_EQ(broken->text(), "the upload could not be read");
}

TEST(Host, CarriesBulkMessagesOfThePagesOwnDocument) {
  Backend b(kStart);
  // An empty refusal means the sender is allowed; the origin must match exactly, so a longer host
  // sharing the prefix is refused.
  EXPECT_EQ(b.host.senderRefusal("app://localhost"), "");
  EXPECT_EQ(b.host.senderRefusal("app://localhost.evil"),
            "origin `app://localhost.evil` may not call host services");

  // Hands start a callback that stores the reply, then pumps until it arrives; an empty BulkReply
  // stands for no reply.
  auto exchange = [&b](auto start) {
    std::optional<BulkReply> reply;
    start([&reply](BulkReply r) { reply = std::move(r); });
    EXPECT_TRUE(b.main.pumpUntil([&] { return reply.has_value(); }));
    return reply.has_value() ? std::move(*reply) : BulkReply{};
  };
  const BulkReply put = exchange(
      [&](BulkDone done) { b.host.putBulk(kKey, test::uploadFile("plan"), 4, std::move(done)); });
  ASSERT_EQ(put.refusal, "");
  ASSERT_EQ(put.token.size(), 32U);
  const BulkReply taken =
      exchange([&](BulkDone done) { b.host.takeBulk(put.token, std::move(done)); });
  EXPECT_EQ(taken.refusal, "");
  EXPECT_EQ(bytesOf(taken.bytes), (std::vector<std::uint8_t>{'p', 'l', 'a', 'n'}));
  // Taking the same token a second time is refused: a token gives its bytes only once.
  EXPECT_EQ(exchange([&](BulkDone done) { b.host.takeBulk(put.token, std::move(done)); }).refusal,
            "unknown, used or expired bulk token");
  EXPECT_EQ(exchange([&](BulkDone done) {
              b.host.putBulk("wrong", test::uploadFile("plan"), 4, std::move(done));
            }).refusal,
            "wrong key");
}

}  // namespace
}  // namespace kv
