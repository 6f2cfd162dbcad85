// Checks the build step's output against the dist/ folder it was made from.
#include "core/embedded_pages.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/host_config.hpp"

namespace kv {
namespace {

std::vector<std::uint8_t> readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(EmbeddedPages, HoldEveryFileOfTheBuiltPageCompressed) {
  const std::filesystem::path dist = KESTROVANE_DIST_DIR;
  const PageSet pages = embedded::pages();
  std::size_t files = 0;
  std::size_t scripts = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    const auto ext = entry.path().extension();
    if (ext == ".js" || ext == ".mjs") ++scripts;
    const std::string path = std::filesystem::relative(entry.path(), dist).generic_string();
    const PageFile* stored = pages.find(path);
    ASSERT_NE(stored, nullptr) << path;
    const auto plain = readFile(entry.path());
    EXPECT_EQ(brotliDecompress(stored->compressed), plain) << path;
    if (plain.size() > 4096) {
      EXPECT_LT(stored->compressed.size(), plain.size()) << path;
    }
  }
  EXPECT_EQ(pages.files.size(), files);
  ASSERT_EQ(pages.scriptDigests.size(), scripts + 1);
  // The last digest stands for the document itself: the SHA-256 of the empty text.
  EXPECT_EQ(pages.scriptDigests.back(), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  const auto icon = embedded::windowIconPng();
  EXPECT_EQ(std::vector<std::uint8_t>(icon.begin(), icon.end()),
            readFile(std::filesystem::path(KESTROVANE_SOURCE_DIR) / "src/main/icon32.png"));
}

TEST(Configuration, HoldsTheProgramsFixedSettings) {
  const HostConfig& c = hostConfig();
  EXPECT_EQ(c.version, "0.1.0");
  EXPECT_EQ(c.identifier.size(), 18U);
  EXPECT_NE(c.identifier.find("kestrovane"), std::string::npos);
  EXPECT_EQ(c.window.label, "main");
  EXPECT_EQ(c.window.width, 1200);
  EXPECT_EQ(c.window.height, 800);
  EXPECT_EQ(c.window.minWidth, 800);
  EXPECT_EQ(c.window.minHeight, 600);
  EXPECT_EQ(c.window.title, "KESTROVANE");
  EXPECT_TRUE(c.window.centered && c.window.resizable);
}

}  // namespace
}  // namespace kv
