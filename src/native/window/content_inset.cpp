#include "native/window/content_inset.h"

namespace lumo::native::window {

Result<ContentLayoutInset> gtk_window_content_layout_inset(GtkWindow* window) {
  // The content view: what the window holds below its title bar (server-side or a header bar).
  GtkWidget* content = gtk_bin_get_child(GTK_BIN(window));
  if (content == nullptr)
    return fail(std::string("main window content view is unavailable"));
  // The page's web view sits at the bottom of a chain of single-child containers (the overlay
  // that also carries the child web views, whose positions are relative to it).
  GtkWidget* page = content;
  while (GTK_IS_BIN(page) && gtk_bin_get_child(GTK_BIN(page)) != nullptr) {
    page = gtk_bin_get_child(GTK_BIN(page));
  }
  GtkAllocation bounds{};
  gtk_widget_get_allocation(content, &bounds);
  GtkAllocation view{};
  gtk_widget_get_allocation(page, &view);
  int x = 0;
  int y = 0;
  if (!gtk_widget_translate_coordinates(page, content, 0, 0, &x, &y)) {
    // Not realized yet: nothing lies between the page and the content view.
    x = 0;
    y = 0;
    view.width = bounds.width;
    view.height = bounds.height;
  }
  // GTK's y axis grows downwards.
  return content_layout_inset(
      {0, 0, static_cast<double>(bounds.width), static_cast<double>(bounds.height)},
      {static_cast<double>(x), static_cast<double>(y), static_cast<double>(view.width),
       static_cast<double>(view.height)},
      true);
}

}  // namespace lumo::native::window
