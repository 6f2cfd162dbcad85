#pragma once
// The opener's address pattern, compiled once into a small program of states
// and matched by stepping the set of live states over the text byte by byte
// (Thompson's construction). Its work grows with the text's length times the
// pattern's, and it never recurses over the text: a backtracking matcher
// (std::regex) recursed once per character and overflowed the stack on an
// address of 25,000 characters.
//
// The pattern is a regular expression in the ECMAScript form, of the part of
// it that such a pattern needs: literal characters, ".", "^", "$", the classes
// \w \W \d \D \s \S, escaped punctuation, groups "(...)" and "(?:...)", "|",
// and the quantifiers "?", "*" and "+". Anything else is refused when it is
// compiled (std::invalid_argument). Matching is byte-wise, as std::regex
// over char in the "C" locale: "." matches any byte but "\n" and "\r".
#include <bitset>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kv {

class AddressPattern {
 public:
  explicit AddressPattern(std::string_view pattern);

  // Whether the pattern matches somewhere in `text` (as std::regex_search).
  bool search(std::string_view text) const;

  struct Step {
    enum class Kind : std::uint8_t { Bytes, Split, Jump, Begin, End, Match };
    Kind kind = Kind::Match;
    std::bitset<256> bytes;  // Bytes: the bytes it takes
    int next = 0;            // Split, Jump: where to go on
    int other = 0;           // Split: the second way
  };

 private:
  std::vector<Step> program_;
};

}  // namespace kv
