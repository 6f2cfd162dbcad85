#include <fcntl.h>
#include <gtest/gtest.h>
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
#include "fake_platform.hpp"

namespace kv {
namespace {

TEST(BulkStore, TokensAreSingleUseAndExpire) {
  BulkStore store;
  const auto token = store.put({1, 2, 3});
  EXPECT_EQ(token.size(), 32U);
  EXPECT_NE(store.put({}), token);
  EXPECT_EQ(store.take(token), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(store.take(token), std::nullopt);

  BulkStore shortLived(std::chrono::milliseconds(0));
  const auto gone = shortLived.put({9});
  EXPECT_EQ(shortLived.take(gone), std::nullopt);
}

TEST(BulkStore, HoldsAtMostItsCapacityDroppingTheOldestFirst) {
  BulkStore store(std::chrono::seconds(60), 3);
  std::vector<std::string> tokens;
  for (std::uint8_t i = 0; i < 5; ++i) tokens.push_back(store.put({i}));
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
  HttpAnswer send(std::string method, std::string uri, std::string key = "",
                  std::vector<std::uint8_t> body = {}) {
    return router.answer({std::move(method), std::move(uri), std::move(key), std::move(body)});
  }
};

TEST(SchemeRouter, UploadsNeedTheKeyAndDownloadsAreOneOff) {
  Router r;
  EXPECT_TRUE(r.router.wantsBody("POST", "app://localhost/__bulk/upload"));
  EXPECT_FALSE(r.router.wantsBody("GET", "app://localhost/__bulk/upload"));
  EXPECT_EQ(r.send("POST", "app://localhost/__bulk/upload", "wrong", {1}).status, 403);
  EXPECT_EQ(r.send("GET", "app://localhost/__bulk/upload").status, 405);

  const auto up = r.send("POST", "app://localhost/__bulk/upload", "k3y", {7, 8});
  ASSERT_EQ(up.status, 200);
  const std::string token(up.body.begin(), up.body.end());
  EXPECT_EQ(r.bulk.take(token), (std::vector<std::uint8_t>{7, 8}));

  const auto down = r.bulk.put({0, 255});
  const auto first = r.send("GET", "app://localhost/__bulk/" + down);
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(first.body, (std::vector<std::uint8_t>{0, 255}));
  EXPECT_EQ(r.send("GET", "app://localhost/__bulk/" + down).status, 404);
}

// The same rows are checked against the fake host of the browser tests.
TEST(SchemeRouter, RefusesBulkRequestsWithTheSharedStatusesAndTexts) {
  const auto table = kv::test::refusalTable();
  ASSERT_FALSE(table.at("bulk").empty());
  for (const auto& row : table.at("bulk")) {
    Router r;
    const std::string key = row.at("key") == "right"   ? "k3y"
                            : row.at("key") == "wrong" ? "nope"
                                                       : "";
    const auto answer =
        r.send(row.at("method"), "app://localhost" + row.at("path").get<std::string>(), key, {1});
    EXPECT_EQ(answer.status, row.at("status")) << row;
    EXPECT_EQ(std::string(answer.body.begin(), answer.body.end()), row.at("body")) << row;
  }
}

TEST(SchemeRouter, ServesThePageForEverythingElse) {
  Router r;
  const auto page = r.send("GET", "app://localhost/");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.header("Content-Type"), "text/html");
  EXPECT_NE(page.header("Content-Security-Policy").find("'nonce-"), std::string::npos);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// An in-memory file as the web process hands one over: `bytes`, sealed as given.
Fd uploadFile(std::string_view bytes, bool sealContent = true) {
  Fd fd = newSharedFile();
  EXPECT_EQ(::write(fd.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  sealSharedFile(fd.get(), sealContent);
  return fd;
}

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
  const std::string token = share.put("k3y", uploadFile("plan"), 4, 1000);
  EXPECT_EQ(store.take(token), (std::vector<std::uint8_t>{'p', 'l', 'a', 'n'}));
}

TEST(BulkShare, RefusesUploadsItCannotTrust) {
  BulkStore store;
  const BulkShare share(store, "k3y");
  EXPECT_EQ(putError(share, "wrong", uploadFile("plan"), 4), "wrong key");
  EXPECT_EQ(putError(share, "k3y", uploadFile("plan"), 5), "the shared bytes are 4 bytes, not 5");
  EXPECT_EQ(putError(share, "k3y", uploadFile("plan"), 3), "the shared bytes are 4 bytes, not 3");
  EXPECT_EQ(putError(share, "k3y", uploadFile("plan"), 4, 3), "the bytes are larger than 3 bytes");
  // Content that could still change while it is written out.
  EXPECT_EQ(putError(share, "k3y", uploadFile("plan", false), 4),
            "the shared bytes are not sealed");
  std::array<int, 2> pipe{};
  ASSERT_EQ(::pipe(pipe.data()), 0);
  Fd writeEnd(pipe[1]);
  EXPECT_EQ(putError(share, "k3y", Fd(pipe[0]), 0), "the shared bytes are not a file in memory");
  test::TempFolder dir;
  const std::string onDisk = dir / "plain.bin";
  std::ofstream(onDisk) << "plan";
  EXPECT_EQ(putError(share, "k3y", Fd(::open(onDisk.c_str(), O_RDONLY | O_CLOEXEC)), 4),
            "the shared bytes are not sealed");
  EXPECT_EQ(putError(share, "k3y", Fd(), 4), "the shared bytes are not a file in memory");
}

}  // namespace
}  // namespace kv
