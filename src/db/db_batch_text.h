// A `db_execute_batch` payload read straight from its JSON text into bindable values, without a
// JSON tree: the statements' texts and parameters point into the payload text.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumo::db {

// A parameter already mapped as `json_to_sql` maps it: NULL, INTEGER, REAL or TEXT.
// Kept small: a batch holds one for every parameter it binds. A text is a view into the payload
// or into the batch's decoded copies (payloads are far below 4 GiB).
struct TextParam {
  enum class Kind : std::uint8_t { Null, Integer, Real, Text };
  union {
    std::int64_t integer = 0;
    double real;
  };
  const char* text_data = nullptr;
  std::uint32_t text_size = 0;
  Kind kind = Kind::Null;

  [[nodiscard]] std::string_view text() const { return {text_data, text_size}; }
};

struct TextStatement {
  std::string_view sql;
  std::size_t first_param = 0;  // into TextBatch::params
  std::size_t param_count = 0;
};

struct TextBatch {
  std::vector<TextStatement> statements;
  std::vector<TextParam> params;
  // Texts that had escapes, decoded; the views of those texts point here.
  std::deque<std::string> decoded;

  [[nodiscard]] std::span<const TextParam> params_of(const TextStatement& statement) const {
    return std::span(params).subspan(statement.first_param, statement.param_count);
  }
};

// {"statements": [...]} with every statement {"sql": text, "params": [...]} (other keys
// skipped) or [text, [...]], and every parameter null, a boolean, a number or a text. Anything
// else (a missing or mistyped field, an object or array parameter, text that is not JSON) is
// declined: the caller reads such a payload as a JSON value, with that road's own answers.
std::optional<TextBatch> read_text_batch(std::string_view text);

}  // namespace lumo::db
