// The Windows file services on real files, as the POSIX ones are tested.
#include <windows.h>
//
#include <gtest/gtest.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/file_ops.hpp"
#include "core/folders.hpp"
#include "core/windows_paths.hpp"
#include "fake_platform.hpp"
#include "win32/known_folders.hpp"

namespace kv::test {
namespace {

// Copies the text's bytes for writing and comparing file contents.
std::vector<std::uint8_t> bytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}

// Sorted names, so a leftover temporary file shows up as an extra entry and the order the system
// lists them in does not matter.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Returns the ServiceError text, or "no error" when the step succeeds; other exception types pass
// through and fail the test.
std::string errorOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const ServiceError& e) {
    return e.what();
  }
  return "no error";
}

constexpr DWORD kIsAFolder = 336;  // ERROR_DIRECTORY_NOT_SUPPORTED

// "path: <path>: <the system's message> (os error <code>)"
std::string pathError(const std::string& path, DWORD code) {
  return pathErrorText(path, static_cast<int>(code));
}

TEST(WindowsErrors, TextsNameThePathTheSystemMessageAndTheCode) {
  // Checks the shape of the text: the code suffix, a system message before it, no line break
  // inside, and the path prefix added by pathErrorText.
  const std::string text = osErrorText(ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(text.ends_with(" (os error 2)")) << text;
  EXPECT_GT(text.size(), std::string(" (os error 2)").size());
  EXPECT_EQ(text.find('\n'), std::string::npos) << text;
  EXPECT_EQ(pathErrorText("C:\\a", 2), "path: C:\\a: " + text);
}

TEST(WindowsAtomicWrite, ReplacesTheWholeContentAndLeavesNoTemporaryFile) {
  TempFolder dir;
  const std::string target = dir / "plan.kestrovane";
  // The second, shorter write must leave none of the first one's tail, and only the target's name
  // may remain.
  writeWholeFileAtomically(target, bytesOf("a long first version"));
  writeWholeFileAtomically(target, bytesOf("short"));
  EXPECT_EQ(readWholeFile(target), bytesOf("short"));
  EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"plan.kestrovane"});
}

TEST(WindowsAtomicWrite, KeepsTheAttributesOfTheFileItReplaces) {
  TempFolder dir;
  const std::string target = dir / "plan.kestrovane";
  writeWholeFileAtomically(target, bytesOf("old"));
  const std::wstring wide = widePath(target);
  // The old file is made hidden; the replacement must still be hidden once the new bytes are in
  // place.
  ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  writeWholeFileAtomically(target, bytesOf("new"));
  EXPECT_EQ(readWholeFile(target), bytesOf("new"));
  EXPECT_TRUE(::GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"plan.kestrovane"});
}

TEST(WindowsAtomicWrite, AWriteThatFailsHalfwayLeavesTheOldFileWhole) {
  TempFolder dir;
  const std::string target = dir / "plan.kestrovane";
  writeWholeFileAtomically(target, bytesOf("the saved project"));
  // Shared bytes that end before their announced size fail the copy midway.
  SharedBytes shorter = sharedBytesOf(bytesOf("only a part"));
  // Announces 4096 bytes while only 11 exist, so the copy runs out after 11 and the error gives
  // that count.
  shorter.size = 4096;
  const std::string error = errorOf([&] { (void)writeSharedBytesAtomically(target, shorter); });
  EXPECT_EQ(error, "path: " + target + ": the bytes ended after 11");
  // The failed write must keep the old bytes and remove its temporary file.
  EXPECT_EQ(readWholeFile(target), bytesOf("the saved project"));
  EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"plan.kestrovane"});
}

