// The one JSON value type of the application: objects keep their keys in insertion order, so a
// record reaches the page with its fields in the order the code writes them, and a payload
// read from a page keeps the order the page sent.
#pragma once

#include <nlohmann/json.hpp>

namespace lumo {

using Json = nlohmann::ordered_json;

}  // namespace lumo
