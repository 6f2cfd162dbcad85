/*
 * Tests the bulk byte store, the app scheme router, the upload body reader and the share that
 * hands in-memory files in and out. The Router fixture wires a SchemeRouter to the embedded pages,
 * its own BulkStore and the key "k3y". Pieces feeds readUploadBody a body piece by piece, and
 * putError turns a BulkShare refusal into its message. Tokens are checked for single use, expiry
 * and capacity, routes for keys, methods and statuses, and uploads for size limits and sealing.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/bulk_share.hpp"
#include "core/bulk_store.hpp"
#include "core/embedded_pages.hpp"
#include "core/file_ops.hpp"
#include "core/host_config.hpp"
#include "core/random.hpp"
#include "core/scheme_router.hpp"
#include "core/upload_body.hpp"
#include "fake_platform.hpp"

namespace kv {
namespace {

TEST(BulkStore, TokensAreSingleUseAndExpire) {
  BulkStore store;
  const auto token = store.put({1, 2, 3});
  EXPECT_EQ(token.size(), 32U);
  // Even an empty deposit gets a token of its own.
  EXPECT_NE(store.put({}), token);
  EXPECT_EQ(store.take(token), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(store.take(token), std::nullopt);

  // A lifetime of zero makes every deposit expire at once.
  BulkStore shortLived(std::chrono::milliseconds(0));
  const auto gone = shortLived.put({9});
  EXPECT_EQ(shortLived.take(gone), std::nullopt);
}

TEST(BulkStore, HoldsAtMostItsCapacityDroppingTheOldestFirst) {
  BulkStore store(std::chrono::seconds(60), 3);
  std::vector<std::string> tokens;
  for (std::uint8_t i = 0; i < 5; ++i) tokens.push_back(store.put({i}));
  // With a capacity of three after five deposits, the two oldest are gone; the other three can be
  // taken in any order.
  EXPECT_EQ(store.take(tokens[0]), std::nullopt);
  EXPECT_EQ(store.take(tokens[1]), std::nullopt);
  EXPECT_EQ(store.take(tokens[2]), (std::vector<std::uint8_t>{2}));
  EXPECT_EQ(store.take(tokens[4]), (std::vector<std::uint8_t>{4}));
  EXPECT_EQ(store.take(tokens[3]), (std::vector<std::uint8_t>{3}));
}

struct Router {
  BulkStore bulk;
  SchemeRouter router{embedded::pages(),
                      {.origin = "app://localhost",
                       .configuredPolicy = hostConfig().securityPolicy,
                       .nonce = randomU64,
                       .log = nullptr},
                      bulk,
                      "k3y"};
  // The arguments fill a SchemeRequest in the order method, address, key, body, and GET requests
  // pass neither key nor body.
  HttpAnswer send(std::string method, std::string uri, std::string key = "",
                  std::vector<std::uint8_t> body = {}) {
    return router.answer({std::move(method), std::move(uri), std::move(key), std::move(body)});
  }
};

TEST(SchemeRouter, UploadsNeedTheKeyAndDownloadsAreOneOff) {
  Router r;
  EXPECT_TRUE(r.router.wantsBody("POST", "app://localhost/__bulk/upload"));
  EXPECT_FALSE(r.router.wantsBody("GET", "app://localhost/__bulk/upload"));
  // Only the router's own key, "k3y", is accepted: another key gets 403, and a GET to the upload
  // address gets 405.
  EXPECT_EQ(r.send("POST", "app://localhost/__bulk/upload", "wrong", {1}).status, 403);
  EXPECT_EQ(r.send("GET", "app://localhost/__bulk/upload").status, 405);

  const auto up = r.send("POST", "app://localhost/__bulk/upload", "k3y", {7, 8});
  ASSERT_EQ(up.status, 200);
  // The answer's body is the token of the new deposit.
  const std::string token(up.body.begin(), up.body.end());
  EXPECT_EQ(r.bulk.take(token), (std::vector<std::uint8_t>{7, 8}));

  const auto down = r.bulk.put({0, 255});
  const auto first = r.send("GET", "app://localhost/__bulk/" + down);
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(first.body, (std::vector<std::uint8_t>{0, 255}));
  // The first download used the token, so it no longer exists.
  EXPECT_EQ(r.send("GET", "app://localhost/__bulk/" + down).status, 404);
}

// The same rows are checked against the fake host of the browser tests.
TEST(SchemeRouter, RefusesBulkRequestsWithTheSharedStatusesAndTexts) {
  const auto table = kv::test::refusalTable();
  ASSERT_FALSE(table.at("bulk").empty());
  for (const auto& row : table.at("bulk")) {
    // Each row gets a fresh router, so a deposit made in one row cannot affect the next.
    Router r;
    // "right" sends the router's key, "wrong" sends a different one, and anything else sends no
    // key.
    const std::string key = row.at("key") == "right"   ? "k3y"
                            : row.at("key") == "wrong" ? "nope"
                                                       : "";
    const auto answer =
        r.send(row.at("method"), "app://localhost" + row.at("path").get<std::string>(), key, {1});
    EXPECT_EQ(answer.status, row.at("status")) << row;
    EXPECT_EQ(std::string(answer.body.begin(), answer.body.end()), row.at("body")) << row;
  }
}

TEST(SchemeRouter, RefusesUploadsLargerThanTheHostReadsBack) {
  Router r;
  const std::string upload = "app://localhost/__bulk/upload";
  const SchemeRequest keyed{"POST", upload, "k3y", {}};
  // Before any byte is read: the key first, then the announced length.
  EXPECT_EQ(r.router.refuseBeforeReading({"POST", upload, "nope", {}}, 1)->status, 403);
  const auto tooLong = r.router.refuseBeforeReading(keyed, kMaxUploadBytes + 1);
  ASSERT_TRUE(tooLong);
  EXPECT_EQ(tooLong->status, 413);
  EXPECT_EQ(std::string(tooLong->body.begin(), tooLong->body.end()),
            "the bytes are larger than 268435456 bytes");
  // Exactly the limit passes. A request that is not an upload is never limited by its announced
  // length, here 1 GiB.
  EXPECT_FALSE(r.router.refuseBeforeReading(keyed, kMaxUploadBytes));
  EXPECT_FALSE(r.router.refuseBeforeReading({"GET", "app://localhost/", "", {}}, 1 << 30));
  // A body that arrived larger anyway is never deposited.
  const auto answer = r.send("POST", upload, "k3y", std::vector<std::uint8_t>(kMaxUploadBytes + 1));
  EXPECT_EQ(answer.status, 413);
}

// A body that arrives in the given pieces.
struct Pieces {
  std::vector<std::string> pieces;
  std::size_t next = 0;
  std::size_t calls = 0;
  // Acts as the body reader: it fills `into` with the next piece and returns its length, returns 0
  // at the end and -1 for the marker "!", which stands for a read error. Every call is counted,
  // the last one too.
  std::int64_t operator()(std::uint8_t* into, std::size_t size) {
    ++calls;
    if (next == pieces.size()) return 0;
    if (pieces[next] == "!") return -1;
    const std::string& piece = pieces[next++];
    // The reader must always be offered at least as much room as the piece needs.
    EXPECT_LE(piece.size(), size);
    std::copy(piece.begin(), piece.end(), into);
    return static_cast<std::int64_t>(piece.size());
  }
};

std::string readAll(Pieces& pieces, std::uint64_t declared, std::uint64_t limit) {
  try {
    // std::ref keeps the test's own Pieces in use, so its call count can be checked afterwards.
    const auto body = readUploadBody(std::ref(pieces), declared, limit);
    return std::string(body.begin(), body.end());
  } catch (const ServiceError& e) {
    return std::string("refused: ") + e.what();
  }
}

TEST(UploadBody, ReadsTheBytesAsTheyComeUpToTheLimit) {
  Pieces exact{{"ab", "cde", "f"}};
  EXPECT_EQ(readAll(exact, 6, 6), "abcdef");
  Pieces unannounced{{"ab", "cd"}};
  // A declared length of 0 means none was announced, and the body is read to its end within the
  // limit.
  EXPECT_EQ(readAll(unannounced, 0, 100), "abcd");
  // Announced short, sent long: the bytes count, up to the limit.
  Pieces longer{{"abc", "def", "ghi", "jkl"}};
  // The pieces add up to 3, 6 and then 9 bytes; 9 passes the limit of 8 at the third piece,
  // whatever length was announced.
  EXPECT_EQ(readAll(longer, 2, 8), "refused: the bytes are larger than 8 bytes");
  EXPECT_EQ(longer.calls, 3U) << "reading stops at the piece that passes the limit";
  Pieces broken{{"ab", "!"}};
  EXPECT_EQ(readAll(broken, 4, 100), "refused: the upload could not be read");
  std::stop_source stop;
  // A stop requested before reading refuses the upload, even though its two bytes would fit.
  stop.request_stop();
  Pieces stopped{{"ab"}};
  EXPECT_THROW(readUploadBody(std::ref(stopped), 2, 100, stop.get_token()), ServiceError);
}

TEST(UploadBody, SetsMemoryAsideForTheAnnouncedLengthWithoutFillingIt) {
  // 256 MiB announced, three bytes sent: the pages of the reserve are never touched.
  rusage before{};
  ::getrusage(RUSAGE_SELF, &before);
  Pieces three{{"abc"}};
  EXPECT_EQ(readAll(three, kMaxUploadBytes, kMaxUploadBytes), "abc");
  rusage after{};
  ::getrusage(RUSAGE_SELF, &after);
  // ru_maxrss counts kilobytes, so the resident peak must grow by less than 64 MiB while 256 MiB
  // were announced.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes";
}

TEST(SchemeRouter, ServesThePageForEverythingElse) {
  Router r;
  const auto page = r.send("GET", "app://localhost/");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.header("Content-Type"), "text/html");
  // The page's Content-Security-Policy carries a nonce from the router's nonce source.
  EXPECT_NE(page.header("Content-Security-Policy").find("'nonce-"), std::string::npos);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// An in-memory file as the web process hands one over: `bytes`, sealed as given.
using test::uploadFile;

// Returns the ServiceError text of a refused put, or "(put)" when the deposit went through; the
// limit defaults to 1000 bytes.
std::string putError(const BulkShare& share, std::string_view key, Fd file, std::uint64_t size,
                     std::uint64_t limit = 1000) {
  try {
    share.put(key, std::move(file), size, limit);
  } catch (const ServiceError& e) {
    return e.what();
  }
  return "(put)";
}

TEST(BulkShare, HandsOutTheInMemoryFileOfATokenOnce) {
  BulkStore store;
  const BulkShare share(store, "k3y");
  const auto token = store.put({4, 5, 6});
  const SharedBytes taken = share.take(token);
  EXPECT_EQ(taken.size, 3U);
  EXPECT_EQ(bytesOf(taken), (std::vector<std::uint8_t>{4, 5, 6}));
  // Its size is sealed: a reader that maps it cannot lose pages under it.
  EXPECT_NE(::ftruncate(taken.file.get(), 1), 0);
  try {
    share.take(token);
    ADD_FAILURE() << "a token was taken twice";
  } catch (const ServiceError& e) {
    EXPECT_EQ(std::string(e.what()), "unknown, used or expired bulk token");
  }
}

TEST(BulkShare, DepositsASealedUploadOfTheAnnouncedSize) {
  BulkStore store;
  const BulkShare share(store, "k3y");
  // The announced size 4 matches "plan", and the limit of 1000 is far above it.
  const std::string token = share.put("k3y", uploadFile("plan"), 4, 1000);
  EXPECT_EQ(store.take(token), (std::vector<std::uint8_t>{'p', 'l', 'a', 'n'}));
}

TEST(BulkShare, RefusesUploadsItCannotTrust) {
  BulkStore store;
  const BulkShare share(store, "k3y");
  EXPECT_EQ(putError(share, "wrong", uploadFile("plan"), 4), "wrong key");
  // The announced size must match exactly; both a larger and a smaller size are refused.
  EXPECT_EQ(putError(share, "k3y", uploadFile("plan"), 5), "the shared bytes are 4 bytes, not 5");
  EXPECT_EQ(putError(share, "k3y", uploadFile("plan"), 3), "the shared bytes are 4 bytes, not 3");
  // A file that matches its announced size is still refused when it is above the limit, here 3.
  EXPECT_EQ(putError(share, "k3y", uploadFile("plan"), 4, 3), "the bytes are larger than 3 bytes");
  // Content that could still change while it is written out.
  EXPECT_EQ(putError(share, "k3y", uploadFile("plan", false), 4),
            "the shared bytes are not sealed");
  std::array<int, 2> pipe{};
  ASSERT_EQ(::pipe(pipe.data()), 0);
  // The write end stays open for the rest of the test; only the read end, which is not an
  // in-memory file, is handed in.
  Fd writeEnd(pipe[1]);
  EXPECT_EQ(putError(share, "k3y", Fd(pipe[0]), 0), "the shared bytes are not a file in memory");
  test::TempFolder dir;
  const std::string onDisk = dir / "plain.bin";
  std::ofstream(onDisk) << "plan";
  // A regular file on disk is refused as unsealed, not as a file that is not in memory.
  EXPECT_EQ(putError(share, "k3y", Fd(::open(onDisk.c_str(), O_RDONLY | O_CLOEXEC)), 4),
            "the shared bytes are not sealed");
  // An empty Fd is refused with the same text as the pipe.
  EXPECT_EQ(putError(share, "k3y", Fd(), 4), "the shared bytes are not a file in memory");
}

}  // namespace
}  // namespace kv
