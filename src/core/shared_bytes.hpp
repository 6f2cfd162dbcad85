#pragma once
// File contents held in an anonymous in-memory file. The host keeps a read's
// or an upload's bytes this way until they are used: the kernel copies them
// between disk and memory, and the page's web process is handed the very file,
// so no large buffer of the host's own is ever filled (first touches of fresh
// memory are what large copies spend most of their time on).
#include <cstdint>
#include <span>
#include <stop_token>
#include <string_view>
#include <vector>

#include "core/fd.hpp"

namespace kv {

struct SharedBytes {
  Fd file;
  std::uint64_t size = 0;
};

// An in-memory file holding `bytes`, its size sealed so that a reader's
// mapping can never lose pages. Throws ServiceError on failure.
SharedBytes sharedBytesOf(std::span<const std::uint8_t> bytes);

// A new in-memory file, empty and unsealed ("kestrovane-bulk").
Fd newSharedFile();

// Seals the size of an in-memory file (and, with `content`, its bytes too).
void sealSharedFile(int fd, bool content);

// The bytes back in a buffer; throws ServiceError when the file is shorter.
std::vector<std::uint8_t> bytesOf(const SharedBytes& shared);

// Copies `count` bytes from the start of `from` to `to` at its own offset, in
// the kernel; throws ServiceError (text `what`: <system message>) on failure
// or when `from` holds fewer. A stop request ends it between steps. The disk
// write of each step is started as it is copied (no waiting, no promise of
// durability: a caller that needs the bytes on disk still syncs `to`).
void copyFileBytes(int from, int to, std::uint64_t count, std::string_view what,
                   const std::stop_token& stop = {});

}  // namespace kv
