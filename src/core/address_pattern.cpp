/*
 * Compiles the pattern by recursive descent into one flat list of steps. Each part of the pattern
 * becomes a piece whose jumps are offsets from the step that holds them, so alternation and
 * quantifiers just wrap pieces in Split and Jump steps, and compile ends the list with a Match
 * step. search then steps through the text with the set of live Bytes steps, following Split,
 * Jump, Begin and End without taking a byte. It also restarts from step 0 at every position, so a
 * match may begin anywhere.
 */
#include "core/address_pattern.hpp"

#include <cctype>
#include <stdexcept>
#include <string>

namespace kv {
namespace {

using Step = AddressPattern::Step;
using Kind = Step::Kind;
// A piece of program whose jumps are relative to the step that holds them, so
// that pieces join by plain appending.
using Piece = std::vector<Step>;

// Pairs of an escape letter and the control byte it names, so a letter sits at an even index with
// its byte after it; a control byte itself sits at an odd index, and npos, with all bits set, is
// odd too, so both fall through.
constexpr std::string_view kControls = "n\nr\rt\tf\fv\v";

// Both ends are included: range('0', '9') holds ten bytes.
std::bitset<256> range(unsigned char from, unsigned char to) {
  std::bitset<256> set;
  for (unsigned c = from; c <= to; ++c) set.set(c);
  return set;
}

std::bitset<256> classOf(char name) {
  switch (name) {
    case 'd':
    case 'D': {
      const auto digits = range('0', '9');
      return name == 'd' ? digits : ~digits;
    }
    case 'w':
    case 'W': {
      auto word = range('a', 'z') | range('A', 'Z') | range('0', '9');
      word.set('_');
      return name == 'w' ? word : ~word;
    }
    default: {                         // 's', 'S'
      auto space = range('\t', '\r');  // \t \n \v \f \r
      space.set(' ');
      return name == 's' ? space : ~space;
    }
  }
}

Step bytes(std::bitset<256> set) {
  Step s;
  s.kind = Kind::Bytes;
  s.bytes = set;
  return s;
}

// next and other are offsets from this step, not indexes: next = 1 is the step right after it.
Step jump(Kind kind, int next, int other = 0) {
  Step s;
  s.kind = kind;
  s.next = next;
  s.other = other;
  return s;
}

void append(Piece& to, const Piece& piece) {
  to.insert(to.end(), piece.begin(), piece.end());
}

// Recursive descent over the pattern (a constant of the program, a few dozen
// characters); the text that is matched never reaches this.
// NOLINTBEGIN(misc-no-recursion): its depth is the pattern's nesting
class Compiler {
 public:
  explicit Compiler(std::string_view pattern) : pattern_(pattern) {}

  Piece compile() {
    Piece program = alternatives();
    // alternatives stops only at the end or at a ')' that no group opened, so leftover text means
    // such a ')'.
    if (at_ != pattern_.size()) fail("an unmatched ')'");
    program.push_back(jump(Kind::Match, 0));
    return program;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw std::invalid_argument("the address pattern " + std::string(pattern_) + " has " + what +
                                " at " + std::to_string(at_));
  }
  bool more() const { return at_ < pattern_.size(); }
  char peek() const { return pattern_[at_]; }

  // Right-recursive, so "a|b|c" is a Split between "a" and "b|c". For "a|b" the piece is Split(+1,
  // +3), Bytes a, Jump(+2), Bytes b, and the Jump at index 2 lands on index 4, just past the
  // piece.
  Piece alternatives() {
    Piece first = sequence();
    if (!more() || peek() != '|') return first;
    ++at_;
    const Piece rest = alternatives();
    Piece out{jump(Kind::Split, 1, static_cast<int>(first.size()) + 2)};
    append(out, first);
    out.push_back(jump(Kind::Jump, static_cast<int>(rest.size()) + 1));
    append(out, rest);
    return out;
  }

  // An empty sequence, as in "a|" or "()", gives an empty piece that matches without taking a
  // byte.
  Piece sequence() {
    Piece out;
    while (more() && peek() != '|' && peek() != ')') append(out, repeated());
    return out;
  }

  Piece repeated() {
    // This is read before atom consumes the character, so "^*" and "$+" are refused.
    const bool assertion = peek() == '^' || peek() == '$';
    Piece piece = atom();
    while (more() && (peek() == '?' || peek() == '*' || peek() == '+')) {
      if (assertion) fail("a quantified assertion");
      const char q = pattern_[at_++];
      if (more() && peek() == '?') ++at_;  // lazy: the same for a yes-or-no match
      // With n the piece's size, "?" puts Split(+1, +n+1) before it. "*" wraps it as Split(+1,
      // +n+2), piece, Jump(-(n+1)), so for n = 1 the Jump at 2 returns to the Split at 0. "+"
      // appends Split(-n, +1) back to the piece's start. A further quantifier wraps the result
      // again.
      const int n = static_cast<int>(piece.size());
      Piece out;
      if (q == '?') {
        out.push_back(jump(Kind::Split, 1, n + 1));
        append(out, piece);
      } else if (q == '*') {
        out.push_back(jump(Kind::Split, 1, n + 2));
        append(out, piece);
        out.push_back(jump(Kind::Jump, -(n + 1)));
      } else {
        out = piece;
        out.push_back(jump(Kind::Split, -n, 1));
      }
      piece = std::move(out);
    }
    return piece;
  }

