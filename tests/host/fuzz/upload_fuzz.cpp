// libFuzzer target: an upload's body read as it arrives, then deposited as
// the extension's put deposits one (BulkShare::put on a sealed in-memory
// file). The first byte picks the limit (odd: the host's own, even: that many
// bytes), the next four give the announced length, and the rest are pieces
// of the body, each a length byte and up to that many bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/bulk_share.hpp"
#include "core/bulk_store.hpp"
#include "core/upload_body.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static kv::BulkStore store;
  static const kv::BulkShare share(store, "k3y");
  if (size < 5) return 0;
  const std::uint64_t limit = data[0] % 2 == 1 ? kv::kMaxUploadBytes : data[0];
  std::uint64_t declared = std::uint64_t{data[1]} << 24 | std::uint64_t{data[2]} << 16 |
                           std::uint64_t{data[3]} << 8 | data[4];
  // Under the host's own limit, which no input of this size reaches, the
  // announced length only sets memory aside; setting aside up to 256 MiB costs
  // AddressSanitizer tens of milliseconds a run to poison and unpoison, so
  // there it stays under 64 KiB. The small limits keep every announced length,
  // up to 4 GiB, so a reservation not capped by the limit still fails here.
  if (limit == kv::kMaxUploadBytes) declared %= 65536;
  std::vector<std::string> pieces;
  std::string sent;
  for (std::size_t at = 5; at < size;) {
    const std::size_t wanted = data[at++];
    const std::size_t length = std::min(wanted, size - at);
    pieces.emplace_back(reinterpret_cast<const char*>(data) + at, length);
    sent += pieces.back();
    at += length;
  }
  std::size_t next = 0;
  const kv::ReadSome read = [&](std::uint8_t* into, std::size_t room) -> std::int64_t {
    while (next < pieces.size() && pieces[next].empty()) ++next;  // an empty piece is no end
    if (next == pieces.size()) return 0;
    const std::string& piece = pieces[next++];
    if (piece.size() > room) __builtin_trap();
    std::copy(piece.begin(), piece.end(), into);
    return static_cast<std::int64_t>(piece.size());
  };
  std::vector<std::uint8_t> body;
  try {
    body = kv::readUploadBody(read, declared, limit);
  } catch (const kv::ServiceError& e) {
    // The only refusal here: more bytes than the limit.
    if (sent.size() <= limit || e.what() != kv::tooLargeText(limit)) __builtin_trap();
    return 0;
  }
  if (sent.size() > limit || std::string(body.begin(), body.end()) != sent) __builtin_trap();

  // Deposited under the key, sealed and of the announced size, and taken back exact.
  const auto deposit = [&](std::string_view key, std::uint64_t announced) {
    kv::Fd file = kv::newSharedFile();
    if (!body.empty() &&
        ::write(file.get(), body.data(), body.size()) != static_cast<ssize_t>(body.size())) {
      __builtin_trap();
    }
    kv::sealSharedFile(file.get(), true);
    return share.put(key, std::move(file), announced, limit);
  };
  const std::string token = deposit("k3y", body.size());
  if (store.take(token) != body) __builtin_trap();
  for (const auto& [key, announced] :
       {std::pair<std::string, std::uint64_t>{"nope", body.size()}, {"k3y", body.size() + 1}}) {
    try {
      deposit(key, announced);
      __builtin_trap();  // a wrong key or size is never deposited
    } catch (const kv::ServiceError&) {
    }
  }
  return 0;
}
