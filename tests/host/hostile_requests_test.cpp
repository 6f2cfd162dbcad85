// Requests a hostile or broken page could send: each gets exactly one answer
// that says what is wrong (or, without the right key, none), and none of them
// can crash the host or exhaust its stack.
#include <gtest/gtest.h>

#include <set>

#include "core/operations.hpp"
#include "core/request.hpp"
#include "fake_platform.hpp"

namespace kv::test {
namespace {

// Opens the object with the right key and a comma; the rest supplies the other members and the
// closing brace.
std::string withKey(const std::string& rest) {
  return R"({"key":")" + std::string(Bridge::kKey) + R"(",)" + rest;
}

// nested(3) gives "[[[]]]": levels nested arrays in 2 * levels characters.
std::string nested(std::size_t levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

// name labels the test, text is the raw request, id is the id expected back (null when it cannot
// be read) and error the expected text.
struct HostileCase {
  const char* name;
  std::string text;
  Json id;
  std::string error;
};
// Prints only the name, so failures never print requests that run to megabytes.
std::ostream& operator<<(std::ostream& out, const HostileCase& c) {
  return out << c.name;
}

class HostileRequestTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileRequestTest, GetsOneAnswerThatSaysWhatIsWrong) {
  Bridge bridge;
  const auto& c = GetParam();
  const auto answer = bridge.sendText(c.text);
  ASSERT_TRUE(answer) << "dropped";
  EXPECT_EQ((*answer)["id"], c.id);
  EXPECT_FALSE((*answer)["ok"]);
  EXPECT_EQ((*answer)["error"], c.error);
  // Set by the Bridge, it shows the reply callback ran once and not twice.
  EXPECT_TRUE(bridge.answeredOnce);
}

const std::string kDeep = "the request is nested deeper than 64 levels";

// The depth cases still get their ids back: depth is reported even when the nesting is never
// closed, and only IdAMillionDeep loses its id, because the id itself is too deep. The broken-off
// request still recovers id 11.
INSTANTIATE_TEST_SUITE_P(
    Requests, HostileRequestTest,
    ::testing::Values(
        HostileCase{"ModuleNotText", withKey(R"("id":1,"module":5,"op":"getName","args":{}})"), 1,
                    "the request's `module` must be a text"},
        HostileCase{"OpAList", withKey(R"("id":2,"module":"app","op":[],"args":{}})"), 2,
                    "the request's `op` must be a text"},
        HostileCase{"ArgsNotAnObject", withKey(R"("id":3,"module":"app","op":"getName","args":7})"),
                    3, "the request's `args` must be an object"},
        HostileCase{
            "ArgsSeventyThousandDeep",
            withKey(R"("id":4,"module":"app","op":"getName","args":{"a":)" + nested(70000) + "}}"),
            4, kDeep},
        HostileCase{"ArgsAMillionDeep",
                    withKey(R"("id":5,"module":"app","op":"getName","args":{"a":)" +
                            nested(1000000) + "}}"),
                    5, kDeep},
        HostileCase{"IdAMillionDeep", withKey(R"("id":)" + nested(1000000) + R"(,"module":"app"})"),
                    nullptr, kDeep},
        HostileCase{"DeepAndUnclosed", withKey(R"("id":6,"args":)" + std::string(200000, '{')), 6,
                    kDeep},
        HostileCase{"LongerThanTheLimit",
                    withKey(R"("id":7,"module":"dialog","op":"message","args":{"message":")" +
                            std::string(kMaxRequestBytes, 'x') + R"("}})"),
                    7, "the request is longer than 4194304 bytes"},
        HostileCase{
            "LoneHighSurrogate",
            withKey(R"("id":8,"module":"path","op":"basename","args":{"path":"/a\ud800"}})"), 8,
            "the request holds a text that is not valid Unicode"},
        HostileCase{"LoneLowSurrogateInAKey",
                    withKey(R"("id":9,"module":"app","op":"getName","args":{"\udc01":1}})"), 9,
                    "the request holds a text that is not valid Unicode"},
        HostileCase{"InvalidUtf8Bytes",
                    withKey("\"id\":10,\"module\":\"path\",\"op\":\"basename\",\"args\":{\"path\":"
                            "\"/a\xff\xfe\"}}"),
                    10, "the request holds a text that is not valid Unicode"},
        HostileCase{"BrokenOffAfterTheKey", withKey(R"("id":11,"module":"app","op":)"), 11,
                    "the request is not valid JSON"}));

TEST(HostileRequests, PairedSurrogatesAndEscapedBackslashesAreFine) {
  Bridge bridge;
  EXPECT_EQ(
      (*bridge.sendText(withKey(
          R"("id":1,"module":"path","op":"basename","args":{"path":"/a/\ud83d\ude00.png"}})")))
          ["value"],
      "\xF0\x9F\x98\x80.png");
  EXPECT_EQ(
      (*bridge.sendText(withKey(
          R"("id":2,"module":"path","op":"basename","args":{"path":"/a/x\\ud800"}})")))["value"],
      "x\\ud800");
  // Sixty arrays inside two objects stay within the 64-level limit and are answered normally.
  const Json shallow = *bridge.sendText(withKey(
      R"("id":3,"module":"event","op":"emit","args":{"event":"e","payload":)" + nested(60) + "}}"));
  EXPECT_TRUE(shallow["ok"]) << shallow;
}

