/*
 * Turns the text of one bridge request into a BridgeRequest, refusing text that is too long, too
 * deep, not valid Unicode or not JSON before any value is built. readRequest first runs scanText,
 * one pass that measures nesting and produces a repaired copy. Only when every limit holds and the
 * text parses does fromValue pick out key, id, module, op and args. Otherwise HeadReader, a
 * handler for nlohmann's event parser, reads the repaired copy for just the top-level key and id,
 * so the refusal can still be answered.
 */
#include "core/request.hpp"

#include <algorithm>

#include "core/text.hpp"

namespace kv {
namespace {

bool isHex4(std::string_view s, std::size_t at) {
  if (at + 4 > s.size()) return false;
  return std::all_of(s.begin() + static_cast<std::ptrdiff_t>(at),
                     s.begin() + static_cast<std::ptrdiff_t>(at + 4),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// Callers test isHex4 first, so stoul always sees exactly four hex digits and gives 0..0xFFFF; for
// example "D83D" gives 0xD83D.
unsigned hex4(std::string_view s, std::size_t at) {
  return static_cast<unsigned>(std::stoul(std::string(s.substr(at, 4)), nullptr, 16));
}

// The UTF-16 leading surrogate range; a valid pair is one of these followed by one from the range
// below.
bool isHighSurrogate(unsigned u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool isLowSurrogate(unsigned u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// One pass over the raw text, without building anything: the deepest nesting
// of lists and objects, and whether every text in it is valid Unicode.
// `repaired` is the text with every invalid byte sequence and every escaped
// lone surrogate replaced by U+FFFD, which a lenient reading can then parse.
struct Scan {
  std::size_t depth = 0;
  bool invalidUnicode = false;
  std::string repaired;
};

// Works on the lossy UTF-8 form so that the bracket count and the escape checks see only
// well-formed text.
Scan scanText(std::string_view raw) {
  Scan out;
  const std::string valid = utf8Lossy(raw);
  // Any byte that utf8Lossy replaced makes the two strings differ, which flags the request.
  out.invalidUnicode = valid != raw;
  out.repaired.reserve(valid.size());
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < valid.size(); ++i) {
    const char c = valid[i];
    if (!inString) {
      if (c == '"') {
        inString = true;
      } else if (c == '[' || c == '{') {
        // Brackets count only outside strings, so a "[" inside a text never adds depth; out.depth
        // keeps the maximum reached.
        out.depth = std::max(out.depth, ++depth);
      } else if ((c == ']' || c == '}') && depth > 0) {
        --depth;
      }
      out.repaired.push_back(c);
      continue;
    }
    // An escaped quote never reaches this line, because a backslash consumes the character after
    // it.
    if (c == '"') inString = false;
    // A backslash that is the last character is copied as it stands.
    if (c != '\\' || i + 1 >= valid.size()) {
      out.repaired.push_back(c);
      continue;
    }
    // Copying both characters and skipping the second keeps an escaped quote from ending the
    // string.
    if (valid[i + 1] != 'u' || !isHex4(valid, i + 2)) {  // a one-character escape
      out.repaired.append(valid, i, 2);
      ++i;
      continue;
    }
    const unsigned unit = hex4(valid, i + 2);
    const bool paired = isHighSurrogate(unit) && i + 11 < valid.size() && valid[i + 6] == '\\' &&
                        valid[i + 7] == 'u' && isHex4(valid, i + 8) &&
                        isLowSurrogate(hex4(valid, i + 8));
    if (paired) {
      out.repaired.append(valid, i, 12);
      i += 11;
    } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
      out.invalidUnicode = true;
      out.repaired += "\\ufffd";
      i += 5;
    } else {
      out.repaired.append(valid, i, 6);
      i += 5;
    }
  }
  return out;
}

// Reads only the top-level "key" and "id" of a text, at any depth and even
// when the text breaks off: nlohmann's event parser keeps its own stack, so
// nothing here recurses.
class HeadReader final : public nlohmann::json_sax<Json> {
 public:
  std::optional<std::string> takeKey() { return std::move(key_); }
  Json takeId() { return std::move(id_); }

  bool null() override { return scalar(nullptr); }
  bool boolean(bool v) override { return scalar(v); }
  bool number_integer(number_integer_t v) override { return scalar(v); }
  bool number_unsigned(number_unsigned_t v) override { return scalar(v); }
  bool number_float(number_float_t v, const string_t&) override { return scalar(v); }
  bool string(string_t& v) override {
    if (depth_ == 1 && member_ == "key") key_ = v;
    return scalar(v);
  }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return enter(); }
  bool end_object() override { return leave(); }
  bool start_array(std::size_t) override {
    if (depth_ == 0) topIsObject_ = false;
    return enter();
  }
  bool end_array() override { return leave(); }
  bool key(string_t& name) override {
    if (depth_ == 1) member_ = name;
    return true;
  }
  // Returning false stops at the first error while keeping the key and id already seen, which is
  // how a text that breaks off still yields them.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // Only plain values reach here, so an object or array under "id" leaves id_ null; a repeated
  // top-level "id" overwrites the earlier one.
  bool scalar(Json v) {
    if (depth_ == 1 && topIsObject_ && member_ == "id") id_ = std::move(v);
    return true;
  }
  bool enter() {
    ++depth_;
    return true;
  }
  bool leave() {
    --depth_;
    return true;
  }

  std::optional<std::string> key_;
  Json id_;
  std::size_t depth_ = 0;
  bool topIsObject_ = true;
  std::string member_;
};

// For example ("op", "a text") gives "the request's `op` must be a text".
std::string fieldProblem(std::string_view field, std::string_view what) {
  return "the request's `" + std::string(field) + "` must be " + std::string(what);
}

// The fields of a request that parsed within the limits.
BridgeRequest fromValue(const Json& request) {
  BridgeRequest r;
  if (!request.is_object()) return r;  // no key: dropped
  if (const auto key = request.find("key"); key != request.end() && key->is_string()) {
    r.key = key->get<std::string>();
  }
  // Any JSON value is kept as id here, objects and arrays included.
  if (const auto id = request.find("id"); id != request.end()) r.id = *id;
  // An absent or null field leaves the default empty string and counts as sound; any other
  // non-text value fails.
  const auto textField = [&](std::string_view name, std::string& into) {
    const auto it = request.find(name);
    if (it == request.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    into = it->get<std::string>();
    return true;
  };
  // The checks stop at the first bad field, so problem names only one, and args are checked only
  // when module and op are sound.
  if (!textField("module", r.module)) {
    r.problem = fieldProblem("module", "a text");
  } else if (!textField("op", r.op)) {
    r.problem = fieldProblem("op", "a text");
  } else if (const auto args = request.find("args"); args != request.end() && !args->is_null()) {
    if (args->is_object()) {
      r.args = *args;
    } else {
      r.problem = fieldProblem("args", "an object");
    }
  }
  return r;
}

}  // namespace

// The scan runs even when the size check alone refuses the text, since its repaired copy feeds
// HeadReader. Checks go in order, so a text both too long and too deep reports only its length.
BridgeRequest readRequest(std::string_view text) {
  const Scan scan = scanText(text);
  std::string problem;
  if (text.size() > kMaxRequestBytes) {
    problem = "the request is longer than " + std::to_string(kMaxRequestBytes) + " bytes";
  } else if (scan.depth > kMaxRequestDepth) {
    problem = "the request is nested deeper than " + std::to_string(kMaxRequestDepth) + " levels";
  } else if (scan.invalidUnicode) {
    problem = "the request holds a text that is not valid Unicode";
  } else {
    // With no callback and exceptions turned off, a failed parse gives a discarded value instead
    // of throwing; reaching here means depth is within kMaxRequestDepth.
    const Json value = Json::parse(text, nullptr, false);
    if (!value.is_discarded()) return fromValue(value);
    problem = "the request is not valid JSON";
  }
  // Refused as a whole: find the key and id without building the value.
  HeadReader head;
  // The false argument turns off strict mode, so content after the first value is not an error;
  // the result is ignored because the handler has already collected key and id.
  Json::sax_parse(scan.repaired, &head, Json::input_format_t::json, false);
  BridgeRequest r;
  r.key = head.takeKey();
  r.id = head.takeId();
  r.problem = std::move(problem);
  return r;
}

}  // namespace kv
