// Displays as GDK sees them, in physical pixels.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <vector>

#include "lumo/framework/app_handle.h"

namespace lumo::framework::gtk {

Monitor monitor_info(GdkMonitor* monitor);
std::vector<Monitor> available_monitors();
std::optional<Monitor> primary_monitor();
// The monitor showing most of the window (GDK's choice), or nullopt before it is mapped.
std::optional<Monitor> monitor_of(GtkWindow* window);

Json monitor_to_json(const Monitor& monitor);

}  // namespace lumo::framework::gtk
