// The application's sixty commands as the front end calls them: mode and arguments of each.
// `kNotYetRegistered` lists the ones the shell does not answer yet; it shrinks as they land.
#pragma once

#include <string_view>
#include <vector>

namespace lumo::lib::reference {

enum class Kind { Text, Integer, Unsigned, Unsigned32, Number, Boolean, Array, Object };

struct Argument {
  std::string_view key;
  Kind kind;
  bool required = true;
};

struct Row {
  std::string_view name;
  bool synchronous;
  std::vector<Argument> args;
};

inline const std::vector<Row>& rows() {
  using K = Kind;
  static const std::vector<Row> table = {
      {"get_desktop_device_info", true, {}},
      {"log_frontend",
       true,
       {{"level", K::Text}, {"message", K::Text}, {"timestamp", K::Integer, false}}},
      {"read_log_tail", true, {{"lines", K::Unsigned, false}}},
      {"db_init", true, {{"accountId", K::Text, false}}},
      {"db_query", true, {{"sql", K::Text}, {"params", K::Array}}},
      {"db_query_one", true, {{"sql", K::Text}, {"params", K::Array}}},
      {"db_execute", true, {{"sql", K::Text}, {"params", K::Array}}},
      {"db_execute_batch", true, {{"statements", K::Array}}},
      {"http_request", false, {{"request", K::Object}}},
      {"download_attachment_file", false, {{"url", K::Text}, {"fileName", K::Text, false}}},
      {"save_generated_file_to_downloads",
       false,
       {{"contentBase64", K::Text, false},
        {"fileName", K::Text, false},
        {"subDirectory", K::Text, false}}},
      {"open_path", false, {{"path", K::Text}}},
      {"open_screen_recording_settings", false, {}},
      {"download_attachment_to_downloads", true, {{"url", K::Text}, {"fileName", K::Text, false}}},
      {"get_installed_desktop_version", false, {}},
      {"download_and_open_update_installer",
       false,
       {{"url", K::Text}, {"version", K::Text}, {"sha256", K::Text, false}}},
      {"read_media_file_for_upload", false, {{"path", K::Text}}},
      {"share_text", false, {{"title", K::Text}, {"text", K::Text}}},
      {"show_main_window", false, {}},
      {"hide_to_widget", false, {}},
      {"toggle_main_window", false, {}},
      {"show_widget_window", false, {}},
      {"hide_widget_window", false, {}},
      {"set_widget_session_enabled", false, {{"enabled", K::Boolean}}},
      {"set_widget_position", false, {{"x", K::Number}, {"y", K::Number}}},
      {"move_widget_by", false, {{"dx", K::Number}, {"dy", K::Number}}},
      {"start_widget_drag", false, {}},
      {"focus_widget_window", false, {}},
      {"update_unread_count", false, {{"unreadCount", K::Unsigned32}}},
      {"get_main_window_taskbar_hidden_state", false, {}},
      {"ensure_main_window_size",
       false,
       {{"minWidth", K::Number},
        {"minHeight", K::Number},
        {"targetWidth", K::Number},
        {"targetHeight", K::Number}}},
      {"get_main_window_content_layout_inset", true, {}},
      {"register_toggle_main_window_shortcut", false, {{"shortcut", K::Text}}},
      {"register_open_quick_settings_shortcut", false, {}},
      {"register_screenshot_shortcut", false, {{"shortcut", K::Text}}},
      {"unregister_toggle_main_window_shortcut", false, {}},
      {"show_message_notification", false, {{"payload", K::Object}}},
      {"get_notification_permission_state", false, {}},
      {"request_notification_permission", false, {}},
      {"get_launch_at_login_enabled", false, {}},
      {"set_launch_at_login_enabled", false, {{"enabled", K::Boolean}}},
      {"start_screenshot_session", false, {{"hideCurrentWindow", K::Boolean, false}}},
      {"cancel_screenshot_session", false, {{"sessionId", K::Text, false}}},
      {"open_native_screenshot_overlay",
       false,
       {{"sessionId", K::Text, false},
        {"labels", K::Object, false},
        {"allowSend", K::Boolean, false}}},
      {"confirm_screenshot_selection",
       false,
       {{"sessionId", K::Text, false},
        {"displayId", K::Text, false},
        {"rect", K::Object},
        {"annotations", K::Array, false}}},
      {"write_image_clipboard", false, {{"imageBase64", K::Text, false}}},
      {"read_image_clipboard", false, {}},
      {"native_call_join", false, {{"input", K::Object}}},
      {"native_call_leave", false, {}},
      {"native_call_set_microphone_enabled", false, {{"enabled", K::Boolean}}},
      {"native_call_set_camera_enabled", false, {{"enabled", K::Boolean}}},
      {"native_call_set_screen_share_enabled",
       false,
       {{"enabled", K::Boolean}, {"source", K::Object, false}}},
      {"native_call_list_screen_share_sources", false, {}},
      {"native_call_set_presentation_stage_frame", false, {{"frame", K::Object, false}}},
      {"native_call_set_camera_stage_frames", false, {{"frames", K::Array}}},
      {"native_call_drain_events", false, {}},
      {"native_call_drain_video_frames", false, {}},
      {"native_call_list_audio_devices", false, {}},
      {"native_call_set_audio_input_device", false, {{"deviceId", K::Text}}},
      {"native_call_set_audio_output_device", false, {{"deviceId", K::Text}}},
  };
  return table;
}

// Commands whose owners have not landed yet.
inline const std::vector<std::string_view>& not_yet_registered() {
  static const std::vector<std::string_view> names = {};
  return names;
}

}  // namespace lumo::lib::reference
