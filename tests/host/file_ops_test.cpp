#include "core/file_ops.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include "fake_platform.hpp"

namespace kv::test {
namespace {

std::vector<std::uint8_t> bytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

struct ComponentCase {
  const char* path;
  bool parent;
};
std::ostream& operator<<(std::ostream& out, const ComponentCase& c) {
  return out << c.path;
}
class ParentComponentTest : public ::testing::TestWithParam<ComponentCase> {};

TEST_P(ParentComponentTest, FindsOnlyWholeDotDotComponents) {
  EXPECT_EQ(hasParentComponent(GetParam().path), GetParam().parent) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ParentComponentTest,
    ::testing::Values(ComponentCase{"/home/u/../etc/passwd", true}, ComponentCase{"../x", true},
                      ComponentCase{"/a/b/..", true}, ComponentCase{"/a/../", true},
                      ComponentCase{"/home/u/..hidden", false}, ComponentCase{"/home/u/...", false},
                      ComponentCase{"/home/u/name..", false},
                      ComponentCase{"/home/u/a..b/c", false}, ComponentCase{"/home/./u", false}));

TEST(AtomicWrite, ReplacesTheWholeContentAndLeavesNoTemporaryFile) {
  TempFolder dir;
  const std::string target = dir / "plan.kestrovane";
  writeWholeFileAtomically(target, bytesOf("a long first version of the project"));
  writeWholeFileAtomically(target, bytesOf("short"));
  EXPECT_EQ(readWholeFile(target), bytesOf("short"));
  EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"plan.kestrovane"});
  writeWholeFileAtomically(target, {});
  EXPECT_TRUE(readWholeFile(target).empty());
}

TEST(AtomicWrite, KeepsThePermissionsOfTheFileItReplaces) {
  TempFolder dir;
  const std::string target = dir / "private.kestrovane";
  writeWholeFileAtomically(target, bytesOf("1"));
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  writeWholeFileAtomically(target, bytesOf("2"));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600U);
}

TEST(AtomicWrite, AWriteThatFailsHalfwayLeavesTheOldFileWhole) {
  TempFolder dir;
  const std::string target = dir / "plan.kestrovane";
  writeWholeFileAtomically(target, bytesOf("the saved project"));
  // A file-size limit makes the write fail after a few bytes, as a full disk would.
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 8;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  try {
    writeWholeFileAtomically(target, std::vector<std::uint8_t>(4096, 'x'));
  } catch (const ServiceError& e) {
    error = e.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(error, "path: " + target + ": File too large (os error 27)");
  EXPECT_EQ(readWholeFile(target), bytesOf("the saved project"));
  EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"plan.kestrovane"});
}

TEST(AtomicWrite, ReplacingADirectoryFailsAndCleansUp) {
  TempFolder dir;
  std::filesystem::create_directory(dir.path / "taken");
  try {
    writeWholeFileAtomically(dir / "taken", bytesOf("x"));
    FAIL() << "wrote over a folder";
  } catch (const ServiceError& e) {
    EXPECT_EQ(std::string(e.what()), "path: " + dir / "taken" + ": Is a directory (os error 21)");
  }
  EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"taken"});
}

TEST(AtomicWrite, WritesThroughASymbolicLinkAndKeepsTheLink) {
  TempFolder dir;
  const std::string real = dir / "real.kestrovane";
  const std::string link = dir / "link.kestrovane";
  writeWholeFileAtomically(real, bytesOf("old"));
  std::filesystem::create_symlink(real, link);
  writeWholeFileAtomically(link, bytesOf("new"));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(readWholeFile(real), bytesOf("new"));
}

TEST(FolderOps, CreateListRenameAndExist) {
  TempFolder dir;
  createFolder(dir / "a/b/c", true);
  createFolder(dir / "a/b/c", true);  // an existing folder is no error
  EXPECT_THROW(createFolder(dir / "a", false), ServiceError);
  std::ofstream(dir / "a/file.txt") << "x";
  renamePath(dir / "a/file.txt", dir / "a/moved.txt");
  EXPECT_FALSE(pathExists(dir / "a/file.txt"));
  EXPECT_TRUE(pathExists(dir / "a/moved.txt"));
  auto entries = listFolder(dir / "a");
  std::sort(entries.begin(), entries.end(), [](auto& l, auto& r) { return l.name < r.name; });
  ASSERT_EQ(entries.size(), 2U);
  EXPECT_EQ(entries[0].name, "b");
  EXPECT_TRUE(entries[0].isDirectory);
  EXPECT_EQ(entries[1].name, "moved.txt");
  EXPECT_TRUE(entries[1].isFile);
}

}  // namespace
}  // namespace kv::test
