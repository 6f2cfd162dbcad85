/*
 * Tests the lexical path helpers and baseFolder, which maps a named base folder to an entry of a
 * SystemFolders table joined with the program identifier. No files are touched. ServiceError is
 * expected where a path has no parent or no extension.
 */
#include "core/path_ops.hpp"

#include <gtest/gtest.h>

#include "core/file_ops.hpp"
#include "core/folders.hpp"

namespace kv {
namespace {

TEST(PathOps, LexicalOperations) {
  const std::vector<std::string> parts{"/home/u", "plans", "../a.pdf"};
  EXPECT_EQ(joinPaths(parts), "/home/u/a.pdf");
  // A later absolute part is appended rather than restarting the path, giving a/b.
  EXPECT_EQ(joinPaths(std::vector<std::string>{"a", "/b"}), "a/b");
  EXPECT_EQ(normalizePath("/a//b/./c/"), "/a/b/c");
  EXPECT_EQ(dirnameOf("/home/u/a.pdf"), "/home/u");
  EXPECT_EQ(extnameOf("/home/u/a.tar.gz"), "gz");
  EXPECT_EQ(basenameOf("/home/u/a.pdf", ""), "a.pdf");
  EXPECT_EQ(basenameOf("/home/u/a.pdf", ".pdf"), "a");
  EXPECT_TRUE(isAbsolutePath("/x"));
  EXPECT_FALSE(isAbsolutePath("x/y"));
  EXPECT_THROW(dirnameOf("/"), ServiceError);
  EXPECT_THROW(extnameOf("/home/u/README"), ServiceError);
}

TEST(Folders, ProgramFoldersJoinTheIdentifier) {
  const SystemFolders sys{{{"localData", "/home/u/.local/share"}, {"cache", "/home/u/.cache"}}};
  EXPECT_EQ(baseFolder(sys, "com.kestrovane.app", "appLocalData"),
            "/home/u/.local/share/com.kestrovane.app");
  EXPECT_EQ(baseFolder(sys, "com.kestrovane.app", "appCache"), "/home/u/.cache/com.kestrovane.app");
  // appLog sits under the local data folder with a logs suffix, and a key with no system entry
  // gives nullopt.
  EXPECT_EQ(baseFolder(sys, "com.kestrovane.app", "appLog"),
            "/home/u/.local/share/com.kestrovane.app/logs");
  EXPECT_EQ(baseFolder(sys, "com.kestrovane.app", "appConfig"), std::nullopt);
  // An empty relative path leaves a trailing separator, and an existing one is not doubled.
  EXPECT_EQ(joinToBase("/d/com.kestrovane.app", ""), "/d/com.kestrovane.app/");
  EXPECT_EQ(joinToBase("/d/com.kestrovane.app/", "x.pdf"), "/d/com.kestrovane.app/x.pdf");
}

}  // namespace
}  // namespace kv
