// "plugin:dialog|open": the system file dialog (GtkFileChooserNative), modal to the caller's
// window. Answers the path, the list of paths (multiple) or null when cancelled.
#include "app_core.h"
#include "lumo/framework/builtin_plugins.h"
#include "lumo/framework/command_args.h"

namespace lumo::framework::plugins {
namespace {

struct OpenOptions {
  std::string title;
  bool multiple = false;
  bool directory = false;
  std::optional<std::string> default_path;
  std::vector<std::pair<std::string, std::vector<std::string>>> filters;
};

// Turns the raw argument into options. Null gives the defaults (one file, no title, no filters);
// any other non-object is an error, as is a bad field or filter.
Result<OpenOptions> read_options(const Json& raw) {
  OpenOptions options;
  if (raw.is_null())
    return options;
  if (!raw.is_object())
    return fail(record::invalid_type(raw, "dialog options"));
  record::RecordReader reader(raw, "OpenDialogOptions",
                              {"title", "multiple", "directory", "defaultPath", "filters"});
  options.title = reader.field_or<std::string>("title", "");
  options.multiple = reader.field_or<bool>("multiple", false);
  options.directory = reader.field_or<bool>("directory", false);
  options.default_path = reader.field<std::optional<std::string>>("defaultPath");
  // Read as raw Json so that the array check and a separate reader for each filter can follow
  // below.
  const Json filters = reader.field_or<Json>("filters", Json::array());
  // The field reads return plain values, so a failed read only shows up here; the options must not
  // be used before this check.
  if (auto done = reader.finish(); !done)
    return fail(done.error());
  if (!filters.is_array())
    return fail(record::invalid_type(filters, "a sequence"));
  for (const Json& filter : filters) {
    record::RecordReader f(filter, "DialogFilter", {"name", "extensions"});
    std::string name = f.field<std::string>("name");
    std::vector<std::string> extensions = f.field<std::vector<std::string>>("extensions");
    if (auto done = f.finish(); !done)
      return fail(done.error());
    options.filters.emplace_back(std::move(name), std::move(extensions));
  }
  return options;
}

// State that outlives open() while the dialog is on screen. It is allocated there, handed to the
// signal as user data and freed by on_response, and it holds the dialog reference that on_response
// releases.
struct PendingDialog {
  GtkFileChooserNative* dialog;
  Resolver resolver;
  bool multiple;
  PickedPaths on_picked;
};

void on_response(GtkNativeDialog* native, gint response, gpointer data) {
  // Takes ownership of the allocation made in open(), so it is freed on every path out. The
  // handler must therefore run only once per dialog.
  std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
  // Stays null for every response other than accept, which is how the caller learns of a cancel.
  Json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    // GTK hands over both the list and its strings, so the paths are copied into the two
    // containers before g_slist_free_full releases them.
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(native));
    Json paths = Json::array();
    std::vector<std::string> picked;
    for (GSList* item = files; item != nullptr; item = item->next) {
      paths.push_back(static_cast<const char*>(item->data));
      picked.emplace_back(static_cast<const char*>(item->data));
    }
    g_slist_free_full(files, g_free);
    // Runs before the resolver answers, so the callback has seen the paths by the time the caller
    // receives them. An empty callback is allowed.
    if (pending->on_picked && !picked.empty())
      pending->on_picked(picked);
    // The shape follows the option, not the number of files: picking only /a gives ["/a"] with
    // multiple set and "/a" without it.
    if (pending->multiple) {
      answer = std::move(paths);
    } else if (!paths.empty()) {
      answer = paths.front();
    }
  }
  pending->resolver.resolve(std::move(answer));
  // Drops the reference that gtk_file_chooser_native_new gave to open(). The native argument is
  // the same object, so it must not be used after this.
  g_object_unref(pending->dialog);
}

class DialogPlugin final : public Plugin {
 public:
  explicit DialogPlugin(PickedPaths on_picked) : m_on_picked(std::move(on_picked)) {}

  std::string name() const override { return "dialog"; }

  const PluginCommands& commands() const override { return m_commands; }

 private:
  // Checks the options, then builds and shows the dialog without waiting for it. Bad options are
  // rejected before any GTK object exists; otherwise the resolver moves into PendingDialog and
  // on_response answers later.
  void open(const InvokeRequest& request, Resolver resolver) const {
    auto raw = read_optional_arg<Json>(request, "options");
    if (!raw) {
      resolver.reject(raw.error());
      return;
    }
    // A missing options argument is treated like null, so read_options returns the defaults.
    auto options = read_options(raw->value_or(nullptr));
    if (!options) {
      resolver.reject(invalid_args_text("options", request.command, options.error()));
      return;
    }
    AppCore& core = *core_of(request.app);
    // May be null when no window has the caller's label; the dialog is then created without a
    // parent.
    WindowEntry* parent = core.find_window(request.caller.window_label);
    const GtkFileChooserAction action =
        options->directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        options->title.c_str(), parent ? parent->window : nullptr, action, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, options->multiple);
    if (options->default_path)
      gtk_file_chooser_set_current_folder(chooser, options->default_path->c_str());
    for (const auto& [name, extensions] : options->filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, name.c_str());
      for (const auto& extension : extensions) {
        // "png" becomes "*.png", while "*" is kept as it is, because "*.*" would hide files
        // without a dot in their name.
        const std::string pattern = extension == "*" ? "*" : "*." + extension;
        gtk_file_filter_add_pattern(filter, pattern.c_str());
      }
      // The chooser takes over the filter's floating reference, so it is not released here.
      gtk_file_chooser_add_filter(chooser, filter);
    }
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    // The callback is copied because the plugin can open further dialogs, while the resolver is
    // moved because it belongs to this request alone.
    auto* pending = new PendingDialog{dialog, std::move(resolver), options->multiple, m_on_picked};
    // Connected before the dialog is shown, so that no response can arrive without a handler to
    // answer it and free pending.
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  }

  PickedPaths m_on_picked;
  const PluginCommands m_commands = {
      {"open",
       [this](InvokeRequest request, Resolver resolver) { open(request, std::move(resolver)); }},
  };
};

}  // namespace

std::unique_ptr<Plugin> dialog(PickedPaths on_picked) {
  return std::make_unique<DialogPlugin>(std::move(on_picked));
}

}  // namespace lumo::framework::plugins
