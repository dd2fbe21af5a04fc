// The application port for the window operations' tests: windows are framework windows on the
// framework's in-memory window system (its fake window manager answers them), and the rest of
// the application (events, dock presence, badge, config folder, pauses) is written to the same
// journal as the window requests, in order, with a failure injected at a named request.
#pragma once

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lumo/framework/memory_window_system.h"
#include "native/window/framework_window.h"
#include "native/window/window_port.h"

namespace lumo::native::window::testing {

using framework::MemoryWindow;

struct EmittedEvent {
  std::optional<std::string> target;  // none: every window
  std::string event;
  Json payload;
};

// The answer of an operation, given from whichever thread ends it.
template <class V>
class Answer {
 public:
  [[nodiscard]] std::function<void(V)> callback() const {
    return [state = m_state](V value) {
      std::lock_guard lock(state->mutex);
      state->value = std::move(value);
    };
  }
  [[nodiscard]] bool has_value() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->value.has_value();
  }
  [[nodiscard]] std::optional<V> value() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->value;
  }

 private:
  struct State {
    std::mutex mutex;
    std::optional<V> value;
  };
  std::shared_ptr<State> m_state = std::make_shared<State>();
};

// How long an operation may take to answer in the tests.
inline constexpr std::chrono::milliseconds kAnswerLimit{10000};

class FakeApp final : public AppPort {
 public:
  explicit FakeApp(std::filesystem::path config_dir) : config(std::move(config_dir)) {}

  // The window system and its fake window manager.
  [[nodiscard]] framework::MemoryWindowSystem& windows() const { return memory.windows(); }
  [[nodiscard]] const framework::AppHandle& handle() const { return memory.handle(); }

  // Adds a live window; its state.
  MemoryWindow* add(const std::string& label) { return &windows().add(label); }
  [[nodiscard]] MemoryWindow& window_state(const std::string& label) const {
    return windows().window(label);
  }
  // A live window.
  [[nodiscard]] Window window(const std::string& label) const {
    return *handle().get_window(label);
  }

  [[nodiscard]] WindowState& state() override { return *app_state; }

  std::optional<Window> find_window(const std::string& label) override {
    return handle().get_window(label);
  }

  Result<void, BuildWindowError> build_window_from_config(const std::string& label,
                                                          bool accept_first_mouse) override {
    journal->entries.push_back(
        fmt::format("app.build({}, accept_first_mouse={})", label, accept_first_mouse));
    if (!configured.contains(label)) {
      return fail(BuildWindowError{BuildWindowError::Kind::ConfigNotFound, ""});
    }
    if (build_error)
      return fail(BuildWindowError{BuildWindowError::Kind::BuildFailed, *build_error});
    if (!build_leaves_missing)
      windows().add(label).visible = label == "main";
    return {};
  }

  Result<void> emit(const std::string& event, const Json& payload) override {
    if (auto done = journal->record("app.emit(" + event + ")"); !done)
      return done;
    events.push_back({std::nullopt, event, payload});
    return {};
  }
  Result<void> emit_to(const std::string& label, const std::string& event,
                       const Json& payload) override {
    if (auto done = journal->record("app.emit_to(" + label + ", " + event + ")"); !done) {
      return done;
    }
    events.push_back({label, event, payload});
    return {};
  }

  Result<void> set_app_taskbar_visible(bool visible) override {
    if (auto done = journal->record(fmt::format("app.set_app_taskbar_visible({})", visible));
        !done) {
      return done;
    }
    taskbar_visible = visible;
    return {};
  }

  Result<void> set_badge_count(const std::string& target,
                               std::optional<std::uint32_t> count) override {
    const std::string shown = count ? std::to_string(*count) : "none";
    if (auto done = journal->record(fmt::format("app.set_badge_count({}, {})", target, shown));
        !done) {
      return done;
    }
    badge = count;
    return {};
  }

  Result<std::filesystem::path> config_dir() override {
    if (config.empty())
      return fail(std::string("no config directory"));
    return config;
  }

  // The pause is recorded and over at once.
  void after(std::chrono::milliseconds delay, std::function<void()> then) override {
    pauses.push_back(delay);
    then();
  }

  // Runs an operation that answers through `done` to its end: the main loop turns while its
  // steps hop between the workers and the main thread. Fails when it has not answered in time.
  Result<void> finished(const std::function<void(Done)>& start) const {
    Answer<Result<void>> answer;
    start(answer.callback());
    auto answered = wait(answer);
    if (!answered)
      return fail(std::string("the operation did not finish"));
    return *answered;
  }
  // Turns the main loop until the answer has come; none when it has not in time.
  template <class V>
  std::optional<V> wait(const Answer<V>& answer) const {
    (void)memory.run_until([&] { return answer.has_value(); }, kAnswerLimit);
    return answer.value();
  }

  // Every request in order, the queries of the diagnostics lines included.
  [[nodiscard]] std::vector<std::string> requests() const { return journal->entries; }

  framework::MemoryApp memory;
  std::shared_ptr<framework::RequestJournal> journal = memory.windows().journal;
  // Fresh for each fake, as the application's is for each run.
  std::shared_ptr<WindowState> app_state = memory.handle().manage<WindowState>();
  std::set<std::string> configured{"main", "widget"};
  std::optional<std::string> build_error;
  bool build_leaves_missing = false;
  std::filesystem::path config;
  std::vector<EmittedEvent> events;
  std::optional<bool> taskbar_visible;
  std::optional<std::uint32_t> badge;
  std::vector<std::chrono::milliseconds> pauses;
};

}  // namespace lumo::native::window::testing
