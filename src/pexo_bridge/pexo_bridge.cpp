#include "pexo_bridge/pexo_bridge.h"

#include <string>
#include <utility>

#include "lumo/framework/command_args.h"
#include "pexo_bridge/pexo_bridge_state.h"

namespace lumo::pexo_bridge {
namespace {

using framework::AppHandle;
using framework::InvokeRequest;
using framework::Resolver;

void settle(const Resolver& resolver, Result<Json> answer) {
  if (answer)
    resolver.resolve(std::move(*answer));
  else
    resolver.reject(std::move(answer.error()));
}

const std::string& host_label() {
  static const std::string label(kHostLabel);
  return label;
}

const std::string& request_event() {
  static const std::string event(kRequestEvent);
  return event;
}

// Runs on the main thread, where the call arrived: it checks and records the request and hands
// it to "main" without waiting for anything; the answer settles the call later. Staying on this
// thread spares the call a hop to a worker and another back for the event.
void run_request(const std::shared_ptr<PexoBridgeState>& state, const PexoBridgeState::Timer& timer,
                 const InvokeRequest& call, const Resolver& resolver) {
  auto payload = framework::read_arg<PexoBridgeRequest>(call, "payload");
  if (!payload) {
    resolver.reject(std::move(payload.error()));
    return;
  }
  if (!state) {
    resolver.reject("PEXO bridge state is not set up");
    return;
  }
  const RequestSource source{
      .label = call.caller.webview_label,
      .top_document_on_first_origin = call.caller.is_top_document && call.caller.on_first_origin};
  const AppHandle& app = call.app;
  state->request(
      source, std::move(*payload),
      [&app](const Json& envelope) { return app.emit_to(host_label(), request_event(), envelope); },
      timer, [resolver](Result<Json> answer) { settle(resolver, std::move(answer)); });
}

// The state's deadline timer: a task on the worker pool, which keeps the state alive for as long
// as it may still fire. It holds neither the application nor the state itself, so the state can
// keep it for later deadlines.
PexoBridgeState::Timer deadline_timer(const AppHandle& app,
                                      const std::shared_ptr<PexoBridgeState>& state) {
  return [app = app.downgrade(), weak = std::weak_ptr<PexoBridgeState>(state)](
             std::uint64_t delay_ms, std::function<void()> task) {
    auto handle = app.upgrade();
    auto alive = weak.lock();
    if (!handle || !alive)
      return;
    handle->spawn_after(delay_ms, [alive = std::move(alive), task = std::move(task)] { task(); });
  };
}

// The answer is moved out of the call's arguments: it goes on to the page as it came.
Result<void> run_respond(const std::shared_ptr<PexoBridgeState>& state, InvokeRequest& call) {
  auto key = framework::read_arg<std::string>(call, "requestKey");
  if (!key)
    return fail(std::move(key.error()));
  auto response = framework::take_arg(call, "response");
  if (!response)
    return fail(std::move(response.error()));
  if (!state)
    return fail(std::string("PEXO bridge state is not set up"));
  return state->respond(call.caller.webview_label, *key, std::move(*response));
}

class PexoBridgePlugin final : public framework::Plugin {
 public:
  [[nodiscard]] std::string name() const override { return std::string(kPluginName); }

  // The plugin keeps the state it put into the managed state, so a call needs no lookup.
  Result<void> setup(const AppHandle& app) override {
    m_state = std::make_shared<PexoBridgeState>();
    m_timer = deadline_timer(app, m_state);
    app.manage(m_state);
    return {};
  }

  [[nodiscard]] std::string init_script() const override { return std::string(adapter_script()); }

  [[nodiscard]] const framework::PluginCommands& commands() const override { return m_commands; }

  // A frame inside a mini-app is no source of requests; it is told so as any other refused source.
  [[nodiscard]] std::string frame_refusal(std::string_view command) const override {
    return command == "request" ? std::string(kSourceNotAllowed) : std::string();
  }

 private:
  std::shared_ptr<PexoBridgeState> m_state;
  PexoBridgeState::Timer m_timer;
  const framework::PluginCommands m_commands = {
      {"request", [this](InvokeRequest request,
                         Resolver resolver) { run_request(m_state, m_timer, request, resolver); }},
      {"respond",
       [this](InvokeRequest request, Resolver resolver) {
         if (auto done = run_respond(m_state, request); !done)
           resolver.reject(std::move(done.error()));
         else
           resolver.resolve(nullptr);
       }},
  };
};

}  // namespace

std::unique_ptr<framework::Plugin> init() {
  return std::make_unique<PexoBridgePlugin>();
}

}  // namespace lumo::pexo_bridge
