// Checks the build step's output against the dist/ folder it was made from.
#include "core/embedded_pages.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/host_config.hpp"

namespace kv {
namespace {

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty vector.
std::vector<std::uint8_t> readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "'sha256-<base64>'" of the bytes, computed here with GLib.
std::string policySource(const std::vector<std::uint8_t>& bytes) {
  // GLib only returns the digest as hex text, so each pair of hex digits is turned back into one
  // of the 32 raw bytes before base64 encoding. For example, byte i = 1 is read from hex
  // characters 2 and 3.
  gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_SHA256, bytes.data(), bytes.size());
  std::uint8_t digest[32];
  for (std::size_t i = 0; i < sizeof digest; ++i) {
    digest[i] = static_cast<std::uint8_t>(std::stoi(std::string(hex + 2 * i, 2), nullptr, 16));
  }
  g_free(hex);
  // Both GLib strings are released with g_free once they have been copied into std::string.
  gchar* base64 = g_base64_encode(digest, sizeof digest);
  std::string source = std::string("'sha256-") + base64 + "'";
  g_free(base64);
  return source;
}

// Walks every regular file of dist. Each file must be stored under its relative path and must
// decompress to its exact bytes, and each script must have its digest in the list.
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
    // The lookup key uses forward slashes, whatever separator the platform uses.
    const std::string path = std::filesystem::relative(entry.path(), dist).generic_string();
    const PageFile* stored = pages.find(path);
    ASSERT_NE(stored, nullptr) << path;
    const auto plain = readFile(entry.path());
    EXPECT_EQ(brotliDecompress(stored->compressed), plain) << path;
    if (ext == ".js" || ext == ".mjs") {
      const auto source = policySource(plain);
      EXPECT_NE(std::find(pages.scriptDigests.begin(), pages.scriptDigests.end(), source),
                pages.scriptDigests.end())
          << path << " has no digest " << source;
    }
    // Small files can grow under compression, so only files over 4096 bytes are required to
    // shrink.
    if (plain.size() > 4096) {
      EXPECT_LT(stored->compressed.size(), plain.size()) << path;
    }
  }
  // Matching the count shows the set holds no files beyond those in dist.
  EXPECT_EQ(pages.files.size(), files);
  // There is one more digest than there are scripts.
  ASSERT_EQ(pages.scriptDigests.size(), scripts + 1);
  // The last digest stands for the document itself: the SHA-256 of the empty text.
  EXPECT_EQ(pages.scriptDigests.back(), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  // The window icon must match the source PNG byte for byte.
  const auto icon = embedded::windowIconPng();
  EXPECT_EQ(std::vector<std::uint8_t>(icon.begin(), icon.end()),
            readFile(std::filesystem::path(KESTROVANE_SOURCE_DIR) / "src/main/icon32.png"));
}

// Pins the fixed settings. The identifier is checked only for its length and for containing
// "kestrovane".
TEST(Configuration, HoldsTheProgramsFixedSettings) {
  const HostConfig& c = hostConfig();
  EXPECT_EQ(c.productName, "KESTROVANE");
  EXPECT_EQ(c.version, "0.1.0");
  EXPECT_EQ(c.description, "Precision Measurement Tool for Event Industry");
  EXPECT_EQ(
      c.securityPolicy,
      "default-src 'self'; img-src 'self' data: blob:; script-src 'self' 'unsafe-eval' blob:; "
      "worker-src 'self' blob:; style-src 'self' 'unsafe-inline';");
  EXPECT_EQ(c.fileSystemScope, "**");
  EXPECT_EQ(c.openerPattern, R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
  EXPECT_EQ(c.identifier.size(), 18U);
  EXPECT_NE(c.identifier.find("kestrovane"), std::string::npos);
  EXPECT_EQ(c.window.label, "main");
  EXPECT_EQ(c.window.width, 1200);
  EXPECT_EQ(c.window.height, 800);
  EXPECT_EQ(c.window.minWidth, 800);
  EXPECT_EQ(c.window.minHeight, 600);
  EXPECT_EQ(c.window.title, "KESTROVANE");
  EXPECT_EQ(c.window.page, "index.html");
  EXPECT_TRUE(c.window.centered && c.window.resizable && c.window.maximizable &&
              c.window.minimizable && c.window.closable && c.window.focused && c.window.visible &&
              c.window.decorations && c.window.fileDropEnabled);
  EXPECT_FALSE(c.window.fullscreen || c.window.maximized || c.window.transparent ||
               c.window.alwaysOnTop || c.window.contentProtected || c.window.skipTaskbar);
}

}  // namespace
}  // namespace kv
