/*
 * Reads a size or position out of a command's JSON arguments and converts it between logical and
 * physical pixels. read_size and read_position take the same steps (object, type, then two
 * numbers) and stop at the first failure, whose error goes back to the caller. The result keeps
 * the unit the page sent; the conversions apply the scale that the caller passes in.
 */
#include "plugins/geometry_args.h"

#include <cmath>

#include "lumo/framework/command_args.h"

namespace lumo::framework::plugins {
namespace {

// True means physical. A null type counts as logical, like a missing one; other values must match
// one of the two names exactly, including case.
Result<bool> read_kind(const InvokeRequest& request, std::string_view key, const Json& value) {
  const auto type = value.find("type");
  if (type == value.end() || type->is_null())
    return false;
  if (*type == "Logical")
    return false;
  if (*type == "Physical")
    return true;
  // get<std::string> fails on a value that is not a string, so such a type is quoted as its JSON
  // text: 5 is reported as 5.
  return fail(invalid_args_text(
      key, request.command,
      record::unknown_variant(type->is_string() ? type->get<std::string>() : type->dump(),
                              {"Logical", "Physical"})));
}

Result<double> read_number(const InvokeRequest& request, std::string_view key, const Json& value,
                           std::string_view field) {
  const auto found = value.find(std::string(field));
  if (found == value.end())
    return fail(invalid_args_text(key, request.command, record::missing_field(field)));
  auto number = record::read<double>(*found);
  if (!number)
    return fail(invalid_args_text(key, request.command, number.error()));
  // NaN would pass the negative check in read_size, because NaN < 0 is false, and std::lround has
  // no defined result for NaN or infinity.
  if (!std::isfinite(*number))
    return fail(invalid_args_text(key, request.command, "expected a finite number"));
  return *number;
}

}  // namespace

Result<SizeArg> read_size(const InvokeRequest& request, std::string_view key) {
  auto value = read_arg<Json>(request, key);
  if (!value)
    return fail(value.error());
  if (!value->is_object())
    return fail(invalid_args_text(key, request.command, record::invalid_type(*value, "a size")));
  auto kind = read_kind(request, key, *value);
  if (!kind)
    return fail(kind.error());
  auto width = read_number(request, key, *value, "width");
  if (!width)
    return fail(width.error());
  auto height = read_number(request, key, *value, "height");
  if (!height)
    return fail(height.error());
  // Zero is accepted. read_position has no such check, since coordinates may be negative.
  if (*width < 0 || *height < 0)
    return fail(invalid_args_text(key, request.command, "a size cannot be negative"));
  return SizeArg{*kind, *width, *height};
}

Result<PositionArg> read_position(const InvokeRequest& request, std::string_view key) {
  auto value = read_arg<Json>(request, key);
  if (!value)
    return fail(value.error());
  if (!value->is_object()) {
    return fail(
        invalid_args_text(key, request.command, record::invalid_type(*value, "a position")));
  }
  auto kind = read_kind(request, key, *value);
  if (!kind)
    return fail(kind.error());
  auto x = read_number(request, key, *value, "x");
  if (!x)
    return fail(x.error());
  auto y = read_number(request, key, *value, "y");
  if (!y)
    return fail(y.error());
  return PositionArg{*kind, *x, *y};
}

// Divides without rounding: 301 physical pixels at scale 2 give 150.5. The scale must not be zero.
LogicalSize to_logical(const SizeArg& size, double scale) {
  if (!size.physical)
    return {size.width, size.height};
  return {size.width / scale, size.height / scale};
}

LogicalPosition to_logical(const PositionArg& position, double scale) {
  if (!position.physical)
    return {position.x, position.y};
  return {position.x / scale, position.y / scale};
}

// Rounds halves away from zero: logical 10.5 at scale 1.5 is 15.75 and gives 16, while physical
// -2.5 gives -3.
PhysicalPosition to_physical(const PositionArg& position, double scale) {
  const double factor = position.physical ? 1.0 : scale;
  return {static_cast<std::int32_t>(std::lround(position.x * factor)),
          static_cast<std::int32_t>(std::lround(position.y * factor))};
}

}  // namespace lumo::framework::plugins