// A missing key, a wrong key (even with very deep args), a key nested in args, an array at the top
// and a key that is not valid Unicode all get no answer at all.
TEST(HostileRequests, WithoutTheRightKeyNothingIsAnswered) {
  Bridge bridge;
  EXPECT_EQ(bridge.sendText(R"({"id":1,"module":5})"), std::nullopt);
  EXPECT_EQ(bridge.sendText(R"({"key":"nope","id":1,"args":)" + nested(100000) + "}"),
            std::nullopt);
  EXPECT_EQ(bridge.sendText(R"({"id":1,"args":{"key":")" + std::string(Bridge::kKey) + R"("}})"),
            std::nullopt)
      << "only the top-level key counts";
  EXPECT_EQ(bridge.sendText(R"(["key",")" + std::string(Bridge::kKey) + R"("])"), std::nullopt);
  EXPECT_EQ(bridge.sendText(R"({"key":"\ud800","id":1})"), std::nullopt);
}

// The operation table is the one list of what is offered and refused.
TEST(OperationTable, OffersExactlyTheDocumentedOperations) {
  // Keyed by module; an entry without a handler counts as refused rather than offered.
  std::map<std::string, std::set<std::string>> offered;
  std::map<std::string, std::set<std::string>> refused;
  std::set<std::string> seen;
  for (const auto& o : operations()) {
    const std::string name = std::string(o.module) + "." + std::string(o.op);
    // insert returns false for a name already seen, so each module and op pair may appear only
    // once.
    EXPECT_TRUE(seen.insert(name).second) << name << " is listed twice";
    (o.handler ? offered : refused)[std::string(o.module)].insert(std::string(o.op));
  }
  using Ops = std::set<std::string>;
  EXPECT_EQ(offered["dialog"], (Ops{"open", "save", "message", "ask", "confirm"}));
  EXPECT_EQ(offered["fs"],
            (Ops{"readFile", "readTextFile", "writeFile", "readDir", "mkdir", "rename", "exists"}));
  EXPECT_EQ(refused["fs"], (Ops{"copyFile", "remove", "removeDir"}));
  EXPECT_EQ(offered["path"], (Ops{"resolveDirectory", "join", "normalize", "resolve", "dirname",
                                  "extname", "basename", "isAbsolute"}));
  // Window operations are only counted, not named one by one.
  EXPECT_EQ(offered["window"].size(), 24U);
  EXPECT_EQ(refused["window"].size(), 31U);
  EXPECT_EQ(offered["event"], (Ops{"listen", "unlisten", "emit"}));
  EXPECT_EQ(offered["app"], (Ops{"getName", "getVersion", "getShellVersion"}));
  EXPECT_EQ(refused["app"], (Ops{"show", "hide"}));
  EXPECT_EQ(offered["shell"], (Ops{"open"}));
  EXPECT_EQ(refused["shell"], (Ops{"execute", "spawn", "stdinWrite", "kill", "sidecar"}));
  EXPECT_EQ(offered["notification"], (Ops{"requestPermission", "isPermissionGranted"}));
  EXPECT_EQ(refused["notification"], (Ops{"notify"}));
  // Exactly eight modules offer something; modules outside the table are checked next.
  EXPECT_EQ(offered.size(), 8U);
  // Every absent module is refused by name, whatever op is asked.
  for (const auto module : absentModules()) {
    EXPECT_EQ(lookUpOperation(module, "anything").refusal,
              "module `" + std::string(module) + "` is not enabled");
  }
}

TEST(OperationTable, EveryOfferedOperationAnswersOnceWhateverItsArguments) {
  // Arguments of every wrong kind: each call is answered once (a value or a
  // text), never dropped and never answered twice.
  const std::vector<Json> argSets{Json::object(),
                                  {{"path", 5}, {"paths", "x"}, {"label", 1}, {"id", -1}},
                                  {{"path", ""}, {"filters", {1}}, {"event", ""}, {"title", ""}},
                                  {{"path", "/"}, {"paths", Json::array()}, {"with", nullptr}}};
  // Refused entries are in operations() too, so they are also checked to answer once; only window
  // close and setFocus are skipped.
  for (const auto& o : operations()) {
    if (o.module == "window" && (o.op == "close" || o.op == "setFocus")) continue;
    // A fresh Bridge for each operation keeps state from one operation out of the next.
    Bridge bridge;
    for (const auto& args : argSets) {
      const Json answer = bridge.call(std::string(o.module), std::string(o.op), args);
      EXPECT_TRUE(answer.is_object()) << o.module << "." << o.op << " " << args << ": " << answer;
      EXPECT_TRUE(bridge.answeredOnce) << o.module << "." << o.op;
    }
  }
}

}  // namespace
}  // namespace kv::test
