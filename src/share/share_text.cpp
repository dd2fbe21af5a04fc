/*
 * Builds the shared text and hands it to the GTK clipboard, failing with a text when there is no
 * display or clipboard.
 */
#include "share/share_text.h"

#include <gtk/gtk.h>

namespace lumo::share {

std::string share_content(std::string_view title, std::string_view text) {
  // Avoids a leading newline. An empty text after title "A" still gives "A\n".
  if (title.empty())
    return std::string(text);
  std::string content(title);
  content += '\n';
  content += text;
  return content;
}

Result<void> write_clipboard_text(const std::string& text) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr)
    return fail(std::string("clipboard unavailable: no display"));
  GtkClipboard* clipboard = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
  if (clipboard == nullptr)
    return fail(std::string("clipboard unavailable"));
  gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
  // Hand the text to the clipboard manager (when one runs) so it outlives this process.
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  // set_can_store has to come first, as it marks what may be stored.
  gtk_clipboard_store(clipboard);
  return {};
}

}  // namespace lumo::share