TEST(WindowsAtomicWrite, RefusesAReadOnlyFileAsAPlainWriteWouldAndKeepsIt) {
  TempFolder dir;
  const std::string target = dir / "plan.kestrovane";
  writeWholeFileAtomically(target, bytesOf("kept"));
  const std::wstring wide = widePath(target);
  ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
  // A read-only target must fail with the access-denied text a direct write would give; the
  // attribute is cleared afterward so the old content can be checked and TempFolder can remove it.
  EXPECT_EQ(errorOf([&] { writeWholeFileAtomically(target, bytesOf("new")); }),
            pathError(target, ERROR_ACCESS_DENIED));
  ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(readWholeFile(target), bytesOf("kept"));
  EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"plan.kestrovane"});
}

TEST(WindowsAtomicWrite, ReplacingAFolderFailsAndCleansUp) {
  TempFolder dir;
  std::filesystem::create_directory(dir.path / "taken");
  // Any error text is accepted; the checks are that the folder survives and no temporary file is
  // left.
  EXPECT_NE(errorOf([&] { writeWholeFileAtomically(dir / "taken", bytesOf("x")); }), "no error");
  EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"taken"});
  EXPECT_TRUE(std::filesystem::is_directory(dir.path / "taken"));
}

TEST(WindowsAtomicWrite, TheFolderMustExist) {
  TempFolder dir;
  // The target's folder was never created.
  const std::string target = dir / "missing\\plan.kestrovane";
  EXPECT_EQ(errorOf([&] { writeWholeFileAtomically(target, bytesOf("x")); }),
            pathError(target, ERROR_PATH_NOT_FOUND));
}

