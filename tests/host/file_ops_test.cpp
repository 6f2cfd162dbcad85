/*
 * Tests the file operations the host services rely on, mostly the atomic whole-file writes. Those
 * write into a temporary file beside the target and swap it into place; the tests check that they
 * keep the target's permissions, write through symbolic links, clean up after failures and refuse
 * what a plain write would refuse. The whole-file readers are also tested, both into a buffer and
 * into an in-memory file, for non-regular files, size caps and stop requests. Some tests change
 * process limits, drop root in a forked child or watch opens through fanotify, and skip or fall
 * back when that is not possible.
 */
#include "core/file_ops.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <thread>

#include "fake_platform.hpp"

namespace kv::test {
namespace {

// The local helper hides kv::bytesOf, so the tests that convert SharedBytes call kv::bytesOf by
// its full name.
std::vector<std::uint8_t> bytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}

// The names are sorted so comparisons don't depend on directory order; tests use this to show no
// temporary file was left behind.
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

// Only whole ".." components count. Names such as "..hidden", "...", "name.." and "a..b" are
// ordinary names, and "." is not a parent component.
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
  // The shorter second version shows the file was replaced rather than overwritten in place, since
  // no bytes of the longer first version remain.
  writeWholeFileAtomically(target, bytesOf("short"));
  EXPECT_EQ(readWholeFile(target), bytesOf("short"));
  EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"plan.kestrovane"});
  // An empty byte vector gives an empty file, not an error.
  writeWholeFileAtomically(target, {});
  EXPECT_TRUE(readWholeFile(target).empty());
}

TEST(AtomicWrite, SharedBytesReplaceTheFileAndHandBackTheReplacedOneStillOpen) {
  TempFolder dir;
  const std::string target = dir / "plan.kestrovane";
  const auto first = sharedBytesOf(bytesOf("the first version"));
  // A negative descriptor means no file existed to be replaced.
  EXPECT_LT(writeSharedBytesAtomically(target, first).get(), 0);  // nothing was replaced
  Fd replaced = writeSharedBytesAtomically(target, sharedBytesOf(bytesOf("second")));
  EXPECT_EQ(readWholeFile(target), bytesOf("second"));
  EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"plan.kestrovane"});
  // the old file, gone from the folder, is still readable until it is closed
  ASSERT_GE(replaced.get(), 0);
  std::string old(64, '\0');
  // pread reads from offset 0 whatever the descriptor's current position is.
  const auto n = ::pread(replaced.get(), old.data(), old.size(), 0);
  ASSERT_GT(n, 0);
  old.resize(static_cast<std::size_t>(n));
  EXPECT_EQ(old, "the first version");
  struct stat st {};
  ASSERT_EQ(::fstat(replaced.get(), &st), 0);
  // A link count of zero shows the old file is no longer in any folder but can still be read
  // through the open descriptor.
  EXPECT_EQ(st.st_nlink, 0U);
  EXPECT_EQ(replaced.close(), 0);
}

TEST(AtomicWrite, KeepsThePermissionsOfTheFileItReplaces) {
  TempFolder dir;
  const std::string target = dir / "private.kestrovane";
  writeWholeFileAtomically(target, bytesOf("1"));
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  writeWholeFileAtomically(target, bytesOf("2"));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The replacement keeps the 0600 mode that was set on the old file.
  EXPECT_EQ(st.st_mode & 0777, 0600U);
}

TEST(AtomicWrite, AWriteThatFailsHalfwayLeavesTheOldFileWhole) {
  TempFolder dir;
  const std::string target = dir / "plan.kestrovane";
  writeWholeFileAtomically(target, bytesOf("the saved project"));
  // A file-size limit makes the write fail after a few bytes, as a full disk would.
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // With SIGXFSZ ignored, going past the limit makes the write fail with an error instead of
  // killing the test process.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // With the limit set to 8 bytes, the 4096-byte write fails partway through.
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
    // The target is a folder; the write must fail, and the folder must be left as the only entry.
    writeWholeFileAtomically(dir / "taken", bytesOf("x"));
    FAIL() << "wrote over a folder";
  } catch (const ServiceError& e) {
    EXPECT_EQ(std::string(e.what()), "path: " + dir / "taken" + ": Is a directory (os error 21)");
  }
  EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"taken"});
}

