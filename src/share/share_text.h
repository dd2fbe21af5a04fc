// "share_text": a title and a text on the system clipboard as one plain text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/commands/command.h"
#include "lumo/result.h"

namespace lumo::share {

// The text alone for an empty title, else "title\ntext".
[[nodiscard]] std::string share_content(std::string_view title, std::string_view text);

// Puts `text` on the CLIPBOARD selection of the default display and asks the clipboard
// manager to keep it after the process ends. GTK main thread only.
Result<void> write_clipboard_text(const std::string& text);

std::vector<lib::Command> share_commands();

}  // namespace lumo::share
