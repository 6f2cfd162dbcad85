#pragma once
// The security policy of an HTML answer: the configured policy plus a fresh
// nonce for every style-nonce placeholder in the document and the digests of
// the page's script files under "script-src".
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace kv {

inline constexpr std::string_view kStyleNoncePlaceholder = "__KESTROVANE_STYLE_NONCE__";
inline constexpr std::string_view kScriptNoncePlaceholder = "__KESTROVANE_SCRIPT_NONCE__";

struct PolicyInputs {
  std::string_view configuredPolicy;
  std::span<const std::string_view> scriptDigests;  // policy sources: 'sha256-...'
  std::span<const std::string_view> styleDigests;   // none for this page
  std::function<std::uint64_t()> nonce;             // a fresh value per call
};

struct PolicedDocument {
  std::string html;    // the document with its placeholders replaced
  std::string policy;  // the Content-Security-Policy header value
};

PolicedDocument applyPolicy(std::string_view html, const PolicyInputs& inputs);

}  // namespace kv
