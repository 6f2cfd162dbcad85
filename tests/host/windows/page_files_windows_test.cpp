// The page files as the Windows build serves them: decompressed by the brotli
// decoder built for Windows from Debian's source of brotli.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/embedded_pages.hpp"
#include "core/file_ops.hpp"
#include "core/host_config.hpp"
#include "core/page_files.hpp"

namespace kv::test {
namespace {

// Walks the built page folder. Each regular file must be found in the embedded set by its path
// relative to that folder, with forward slashes, and must decompress to its exact bytes. The count
// must exceed 3 and equal the number of embedded files, so the embedded set has no extra file
// either.
TEST(WindowsPageFiles, EveryEmbeddedFileDecompressesToTheBuiltPage) {
  const std::filesystem::path dist = KESTROVANE_DIST_DIR;
  const PageSet pages = embedded::pages();
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    const std::string path = std::filesystem::relative(entry.path(), dist).generic_string();
    const PageFile* stored = pages.find(path);
    ASSERT_NE(stored, nullptr) << path;
    EXPECT_EQ(brotliDecompress(stored->compressed), readWholeFile(entry.path().string())) << path;
  }
  EXPECT_GT(files, 3U);
  EXPECT_EQ(pages.files.size(), files);
}

TEST(WindowsPageFiles, TheDocumentIsServedWithItsPolicyAndNonce) {
  // The generator increments before it returns, so its first call yields 42. Both the document's
  // nonce attribute and the policy header must carry that same value.
  std::uint64_t nonce = 41;
  const auto answer = servePageFile(embedded::pages(), "app://localhost/",
                                    {.origin = "app://localhost",
                                     .configuredPolicy = hostConfig().securityPolicy,
                                     .nonce = [&] { return ++nonce; },
                                     .log = {}});
  const std::string html(answer.body.begin(), answer.body.end());
  EXPECT_EQ(answer.header("Content-Type"), "text/html");
  EXPECT_NE(html.find("nonce=\"42\""), std::string::npos) << html;
  EXPECT_NE(answer.header("Content-Security-Policy").find("'nonce-42'"), std::string::npos);
}

}  // namespace
}  // namespace kv::test
