/*
 * Records the files the page read or wrote and their parent folders, under a mutex. Answers
 * whether a target may be opened: either an address matching the compiled pattern, or a recorded
 * file or folder compared by normalised path.
 */
#include "core/opener_rule.hpp"

#include "core/path_ops.hpp"

namespace kv {

OpenerRule::OpenerRule(std::string_view addressPattern)
    : patternText_(addressPattern), pattern_(patternText_) {}

void OpenerRule::recordFile(std::string_view path) {
  const std::string file = normalizePath(path);
  const auto cut = file.find_last_of(kPathSeparators);
  const std::lock_guard lock(mutex_);
  files_.insert(file);
  // "/tmp/a.txt" records folder "/tmp", "/a" records "/", and a bare "a" records no folder.
  if (cut != std::string::npos) folders_.insert(cut == 0 ? std::string("/") : file.substr(0, cut));
}

bool OpenerRule::isAddress(std::string_view target) const {
  return target.size() <= kMaxOpenTargetBytes && pattern_.search(target);
}

bool OpenerRule::admits(std::string_view target) const {
  if (isAddress(target)) return true;
  if (target.empty() || target.size() > kMaxOpenTargetBytes) return false;
  const std::string path = normalizePath(target);
  const std::lock_guard lock(mutex_);
  return files_.contains(path) || folders_.contains(path);
}

}  // namespace kv
