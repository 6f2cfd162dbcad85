#pragma once
// Which paths the page may open with the system: addresses that match the
// configured pattern (compiled once), files the page wrote or read through the
// whole-file services during this run, and the folders of those files, all
// compared in their lexical form ("a//b/" and "a/b" are one path). The
// record is shared by the worker threads of file requests and open requests.
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <string_view>

namespace kv {

class OpenerRule {
 public:
  explicit OpenerRule(std::string_view addressPattern);

  void recordFile(std::string_view path);
  bool admits(std::string_view target) const;
  bool isAddress(std::string_view target) const;
  const std::string& pattern() const { return patternText_; }

 private:
  std::string patternText_;
  std::regex pattern_;
  mutable std::mutex mutex_;
  std::set<std::string> files_;
  std::set<std::string> folders_;
};

}  // namespace kv
