// libFuzzer target: the file operations behind fs.writeFile, fs.mkdir and
// fs.rename, run on a fresh folder per input. Each step is an operation byte
// and two name bytes (a write also takes a length byte and its bytes). After
// every write its target holds exactly the bytes, or, when the write failed,
// what it held before; after every step no temporary file is left anywhere.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/file_ops.hpp"
#include "core/shared_bytes.hpp"

namespace {

namespace fs = std::filesystem;

// Names that reach every rule: nesting, a name of the longest legal length and
// one byte longer, names beginning with dots.
const std::vector<std::string>& names() {
  static const std::vector<std::string> all{"plan.kestrovane",
                                            "a",
                                            "a/plan.kestrovane",
                                            "a/b",
                                            "b",
                                            "a/b/c.kestrovane",
                                            "..x",
                                            std::string(244, 'p') + ".kestrovane",
                                            std::string(245, 'p') + ".kestrovane",
                                            "a/.."};
  return all;
}

std::optional<std::vector<std::uint8_t>> contentOf(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  try {
    return kv::readWholeFile(path);
  } catch (const kv::ServiceError&) {
    return std::nullopt;
  }
}

bool leftTemporaryFiles(const fs::path& root) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (it->path().filename().string().rfind(".kestrovane-", 0) == 0) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string base = (fs::temp_directory_path() / "kestrovane-fuzz-XXXXXX").string();
  if (!::mkdtemp(base.data())) return 0;
  const fs::path root(base);
  const auto nameAt = [&](std::uint8_t b) { return (root / names()[b % names().size()]).string(); };
  for (std::size_t at = 0; at + 3 <= size;) {
    const std::uint8_t op = data[at];
    const std::string first = nameAt(data[at + 1]);
    const std::string second = nameAt(data[at + 2]);
    at += 3;
    try {
      switch (op % 5) {
        case 0:
        case 1: {  // a write from a buffer or from an in-memory file
          std::size_t length = 0;
          if (at < size) {
            const std::size_t wanted = data[at++];
            length = std::min(wanted, size - at);
          }
          const std::vector<std::uint8_t> bytes(data + at, data + at + length);
          at += length;
          const auto before = contentOf(first);
          try {
            if (op % 5 == 0) {
              kv::writeWholeFileAtomically(first, bytes);
            } else {
              kv::writeSharedBytesAtomically(first, kv::sharedBytesOf(bytes));
            }
            if (contentOf(first) != bytes) __builtin_trap();  // exactly the bytes
          } catch (const kv::ServiceError&) {
            if (contentOf(first) != before) __builtin_trap();  // the old file kept
          }
          break;
        }
        case 2:
        case 3:
          kv::createFolder(first, op % 5 == 2);
          break;
        default:
          kv::renamePath(first, second);
          break;
      }
    } catch (const kv::ServiceError&) {
    }
    if (leftTemporaryFiles(root)) __builtin_trap();
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
