/*
 * Picks a served file's media type. Leading-byte signatures are tried in table order and the first
 * match wins. The text after the path's last dot decides only when none matches, or when the path
 * ends in ".svg".
 */
#include "core/media_type.hpp"

#include <array>

#include "core/text.hpp"

namespace kv {
namespace {

// offset counts bytes from the start of the data at which magic must appear. magic is a
// string_view, so embedded zero bytes count toward its length, which is why the literals carry sv.
// One literal is split after its \x00 because a hex escape would otherwise swallow the hex letter
// that follows.
struct Signature {
  std::size_t offset;
  std::string_view magic;
  std::string_view type;
};

using namespace std::string_view_literals;

// Binary formats only: text is never recognised here, so scripts, styles and
// HTML fall through to the extension table.
constexpr std::array kSignatures{
    Signature{0, "\x89PNG\r\n\x1a\n"sv, "image/png"sv},
    Signature{0, "\xFF\xD8\xFF"sv, "image/jpeg"sv},
    Signature{0, "GIF87a"sv, "image/gif"sv},
    Signature{0, "GIF89a"sv, "image/gif"sv},
    Signature{0, "BM"sv, "image/bmp"sv},
    Signature{0, "\x00\x00\x01\x00"sv, "image/vnd.microsoft.icon"sv},
    Signature{0, "%PDF-"sv, "application/pdf"sv},
    Signature{0, "PK\x03\x04"sv, "application/zip"sv},
    Signature{0,
              "\x00"
              "asm"sv,
              "application/wasm"sv},
    Signature{0, "wOFF"sv, "font/woff"sv},
    Signature{0, "wOF2"sv, "font/woff2"sv},
    Signature{0, "\x1F\x8B"sv, "application/gzip"sv},
    Signature{4, "ftyp"sv, "video/mp4"sv},
};

bool matches(std::span<const std::uint8_t> bytes, const Signature& sig) {
  // Data shorter than offset plus magic never matches; e.g. the "ftyp" entry needs at least 8
  // bytes.
  if (bytes.size() < sig.offset + sig.magic.size()) return false;
  for (std::size_t i = 0; i < sig.magic.size(); ++i) {
    if (bytes[sig.offset + i] != static_cast<std::uint8_t>(sig.magic[i])) return false;
  }
  return true;
}

std::string byExtension(std::string_view path) {
  const auto dot = path.rfind('.');
  // Only the last dot counts and case matters: "a.min.js" gives "js", "A.JS" falls to the default,
  // and "dir.v/file" takes "v/file".
  const std::string_view ext = dot == std::string_view::npos ? ""sv : path.substr(dot + 1);
  if (ext == "css" || ext == "less" || ext == "sass" || ext == "styl") return "text/css";
  if (ext == "csv") return "text/csv";
  if (ext == "html") return "text/html";
  if (ext == "ico") return "image/vnd.microsoft.icon";
  if (ext == "js" || ext == "mjs") return "text/javascript";
  if (ext == "json") return "application/json";
  if (ext == "jsonld") return "application/ld+json";
  if (ext == "mp4") return "video/mp4";
  if (ext == "rtf") return "application/rtf";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "txt") return "text/plain";
  if (ext == "bin") return "application/octet-stream";
  // Any unlisted or missing extension is served as HTML.
  return "text/html";
}

}  // namespace

std::string sniffMediaType(std::span<const std::uint8_t> bytes) {
  for (const auto& sig : kSignatures) {
    if (matches(bytes, sig)) return std::string(sig.type);
  }
  return {};
}

std::string mediaTypeFor(std::string_view path, std::span<const std::uint8_t> bytes) {
  if (!endsWith(path, ".svg")) {
    std::string sniffed = sniffMediaType(bytes);
    if (!sniffed.empty() && sniffed != "text/plain") return sniffed;
  }
  return byExtension(path);
}

}  // namespace kv