  Piece atom() {
    // Called only while more() holds, since sequence checks before each atom.
    const char c = pattern_[at_++];
    switch (c) {
      case '(': {
        // Groups keep no captures, so "(?:" compiles as "(" does; near the end substr just gives a
        // shorter text.
        if (pattern_.substr(at_, 2) == "?:") at_ += 2;
        Piece inner = alternatives();
        if (!more() || peek() != ')') fail("an unclosed '('");
        ++at_;
        return inner;
      }
      case '.': {
        auto any = ~std::bitset<256>();
        any.reset('\n');
        any.reset('\r');
        return {bytes(any)};
      }
      case '^':
        return {jump(Kind::Begin, 1)};
      case '$':
        return {jump(Kind::End, 1)};
      case '\\':
        return {bytes(escaped())};
      case '[':
      case ']':
      case '{':
      case '}':
      case '?':
      case '*':
      case '+':
        // A quantifier reaches atom only with nothing before it, as in "*a" or "a|+"; stepping
        // back makes the reported position that of the character.
        --at_;
        fail(std::string("an unsupported '") + c + "'");
      default: {
        std::bitset<256> one;
        one.set(static_cast<unsigned char>(c));
        return {bytes(one)};
      }
    }
  }

  // A class letter gives its class and a control letter its byte. Any other letter or digit, such
  // as "\b" or "\1", is refused, and anything else, as in "\." or "\(", stands for itself.
  std::bitset<256> escaped() {
    if (!more()) fail("a trailing '\\'");
    const char c = pattern_[at_++];
    std::bitset<256> one;
    switch (c) {
      case 'w':
      case 'W':
      case 'd':
      case 'D':
      case 's':
      case 'S':
        return classOf(c);
      default:
        // "\n" names a line feed, "\r" a carriage return, and so on.
        if (const auto named = kControls.find(c); named % 2 == 0) {
          one.set(static_cast<unsigned char>(kControls[named + 1]));
          return one;
        }
        if (std::isalnum(static_cast<unsigned char>(c))) {
          --at_;
          fail(std::string("an unsupported escape '\\") + c + "'");
        }
        one.set(static_cast<unsigned char>(c));
        return one;
    }
  }

  std::string_view pattern_;
  std::size_t at_ = 0;
};
// NOLINTEND(misc-no-recursion)

}  // namespace

AddressPattern::AddressPattern(std::string_view pattern) : program_(Compiler(pattern).compile()) {}

bool AddressPattern::search(std::string_view text) const {
  const int size = static_cast<int>(program_.size());
  // seen[step] == position + 1 once the step is among the states at `position`.
  std::vector<std::size_t> seen(program_.size(), 0);
  // now holds the Bytes steps that are live before the byte at a position, and next those after
  // it. pending is add's own stack, so following Split and Jump never recurses.
  std::vector<int> now;
  std::vector<int> next;
  std::vector<int> pending;
  bool matched = false;
  // Adds `start` and every step reachable from it without taking a byte.
  const auto add = [&](std::vector<int>& states, int start, std::size_t position) {
    pending.push_back(start);
    while (!pending.empty()) {
      const int at = pending.back();
      pending.pop_back();
      // The stamp lets each step be handled at most once per position. This bounds the work per
      // byte by the program's size and ends loops of empty pieces such as "()*", whose Split and
      // Jump lead back to each other.
      if (at < 0 || at >= size || seen[at] == position + 1) continue;
      seen[at] = position + 1;
      const Step& s = program_[at];
      switch (s.kind) {
        case Kind::Bytes:
          states.push_back(at);
          break;
        case Kind::Split:
          pending.push_back(at + s.other);
          pending.push_back(at + s.next);
          break;
        case Kind::Jump:
          pending.push_back(at + s.next);
          break;
        // "^" holds only at the text's start, not after a line break.
        case Kind::Begin:
          if (position == 0) pending.push_back(at + 1);
          break;
        case Kind::End:
          if (position == text.size()) pending.push_back(at + 1);
          break;
        // Once this is set the byte loop stops, so the rest of the text is never read.
        case Kind::Match:
          matched = true;
          break;
      }
    }
  };
  // For an empty text the loop never runs, so only a pattern that matches without bytes, such as
  // "^$", matches.
  add(now, 0, 0);
  for (std::size_t position = 0; !matched && position < text.size(); ++position) {
    const auto byte = static_cast<unsigned char>(text[position]);
    next.clear();
    for (const int at : now) {
      // For "ab" on "xab" the program is Bytes a, Bytes b, Match: "x" keeps only the fresh start,
      // "a" moves step 0 on to step 1, and "b" moves step 1 on to Match.
      if (program_[at].bytes.test(byte)) add(next, at + 1, position + 1);
    }
    add(next, 0, position + 1);  // a match may also start at the next byte
    now.swap(next);
  }
  return matched;
}

}  // namespace kv