// The new bytes go to the link's target, and the link itself remains a symbolic link.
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
  // "a" already exists after the recursive call above, so a non-recursive create of it throws.
  EXPECT_THROW(createFolder(dir / "a", false), ServiceError);
  std::ofstream(dir / "a/file.txt") << "x";
  renamePath(dir / "a/file.txt", dir / "a/moved.txt");
  EXPECT_FALSE(pathExists(dir / "a/file.txt"));
  EXPECT_TRUE(pathExists(dir / "a/moved.txt"));
  auto entries = listFolder(dir / "a");
  // listFolder's order is not relied on, so the entries are sorted by name first.
  std::sort(entries.begin(), entries.end(), [](auto& l, auto& r) { return l.name < r.name; });
  ASSERT_EQ(entries.size(), 2U);
  EXPECT_EQ(entries[0].name, "b");
  EXPECT_TRUE(entries[0].isDirectory);
  EXPECT_EQ(entries[1].name, "moved.txt");
  EXPECT_TRUE(entries[1].isFile);
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// The refusal of both whole-file readers (into a buffer and into an in-memory
// file), which must agree.
std::string readError(const std::string& path, std::uint64_t cap = kMaxReadBytes) {
  // Runs one reader and returns its error text, or "(read)" if it succeeded. The two readers must
  // give the same result.
  const auto errorOf = [&](const auto& read) -> std::string {
    try {
      read();
    } catch (const ServiceError& e) {
      return e.what();
    }
    return "(read)";
  };
  const std::string plain = errorOf([&] { readWholeFile(path, cap); });
  EXPECT_EQ(errorOf([&] { readWholeFileShared(path, cap); }), plain) << path;
  return plain;
}

// A FIFO with no writer would block on open, and /dev/zero never ends. Staying under two seconds
// shows the file's type is checked before anything blocks.
TEST(WholeFileRead, RefusesWhatIsNoRegularFileBeforeAnythingBlocks) {
  TempFolder dir;
  const std::string fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(readError(fifo), "path: " + fifo + ": not a regular file");  // no writer: would block
  EXPECT_EQ(readError("/dev/zero"), "path: /dev/zero: not a regular file");  // would never end
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  // A folder is refused with the system's error for a directory.
  EXPECT_EQ(readError(dir.path.string()),
            "path: " + dir.path.string() + ": Is a directory (os error 21)");
}

TEST(WholeFileRead, RefusesAFileLargerThanTheCap) {
  TempFolder dir;
  const std::string big = dir / "big.kestrovane";
  std::ofstream(big) << "0123456789";
  // The cap is inclusive: the 10-byte file is refused with a cap of 9 and read with a cap of 10.
  EXPECT_EQ(readError(big, 9), "path: " + big + ": larger than 9 bytes");
  EXPECT_EQ(readWholeFile(big, 10).size(), 10U);
  EXPECT_EQ(kv::bytesOf(readWholeFileShared(big, 10)), bytesOf("0123456789"));
  // The real cap, on a sparse file that takes no room on disk.
  std::filesystem::resize_file(big, kMaxReadBytes + 1);
  EXPECT_EQ(readError(big), "path: " + big + ": larger than 268435456 bytes");
}

TEST(WholeFileRead, AStopRequestEndsTheRead) {
  TempFolder dir;
  const std::string file = dir / "plan.kestrovane";
  std::ofstream(file) << "x";
  std::stop_source stop;
  // The stop is requested before either call, so both readers must throw instead of returning.
  stop.request_stop();
  EXPECT_THROW(readWholeFile(file, kMaxReadBytes, stop.get_token()), ServiceError);
  EXPECT_THROW(readWholeFileShared(file, kMaxReadBytes, stop.get_token()), ServiceError);
}

TEST(WholeFileRead, IntoAnInMemoryFileAndBackOutAtomically) {
  TempFolder dir;
  const std::string source = dir / "plan.kestrovane";
  // Larger than one copy step, with every byte value.
  std::vector<std::uint8_t> bytes(std::size_t{9} << 20);
  // i * 7 + i / 4096 covers every byte value and shifts the pattern on each 4096-byte page. For
  // example, i = 4096 gives 28673, which is stored as 1.
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
  writeWholeFileAtomically(source, bytes);
  const SharedBytes shared = readWholeFileShared(source);
  EXPECT_EQ(shared.size, bytes.size());
  EXPECT_EQ(kv::bytesOf(shared), bytes);
  const std::string copy = dir / "copy.kestrovane";
  writeSharedBytesAtomically(copy, shared);
  writeSharedBytesAtomically(copy, shared);  // the in-memory file is read from its start each time
  EXPECT_EQ(readWholeFile(copy), bytes);
  EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"copy.kestrovane", "plan.kestrovane"}));

  // Bytes that end before their announced size are an error and leave the old file.
  SharedBytes shorter{newSharedFile(), 100};
  ASSERT_EQ(::write(shorter.file.get(), "abc", 3), 3);
  EXPECT_THROW(writeSharedBytesAtomically(copy, shorter), ServiceError);
  EXPECT_EQ(readWholeFile(copy), bytes);
  EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"copy.kestrovane", "plan.kestrovane"}));
}