TEST(WindowsAtomicWrite, RemovesTheLeftoversOfKilledWritesOfTheSameTargetOnly) {
  TempFolder dir;
  // temporaryPrefix gives the name stem of one target's temporary files; two leftovers are planted
  // for this target and one for another target.
  const std::string mine = temporaryPrefix("plan.kestrovane");
  const std::string other = temporaryPrefix("other.kestrovane");
  for (const auto& name : {mine + "00000001.tmp", mine + "00000002.tmp", other + "00000003.tmp"}) {
    std::ofstream(dir.path / name) << "left over";
  }
  // A write still running holds its file open without sharing it.
  const std::wstring running = widePath(dir / (mine + "00000002.tmp"));
  // Share mode 0 denies all other access, so this leftover cannot be removed and must stay.
  const HANDLE held =
      ::CreateFileW(running.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // This write clears the leftovers of its own target that it can delete: 00000001 goes, 00000002
  // stays because it is held, and the other target's file is left alone.
  writeWholeFileAtomically(dir / "plan.kestrovane", bytesOf("saved"));
  ::CloseHandle(held);
  auto expected =
      std::vector<std::string>{mine + "00000002.tmp", other + "00000003.tmp", "plan.kestrovane"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(namesIn(dir.path), expected);
}

TEST(WindowsAtomicWrite, RefusesDevicesAndStreamsBeforeAnythingIsWritten) {
  TempFolder dir;
  // A reserved device name, a device name with an extension, and a name with a stream suffix must
  // each be refused with a "names …" text, and nothing may appear in the folder.
  for (const std::string name : {"CON", "nul.txt", "plan.kestrovane:hidden"}) {
    const std::string target = dir / name;
    EXPECT_TRUE(errorOf([&] {
                  writeWholeFileAtomically(target, bytesOf("x"));
                }).starts_with("path: " + target + ": names "))
        << name;
    EXPECT_FALSE(pathExists(target)) << name;
  }
  EXPECT_TRUE(namesIn(dir.path).empty());
}

TEST(WindowsWholeFileRead, ReadsBigAndEmptyFilesWhole) {
  TempFolder dir;
  // 9 MiB whose pattern shifts every 4096 bytes, so a chunk read out of place would not compare
  // equal.
  std::vector<std::uint8_t> big(9 << 20);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
  writeWholeFileAtomically(dir / "big.bin", big);
  EXPECT_EQ(readWholeFile(dir / "big.bin"), big);
  writeWholeFileAtomically(dir / "empty.bin", {});
  EXPECT_TRUE(readWholeFile(dir / "empty.bin").empty());
}

TEST(WindowsWholeFileRead, RefusesFoldersDevicesMissingFilesAndFilesOverTheCap) {
  TempFolder dir;
  writeWholeFileAtomically(dir / "plan.kestrovane", bytesOf("twelve bytes"));
  // The cap is inclusive: twelve bytes fail a cap of 11 and pass a cap of 12.
  EXPECT_EQ(errorOf([&] { (void)readWholeFile(dir / "plan.kestrovane", 11); }),
            "path: " + dir / "plan.kestrovane" + ": larger than 11 bytes");
  EXPECT_EQ(readWholeFile(dir / "plan.kestrovane", 12), bytesOf("twelve bytes"));
  // Reading a folder as a file reports code 336 through the common path text.
  EXPECT_EQ(errorOf([&] { (void)readWholeFile(dir.path.string()); }),
            pathError(dir.path.string(), kIsAFolder));
  EXPECT_EQ(errorOf([&] { (void)readWholeFile(dir / "missing.kestrovane"); }),
            pathError(dir / "missing.kestrovane", ERROR_FILE_NOT_FOUND));
  // CONIN$ and a path under \\.\pipe are refused with texts that name the device.
  EXPECT_EQ(errorOf([&] { (void)readWholeFile(dir / "CONIN$"); }),
            "path: " + dir / "CONIN$" + ": names the device `CONIN$`, not a file");
  EXPECT_EQ(errorOf([&] { (void)readWholeFile(R"(\\.\pipe\kestrovane)"); }),
            R"(path: \\.\pipe\kestrovane: names a device path, not a file)");
}

TEST(WindowsWholeFileRead, AStopRequestEndsTheRead) {
  TempFolder dir;
  writeWholeFileAtomically(dir / "plan.kestrovane", bytesOf("x"));
  std::stop_source stop;
  // The stop is requested before the read begins, so even a one-byte file must throw.
  stop.request_stop();
  EXPECT_THROW((void)readWholeFile(dir / "plan.kestrovane", kMaxReadBytes, stop.get_token()),
               ServiceError);
}

TEST(WindowsWholeFileRead, IntoSharedBytesAndBackOutAtomically) {
  TempFolder dir;
  // 3 MiB of i % 251; 251 is prime, so the pattern does not line up with power-of-two block sizes.
  std::vector<std::uint8_t> bytes(3 << 20);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
  writeWholeFileAtomically(dir / "from.bin", bytes);
  const SharedBytes shared = readWholeFileShared(dir / "from.bin");
  EXPECT_EQ(shared.size, bytes.size());
  // Qualified so that the library's overload for SharedBytes is called, not this file's overload
  // for text.
  EXPECT_EQ(kv::bytesOf(shared), bytes);
  (void)writeSharedBytesAtomically(dir / "to.bin", shared);
  EXPECT_EQ(readWholeFile(dir / "to.bin"), bytes);
  EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"from.bin", "to.bin"}));
}

