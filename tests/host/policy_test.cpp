/*
 * Tests applyPolicy, which replaces nonce placeholders in HTML with fresh numbers from randomU64
 * and extends the configured Content-Security-Policy with those nonces and the script digests.
 * police() uses the host's configured policy by default and two fixed script digests. noncesIn
 * collects capture group 1 of every match, so nonces in the HTML can be compared with the
 * 'nonce-…' entries of the policy.
 */
#include "core/policy.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "core/host_config.hpp"
#include "core/random.hpp"

namespace kv {
namespace {

constexpr std::string_view kDigests[] = {"'sha256-one='", "'sha256-two='"};

PolicedDocument police(std::string_view html,
                       std::string_view policy = hostConfig().securityPolicy) {
  return applyPolicy(html, {.configuredPolicy = policy,
                            .scriptDigests = kDigests,
                            .styleDigests = {},
                            .nonce = randomU64});
}

std::vector<std::string> noncesIn(const std::string& text, const char* pattern) {
  std::vector<std::string> out;
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
       ++it) {
    out.push_back((*it)[1]);
  }
  return out;
}

TEST(Policy, TwoLoadsCarryTwoNoncesEachMatchingItsOwnHeader) {
  const std::string html = "<style nonce=\"__KESTROVANE_STYLE_NONCE__\">p{}</style>";
  // Two calls on the same input must draw different nonces, and each policy must list its own.
  const auto first = police(html);
  const auto second = police(html);
  const auto n1 = noncesIn(first.html, "nonce=\"(\\d+)\"");
  const auto n2 = noncesIn(second.html, "nonce=\"(\\d+)\"");
  ASSERT_EQ(n1.size(), 1U);
  ASSERT_EQ(n2.size(), 1U);
  EXPECT_NE(n1[0], n2[0]);
  EXPECT_EQ(noncesIn(first.policy, "'nonce-(\\d+)'"), n1);
  EXPECT_EQ(noncesIn(second.policy, "'nonce-(\\d+)'"), n2);
}

TEST(Policy, ExtendsTheConfiguredDirectivesInPlace) {
  const auto doc = police("<style nonce=\"__KESTROVANE_STYLE_NONCE__\"></style>");
  const auto nonce = noncesIn(doc.html, "nonce=\"(\\d+)\"").at(0);
  // Existing directives keep their order and sources. The digests are appended to script-src, and
  // the style nonce is appended to style-src after 'unsafe-inline'.
  EXPECT_EQ(
      doc.policy,
      "default-src 'self'; img-src 'self' data: blob:; script-src 'self' 'unsafe-eval' blob: "
      "'sha256-one=' 'sha256-two='; worker-src 'self' blob:; style-src 'self' 'unsafe-inline' "
      "'nonce-" +
          nonce + "'");
}

TEST(Policy, GivesEveryPlaceholderItsOwnNonceAndAddsSelfWhenMissing) {
  // This policy has no style-src or script-src. Each placeholder gets its own nonce, and the
  // missing directives are appended, style first, each starting with 'self', with the digests
  // after the script nonce.
  const auto doc = police(
      "<style nonce=\"__KESTROVANE_STYLE_NONCE__\"></style><style "
      "nonce=\"__KESTROVANE_STYLE_NONCE__\">"
      "</style><script nonce=\"__KESTROVANE_SCRIPT_NONCE__\"></script>",
      "default-src 'none'");
  const auto styles = noncesIn(doc.html, "<style nonce=\"(\\d+)\"");
  ASSERT_EQ(styles.size(), 2U);
  EXPECT_NE(styles[0], styles[1]);
  const auto script = noncesIn(doc.html, "<script nonce=\"(\\d+)\"").at(0);
  EXPECT_EQ(doc.policy, "default-src 'none'; style-src 'self' 'nonce-" + styles[0] + "' 'nonce-" +
                            styles[1] + "'; script-src 'self' 'nonce-" + script +
                            "' 'sha256-one=' 'sha256-two='");
}

TEST(Policy, LeavesStyleSourcesAloneWithoutAPlaceholder) {
  // Without a placeholder, style-src is left as configured and no nonce appears anywhere in the
  // policy.
  const auto doc = police("<p>no inline style</p>");
  EXPECT_NE(doc.policy.find("style-src 'self' 'unsafe-inline'"), std::string::npos);
  EXPECT_EQ(doc.policy.find("nonce"), std::string::npos);
}

}  // namespace
}  // namespace kv
