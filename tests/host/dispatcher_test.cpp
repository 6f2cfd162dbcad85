/*
 * Exercises the request dispatcher end to end through the faked Bridge. Each test builds a Bridge,
 * sends a request as JSON or raw text, and pumps the fake main thread until the answer arrives. It
 * then checks the answer's ok, id and error fields, together with what the fake window, dialogs,
 * system opener and bulk store recorded. A table-driven suite replays the shared refusal table.
 * The other tests cover the key and origin checks, argument validation, path rules, bulk-token
 * uploads, base-folder resolution, the opener rule, close-request events and dialogs.
 */
#include "core/dispatcher.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/file_ops.hpp"
#include "fake_platform.hpp"

namespace kv::test {
namespace {

// An answer without an "ok" field counts as a success and yields "(no error)" instead of reading a
// missing "error". An unexpected success therefore shows up as a plain mismatch in the error
// comparison.
std::string errorOf(const Json& answer) {
  return answer.value("ok", true) ? std::string("(no error)") : answer["error"].get<std::string>();
}

// The temporary stream is closed at the end of this statement, so the file is complete before the
// caller reads it. If the file cannot be opened, nothing is written and no error is raised.
void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
}

// The refusal table is shared with the fake host of the browser tests, so that
// both answer every refused or malformed request with the same text.
struct Refusal {
  // The text is a JSON object starting with '{'; the test splices the key in right after that
  // brace.
  std::string request;  // the request's text, without its key
  std::string error;
  // The case's 1-based position in the table, also used as the request's id, so the answer must
  // echo it back.
  std::size_t row = 0;
};

// Lets gtest name a failing parameter by its row and at most the first 120 characters of its
// request, which keeps long requests readable in the test output.
std::ostream& operator<<(std::ostream& out, const Refusal& r) {
  return out << "row " << r.row << " " << r.request.substr(0, 120);
}

// Builds one Refusal per case of the shared table, keeping the table's order.
std::vector<Refusal> sharedRefusals() {
  const Json table = refusalTable();
  std::vector<Refusal> out;
  for (const auto& c : table.at("cases")) {
    // The id is taken from out.size() + 1 before the push_back, so the third case gets id 3 and
    // row 3. The key is left out on purpose.
    const Json request{{"id", out.size() + 1},
                       {"module", c.at("module")},
                       {"op", c.at("op")},
                       {"args", c.at("args")}};
    // requestText turns the lone surrogates that refusalTable read as plain text back into
    // escapes, so the dispatcher sees the same bytes the browser tests send.
    out.push_back({requestText(request), c.at("error"), out.size() + 1});
  }
  return out;
}

class ServiceTableTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(ServiceTableTest, RefusesWithATextThatNamesIt) {
  Bridge bridge;
  const auto& [request, error, row] = GetParam();
  // Drops the leading '{' and puts the key in its place, so the key becomes the object's first
  // member. For example, {"id":1,...} becomes {"key":"<kKey>","id":1,...}.
  const std::string text = R"({"key":")" + std::string(Bridge::kKey) + R"(",)" + request.substr(1);
  const auto answer = bridge.sendText(text);
  // A null answer means handle returned false and the request was dropped without being answered.
  ASSERT_TRUE(answer) << "dropped";
  EXPECT_FALSE((*answer)["ok"]);
  EXPECT_EQ((*answer)["id"], row);
  EXPECT_EQ(errorOf(*answer), error);
  // A refused request must be answered exactly once and must reach neither the window nor the
  // system opener.
  EXPECT_TRUE(bridge.answeredOnce);
  EXPECT_TRUE(bridge.window.calls.empty());
  EXPECT_TRUE(bridge.systemOpener.opened.empty());
}

INSTANTIATE_TEST_SUITE_P(Refused, ServiceTableTest, ::testing::ValuesIn(sharedRefusals()));

// The expected values come from the Bridge's fixed app settings. isFocused answers with the
// query's name only because RecordingWindow::query echoes the name it is given; any label other
// than "main" is refused.
TEST(Dispatcher, AnswersTheOfferedSimpleServices) {
  Bridge bridge;
  EXPECT_EQ(bridge.call("app", "getName")["value"], "KESTROVANE");
  EXPECT_EQ(bridge.call("app", "getVersion")["value"], "0.1.0");
  EXPECT_EQ(bridge.call("notification", "requestPermission")["value"], "denied");
  EXPECT_EQ(bridge.call("notification", "isPermissionGranted")["value"], false);
  EXPECT_EQ(bridge.call("window", "isFocused", {{"label", "main"}})["value"], "isFocused");
  EXPECT_EQ(errorOf(bridge.call("window", "isFocused", {{"label", "other"}})),
            "window `other` not found");
  // answeredOnMain reflects only the last call in this test.
  EXPECT_TRUE(bridge.answeredOnMain);
}

// A missing key, a wrong key and a key that is not text are all dropped, with no answer at all.
TEST(Dispatcher, DropsRequestsWithoutTheRightKey) {
  Bridge bridge;
  EXPECT_EQ(bridge.send({{"id", 1}, {"module", "app"}, {"op", "getName"}}), std::nullopt);
  EXPECT_EQ(bridge.send({{"key", "ffffffffffffffffffffffffffffffff"},
                         {"id", 2},
                         {"module", "app"},
                         {"op", "getName"}}),
            std::nullopt);
  EXPECT_EQ(bridge.send({{"key", 7}, {"id", 3}}), std::nullopt);
  // Text that is not JSON is dropped too; the answer callback fails the test if it ever runs.
  EXPECT_FALSE(bridge.dispatcher.handle("not json", Bridge::kOrigin,
                                        [](std::string) { ADD_FAILURE() << "answered"; }));
}

// A wrong origin is not dropped the way a bad key is: it gets a refusal that still carries the
// request's id.
TEST(Dispatcher, RefusesAnotherOrigin) {
  Bridge bridge;
  const auto answer =
      bridge.send({{"key", Bridge::kKey}, {"id", 9}, {"module", "app"}, {"op", "getName"}},
                  "https://example.com");
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["id"], 9);
  EXPECT_EQ(errorOf(*answer), "origin `https://example.com` may not call host services");
}

