// Sizes and positions as pages send them: {type: "Logical" | "Physical", width, height} and
// {type, x, y}; a value without a type is logical.
#pragma once

#include "lumo/framework/app_handle.h"
#include "lumo/framework/invoke.h"
#include "lumo/result.h"

namespace lumo::framework::plugins {

struct SizeArg {
  bool physical = false;
  double width = 0;
  double height = 0;
};
struct PositionArg {
  bool physical = false;
  double x = 0;
  double y = 0;
};

Result<SizeArg> read_size(const InvokeRequest& request, std::string_view key);
Result<PositionArg> read_position(const InvokeRequest& request, std::string_view key);

LogicalSize to_logical(const SizeArg& size, double scale);
LogicalPosition to_logical(const PositionArg& position, double scale);
PhysicalPosition to_physical(const PositionArg& position, double scale);

}  // namespace lumo::framework::plugins