TEST(WindowsFolders, CreateListRenameAndExist) {
  TempFolder dir;
  // Mixes backslash and slash, and recursive creation must accept both.
  const std::string deep = dir / "a\\b/c";
  createFolder(deep, true);
  createFolder(deep, true);  // an existing folder is no error
  EXPECT_TRUE(std::filesystem::is_directory(deep));
  // Non-recursive creation of an existing folder fails with ERROR_ALREADY_EXISTS, while the
  // recursive form succeeds.
  EXPECT_EQ(errorOf([&] { createFolder(deep, false); }), pathError(deep, ERROR_ALREADY_EXISTS));
  writeWholeFileAtomically(dir / "a\\plan.kestrovane", bytesOf("x"));
  // A file in the way, whether as a parent or as the target itself, gives ERROR_ALREADY_EXISTS
  // even when recursive is set.
  EXPECT_EQ(errorOf([&] { createFolder(dir / "a\\plan.kestrovane\\sub", true); }),
            pathError(dir / "a\\plan.kestrovane\\sub", ERROR_ALREADY_EXISTS));
  EXPECT_EQ(errorOf([&] { createFolder(dir / "a\\plan.kestrovane", true); }),
            pathError(dir / "a\\plan.kestrovane", ERROR_ALREADY_EXISTS));

  auto entries = listFolder(dir / "a");
  // Sorted by name so the checks do not depend on listFolder's order.
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& x, const FolderEntry& y) { return x.name < y.name; });
  ASSERT_EQ(entries.size(), 2U);
  EXPECT_EQ(entries[0].name, "b");
  EXPECT_TRUE(entries[0].isDirectory);
  EXPECT_EQ(entries[1].name, "plan.kestrovane");
  EXPECT_TRUE(entries[1].isFile);

  renamePath(dir / "a\\plan.kestrovane", dir / "a\\renamed.kestrovane");
  EXPECT_FALSE(pathExists(dir / "a\\plan.kestrovane"));
  EXPECT_TRUE(pathExists(dir / "a\\renamed.kestrovane"));
  EXPECT_TRUE(pathExists(deep));
  // NUL is a device name, so it must not count as an existing path in the folder.
  EXPECT_FALSE(pathExists(dir / "a\\NUL"));
}

TEST(WindowsLocalData, IsTheLocalAppDataFolderJoinedWithTheIdentifier) {
  PWSTR local = nullptr;
  // The expected folder comes straight from the shell API; CoTaskMemFree releases the string that
  // call allocated.
  ASSERT_EQ(::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local), S_OK);
  const std::string expected = narrowText(local) + "\\com.kestrovane.app";
  ::CoTaskMemFree(local);
  const auto folder = baseFolder(windowsSystemFolders(), "com.kestrovane.app", "appLocalData");
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(*folder, expected);

  // As the page calls it: the answer ends with the separator, the folder can be
  // created twice and the print document written into it.
  Bridge bridge(windowsSystemFolders());
  // With an empty relative path the answer is the base folder plus a trailing backslash, and
  // asking twice gives the same text.
  const Json args{{"directory", "appLocalData"}, {"path", ""}};
  const Json first = bridge.call("path", "resolveDirectory", args);
  EXPECT_EQ(first["value"], expected + "\\");
  EXPECT_EQ(bridge.call("path", "resolveDirectory", args)["value"], first["value"]);
  const std::string answered = first["value"];
  for (int i = 0; i < 2; ++i) {
    // Recursive mkdir of a folder that already exists must answer ok both times.
    EXPECT_TRUE(bridge.call("fs", "mkdir", {{"path", answered}, {"recursive", true}})["ok"]);
  }
  // The file contents travel as bulk data: put takes the bytes, and its result is passed under
  // "bulk".
  const Json write =
      bridge.call("fs", "writeFile",
                  {{"path", answered + "kestrovane_print.pdf"}, {"bulk", bridge.bulk.put({'%'})}});
  EXPECT_TRUE(write["ok"]) << write;
  EXPECT_EQ(readWholeFile(answered + "kestrovane_print.pdf"), std::vector<std::uint8_t>{'%'});
  // Removes the real folder under the user's local data so the test leaves nothing behind.
  std::filesystem::remove_all(std::filesystem::path(widePath(expected)));
}

TEST(WindowsBridge, RefusesParentStepsAndDevicesWithTheirTexts) {
  TempFolder dir;
  Bridge bridge;
  // A path with a .. step is refused with the traversal text, and a device name gets the file
  // service's own message through the bridge.
  const std::string up = dir.path.string() + "\\..\\secret.kestrovane";
  EXPECT_EQ(bridge.call("fs", "readFile", {{"path", up}})["error"], std::string(kTraversalRefusal));
  const std::string device = dir / "CON";
  EXPECT_EQ(bridge.call("fs", "readFile", {{"path", device}})["error"],
            "path: " + device + ": names the device `CON`, not a file");
}

}  // namespace
}  // namespace kv::test
