// Writes the application's command table as JSON to the file named by its one argument.
#include <cstdio>
#include <fstream>

#include "lib/app_commands.h"
#include "lib/commands/command_manifest.h"

// Exit status 2 means wrong usage, 1 a failed step and 0 a written file. The manifest is complete
// before the output is opened, so a failure in the table leaves an existing file as it was.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lumo-command-manifest <output.json>\n");
    return 2;
  }
  lumo::lib::CommandTable table;
  if (auto registered = lumo::app_lib::register_app_commands(table); !registered) {
    std::fprintf(stderr, "building the command table failed: %s\n", registered.error().c_str());
    return 1;
  }
  auto manifest = lumo::lib::command_manifest(table);
  if (!manifest) {
    std::fprintf(stderr, "%s\n", manifest.error().c_str());
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << manifest->dump(2) << '\n';
  // Closing flushes the buffer, so the one test after it covers a failed open, write or flush.
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