// Each kind of bad argument gets its own message: missing, wrong type for a text, wrong type for a
// flag, and a relative path.
TEST(Dispatcher, NamesMissingAndMistypedArguments) {
  Bridge bridge;
  EXPECT_EQ(errorOf(bridge.call("fs", "readFile", Json::object())),
            "missing argument `path` for `fs.readFile`");
  EXPECT_EQ(errorOf(bridge.call("fs", "readFile", {{"path", 5}})),
            "argument `path` for `fs.readFile` must be a text");
  EXPECT_EQ(errorOf(bridge.call("fs", "mkdir", {{"path", "/tmp"}, {"recursive", "yes"}})),
            "argument `recursive` for `fs.mkdir` must be true or false");
  EXPECT_EQ(errorOf(bridge.call("fs", "readFile", {{"path", "relative/file"}})),
            "the path `relative/file` is not absolute");
}

// The "sub" folder is created so that "sub/../escaped.txt" would actually resolve inside the temp
// folder if it were not refused.
TEST(Dispatcher, RefusesParentComponentsBeforeTouchingAnyFile) {
  TempFolder dir;
  Bridge bridge;
  std::filesystem::create_directory(dir.path / "sub");
  const std::string token = bridge.bulk.put({'x'});
  const Json answer =
      bridge.call("fs", "writeFile", {{"path", dir / "sub/../escaped.txt"}, {"bulk", token}});
  EXPECT_EQ(errorOf(answer),
            "cannot traverse directory, rewrite the path without the use of `../`");
  EXPECT_FALSE(std::filesystem::exists(dir.path / "escaped.txt"));
  // Taking the token succeeds only if the refused write left the upload in the store, which shows
  // the path was checked before the upload was consumed.
  EXPECT_TRUE(bridge.bulk.take(token)) << "the refused write must not have used the upload";
  EXPECT_EQ(errorOf(bridge.call("fs", "mkdir", {{"path", dir / "../made"}, {"recursive", true}})),
            std::string(kTraversalRefusal));
  // Checks the parent of the temp folder, where "../made" would have pointed.
  EXPECT_FALSE(std::filesystem::exists(dir.path.parent_path() / "made"));
}

// A name such as "..settings" is an ordinary file name, not a parent component, so it must be
// readable.
TEST(Dispatcher, NamesThatBeginWithTwoDotsAreFiles) {
  TempFolder dir;
  Bridge bridge;
  writeText(dir / "..settings", "hello");
  const Json answer = bridge.call("fs", "readTextFile", {{"path", dir / "..settings"}});
  EXPECT_EQ(answer["value"], "hello");
}

