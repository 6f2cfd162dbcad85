// libFuzzer target: one request text through reading, checking and the
// operation table, against the faked platform of the unit tests. Inputs that
// begin with an even byte get the right key in front, so that most of them
// reach the operations. Operations that change files are left out: the fuzzer
// runs on a real file system.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/request.hpp"
#include "fake_platform.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto* bridge = new kv::test::Bridge();  // kept for the whole run
  if (size == 0) return 0;
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string text =
      data[0] % 2 == 0 ? R"({"key":")" + std::string(kv::test::Bridge::kKey) + R"(",)" + body
                       : body;
  const kv::BridgeRequest request = kv::readRequest(text);
  if (request.module == "fs" && request.op != "exists" && request.op != "readDir" &&
      request.op != "readTextFile" && request.op != "readFile") {
    return 0;
  }
  bool answered = false;
  if (bridge->dispatcher.handle(text, kv::test::Bridge::kOrigin,
                                [&](const std::string&) { answered = true; })) {
    bridge->mainThread.pumpUntil([&] { return answered; }, std::chrono::milliseconds(2000));
    if (!answered) __builtin_trap();  // every keyed request gets an answer
  }
  return 0;
}
