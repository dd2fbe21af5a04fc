// A record's fields stated once: the name each field has in JSON and the member it fills, in
// declaration order. A record lists them in a static member function:
//
//   struct StatementArgs {
//     std::string sql;
//     std::vector<Json> params;
//     static constexpr auto fields() {
//       return std::tuple{record::field("sql", &StatementArgs::sql),
//                         record::field("params", &StatementArgs::params)};
//     }
//   };
//
// A reader walks the list to fill the members with `record::read`, and whatever describes the
// record (which keys, of which type) walks the same list, so the two cannot drift apart.
#pragma once

#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace lumo::record {

template <class Record, class T>
struct Field {
  std::string_view name;
  T Record::*member;
};

template <class Record, class T>
constexpr Field<Record, T> field(std::string_view name, T Record::*member) {
  return {name, member};
}

// A record without fields.
struct NoFields {
  static constexpr auto fields() { return std::tuple<>{}; }
};

// What a field of type T holds: an optional member is a field that may be absent.
template <class T>
struct FieldKind {
  using value_type = T;
  static constexpr bool required = true;
};

template <class T>
struct FieldKind<std::optional<T>> {
  using value_type = T;
  static constexpr bool required = false;
};

template <class Record>
concept HasFields = requires {
  Record::fields();
};

}  // namespace lumo::record