// The bytes include 0 and 255 to show that the upload and the read keep raw binary data intact.
TEST(Dispatcher, WritesAndReadsBackThroughBulkTokens) {
  TempFolder dir;
  Bridge bridge;
  const std::string target = dir / "plan.kestrovane";
  const Json write =
      bridge.call("fs", "writeFile", {{"path", target}, {"bulk", bridge.bulk.put({1, 2, 0, 255})}});
  ASSERT_TRUE(write["ok"]) << write;
  EXPECT_EQ(readWholeFile(target), (std::vector<std::uint8_t>{1, 2, 0, 255}));

  const Json read = bridge.call("fs", "readFile", {{"path", target}});
  ASSERT_TRUE(read["ok"]) << read;
  // readFile answers with a bulk token under value.bulk rather than with the bytes themselves.
  const auto bytes = bridge.bulk.take(read["value"]["bulk"]);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, (std::vector<std::uint8_t>{1, 2, 0, 255}));

  // "nope" was never issued by the store, so it gets the message for an unknown, used or expired
  // token.
  EXPECT_EQ(errorOf(bridge.call("fs", "writeFile", {{"path", target}, {"bulk", "nope"}})),
            "the bulk token `nope` is unknown, used or expired");
}

// The missing parent folder makes both reading and writing fail, and each message names the full
// path plus the system's text.
TEST(Dispatcher, FileErrorsNameThePathAndTheSystemMessage) {
  TempFolder dir;
  Bridge bridge;
  const std::string missing = dir / "missing/plan.kestrovane";
  EXPECT_EQ(errorOf(bridge.call("fs", "readFile", {{"path", missing}})),
            "path: " + missing + ": No such file or directory (os error 2)");
  EXPECT_EQ(
      errorOf(bridge.call("fs", "writeFile", {{"path", missing}, {"bulk", bridge.bulk.put({1})}})),
      "path: " + missing + ": No such file or directory (os error 2)");
}

// The Bridge maps the "localData" base to the temp folder. appLocalData then resolves to that
// folder joined with the app identifier, ending with a separator.
TEST(Dispatcher, LocalDataFolderEndsWithASeparatorAndFolderCreationIsIdempotent) {
  TempFolder dir;
  Bridge bridge(SystemFolders{{{"localData", dir.path.string()}}});
  const Json args{{"directory", "appLocalData"}, {"path", ""}};
  const Json first = bridge.call("path", "resolveDirectory", args);
  EXPECT_EQ(first["value"], dir / "com.kestrovane.app/");
  EXPECT_EQ(bridge.call("path", "resolveDirectory", args)["value"], first["value"]);
  // Because the resolved folder ends with a separator, a file name can be appended to it directly,
  // as the write below does.
  const std::string folder = first["value"];
  // The loop runs twice to show that a recursive mkdir on a folder that already exists still
  // succeeds.
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(bridge.call("fs", "mkdir", {{"path", folder}, {"recursive", true}})["ok"]);
  }
  const Json write =
      bridge.call("fs", "writeFile",
                  {{"path", folder + "kestrovane_print.pdf"}, {"bulk", bridge.bulk.put({'%'})}});
  EXPECT_TRUE(write["ok"]) << write;
  EXPECT_EQ(errorOf(bridge.call("path", "resolveDirectory", {{"directory", "nowhere"}})),
            "unknown base folder `nowhere`");
}

