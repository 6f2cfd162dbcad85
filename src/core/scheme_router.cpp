/*
 * Routes requests of the page's own scheme: paths outside the bulk prefix go to the page files,
 * the upload address stores a POST body and answers with what the bulk store returns, and other
 * bulk paths fetch bytes by the token after the prefix. A backend calls wantsBody and
 * refuseBeforeReading before reading a body, and unreadUpload when reading fails; answer repeats
 * the key and size checks on the full request. Every answer carries the configured origin in
 * Access-Control-Allow-Origin.
 */
#include "core/scheme_router.hpp"

#include "core/text.hpp"
#include "core/upload_body.hpp"

namespace kv {
namespace {

HttpAnswer textAnswer(int status, std::string_view text, std::string_view origin) {
  HttpAnswer a;
  a.status = status;
  a.headers = {{"Content-Type", "text/plain"},
               {"Access-Control-Allow-Origin", std::string(origin)}};
  a.body.assign(text.begin(), text.end());
  return a;
}

}  // namespace

bool SchemeRouter::wantsBody(std::string_view method, std::string_view uri) const {
  return method == "POST" && requestedPagePath(uri, options_.origin) == kBulkUpload;
}

std::optional<HttpAnswer> SchemeRouter::refuseBeforeReading(const SchemeRequest& request,
                                                            std::uint64_t declared) const {
  if (!wantsBody(request.method, request.uri)) return std::nullopt;
  if (!sameSecret(request.keyHeader, key_)) return textAnswer(403, kWrongBulkKey, options_.origin);
  if (declared > kMaxUploadBytes) {
    return textAnswer(413, tooLargeText(kMaxUploadBytes), options_.origin);
  }
  return std::nullopt;
}

HttpAnswer SchemeRouter::unreadUpload(const std::string& why) const {
  // Only the exact too-large text gives 413; any other reading failure, such as a read error text,
  // gives 400.
  return textAnswer(why == tooLargeText(kMaxUploadBytes) ? 413 : 400, why, options_.origin);
}

HttpAnswer SchemeRouter::answer(const SchemeRequest& request) const {
  const std::string path = requestedPagePath(request.uri, options_.origin);
  // rfind at position 0 is a starts-with test: "index.html" goes to the page files, "__bulk/abc"
  // continues here.
  if (path.rfind(kBulkPrefix, 0) != 0) return servePageFile(pages_, request.uri, options_);

  if (path == kBulkUpload) {
    if (request.method != "POST") return textAnswer(405, "upload with POST", options_.origin);
    if (!sameSecret(request.keyHeader, key_))
      return textAnswer(403, kWrongBulkKey, options_.origin);
    // The body actually received can differ from the announced length, so its size is checked
    // again.
    if (request.body.size() > kMaxUploadBytes) return unreadUpload(tooLargeText(kMaxUploadBytes));
    return textAnswer(200, bulk_.put(request.body), options_.origin);
  }
  // The token is the path after the prefix, for example "abc" from "__bulk/abc"; an unknown token
  // gives 404.
  auto bytes = bulk_.take(path.substr(kBulkPrefix.size()));
  if (!bytes) return textAnswer(404, kUnknownBulkToken, options_.origin);
  HttpAnswer a;
  a.headers = {{"Content-Type", "application/octet-stream"},
               {"Access-Control-Allow-Origin", std::string(options_.origin)}};
  a.body = std::move(*bytes);
  return a;
}

}  // namespace kv
