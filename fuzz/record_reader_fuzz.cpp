// The record reader on arbitrary JSON: records of the shapes the commands read (nested records,
// sequences, maps, options, integers of every width, unit enums), from objects or arrays.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lumo/record/bounded_parse.h"
#include "lumo/record/reader.h"

namespace {

using lumo::record::Json;
using lumo::record::RecordReader;

struct Header {
  std::string name;
  std::optional<std::string> value;
};

// Mixes required, optional and defaulted fields, with a narrow signed integer and a wider unsigned
// one, so reading it goes through many of the reader's conversions.
struct Request {
  std::string url;
  std::optional<std::string> method;
  std::vector<Header> headers;
  std::map<std::string, std::string> query;
  std::optional<std::uint32_t> timeout_ms;
  std::int8_t priority = 0;
  double weight = 0;
  bool follow = false;
  // Position in the list of variant names given in read(); 0 is also the value when no kind is
  // set.
  std::size_t kind = 0;
  std::vector<Json> params;
};

}  // namespace

namespace lumo::record {

// This specialization lets the reader handle Header wherever it is nested, as in the `headers`
// list of Request.
template <>
struct Traits<Header> {
  static std::string expected() { return "struct Header"; }
  static Result<Header> read(const Json& value) {
    RecordReader r(value, "Header", {"name", "value"});
    // field() hands back a plain value even when reading fails, so `out` counts only once finish()
    // has reported success.
    Header out{r.field<std::string>("name"), r.field<std::optional<std::string>>("value")};
    if (auto done = r.finish(); !done)
      return fail(done.error());
    return out;
  }
};

template <>
struct Traits<Request> {
  static std::string expected() { return "struct Request"; }
  static Result<Request> read(const Json& value) {
    RecordReader r(value, "Request",
                   {"url", "method", "headers", "query", "timeoutMs", "priority", "weight",
                    "follow", "kind", "params"});
    Request out;
    out.url = r.field<std::string>("url");
    out.method = r.field<std::optional<std::string>>("method");
    // A missing list reads as empty, whereas `url` above has no default.
    out.headers = r.field_or<std::vector<Header>>("headers", {});
    out.query = r.field_or<std::map<std::string, std::string>>("query", {});
    out.timeout_ms = r.field<std::optional<std::uint32_t>>("timeoutMs");
    out.priority = r.field_or<std::int8_t>("priority", 0);
    out.weight = r.field_or<double>("weight", 0);
    out.follow = r.field_or<bool>("follow", false);
    // Read as optional text first and then matched to a variant: "binary" gives 1. If no variant
    // matches, `kind` stays 0 and the record is still accepted.
    if (auto kind = r.field<std::optional<std::string>>("kind")) {
      auto index = read_variant(Json(*kind), {"text", "binary", "empty"});
      if (index)
        out.kind = *index;
    }
    out.params = r.field_or<std::vector<Json>>("params", {});
    // Must come after the last field, as it gives the outcome of all the reads above.
    if (auto done = r.finish(); !done)
      return fail(done.error());
    return out;
  }
};

}  // namespace lumo::record

// Results and errors are both ignored: any outcome is fine as long as the readers neither crash
// nor let an exception escape.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Text that is malformed, over 1 MiB or nested deeper than 64 levels ends the run here.
  auto parsed = lumo::record::parse_bounded(text, {.max_bytes = 1 << 20, .max_depth = 64});
  if (!parsed)
    return 0;
  // Refers into `parsed`, which stays alive for all the reads below, so each shape is tried on the
  // same value.
  const Json& value = parsed->value;
  (void)lumo::record::describe(value);
  (void)lumo::record::read<Request>(value);
  (void)lumo::record::read<std::vector<Request>>(value);
  (void)lumo::record::read<std::map<std::string, std::optional<std::uint64_t>>>(value);
  (void)lumo::record::read<std::vector<std::int64_t>>(value);
  (void)lumo::record::read_variant(value, {"a", "b"});
  // Works on the raw text again, not on the parsed value, and only for inputs under 4096 bytes.
  if (size < 4096)
    (void)lumo::record::parse_rejecting_duplicates(text);
  return 0;
}
