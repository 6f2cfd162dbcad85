#pragma once
// Which paths the page may open with the system: addresses that match the
// configured pattern (compiled once), files the page wrote or read through the
// whole-file services during this run, and the folders of those files, all
// compared in their lexical form ("a//b/" and "a/b" are one path). The
// record is shared by the worker threads of file requests and open requests.
#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "core/address_pattern.hpp"

namespace kv {

// Nothing longer is opened or even matched: the longest command line that
// Windows hands to a program is 32,767 characters, and no file path comes
// near it.
inline constexpr std::size_t kMaxOpenTargetBytes = 32768;

class OpenerRule {
 public:
  explicit OpenerRule(std::string_view addressPattern);

  void recordFile(std::string_view path);
  // Both are false for a target longer than kMaxOpenTargetBytes.
  bool admits(std::string_view target) const;
  bool isAddress(std::string_view target) const;
  const std::string& pattern() const { return patternText_; }

 private:
  std::string patternText_;
  AddressPattern pattern_;
  mutable std::mutex mutex_;
  std::set<std::string> files_;
  std::set<std::string> folders_;
};

}  // namespace kv
