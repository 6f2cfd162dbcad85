/*
 * Tests OpenerRule, which decides whether a target may be opened, and AddressPattern, the matcher
 * it builds from the configured opener pattern. Addresses are judged by that pattern and a length
 * cap of kMaxOpenTargetBytes. Local paths pass only after recordFile has registered them or a file
 * inside them. The matcher is compared with std::regex on random short texts and must refuse
 * syntax it does not read, and one rule is shared by eight threads that record and query at the
 * same time.
 */
#include "core/opener_rule.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <regex>
#include <thread>
#include <vector>

#include "core/address_pattern.hpp"
#include "core/host_config.hpp"

namespace kv {
namespace {

// One parameter row: the text given to admits and whether the configured pattern should let it
// through.
struct AddressCase {
  const char* target;
  bool admitted;
};
std::ostream& operator<<(std::ostream& out, const AddressCase& c) {
  return out << '"' << c.target << '"';
}
class OpenerPatternTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(OpenerPatternTest, MatchesTheConfiguredPattern) {
  // Each row builds a new rule with nothing recorded, so only the pattern decides.
  const OpenerRule rule(hostConfig().openerPattern);
  EXPECT_EQ(rule.admits(GetParam().target), GetParam().admitted) << GetParam().target;
}

// Rows cover the four accepted schemes, bare schemes with nothing after them, a one-character
// mailto, other schemes, absolute paths that were never recorded, a leading space and the empty
// string.
INSTANTIATE_TEST_SUITE_P(
    Addresses, OpenerPatternTest,
    ::testing::Values(AddressCase{"https://example.com", true}, AddressCase{"http://a.b", true},
                      AddressCase{"mailto:team@example.com", true}, AddressCase{"tel:12345", true},
                      AddressCase{"mailto:", false}, AddressCase{"mailto:a", false},
                      AddressCase{"https://", false}, AddressCase{"ftp://example.com", false},
                      AddressCase{"file:///etc/passwd", false}, AddressCase{"/etc/passwd", false},
                      AddressCase{" https://example.com", false}, AddressCase{"", false}));

// A backtracking matcher recursed once per character and overflowed the
// stack from about 25,000 characters on (sooner under the sanitizers).
TEST(OpenerRule, MatchesLongAddressesAndRefusesTooLongOnesUnmatched) {
  const OpenerRule rule(hostConfig().openerPattern);
  for (const std::string prefix : {"https://a", "http://a", "mailto:a", "tel:a"}) {
    // 30000 lies past the depth at which the recursive matcher failed, and kMaxOpenTargetBytes is
    // the longest length still expected to pass.
    for (const std::size_t length : {std::size_t{30000}, kMaxOpenTargetBytes}) {
      const std::string address = prefix + std::string(length - prefix.size(), 'b');
      EXPECT_TRUE(rule.admits(address)) << prefix << " " << length;
    }
    // One byte over the cap and a million bytes must both be refused, by admits and by isAddress
    // alike.
    for (const std::size_t length : {kMaxOpenTargetBytes + 1, std::size_t{1000000}}) {
      const std::string address = prefix + std::string(length - prefix.size(), 'b');
      EXPECT_FALSE(rule.admits(address)) << prefix << " " << length;
      EXPECT_FALSE(rule.isAddress(address)) << prefix << " " << length;
    }
  }
}

// The matcher agrees with std::regex_search (ECMAScript) on short texts,
// where that one is safe: the configured pattern and a few that use the rest
// of what the matcher reads, over texts built around the pattern's prefixes.
TEST(AddressPattern, AgreesWithTheStandardMatcherOnShortTexts) {
  // The configured pattern plus five that use anchors, ?, * and +, non-capturing groups with |,
  // the escapes \. \d \D \s \S \w \W \n \r \- \@, and an empty alternative.
  const std::vector<std::string> patterns{hostConfig().openerPattern,  R"(^a*b?c+$)",
                                          R"(x(?:ab|c)*\.\d+)",        R"(\s\S\W|^$)",
                                          R"(^(mailto:|tel:)?\w*\D.)", R"(b\n|\r$|\-\@)"};
  // Prefixes on and near the accepted schemes, including cut-short ones like "https:/" and
  // "mailto", so random tails test partial matches.
  const std::vector<std::string> prefixes{"",        "mailto:", "tel:",   "http://", "https://",
                                          "https:/", "mailto",  "ftp://", "x"};
  // The explicit length 15 keeps every byte of the literal, including \xe9, and the NUL is
  // appended on its own, giving 16 characters; this lets texts hold an embedded zero byte.
  const std::string alphabet = std::string("aZ0_:/.@ b\n\rc\xe9-", 15) + '\0';
  // A fixed seed makes the 4000 texts per pattern the same on every run, so a failure can be
  // reproduced.
  std::mt19937 random(7);
  for (const auto& pattern : patterns) {
    const AddressPattern compiled(pattern);
    const std::regex standard(pattern, std::regex::ECMAScript);
    for (int i = 0; i < 4000; ++i) {
      std::string text = prefixes[random() % prefixes.size()];
      // Zero to six random characters follow the prefix, which keeps the texts short.
      for (auto n = random() % 7; n > 0; --n) text += alphabet[random() % alphabet.size()];
      // ASSERT stops at the first disagreement, and the message gives the pattern and the text.
      ASSERT_EQ(compiled.search(text), std::regex_search(text, standard))
          << pattern << " on \"" << text << '"';
    }
  }
}

TEST(AddressPattern, RefusesWhatItDoesNotReadWhenCompiled) {
  // Bracket classes, counted repetition, word boundaries, unbalanced parentheses, a quantifier
  // with nothing to repeat and a trailing backslash must each throw when the pattern is built.
  for (const char* pattern : {"[a]", "a{2}", "\\b", "(a", "a)", "^*", "*a", "a\\"}) {
    EXPECT_THROW(AddressPattern{pattern}, std::invalid_argument) << pattern;
  }
}

TEST(OpenerRule, AdmitsFilesOfThisRunAndTheirFolders) {
  OpenerRule rule(hostConfig().openerPattern);
  // A plain path matches none of the schemes, so it is refused until it is recorded.
  EXPECT_FALSE(rule.admits("/home/u/plans/a.kestrovane"));
  rule.recordFile("/home/u/plans/a.kestrovane");
  EXPECT_TRUE(rule.admits("/home/u/plans/a.kestrovane"));
  // Recording a file also admits its folder, with or without a trailing slash, and a doubled
  // separator still finds the file; the grandparent folder and a sibling file stay refused.
  EXPECT_TRUE(rule.admits("/home/u/plans"));
  EXPECT_TRUE(rule.admits("/home/u/plans/"));
  EXPECT_TRUE(rule.admits("/home/u//plans/a.kestrovane"));
  EXPECT_FALSE(rule.admits("/home/u"));
  EXPECT_FALSE(rule.admits("/home/u/plans/b.kestrovane"));
}

TEST(OpenerRule, IsSafeToRecordAndTestFromManyThreads) {
  OpenerRule rule(hostConfig().openerPattern);
  // Atomic because all eight threads may count a miss.
  std::atomic<int> misses{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        const std::string path = "/data/t" + std::to_string(t) + "/f" + std::to_string(i);
        rule.recordFile(path);
        if (!rule.admits(path) || !rule.admits("/data/t" + std::to_string(t))) ++misses;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(misses.load(), 0);
  // After the joins, the last path of the last thread must still be admitted.
  EXPECT_TRUE(rule.admits("/data/t7/f499"));
}

}  // namespace
}  // namespace kv
