/*
 * Parses the JSON text of a batch straight into a flat TextBatch, without building a JSON tree.
 * One cursor moves forward through statements, their fields and their parameters, and the first
 * mismatch ends the whole read with nullopt, never a partial batch. All parameters share one
 * vector, in which each statement marks its own range. Strings without escapes stay views into the
 * input, so the input must outlive the batch.
 */
#include "db/db_batch_text.h"

#include <cstdint>

#include "lumo/record/json_scan.h"

namespace lumo::db {
namespace {

using record::JsonCursor;
using record::JsonNumber;

// Deep enough for any payload the IPC channel lets through.
constexpr std::size_t kSkipDepth = 128;

// Good for one read(), which moves the batch out.
class BatchReader {
 public:
  explicit BatchReader(std::string_view text) : m_cursor(text) {}

  std::optional<TextBatch> read() {
    bool found = false;
    if (!m_cursor.eat('{'))
      return std::nullopt;
    if (!m_cursor.eat('}')) {
      do {
        // The view may point into m_key, which the next key overwrites, nested ones included. It
        // is therefore compared before the value is parsed.
        std::string_view key;
        if (!m_cursor.string_view(key, m_key) || !m_cursor.eat(':'))
          return std::nullopt;
        if (key == "statements") {
          // A repeated "statements" key is refused rather than merged or overridden.
          if (found || !statements())
            return std::nullopt;
          found = true;
        } else if (!m_cursor.skip_value(kSkipDepth)) {
          return std::nullopt;
        }
      } while (m_cursor.eat(','));
      if (!m_cursor.eat('}'))
        return std::nullopt;
    }
    // An empty statements list is a valid batch, but a missing one is not, nor is text after the
    // closing brace.
    if (!found || !m_cursor.at_end())
      return std::nullopt;
    return std::move(m_batch);
  }

 private:
  bool statements() {
    if (!m_cursor.eat('['))
      return false;
    // Tested apart because the loop below demands an element after '[' and after each comma, which
    // also rules out a trailing comma.
    if (m_cursor.eat(']'))
      return true;
    do {
      if (!statement())
        return false;
    } while (m_cursor.eat(','));
    return m_cursor.eat(']');
  }

  bool statement() {
    TextStatement out;
    // With two parameters in the first statement and three in the second, first_param is 0 and
    // then 2, and the counts are 2 and 3.
    out.first_param = m_batch.params.size();
    if (m_cursor.eat('[')) {
      // The array form takes exactly two elements, the SQL before the parameters.
      if (!text(out.sql) || !m_cursor.eat(',') || !params() || !m_cursor.eat(']'))
        return false;
    } else if (m_cursor.eat('{')) {
      bool has_sql = false;
      bool has_params = false;
      do {
        std::string_view key;
        if (!m_cursor.string_view(key, m_key) || !m_cursor.eat(':'))
          return false;
        if (key == "sql") {
          if (has_sql || !text(out.sql))
            return false;
          has_sql = true;
        } else if (key == "params") {
          if (has_params || !params())
            return false;
          has_params = true;
        } else if (!m_cursor.skip_value(kSkipDepth)) {
          return false;
        }
      } while (m_cursor.eat(','));
      // Both keys are required, in either order.
      if (!m_cursor.eat('}') || !has_sql || !has_params)
        return false;
    } else {
      return false;
    }
    out.param_count = m_batch.params.size() - out.first_param;
    m_batch.statements.push_back(out);
    return true;
  }

  bool params() {
    if (!m_cursor.eat('['))
      return false;
    if (m_cursor.eat(']'))
      return true;
    do {
      if (!param())
        return false;
    } while (m_cursor.eat(','));
    return m_cursor.eat(']');
  }

  bool param() {
    TextParam out;
    const char c = m_cursor.peek();
    if (c == '"') {
      std::string_view value;
      if (!text(value))
        return false;
      // The size is stored in 32 bits, so a longer text would be cut by the cast below.
      if (value.size() > UINT32_MAX)
        return false;
      out.kind = TextParam::Kind::Text;
      out.text_data = value.data();
      out.text_size = static_cast<std::uint32_t>(value.size());
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      JsonNumber number;
      if (!m_cursor.number(number))
        return false;
      switch (number.kind) {
        case JsonNumber::Kind::Integer:
          out.kind = TextParam::Kind::Integer;
          out.integer = number.integer;
          break;
        case JsonNumber::Kind::Unsigned:
          // 9223372036854775807 still fits a signed integer; 9223372036854775808 does not and
          // becomes a double, which may round larger values.
          if (number.unsigned_integer <= static_cast<std::uint64_t>(INT64_MAX)) {
            out.kind = TextParam::Kind::Integer;
            out.integer = static_cast<std::int64_t>(number.unsigned_integer);
          } else {
            out.kind = TextParam::Kind::Real;
            out.real = static_cast<double>(number.unsigned_integer);
          }
          break;
        case JsonNumber::Kind::Float:
          out.kind = TextParam::Kind::Real;
          out.real = number.real;
          break;
      }
    } else if (m_cursor.literal("true") || m_cursor.literal("false")) {
      out.kind = TextParam::Kind::Integer;
      // `c` was peeked before the literal was consumed, so it still tells true from false.
      out.integer = c == 't' ? 1 : 0;
    } else if (!m_cursor.literal("null")) {
      return false;  // objects and arrays are stored as their JSON text by the value road
    }
    // For null, `out` is pushed as it was default-constructed.
    m_batch.params.push_back(out);
    return true;
  }

  // A string value: a view into the payload, or into the batch's copy when it had escapes.
  bool text(std::string_view& out) {
    std::string decoded;
    if (!m_cursor.string_view(out, decoded))
      return false;
    // Equal data pointers mean the text was unescaped into the local string, which would die on
    // return, so the batch takes it over.
    if (!decoded.empty() && out.data() == decoded.data()) {
      m_batch.decoded.push_back(std::move(decoded));
      // Taken again after the move, because a short string keeps its characters inside the object
      // and they change address with it. Stored strings must stay put from here on.
      out = m_batch.decoded.back();
    }
    return true;
  }

  JsonCursor m_cursor;
  TextBatch m_batch;
  std::string m_key;
};

}  // namespace

std::optional<TextBatch> read_text_batch(std::string_view text) {
  return BatchReader(text).read();
}

}  // namespace lumo::db
