/*
 * Builds the security policy for one HTML answer. The configured policy is parsed into directives
 * on every call. Style placeholders and then script placeholders are replaced with fresh nonces,
 * and each batch of nonces and digests is merged into its directive before the directives are
 * written back as header text.
 */
#include "core/policy.hpp"

#include <algorithm>
#include <sstream>
#include <vector>

namespace kv {
namespace {

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

std::vector<std::string> splitWords(std::string_view text) {
  std::vector<std::string> words;
  std::istringstream in{std::string(text)};
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Splits at ";" and then at whitespace; empty segments vanish, and `<=` lets the last segment be
// read. "default-src 'self'; ;img-src *" gives two directives, and duplicate names stay separate
// entries.
std::vector<Directive> parsePolicy(std::string_view policy) {
  std::vector<Directive> out;
  std::size_t start = 0;
  while (start <= policy.size()) {
    const auto end = std::min(policy.find(';', start), policy.size());
    auto words = splitWords(policy.substr(start, end - start));
    if (!words.empty()) {
      Directive d{words.front(), {}};
      d.sources.assign(words.begin() + 1, words.end());
      out.push_back(std::move(d));
    }
    start = end + 1;
  }
  return out;
}

std::string writePolicy(const std::vector<Directive>& directives) {
  std::string out;
  for (const auto& d : directives) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const auto& s : d.sources) out += " " + s;
  }
  return out;
}

// Replaces each occurrence of `placeholder` by its own fresh nonce.
std::vector<std::uint64_t> replaceNonces(std::string& html, std::string_view placeholder,
                                         const std::function<std::uint64_t()>& nonce) {
  std::vector<std::uint64_t> used;
  // The search resumes after the inserted digits, so each placeholder gets its own nonce and the
  // returned list follows document order.
  for (auto at = html.find(placeholder); at != std::string::npos; at = html.find(placeholder, at)) {
    used.push_back(nonce());
    const auto text = std::to_string(used.back());
    html.replace(at, placeholder.size(), text);
    at += text.size();
  }
  return used;
}

// With no nonces or digests nothing changes and no directive is created. Otherwise the first
// directive of that name is extended, or a new one appended, with 'self' added once so same-origin
// files remain allowed under it.
void addSources(std::vector<Directive>& directives, std::string_view name,
                const std::vector<std::uint64_t>& nonces,
                std::span<const std::string_view> digests) {
  if (nonces.empty() && digests.empty()) return;
  auto it = std::find_if(directives.begin(), directives.end(),
                         [&](const Directive& d) { return d.name == name; });
  if (it == directives.end()) it = directives.insert(directives.end(), {std::string(name), {}});
  auto& sources = it->sources;
  if (std::find(sources.begin(), sources.end(), "'self'") == sources.end()) {
    sources.emplace_back("'self'");
  }
  for (const auto n : nonces) sources.push_back("'nonce-" + std::to_string(n) + "'");
  for (const auto d : digests) sources.emplace_back(d);
}

}  // namespace

// Example: configured "default-src 'self'", one style placeholder and nonce() returning 7 give "7"
// in the HTML. The policy becomes "default-src 'self'; style-src 'self' 'nonce-7'", plus a
// script-src when script digests are given.
PolicedDocument applyPolicy(std::string_view html, const PolicyInputs& inputs) {
  PolicedDocument out{std::string(html), {}};
  auto directives = parsePolicy(inputs.configuredPolicy);
  const auto styleNonces = replaceNonces(out.html, kStyleNoncePlaceholder, inputs.nonce);
  addSources(directives, "style-src", styleNonces, inputs.styleDigests);
  const auto scriptNonces = replaceNonces(out.html, kScriptNoncePlaceholder, inputs.nonce);
  addSources(directives, "script-src", scriptNonces, inputs.scriptDigests);
  out.policy = writePolicy(directives);
  return out;
}

}  // namespace kv
