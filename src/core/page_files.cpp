/*
 * Answers the page's requests from brotli-compressed files built into the program. servePageFile
 * reduces the address to a path with requestedPagePath and looks it up, with fallbacks, through
 * PageSet::find. It then decompresses the file, and for HTML rewrites the text and adds a matching
 * security policy through applyPolicy.
 */
#include "core/page_files.hpp"

#include <brotli/decode.h>

#include <memory>
#include <stdexcept>

#include "core/media_type.hpp"
#include "core/policy.hpp"
#include "core/text.hpp"

namespace kv {

// Linear scan in table order; the first exact match wins, and nullptr means absent.
const PageFile* PageSet::find(std::string_view path) const {
  for (const auto& f : files) {
    if (f.path == path) return &f;
  }
  return nullptr;
}

std::string HttpAnswer::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (k == name) return v;
  }
  return {};
}

std::string requestedPagePath(std::string_view uri, std::string_view origin) {
  uri = uri.substr(0, std::min(uri.find_first_of("?#"), uri.size()));
  std::string_view path;
  if (uri.substr(0, origin.size()) == origin &&
      (uri.size() == origin.size() || uri[origin.size()] == '/')) {
    path = uri.substr(origin.size());
  }
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string decoded = utf8Lossy(percentDecode(path));
  if (decoded.empty()) return "index.html";
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

// Decodes through a 64 KiB buffer and appends each round's output. NEEDS_MORE_OUTPUT asks for
// another round, while NEEDS_MORE_INPUT, with all input already given, means the stream stopped
// early. The decoder is freed on every exit, including throws.
std::vector<std::uint8_t> brotliDecompress(std::span<const std::uint8_t> compressed) {
  const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) throw std::runtime_error("brotli: cannot create a decoder");
  std::vector<std::uint8_t> out;
  std::size_t availIn = compressed.size();
  const std::uint8_t* nextIn = compressed.data();
  std::uint8_t buffer[64 * 1024];
  for (;;) {
    std::size_t availOut = sizeof buffer;
    std::uint8_t* nextOut = buffer;
    const auto result =
        BrotliDecoderDecompressStream(state.get(), &availIn, &nextIn, &availOut, &nextOut, nullptr);
    out.insert(out.end(), buffer, nextOut);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    throw std::runtime_error(
        result == BROTLI_DECODER_RESULT_ERROR
            ? std::string("brotli: ") +
                  BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get()))
            : std::string("brotli: truncated data"));
  }
}

HttpAnswer servePageFile(const PageSet& pages, std::string_view uri, const ServeOptions& options) {
  const std::string path = requestedPagePath(uri, options.origin);
  const PageFile* file = pages.find(path);
  std::string served = path;
  // Tries "about", then "about.html", "about/index.html" and "index.html". The test sits at the
  // loop's top, so the last candidate found is kept. Each miss logs the name that failed and the
  // one tried next.
  for (const std::string& candidate :
       {path + ".html", path + "/index.html", std::string("index.html")}) {
    if (file) break;
    if (options.log) {
      std::string note = "page file `" + served;
      note += "` not found; trying `";
      note += candidate;
      note += '`';
      options.log(note);
    }
    served = candidate;
    file = pages.find(candidate);
  }
  if (!file) throw std::runtime_error("the page files hold no index.html");

  HttpAnswer answer;
  answer.body = brotliDecompress(file->compressed);
  answer.headers.emplace_back("Content-Type", mediaTypeFor(served, answer.body));
  answer.headers.emplace_back("Access-Control-Allow-Origin", std::string(options.origin));
  // `served`, not the request, decides this: "about" found as "about.html" gets the policy, and
  // its content type also comes from that name.
  if (endsWith(served, ".html")) {
    const std::string text =
        utf8Lossy({reinterpret_cast<const char*>(answer.body.data()), answer.body.size()});
    const auto doc = applyPolicy(text, {.configuredPolicy = options.configuredPolicy,
                                        .scriptDigests = pages.scriptDigests,
                                        .styleDigests = {},
                                        .nonce = options.nonce});
    answer.body.assign(doc.html.begin(), doc.html.end());
    answer.headers.emplace_back("Content-Security-Policy", doc.policy);
  }
  return answer;
}

}  // namespace kv
