/*
 * Tests serving the page's files from a PageSet. Brotli-compressed files are looked up from a
 * request URI, decompressed, and answered with a media type and a CORS origin header; HTML answers
 * also get a Content-Security-Policy whose style nonce replaces the placeholder in the page.
 * serve() runs each request against one shared SamplePage and collects the body, the Content-Type
 * and the fallback log lines. Further tests cover requestedPagePath decoding, brotli refusing
 * damaged input, and mediaTypeFor choosing by content bytes before the extension.
 */
#include "core/page_files.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>
#include <regex>

#include "core/media_type.hpp"

namespace kv {
namespace {

// Compresses as the build step would, at quality 5; the buffer gets 64 bytes beyond Brotli's bound
// and is then shrunk to the size the encoder reports.
std::vector<std::uint8_t> compress(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 64);
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
  out.resize(size);
  return out;
}

constexpr std::string_view kPng = "\x89PNG\r\n\x1a\n rest";

// A small page: its files as the build step would store them.
struct SamplePage {
  SamplePage() {
    const std::pair<std::string_view, std::string_view> plain[] = {
        {"index.html", "<style nonce=\"__KESTROVANE_STYLE_NONCE__\">a{}</style><p>home</p>"},
        {"assets/index-abc.css", "body{}"},
        {"assets/index-abc.js", "console.log(1)"},
        {"docs.html", "<p>docs</p>"},
        {"guide/index.html", "<p>guide</p>"},
        {"a b.txt", "spaced"},
        {"picture.txt", kPng},
        {"drawing.svg", kPng},
        {"data.weird", "?"}};
    for (const auto& [path, text] : plain) {
      // Each buffer goes into the deque before its PageFile takes a span over it; push_back on a
      // deque does not move existing elements, so earlier spans stay valid.
      stored.push_back(compress(text));
      files.push_back({path, stored.back()});
    }
  }
  // The two digests are the script hashes the HTML policy is expected to list.
  PageSet set() const { return {files, digests}; }
  std::deque<std::vector<std::uint8_t>> stored;  // stable addresses for the spans
  std::vector<PageFile> files;
  std::vector<std::string_view> digests{"'sha256-AAA='", "'sha256-BBB='"};
};

struct Served {
  std::string body;
  std::string type;
  HttpAnswer answer;
  std::vector<std::string> log;
};

Served serve(std::string_view uri) {
  // Static, so every case reuses the same compressed files.
  static const SamplePage page;
  Served s;
  s.answer =
      servePageFile(page.set(), uri,
                    {.origin = "app://localhost",
                     .configuredPolicy = "default-src 'self'; style-src 'self' 'unsafe-inline';",
                     .nonce =
                         [] {
                           // One counter across all calls, since the lambda has a single closure
                           // type; each request gets a new nonce: 1001, 1002, and so on.
                           static std::uint64_t n = 1000;
                           return ++n;
                         },
                     .log = [&](const std::string& line) { s.log.push_back(line); }});
  s.body.assign(s.answer.body.begin(), s.answer.body.end());
  s.type = s.answer.header("Content-Type");
  return s;
}

struct ServeCase {
  const char* uri;
  const char* bodyContains;
  const char* type;
  std::size_t fallbacks;
};
std::ostream& operator<<(std::ostream& out, const ServeCase& c) {
  return out << c.uri;
}
class ServingTest : public ::testing::TestWithParam<ServeCase> {};

TEST_P(ServingTest, FindsTheFileByTheServingRules) {
  const auto& c = GetParam();
  const Served s = serve(c.uri);
  EXPECT_NE(s.body.find(c.bodyContains), std::string::npos) << c.uri << " gave " << s.body;
  EXPECT_EQ(s.type, c.type) << c.uri;
  EXPECT_EQ(s.log.size(), c.fallbacks) << c.uri;
  EXPECT_EQ(s.answer.header("Access-Control-Allow-Origin"), "app://localhost");
}

// Fallback counts follow the lookup order: the path, then .html, then /index.html, then
// index.html. So "docs" takes one, "guide" two and an unknown path three before the home page is
// served. Another origin or a look-alike host gets the home page with no fallbacks. Query and
// fragment are dropped, %20 is decoded, and an unknown extension is served as text/html.
INSTANTIATE_TEST_SUITE_P(
    Rules, ServingTest,
    ::testing::Values(
        ServeCase{"app://localhost", "home", "text/html", 0},
        ServeCase{"app://localhost/", "home", "text/html", 0},
        ServeCase{"app://localhost/index.html", "home", "text/html", 0},
        ServeCase{"app://localhost/assets/index-abc.css?v=2#top", "body{}", "text/css", 0},
        ServeCase{"app://localhost/assets/index-abc.js", "console", "text/javascript", 0},
        ServeCase{"app://localhost/docs", "docs", "text/html", 1},
        ServeCase{"app://localhost/docs/", "docs", "text/html", 1},
        ServeCase{"app://localhost/guide", "guide", "text/html", 2},
        ServeCase{"app://localhost/a%20b.txt", "spaced", "text/plain", 0},
        ServeCase{"app://localhost/picture.txt", "PNG", "image/png", 0},
        ServeCase{"app://localhost/drawing.svg", "PNG", "image/svg+xml", 0},
        ServeCase{"app://localhost/data.weird", "?", "text/html", 0},
        ServeCase{"app://localhost/no/such/page", "home", "text/html", 3},
        ServeCase{"app://localhost/missing.js", "home", "text/html", 3},
        ServeCase{"https://elsewhere.example/docs.html", "home", "text/html", 0},
        ServeCase{"app://localhostile/docs.html", "home", "text/html", 0}));

TEST(Serving, LogsEachFallbackItTries) {
  const Served s = serve("app://localhost/nope");
  EXPECT_EQ(s.log, (std::vector<std::string>{
                       "page file `nope` not found; trying `nope.html`",
                       "page file `nope.html` not found; trying `nope/index.html`",
                       "page file `nope/index.html` not found; trying `index.html`"}));
}

// Reads the number that replaced the placeholder in the home page's style tag. The policy must
// name that nonce and list both digests under script-src, and a CSS answer must carry no policy
// header.
TEST(Serving, GivesOnlyHtmlAPolicyWithTheNonceOfItsOwnStyle) {
  const Served page = serve("app://localhost/");
  // The lambda runs at once so the match can be const; the ASSERT below checks that the group was
  // found.
  const std::smatch m = [&] {
    std::smatch r;
    std::regex_search(page.body, r, std::regex("nonce=\"(\\d+)\""));
    return r;
  }();
  ASSERT_EQ(m.size(), 2U) << page.body;
  const std::string policy = page.answer.header("Content-Security-Policy");
  EXPECT_NE(policy.find("'nonce-" + m[1].str() + "'"), std::string::npos) << policy;
  EXPECT_NE(policy.find("script-src 'self' 'sha256-AAA=' 'sha256-BBB='"), std::string::npos)
      << policy;
  EXPECT_EQ(page.body.find("__KESTROVANE_STYLE_NONCE__"), std::string::npos);
  EXPECT_EQ(serve("app://localhost/assets/index-abc.css").answer.header("Content-Security-Policy"),
            "");
}

TEST(RequestedPath, PercentDecodesAndReplacesInvalidUtf8) {
  EXPECT_EQ(requestedPagePath("app://localhost/%C3%A9t%C3%A9.html", "app://localhost"), "été.html");
  // An invalid %FF becomes the three UTF-8 bytes of U+FFFD, a lone trailing % stays as it is, and
  // %2f decodes into a real slash.
  EXPECT_EQ(requestedPagePath("app://localhost/%FFx", "app://localhost"), "\xEF\xBF\xBDx");
  EXPECT_EQ(requestedPagePath("app://localhost/100%", "app://localhost"), "100%");
  EXPECT_EQ(requestedPagePath("app://localhost/a%2fb", "app://localhost"), "a/b");
}

TEST(Brotli, RefusesDamagedData) {
  auto bytes = compress("some text that compresses");
  // Halving the stream cuts it in the middle of its data, which must throw rather than return part
  // of the text.
  bytes.resize(bytes.size() / 2);
  EXPECT_THROW(brotliDecompress(bytes), std::runtime_error);
}

// Content bytes win over the name, so the PDF header under .bin gives application/pdf; plain text
// falls back to the extension, and a name with no extension gives text/html.
TEST(MediaType, RecognisesBinaryFormatsBeforeTheExtension) {
  const std::uint8_t ico[] = {0, 0, 1, 0, 6, 0};
  EXPECT_EQ(mediaTypeFor("favicon.ico", ico), "image/vnd.microsoft.icon");
  const std::uint8_t pdf[] = {'%', 'P', 'D', 'F', '-', '1'};
  EXPECT_EQ(mediaTypeFor("report.bin", pdf), "application/pdf");
  const std::uint8_t text[] = {'a', 'b'};
  EXPECT_EQ(mediaTypeFor("x.mjs", text), "text/javascript");
  EXPECT_EQ(mediaTypeFor("x.jsonld", text), "application/ld+json");
  EXPECT_EQ(mediaTypeFor("x.styl", text), "text/css");
  EXPECT_EQ(mediaTypeFor("noextension", text), "text/html");
}

}  // namespace
}  // namespace kv
