// The application's commands as the front end calls them: where each runs and its arguments.
// `kNotYetRegistered` lists the ones the shell does not answer yet; it shrinks as they land.
#pragma once

#include <string_view>
#include <vector>

namespace lumo::lib::reference {

// The outer JSON shape of an argument. Array and Object say nothing about what is inside, so the
// "params" of db_query and the "rect" of a screenshot are described no further here. Unsigned32 is
// kept apart from Unsigned and Integer because it is bound to a narrower range.
enum class Kind { Text, Integer, Unsigned, Unsigned32, Number, Boolean, Array, Object };

// Filled by position in the table: key, kind, then the optional flag. Changing the order of the
// members would change how each row is read.
struct Argument {
  // The name as it stands in the JSON payload, in camel case such as "accountId". The view doesn't
  // own its text, which is fine for the string literals used below; a temporary string would leave
  // it dangling.
  std::string_view key;
  Kind kind;
  // True unless a row says otherwise, so only optional arguments carry a third value, false.
  bool required = true;
};

// Where a command's body runs: on the main thread, on a runtime worker, or on the blocking pool
// (disk, network, child processes).
enum class Mode { Main, Worker, Blocking };

// One command: its name, where its body runs, and its arguments. The name is a view as well and
// needs text that outlives the table.
struct Row {
  std::string_view name;
  Mode mode;
  std::vector<Argument> args;
};

// Answers the same table at every call. The static local is built on the first call, which the
// language makes safe across threads, and since the function is inline all files that include this
// header share one table. The reference stays valid until the program ends.
inline const std::vector<Row>& rows() {
  using K = Kind;
  using M = Mode;
  // The outer braces of the last column are the list and the inner ones an argument. log_frontend
  // therefore takes a required "level" and "message" and an optional "timestamp", while {} means
  // no arguments. A command may have optional arguments only, as save_generated_file_to_downloads
  // does with its three. The database, file, download and secret commands are on the blocking
  // pool, window and call commands mostly on a worker, and just four rows on the main thread. A
  // changed mode, key or optional flag in a command needs the same change in its row.
  static const std::vector<Row> table = {
      {"get_desktop_device_info", M::Blocking, {}},
      {"log_frontend",
       M::Main,
       {{"level", K::Text}, {"message", K::Text}, {"timestamp", K::Integer, false}}},
      {"read_log_tail", M::Blocking, {{"lines", K::Unsigned, false}}},
      {"db_init", M::Blocking, {{"accountId", K::Text, false}}},
      {"db_query", M::Blocking, {{"sql", K::Text}, {"params", K::Array}}},
      {"db_query_one", M::Blocking, {{"sql", K::Text}, {"params", K::Array}}},
      {"db_execute", M::Blocking, {{"sql", K::Text}, {"params", K::Array}}},
      {"db_execute_batch", M::Blocking, {{"statements", K::Array}}},
      {"db_damaged_file", M::Blocking, {}},
      {"db_rebuild", M::Blocking, {}},
      {"http_request", M::Blocking, {{"request", K::Object}}},
      {"download_attachment_file", M::Blocking, {{"url", K::Text}, {"fileName", K::Text, false}}},
      {"save_generated_file_to_downloads",
       M::Blocking,
       {{"contentBase64", K::Text, false},
        {"fileName", K::Text, false},
        {"subDirectory", K::Text, false}}},
      {"open_path", M::Blocking, {{"path", K::Text}}},
      {"open_screen_recording_settings", M::Blocking, {}},
      {"download_attachment_to_downloads",
       M::Blocking,
       {{"url", K::Text}, {"fileName", K::Text, false}}},
      {"get_installed_desktop_version", M::Blocking, {}},
      {"download_and_open_update_installer",
       M::Blocking,
       {{"url", K::Text}, {"version", K::Text}, {"sha256", K::Text, false}}},
      {"read_media_file_for_upload", M::Blocking, {{"path", K::Text}}},
      {"share_text", M::Main, {{"title", K::Text}, {"text", K::Text}}},
      {"secret_get", M::Blocking, {{"name", K::Text}}},
      {"secret_put", M::Blocking, {{"name", K::Text}, {"value", K::Text}}},
      {"secret_delete", M::Blocking, {{"name", K::Text}}},
      {"show_main_window", M::Worker, {}},
      {"hide_to_widget", M::Worker, {}},
      {"toggle_main_window", M::Worker, {}},
      {"show_widget_window", M::Worker, {}},
      {"hide_widget_window", M::Worker, {}},
      {"set_widget_session_enabled", M::Worker, {{"enabled", K::Boolean}}},
      {"set_widget_position", M::Worker, {{"x", K::Number}, {"y", K::Number}}},
      {"move_widget_by", M::Worker, {{"dx", K::Number}, {"dy", K::Number}}},
      {"start_widget_drag", M::Worker, {}},
      {"focus_widget_window", M::Worker, {}},
      {"update_unread_count", M::Worker, {{"unreadCount", K::Unsigned32}}},
      {"get_main_window_taskbar_hidden_state", M::Worker, {}},
      {"ensure_main_window_size",
       M::Worker,
       {{"minWidth", K::Number},
        {"minHeight", K::Number},
        {"targetWidth", K::Number},
        {"targetHeight", K::Number}}},
      {"get_main_window_content_layout_inset", M::Main, {}},
      {"report_first_screen_drawn", M::Main, {}},
      {"register_toggle_main_window_shortcut", M::Worker, {{"shortcut", K::Text}}},
      {"register_open_quick_settings_shortcut", M::Worker, {}},
      {"register_screenshot_shortcut", M::Worker, {{"shortcut", K::Text}}},
      {"unregister_toggle_main_window_shortcut", M::Worker, {}},
      {"show_message_notification", M::Worker, {{"payload", K::Object}}},
      {"get_notification_permission_state", M::Worker, {}},
      {"request_notification_permission", M::Worker, {}},
      {"get_launch_at_login_enabled", M::Worker, {}},
      {"set_launch_at_login_enabled", M::Worker, {{"enabled", K::Boolean}}},
      {"start_screenshot_session", M::Worker, {{"hideCurrentWindow", K::Boolean, false}}},
      {"cancel_screenshot_session", M::Worker, {{"sessionId", K::Text, false}}},
      {"open_native_screenshot_overlay",
       M::Worker,
       {{"sessionId", K::Text, false},
        {"labels", K::Object, false},
        {"allowSend", K::Boolean, false}}},
      {"confirm_screenshot_selection",
       M::Worker,
       {{"sessionId", K::Text, false},
        {"displayId", K::Text, false},
        {"rect", K::Object},
        {"annotations", K::Array, false}}},
      {"write_image_clipboard", M::Worker, {{"imageBase64", K::Text, false}}},
      {"read_image_clipboard", M::Worker, {}},
      {"native_call_join", M::Worker, {{"input", K::Object}}},
      {"native_call_leave", M::Worker, {}},
      {"native_call_set_microphone_enabled", M::Worker, {{"enabled", K::Boolean}}},
      {"native_call_set_camera_enabled", M::Worker, {{"enabled", K::Boolean}}},
      {"native_call_set_screen_share_enabled",
       M::Worker,
       {{"enabled", K::Boolean}, {"source", K::Object, false}}},
      {"native_call_list_screen_share_sources", M::Worker, {}},
      {"native_call_set_presentation_stage_frame", M::Worker, {{"frame", K::Object, false}}},
      {"native_call_set_camera_stage_frames", M::Worker, {{"frames", K::Array}}},
      {"native_call_drain_events", M::Worker, {}},
      {"native_call_drain_video_frames", M::Worker, {}},
      {"native_call_list_audio_devices", M::Worker, {}},
      {"native_call_set_audio_input_device", M::Worker, {{"deviceId", K::Text}}},
      {"native_call_set_audio_output_device", M::Worker, {{"deviceId", K::Text}}},
  };
  // Handed out as const, so a caller that wants to filter or sort the rows has to copy them first.
  return table;
}

// Commands whose owners have not landed yet.
inline const std::vector<std::string_view>& not_yet_registered() {
  // Empty at present, so no row of the table is marked as waiting for its command. A name added
  // here should be spelled exactly as in the table, since text is all that links the two lists.
  static const std::vector<std::string_view> names = {};
  // Returns a reference to a static list, with the same lifetime and sharing as the table above.
  return names;
}

}  // namespace lumo::lib::reference
