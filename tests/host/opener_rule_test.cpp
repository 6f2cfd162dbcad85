#include "core/opener_rule.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/host_config.hpp"

namespace kv {
namespace {

struct AddressCase {
  const char* target;
  bool admitted;
};
std::ostream& operator<<(std::ostream& out, const AddressCase& c) {
  return out << '"' << c.target << '"';
}
class OpenerPatternTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(OpenerPatternTest, MatchesTheConfiguredPattern) {
  const OpenerRule rule(hostConfig().openerPattern);
  EXPECT_EQ(rule.admits(GetParam().target), GetParam().admitted) << GetParam().target;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, OpenerPatternTest,
    ::testing::Values(AddressCase{"https://example.com", true}, AddressCase{"http://a.b", true},
                      AddressCase{"mailto:team@example.com", true}, AddressCase{"tel:12345", true},
                      AddressCase{"mailto:", false}, AddressCase{"mailto:a", false},
                      AddressCase{"https://", false}, AddressCase{"ftp://example.com", false},
                      AddressCase{"file:///etc/passwd", false}, AddressCase{"/etc/passwd", false},
                      AddressCase{" https://example.com", false}, AddressCase{"", false}));

TEST(OpenerRule, AdmitsFilesOfThisRunAndTheirFolders) {
  OpenerRule rule(hostConfig().openerPattern);
  EXPECT_FALSE(rule.admits("/home/u/plans/a.kestrovane"));
  rule.recordFile("/home/u/plans/a.kestrovane");
  EXPECT_TRUE(rule.admits("/home/u/plans/a.kestrovane"));
  EXPECT_TRUE(rule.admits("/home/u/plans"));
  EXPECT_TRUE(rule.admits("/home/u/plans/"));
  EXPECT_TRUE(rule.admits("/home/u//plans/a.kestrovane"));
  EXPECT_FALSE(rule.admits("/home/u"));
  EXPECT_FALSE(rule.admits("/home/u/plans/b.kestrovane"));
}

TEST(OpenerRule, IsSafeToRecordAndTestFromManyThreads) {
  OpenerRule rule(hostConfig().openerPattern);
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
  EXPECT_TRUE(rule.admits("/data/t7/f499"));
}

}  // namespace
}  // namespace kv