// A file path can be opened only after the page has written it, or, for a folder, after it has
// read a file inside it. An address matching the opener pattern is admitted.
TEST(Dispatcher, OpensOnlyWhatTheRuleAdmits) {
  TempFolder dir;
  Bridge bridge;
  const std::string printed = dir / "kestrovane_print.pdf";
  const std::string project = dir / "project/plan.kestrovane";
  std::filesystem::create_directory(dir.path / "project");
  writeText(project, "zip");

  // Before it is written, the printed file is refused.
  EXPECT_FALSE(bridge.call("shell", "open", {{"path", printed}})["ok"]);
  ASSERT_TRUE(
      bridge.call("fs", "writeFile", {{"path", printed}, {"bulk", bridge.bulk.put({'%'})}})["ok"]);
  EXPECT_TRUE(bridge.call("shell", "open", {{"path", printed}})["ok"]);

  ASSERT_TRUE(bridge.call("fs", "readFile", {{"path", project}})["ok"]);
  EXPECT_TRUE(bridge.call("shell", "open", {{"path", dir / "project"}})["ok"]);
  EXPECT_TRUE(bridge.call("shell", "open", {{"path", "https://example.com/help"}})["ok"]);

  // The pattern needs at least one word character after "mailto:" and then one more character, so
  // the bare "mailto:" fails it.
  const Json refused = bridge.call("shell", "open", {{"path", "mailto:"}});
  EXPECT_NE(errorOf(refused).find("failed the opener's pattern"), std::string::npos);
  EXPECT_FALSE(bridge.call("shell", "open", {{"path", dir / "other.pdf"}})["ok"]);
  EXPECT_EQ(errorOf(bridge.call("shell", "open", {{"path", printed}, {"with", "firefox"}})),
            "`shell.open` with a named program is not allowed");
  // Only the three admitted targets reach the system opener, in the order they were requested, and
  // each is classed as either a path or an address.
  EXPECT_EQ(bridge.systemOpener.opened,
            (std::vector<std::string>{printed, dir / "project", "https://example.com/help"}));
  EXPECT_EQ(bridge.systemOpener.kinds,
            (std::vector<OpenTarget>{OpenTarget::Path, OpenTarget::Path, OpenTarget::Address}));
}

// With no listener, handleCloseRequest returns false, meaning the window may close. Once the page
// listens, the request is turned into one page event carrying the listener's id and a null
// payload.
TEST(Dispatcher, HandsTheCloseRequestToTheListeningPage) {
  Bridge bridge;
  EXPECT_FALSE(bridge.events.handleCloseRequest("main")) << "nobody listens yet: the window closes";
  const Json id =
      bridge.call("event", "listen", {{"event", "close-requested"}, {"label", "main"}})["value"];
  ASSERT_TRUE(id.is_number());
  EXPECT_TRUE(bridge.events.handleCloseRequest("main"));
  ASSERT_EQ(bridge.window.events.size(), 1U);
  EXPECT_EQ(Json::parse(bridge.window.events[0]),
            Json({{"event", "close-requested"}, {"id", id}, {"payload", nullptr}}));

  EXPECT_TRUE(bridge.call("window", "close")["ok"]);
  EXPECT_EQ(bridge.window.calls, std::vector<std::string>{"close"});
  EXPECT_TRUE(bridge.call("event", "unlisten", {{"id", id}})["ok"]);
  // After unlisten, close requests go straight through again.
  EXPECT_FALSE(bridge.events.handleCloseRequest("main"));
}

TEST(Dispatcher, PassesDialogArgumentsAndAnswers) {
  Bridge bridge;
  // Answers are consumed in order, one per dialog call. The null answer stands for a cancelled
  // save dialog.
  bridge.dialogs.answers = {Json("/plans/a.pdf"), Json(nullptr), Json(true)};
  const Json filters = Json::array({{{"name", "Plans"}, {"extensions", {"pdf", "png"}}}});
  EXPECT_EQ(bridge.call("dialog", "open", {{"filters", filters}, {"multiple", false}})["value"],
            "/plans/a.pdf");
  ASSERT_EQ(bridge.dialogs.lastFilters.size(), 1U);
  EXPECT_EQ(bridge.dialogs.lastFilters[0].extensions, (std::vector<std::string>{"pdf", "png"}));
  EXPECT_EQ(bridge.call("dialog", "save", {{"defaultPath", "Untitled.kestrovane"}})["value"],
            nullptr);
  EXPECT_EQ(bridge.dialogs.lastDefaultPath, "Untitled.kestrovane");
  EXPECT_EQ(bridge.call("dialog", "ask",
                        {{"message", "Save?"}, {"title", "Unsaved"}, {"kind", "warning"}})["value"],
            true);
  // The ask dialog fills in Yes and No as its button labels and passes the kind through unchanged.
  EXPECT_EQ(bridge.dialogs.lastMessage.okLabel, "Yes");
  EXPECT_EQ(bridge.dialogs.lastMessage.cancelLabel, "No");
  EXPECT_EQ(bridge.dialogs.lastMessage.kind, "warning");
}

}  // namespace
}  // namespace kv::test