TEST(AtomicWrite, ANameOfTheLongestLegalLengthCanBeSaved) {
  TempFolder dir;
  // ".kestrovane" has 11 characters, so 245 p's make a 256-byte name and 244 make the 255-byte
  // maximum.
  const std::string target = dir / (std::string(245, 'p') + ".kestrovane");   // 256 bytes: too long
  const std::string longest = dir / (std::string(244, 'p') + ".kestrovane");  // 255 bytes
  writeWholeFileAtomically(longest, bytesOf("saved"));
  EXPECT_EQ(readWholeFile(longest), bytesOf("saved"));
  // A write that is refused must leave no temporary file, so only the saved file remains.
  EXPECT_THROW(writeWholeFileAtomically(target, bytesOf("x")), ServiceError);
  EXPECT_EQ(namesIn(dir.path).size(), 1U);
}

TEST(AtomicWrite, RemovesTheLeftoversOfKilledWritesOfTheSameTargetOnly) {
  TempFolder dir;
  const std::string target = dir / "plan.kestrovane";
  // The prefix depends on the target's name and is 29 characters long; leftovers are named prefix,
  // then 8 hex digits, then ".tmp".
  const std::string mine = temporaryPrefix("plan.kestrovane");
  const std::string other = temporaryPrefix("other.kestrovane");
  EXPECT_EQ(mine.size(), 29U);
  EXPECT_NE(mine, other);
  std::ofstream(dir / (mine + "0badf00d.tmp")) << "half a project";
  std::ofstream(dir / (other + "0badf00d.tmp")) << "another file's";
  // A write still running holds its file locked: it stays.
  const std::string running = dir / (mine + "12345678.tmp");
  std::ofstream(running) << "being written";
  const int held = ::open(running.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // The exclusive flock stands for a write still in progress, whose temporary file must survive
  // the cleanup.
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  writeWholeFileAtomically(target, bytesOf("whole"));
  ::close(held);
  // The unlocked leftover of the same target is gone, while the other target's leftover and the
  // locked file are kept.
  EXPECT_EQ(
      namesIn(dir.path),
      (std::vector<std::string>{other + "0badf00d.tmp", mine + "12345678.tmp", "plan.kestrovane"}));
  EXPECT_EQ(readWholeFile(target), bytesOf("whole"));
}

// Runs `body` as a user who is not the owner of the test's files: as root, in
// a child process that has given up root; otherwise directly.
int asAnotherUser(const std::function<int()>& body) {
  // When not running as root, the test user already is not the owner of root's files, so the body
  // runs directly.
  if (::geteuid() != 0) return body();
  const pid_t child = ::fork();
  if (child == 0) {
    // The group must be changed first, because once the uid is dropped the process can no longer
    // change its gid. Exit code 99 marks a failed drop, and 98 marks a child that did not exit
    // normally.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

TEST(AtomicWrite, RefusesAFileTheUserMayNotWriteAsAPlainWriteWould) {
  TempFolder dir;
  ::chmod(dir.path.c_str(), 0777);  // the folder is writable for everyone
  const std::string target = dir / "plan.kestrovane";
  std::ofstream(target) << "not yours";
  ::chmod(target.c_str(), 0444);
  const int result = asAnotherUser([&] {
    const int plain = ::open(target.c_str(), O_WRONLY | O_TRUNC);
    // Codes 2, 3 and 4 tell apart the three ways the child can differ from the expected outcome.
    if (plain >= 0 || errno != EACCES) return 2;  // the plain write's verdict
    try {
      writeWholeFileAtomically(target, bytesOf("overwritten"));
    } catch (const ServiceError& e) {
      return std::string(e.what()) == "path: " + target + ": Permission denied (os error 13)" ? 0
                                                                                              : 3;
    }
    return 4;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(readWholeFile(target), bytesOf("not yours"));
  EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"plan.kestrovane"});
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The target keeps both its content and its read-only mode.
  EXPECT_EQ(st.st_mode & 0777, 0444U);
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// Holds every open of a file in `folder` until `onOpen` has seen it (the
// kernel's open permission events): `onOpen` gets the file's name and its
// mode as created, before the program that opens it can do anything more.
class OpenWatch {
 public:
  using OnOpen = std::function<void(const std::string& name, mode_t mode)>;
  OpenWatch(const std::filesystem::path& folder, OnOpen onOpen) : onOpen_(std::move(onOpen)) {
    // Permission events require FAN_CLASS_CONTENT and, in practice, root. On failure the
    // descriptor stays negative, no thread is started, and works() reports false.
    notify_ = Fd(::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE));
    if (notify_.get() < 0) return;
    if (::fanotify_mark(notify_.get(), FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD,
                        folder.c_str()) != 0) {
      // If the folder cannot be marked, the descriptor is dropped so works() reports false.
      notify_ = Fd();
      return;
    }
    thread_ = std::thread([this] { run(); });
  }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;
  // The flag is checked by run after each poll, whose 50 ms timeout bounds how long the join
  // waits.
  ~OpenWatch() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool works() const { return notify_.get() >= 0; }

 private:
  // Each event carries an open descriptor for the file, which `file` closes at the end of the loop
  // body. The name is read back through /proc/self/fd, and only regular files are reported.
  void run() {
    alignas(fanotify_event_metadata) char buffer[4096];
    while (!stop_) {
      pollfd p{notify_.get(), POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      auto n = ::read(notify_.get(), buffer, sizeof buffer);
      if (n <= 0) continue;
      for (auto* e = reinterpret_cast<fanotify_event_metadata*>(buffer); FAN_EVENT_OK(e, n);
           e = FAN_EVENT_NEXT(e, n)) {
        const Fd file(e->fd);
        struct stat st {};
        std::string link(4096, '\0');
        const auto length = ::readlink(("/proc/self/fd/" + std::to_string(e->fd)).c_str(),
                                       link.data(), link.size());
        // readlink does not null-terminate its result, so the string is cut to the returned
        // length, or emptied on failure.
        link.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
        if (::fstat(e->fd, &st) == 0 && S_ISREG(st.st_mode))
          onOpen_(std::filesystem::path(link).filename(), st.st_mode & 07777);
        // Every event is answered with an allow, including events for non-regular files; without
        // an answer the program opening the file would stay blocked.
        fanotify_response allow{e->fd, FAN_ALLOW};
        (void)::write(notify_.get(), &allow, sizeof allow);
      }
    }
  }

  OnOpen onOpen_;
  Fd notify_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Temporary files are recognised by their ".kestrovane-" name prefix.
bool isTemporary(const std::string& name) {
  return name.rfind(".kestrovane-", 0) == 0;
}

// The watch records the mode each temporary file was created with, before the writer can change
// it, and checks that group and others get no access to a copy of a 0600 file.
TEST(AtomicWrite, TheTemporaryCopyOfAPrivateFileIsNeverOpenToOthers) {
  TempFolder dir;
  const std::string target = dir / "private.kestrovane";
  writeWholeFileAtomically(target, bytesOf("first"));
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  std::mutex mutex;
  std::vector<mode_t> created;
  {
    OpenWatch watch(dir.path, [&](const std::string& name, mode_t mode) {
      const std::lock_guard lock(mutex);
      if (isTemporary(name)) created.push_back(mode);
    });
    if (!watch.works()) GTEST_SKIP() << "no open permission events here (needs root)";
    writeWholeFileAtomically(target, bytesOf("second"));
    writeSharedBytesAtomically(target, sharedBytesOf(bytesOf("third")));
  }
  // There must be exactly one temporary file for each of the two writes.
  ASSERT_EQ(created.size(), 2U);
  for (const mode_t mode : created) EXPECT_EQ(mode & 077, 0U) << std::oct << mode;
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600U);
  EXPECT_EQ(readWholeFile(target), bytesOf("third"));
  // A new file still gets the usual mode.
  const mode_t old = ::umask(022);
  writeWholeFileAtomically(dir / "new.kestrovane", bytesOf("new"));
  ::umask(old);
  ASSERT_EQ(::stat((dir / "new.kestrovane").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644U);
}

TEST(AtomicWrite, AFolderRenamedDuringTheWriteKeepsNoTemporaryFile) {
  TempFolder dir;
  const std::filesystem::path folder = dir.path / "plans";
  const std::filesystem::path moved = dir.path / "plans-moved";
  std::filesystem::create_directory(folder);
  const std::string target = (folder / "plan.kestrovane").string();
  writeWholeFileAtomically(target, bytesOf("the saved project"));
  std::atomic<bool> renamed{false};
  std::string error;
  {
    // The folder moves away as soon as the temporary file exists.
    OpenWatch watch(folder, [&](const std::string& name, mode_t) {
      // The exchange makes the rename happen on the first temporary open only, while the write is
      // still in progress.
      if (isTemporary(name) && !renamed.exchange(true)) std::filesystem::rename(folder, moved);
    });
    if (!watch.works()) GTEST_SKIP() << "no open permission events here (needs root)";
    try {
      writeWholeFileAtomically(target, std::vector<std::uint8_t>(1 << 20, 'x'));
    } catch (const ServiceError& e) {
      error = e.what();
    }
  }
  ASSERT_TRUE(renamed);
  // The write fails, naming the target, and the moved folder holds only the original file with its
  // old content, so the temporary file was removed even after the folder moved.
  EXPECT_EQ(error, "path: " + target + ": No such file or directory (os error 2)");
  EXPECT_EQ(namesIn(moved), std::vector<std::string>{"plan.kestrovane"});
  EXPECT_EQ(readWholeFile((moved / "plan.kestrovane").string()), bytesOf("the saved project"));
}

}  // namespace
}  // namespace kv::test
