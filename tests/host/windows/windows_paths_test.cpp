/*
 * Tests the Windows path rules of the core: which paths are refused as devices, alternate data
 * streams or device-namespace paths, and where ".." counts as a step up under either separator. It
 * also checks the UTF-8 to wide conversion and the splitting and joining of UTF-8 paths, and how
 * the opener rule admits a file of this run and its folder. Each parameterised table pairs an
 * input with its expected answer. The case types print only their path, so a failing case is named
 * by it.
 */
#include "core/windows_paths.hpp"

#include <gtest/gtest.h>

#include "core/file_ops.hpp"
#include "core/folders.hpp"
#include "core/opener_rule.hpp"
#include "core/path_ops.hpp"

namespace kv::test {
namespace {

struct PathCase {
  const char* path;
  // The expected refusal text must match exactly.
  const char* refusal;  // nullptr: an ordinary path
};
std::ostream& operator<<(std::ostream& out, const PathCase& c) {
  return out << c.path;
}
class WindowsPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(WindowsPathTest, RefusesDevicesStreamsAndDevicePathsOnly) {
  const auto refusal = windowsPathRefusal(GetParam().path);
  if (GetParam().refusal) {
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(*refusal, GetParam().refusal);
  } else {
    // `*refusal` is streamed only when the expectation fails, that is, when a refusal is present.
    EXPECT_FALSE(refusal.has_value()) << *refusal;
  }
}

// A device name is refused as any component, in any case, and even followed by an extension or a
// space and extension. Names that only begin with one, and COM10, pass. Paths under "\\?\" pass,
// while "\\.\" paths and GLOBALROOT are refused. A colon anywhere past the drive letter names a
// stream, including in the drive-relative "C:plan...:x".
INSTANTIATE_TEST_SUITE_P(
    Table, WindowsPathTest,
    ::testing::Values(
        PathCase{R"(C:\Users\me\plan.kestrovane)", nullptr},
        PathCase{"C:/Users/me/plan.kestrovane", nullptr},
        PathCase{R"(\\server\share\plan.kestrovane)", nullptr},
        PathCase{R"(\\?\C:\Users\me\plan.kestrovane)", nullptr},
        PathCase{R"(\\?\UNC\server\share\plan.kestrovane)", nullptr},
        PathCase{R"(C:\plans\console.kestrovane)", nullptr}, PathCase{R"(C:\plans\COM10)", nullptr},
        PathCase{R"(C:\plans\nullable)", nullptr},
        PathCase{R"(C:\plans\CON)", "names the device `CON`, not a file"},
        PathCase{R"(C:\plans\nul.txt)", "names the device `nul.txt`, not a file"},
        PathCase{R"(C:\plans\Com1\plan.kestrovane)", "names the device `Com1`, not a file"},
        PathCase{R"(C:\plans\LPT9 .pdf)", "names the device `LPT9 .pdf`, not a file"},
        PathCase{"C:/aux/plan.kestrovane", "names the device `aux`, not a file"},
        PathCase{R"(C:\plans\CONOUT$)", "names the device `CONOUT$`, not a file"},
        PathCase{R"(C:\plans\plan.kestrovane:hidden)", "names an alternate data stream"},
        PathCase{R"(C:\plans\plan.kestrovane::$DATA)", "names an alternate data stream"},
        PathCase{R"(\\?\C:\plans\a:b)", "names an alternate data stream"},
        PathCase{"C:plan.kestrovane:x", "names an alternate data stream"},
        PathCase{R"(\\.\PhysicalDrive0)", "names a device path, not a file"},
        PathCase{R"(\\.\C:\plan.kestrovane)", "names a device path, not a file"},
        PathCase{R"(\\?\GLOBALROOT\Device\HarddiskVolume1\x)", "names a device path, not a file"},
        PathCase{R"(\\.\pipe\kestrovane)", "names a device path, not a file"}));

struct ComponentCase {
  const char* path;
  bool parent;
};
std::ostream& operator<<(std::ostream& out, const ComponentCase& c) {
  return out << c.path;
}
class WindowsParentComponentTest : public ::testing::TestWithParam<ComponentCase> {};

// Both separators divide a Windows path, so a ".." between backslashes is a step up too.
TEST_P(WindowsParentComponentTest, FindsDotDotBetweenEitherSeparator) {
  // Only a whole component ".." counts, whether it sits at the start, at the end, or behind a
  // "\\?\" prefix. "..plan", "plan.." and "." do not.
  EXPECT_EQ(hasParentComponent(GetParam().path), GetParam().parent) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(Table, WindowsParentComponentTest,
                         ::testing::Values(ComponentCase{R"(C:\plans\..\secret)", true},
                                           ComponentCase{R"(..\secret)", true},
                                           ComponentCase{R"(C:\plans\a/..\b)", true},
                                           ComponentCase{R"(\\server\share\..\x)", true},
                                           ComponentCase{R"(\\?\C:\plans\..\x)", true},
                                           ComponentCase{R"(C:\plans\..)", true},
                                           ComponentCase{R"(C:\plans\..plan)", false},
                                           ComponentCase{R"(C:\plans\plan..)", false},
                                           ComponentCase{R"(C:\plans\.\plan)", false}));

TEST(WindowsText, Utf8PathsRoundTripAndInvalidUtf8IsRefused) {
  const std::string path = "C:\\Pläne\\Größe ✓.kestrovane";
  EXPECT_EQ(widePath(path), L"C:\\Pl\u00e4ne\\Gr\u00f6\u00dfe \u2713.kestrovane");
  EXPECT_EQ(narrowText(widePath(path)), path);
  // A byte that is not valid UTF-8 throws ServiceError instead of widening to something else.
  EXPECT_THROW(widePath("C:\\bad\xff"), ServiceError);
}

// The page's paths are UTF-8 whatever the system's code page.
TEST(WindowsPathOps, SplitAndJoinUtf8PathsAtEitherSeparator) {
  // basenameOf drops the given suffix only when it is passed, and extnameOf answers without the
  // dot.
  EXPECT_EQ(basenameOf("C:\\Pläne\\Größe ✓.kestrovane", ""), "Größe ✓.kestrovane");
  EXPECT_EQ(basenameOf("C:/Pläne/Größe.kestrovane", ".kestrovane"), "Größe");
  EXPECT_EQ(extnameOf("C:\\Pläne\\Größe.keströvane"), "keströvane");
  EXPECT_EQ(dirnameOf("C:\\Pläne\\Größe.kestrovane"), "C:\\Pläne");
  // "." and ".." are resolved and forward slashes become backslashes.
  EXPECT_EQ(normalizePath("C:/Pläne/./a/../Größe"), "C:\\Pläne\\Größe");
  const std::string parts[] = {"C:\\Users\\Jürgen", "Größe.pdf"};
  EXPECT_EQ(joinPaths(parts), "C:\\Users\\Jürgen\\Größe.pdf");
  EXPECT_TRUE(isAbsolutePath("C:\\Pläne"));
  EXPECT_TRUE(isAbsolutePath("\\\\server\\share\\x"));
  EXPECT_FALSE(isAbsolutePath("Pläne\\x"));
  // appLocalData is the localData folder with the application id appended.
  const SystemFolders folders{{{"localData", "C:\\Users\\Jürgen\\AppData\\Local"}}};
  EXPECT_EQ(baseFolder(folders, "com.kestrovane.app", "appLocalData"),
            "C:\\Users\\Jürgen\\AppData\\Local\\com.kestrovane.app");
}

// The share flow opens the folder of a file the page wrote or read.
TEST(WindowsOpenerRule, AdmitsTheFolderOfAFileOfThisRun) {
  // The pattern admits only addresses, so any path admitted here is admitted through the recorded
  // file.
  OpenerRule rule(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
  rule.recordFile("C:\\Users\\Jürgen\\Pläne\\a.kestrovane");
  EXPECT_TRUE(rule.admits("C:\\Users\\Jürgen\\Pläne\\a.kestrovane"));
  // The recorded file's folder is admitted with either separator and a trailing one. Its parent
  // and a sibling file are not admitted.
  EXPECT_TRUE(rule.admits("C:\\Users\\Jürgen\\Pläne"));
  EXPECT_TRUE(rule.admits("C:/Users/Jürgen/Pläne/"));
  EXPECT_FALSE(rule.admits("C:\\Users\\Jürgen"));
  EXPECT_FALSE(rule.admits("C:\\Users\\Jürgen\\Pläne\\b.kestrovane"));
}

}  // namespace
}  // namespace kv::test
