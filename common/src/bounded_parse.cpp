/*
 * Turns JSON text into a value under limits on size and nesting, and reports object keys that
 * occur more than once. The byte limit is checked before any parsing; after that the SAX parser
 * drives the builder, which puts each value into the innermost open container. A callback that
 * returns false stops the parse, and `finish` then turns the stored message into the failure. A
 * builder serves one parse, because `finish` moves its results out.
 */
#include "lumo/record/bounded_parse.h"

#include <fmt/format.h>

#include <optional>
#include <set>
#include <utility>

namespace lumo::record {
namespace {

using Json = lumo::Json;

// Builds the value from nlohmann's SAX events (its SAX parser keeps its own stack, so neither
// parsing nor building recurses), with a bound on nesting.
class BoundedBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  explicit BoundedBuilder(const ParseLimits& limits) : m_limits(limits) {}

  bool null() { return put(Json(nullptr)) != nullptr; }
  bool boolean(bool value) { return put(Json(value)) != nullptr; }
  bool number_integer(number_integer_t value) { return put(Json(value)) != nullptr; }
  bool number_unsigned(number_unsigned_t value) { return put(Json(value)) != nullptr; }
  bool number_float(number_float_t value, const string_t&) { return put(Json(value)) != nullptr; }
  bool string(string_t& value) { return put(Json(std::move(value))) != nullptr; }
  bool binary(binary_t& value) { return put(Json::binary(std::move(value))) != nullptr; }

  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  // The parser sends a key only inside an open object, so the stack has a top frame here. The name
  // waits in that frame until `put` receives its value.
  bool key(string_t& name) {
    Frame& top = m_stack.back();
    if (top.value->contains(name))
      note_repeated(name);
    top.key = std::move(name);
    return true;
  }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
    // The first message wins, so a syntax error can't replace one that was stored earlier.
    if (!m_error)
      m_error = fmt::format("invalid JSON at byte {}", position);
    return false;
  }

  Result<BoundedJson> finish(bool parsed) {
    if (m_error)
      return fail(std::move(*m_error));
    if (!parsed)
      return fail(std::string("invalid JSON at byte 0"));
    return BoundedJson{std::move(m_root), std::move(m_repeated)};
  }

 private:
  struct Frame {
    // Points into the parent container or at `m_root`. It stays valid because only the innermost
    // container grows: a parent array gets its next element after this frame is popped.
    Json* value;
    std::string key;  // objects: the key of the value being read
  };

  // Places a value in the open container (or as the outermost value); answers where it lives.
  Json* put(Json value) {
    if (m_stack.empty()) {
      m_root = std::move(value);
      return &m_root;
    }
    Frame& top = m_stack.back();
    if (top.value->is_array()) {
      top.value->push_back(std::move(value));
      return &top.value->back();
    }
    // A repeated key finds its existing slot, so the last value wins: {"a":1,"a":2} builds a = 2.
    Json& slot = (*top.value)[top.key];
    slot = std::move(value);
    return &slot;
  }

  bool open(Json container) {
    // Counts containers, not scalars. With a limit of 2, [[1]] passes and the third bracket of
    // [[[1]]] is refused.
    if (m_stack.size() >= m_limits.max_depth) {
      m_error = fmt::format("JSON nested deeper than {} levels", m_limits.max_depth);
      return false;
    }
    Json* placed = put(std::move(container));
    m_stack.push_back({placed, {}});
    return true;
  }

  bool close() {
    m_stack.pop_back();
    return true;
  }

  void note_repeated(const std::string& name) {
    RepeatedKey repeated;
    repeated.name = name;
    // The path to the innermost open object: each open container names its child on the stack.
    for (std::size_t i = 0; i + 1 < m_stack.size() && i < m_limits.path_depth; ++i) {
      const Frame& frame = m_stack[i];
      // `put` has already appended the open child to its array, so size minus one is the child's
      // index. For [{"a":1,"a":2}] the path is "0" and the name "a".
      repeated.path.push_back(frame.value->is_array() ? std::to_string(frame.value->size() - 1)
                                                      : frame.key);
    }
    // The separator keeps path "a" with name "bc" apart from path "ab" with name "c".
    std::string identity;
    for (const auto& segment : repeated.path) {
      identity += segment;
      identity += '\0';
    }
    identity += name;
    // A third occurrence has the same identity and adds no second report. Repeats whose paths
    // agree up to `path_depth` and whose names match are merged too.
    if (m_seen.insert(std::move(identity)).second)
      m_repeated.push_back(std::move(repeated));
  }

  // Held by reference, so the limits must outlive the builder.
  const ParseLimits& m_limits;
  Json m_root;
  std::vector<Frame> m_stack;
  std::vector<RepeatedKey> m_repeated;
  std::set<std::string> m_seen;
  std::optional<std::string> m_error;
};

}  // namespace

Result<BoundedJson> parse_bounded(std::string_view text, const ParseLimits& limits) {
  if (text.size() > limits.max_bytes) {
    return fail(fmt::format("JSON text of {} bytes is over the limit of {} bytes", text.size(),
                            limits.max_bytes));
  }
  BoundedBuilder builder(limits);
  // Strict mode requires the input to end after the value, so "1 2" fails.
  const bool parsed = Json::sax_parse(text.begin(), text.end(), &builder,
                                      Json::input_format_t::json, /*strict=*/true);
  return builder.finish(parsed);
}

}  // namespace lumo::record
