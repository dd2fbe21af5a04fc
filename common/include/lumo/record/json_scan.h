// JSON text read without building a tree.
//
// `JsonCursor` steps through text token by token, checking each one the way nlohmann's strict
// parser does (the same grammar, UTF-8 and escape rules, a leading byte-order mark, numbers that
// overflow a double refused), so a reader can take the values it needs straight into its own
// types and skip the rest. `scan_bounded` checks a whole text within the limits of
// `parse_bounded` and answers what that parse would have answered without its tree: whether the
// text is valid, the repeated keys, and the outermost object's members as spans of the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lumo/record/bounded_parse.h"
#include "lumo/result.h"

namespace lumo::record {

// A number token read as nlohmann reads it: an integer that fits 64 bits (signed when it has a
// minus sign, unsigned otherwise), else a double.
struct JsonNumber {
  enum class Kind { Integer, Unsigned, Float };
  Kind kind = Kind::Integer;
  std::int64_t integer = 0;
  std::uint64_t unsigned_integer = 0;
  double real = 0;
};

class JsonCursor {
 public:
  // `text` must outlive the cursor. A byte-order mark at the start is skipped.
  explicit JsonCursor(std::string_view text);

  // The first byte of the next token after whitespace, '\0' at the end of the text (the text's
  // own NUL bytes are never valid outside strings). A bad byte-order mark reads as '\0' too.
  char peek() {
    if (m_bad_start)
      return '\0';
    while (m_pos < m_text.size()) {
      const char c = m_text[m_pos];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
        return c;
      ++m_pos;
    }
    return '\0';
  }
  // Consumes the next token when it is the one-byte `token` ('{', '}', '[', ']', ':' or ',').
  bool eat(char token) {
    if (peek() != token || token == '\0')
      return false;
    ++m_pos;
    return true;
  }
  // True when nothing but whitespace is left before the end of the text or a NUL byte.
  bool at_end();
  // Byte offset of the next unread byte.
  [[nodiscard]] std::size_t position() const { return m_pos; }

  // A string token, decoded. False (with nothing consumed) unless the next token is a valid
  // string.
  bool string(std::string& out);
  // A string token without a copy when it has no escapes: `out` points into the text, else into
  // `scratch`, which then holds the decoded text.
  bool string_view(std::string_view& out, std::string& scratch);
  bool number(JsonNumber& out);
  // A number token checked as `number` checks it, without taking its value where it cannot
  // overflow.
  bool skip_number();
  // One of the words true, false or null.
  bool literal(std::string_view word);
  // Skips one whole value of at most `max_depth` open containers (1 for a flat array); answers
  // false when it is not valid or nests deeper. Never recurses.
  bool skip_value(std::size_t max_depth);

 private:
  // The end of the string token starting at m_pos, and whether it has escapes; npos if invalid.
  std::size_t string_end(bool& escaped) const;
  // The end of the number token at the next token, and its form; npos if it is not one.
  std::size_t number_end(bool& is_float, bool& has_exponent);

  std::string_view m_text;
  std::size_t m_pos = 0;
  bool m_bad_start = false;
};

// One member of the outermost object, its value as the text spells it.
struct JsonMember {
  std::string key;
  std::string_view value;
};

struct ScannedJson {
  bool is_object = false;
  // The outermost object's members in text order (a repeated key appears each time).
  std::vector<JsonMember> members;
  // The keys `parse_bounded` would report as repeated, in the same order.
  std::vector<RepeatedKey> repeated;
};

// Errors: those of `parse_bounded`; "invalid JSON at byte {n}" names the first byte where the
// text stops being valid.
Result<ScannedJson> scan_bounded(std::string_view text, const ParseLimits& limits);

}  // namespace lumo::record
