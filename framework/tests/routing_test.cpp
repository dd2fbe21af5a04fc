// Routing of page messages, the capability check and event delivery, on web views held in
// memory: what each page is answered and which scripts reach which page.
#include <gtest/gtest.h>

#include "app_core.h"
#include "ipc/dispatch.h"
#include "ipc/event_channel.h"
#include "memory_webview_host.h"
#include "plugins/builtin.h"
#include "runtime/main_thread.h"

namespace lumo::framework {
namespace {

using testing::MemoryWebviewHost;

constexpr const char* kLocal = "app://localhost";

struct Answer {
  bool ok = false;
  Json value;
};

class Routing : public ::testing::Test {
 protected:
  void SetUp() override {
    // Deliveries and event scripts run at once on the test's thread.
    runtime::mark_main_thread();
    auto owned = std::make_unique<MemoryWebviewHost>();
    host = owned.get();
    core->webview_host = std::move(owned);
    core->local_origin = kLocal;
    core->plugins.push_back(plugins::event_plugin());
    // Pages of "main" may use the event commands; "guest" pages may not.
    core->context.capability_tables.capabilities = {
        {.identifier = "main-events",
         .windows = {"main"},
         .local = true,
         .remote_urls = {},
         .allowed = {"plugin:event|emit", "plugin:event|listen", "plugin:event|next",
                     "plugin:event|unlisten"},
         .denied = {}}};
    core->context.capability_tables.allowed_by = {
        {"plugin:event|emit", {"core:event:allow-emit"}},
        {"plugin:event|listen", {"core:event:allow-listen"}},
        {"plugin:event|next", {"core:event:allow-next"}}};
    core->invoke_handler = [this](InvokeRequest request, Resolver resolver) {
      if (request.command != "greet")
        return false;
      app_callers.push_back(request.caller);
      resolver.resolve(Json{{"hello", request.payload.value("name", "")}});
      return true;
    };
    add_page("main", "app://localhost/index.html");
    add_page("guest", "app://localhost/guest.html");
  }

  void add_page(const std::string& label, const std::string& url) {
    auto entry = std::make_unique<WebviewEntry>();
    entry->label = label;
    entry->window_label = label;
    entry->frame_key = "key-" + label;
    entry->committed_url = url;
    entry->first_origin = kLocal;
    host->urls[label] = url;
    core->webviews.emplace(label, std::move(entry));
  }

  // Posts `message` as the page of `label` would; the answer it gets.
  Answer post(const std::string& label, const Json& message) {
    Answer answer;
    bool delivered = false;
    ipc::handle_message(*core, *core->find_webview(label), message.dump(),
                        [&](bool ok, Json value) {
                          delivered = true;
                          answer = {ok, std::move(value)};
                        });
    EXPECT_TRUE(delivered) << message.dump();
    return answer;
  }
  // Posts `message` and keeps whatever answer it gets, then or later, in `answers`.
  void post_waiting(const std::string& label, const Json& message,
                    std::shared_ptr<std::vector<Answer>> answers) {
    ipc::handle_message(*core, *core->find_webview(label), message.dump(),
                        [answers](bool ok, Json value) {
                          answers->push_back({ok, std::move(value)});
                        });
  }
  Json call(const std::string& label, const std::string& command, Json payload = Json::object()) {
    return Json{{"cmd", command}, {"payload", std::move(payload)}, {"key", "key-" + label}};
  }

  std::shared_ptr<AppCore> core = std::make_shared<AppCore>();
  MemoryWebviewHost* host = nullptr;
  std::vector<Caller> app_callers;
};

TEST_F(Routing, ApplicationCommandsReachTheHandlerWithTheCallerOfTheWebView) {
  const Answer answer = post("guest", call("guest", "greet", Json{{"name", "Ada"}}));
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, (Json{{"hello", "Ada"}}));
  ASSERT_EQ(app_callers.size(), 1u);
  EXPECT_EQ(app_callers[0].webview_label, "guest");
  EXPECT_EQ(app_callers[0].url, "app://localhost/guest.html");
  EXPECT_TRUE(app_callers[0].is_local_page);
  // A message without the top document's key came from a frame.
  Json from_frame = call("guest", "greet");
  from_frame.erase("key");
  (void)post("guest", from_frame);
  ASSERT_EQ(app_callers.size(), 2u);
  EXPECT_FALSE(app_callers[1].is_top_document);
  EXPECT_FALSE(app_callers[1].is_local_page);
}

TEST_F(Routing, UnknownAndMalformedCommandsAreRejected) {
  const std::pair<Json, std::string> rows[] = {
      {Json{{"cmd", "nothing_here"}, {"payload", Json::object()}, {"key", "key-main"}},
       "Command nothing_here not found"},
      // The capability check comes first: no plugin is named to a page that may not call it.
      {Json{{"cmd", "plugin:nobody|thing"}, {"payload", Json::object()}, {"key", "key-main"}},
       "plugin:nobody|thing not allowed on window \"main\""},
      {Json{{"cmd", "plugin:no-separator"}, {"payload", Json::object()}, {"key", "key-main"}},
       "Command plugin:no-separator not found"},
  };
  for (const auto& [message, error] : rows) {
    const Answer answer = post("main", message);
    EXPECT_FALSE(answer.ok) << message.dump();
    EXPECT_NE(answer.value.get<std::string>().find(error), std::string::npos)
        << answer.value.dump();
  }
  const Answer broken = post("main", Json("not an object"));
  EXPECT_FALSE(broken.ok);
}

// A plugin that names the refusal of a frame's call to one of its commands.
class FrameWordsPlugin final : public Plugin {
 public:
  [[nodiscard]] std::string name() const override { return "probe"; }
  [[nodiscard]] const PluginCommands& commands() const override { return m_commands; }
  [[nodiscard]] std::string frame_refusal(std::string_view command) const override {
    return command == "ask" ? "probe requests come from top documents only" : std::string();
  }
  int calls = 0;

 private:
  const PluginCommands m_commands = {
      {"ask", [this](InvokeRequest, Resolver resolver) { answer(resolver); }},
      {"tell", [this](InvokeRequest, Resolver resolver) { answer(resolver); }}};
  void answer(const Resolver& resolver) {
    ++calls;
    resolver.resolve(true);
  }
};

TEST_F(Routing, AFramesCallIsRefusedInThePluginsWordsWhereItNamesThem) {
  auto owned = std::make_unique<FrameWordsPlugin>();
  FrameWordsPlugin* probe = owned.get();
  core->plugins.push_back(std::move(owned));
  core->context.capability_tables.capabilities.push_back(
      {.identifier = "main-probe",
       .windows = {"main"},
       .local = true,
       .remote_urls = {},
       .allowed = {"plugin:probe|ask", "plugin:probe|tell"},
       .denied = {}});
  const auto from_frame = [&](const std::string& command) {
    Json message = call("main", command);
    message.erase("key");
    return post("main", message);
  };
  const std::pair<std::string, std::string> rows[] = {
      {"plugin:probe|ask", "probe requests come from top documents only"},
      {"plugin:probe|tell", "plugin:probe|tell not allowed on a frame of"},
  };
  for (const auto& [command, error] : rows) {
    const Answer answer = from_frame(command);
    EXPECT_FALSE(answer.ok) << command;
    EXPECT_EQ(answer.value.get<std::string>().find(error), 0u) << answer.value.dump();
  }
  EXPECT_EQ(probe->calls, 0);
  // The top document reaches the command.
  EXPECT_TRUE(post("main", call("main", "plugin:probe|ask")).ok);
  EXPECT_EQ(probe->calls, 1);
}

TEST_F(Routing, TheCapabilityCheckDecidesByWebViewPageAndDocument) {
  const Json listen{{"event", "ping"}, {"eventId", 1}};
  EXPECT_TRUE(post("main", call("main", "plugin:event|listen", listen)).ok);
  // Another web view, the same command: no capability grants it.
  const Answer guest = post("guest", call("guest", "plugin:event|listen", listen));
  EXPECT_FALSE(guest.ok);
  EXPECT_TRUE(core->find_webview("guest")->listeners.empty());
  // The right web view, but a remote page in it.
  host->urls["main"] = "https://example.com/";
  core->find_webview("main")->committed_url = "https://example.com/";
  EXPECT_FALSE(post("main", call("main", "plugin:event|unlisten", listen)).ok);
  EXPECT_EQ(core->find_webview("main")->listeners.count("ping"), 1u);
}

TEST_F(Routing, EventsReachOnlyTheWebViewsListeningToThem) {
  ASSERT_TRUE(
      post("main", call("main", "plugin:event|listen", Json{{"event", "ping"}, {"eventId", 7}}))
          .ok);
  std::vector<std::string> native;
  core->add_native_listener(
      "ping", [&](const std::string& payload) { native.push_back(payload); }, true);
  ASSERT_TRUE(core->emit(std::nullopt, "ping", Json{{"n", 1}}));
  ASSERT_TRUE(core->emit(std::string("guest"), "ping", Json{{"n", 2}}));
  ASSERT_TRUE(core->emit(std::nullopt, "other", Json(3)));
  EXPECT_EQ(host->scripts["main"],
            std::vector<std::string>{
                R"(window.__LUMO_IPC__&&window.__LUMO_IPC__.__dispatch("ping",{"n":1});)"});
  EXPECT_TRUE(host->scripts["guest"].empty());
  EXPECT_EQ(native, (std::vector<std::string>{R"({"n":1})", R"({"n":2})"}));
  // A page's emit goes through the same delivery; names with "://" stay the framework's.
  ASSERT_TRUE(post("main", call("main", "plugin:event|emit", Json{{"event", "ping"}})).ok);
  EXPECT_EQ(host->scripts["main"].size(), 2u);
  EXPECT_FALSE(
      post("main", call("main", "plugin:event|emit", Json{{"event", "deep-link://new-url"}})).ok);
  // Unlistening ends the delivery.
  ASSERT_TRUE(
      post("main", call("main", "plugin:event|unlisten", Json{{"event", "ping"}, {"eventId", 7}}))
          .ok);
  ASSERT_TRUE(core->emit(std::nullopt, "ping", Json(nullptr)));
  EXPECT_EQ(host->scripts["main"].size(), 2u);
}

TEST_F(Routing, ATopDocumentWaitingForEventsGetsThemAsAnswersInOrder) {
  ASSERT_TRUE(
      post("main", call("main", "plugin:event|listen", Json{{"event", "ping"}, {"eventId", 1}}))
          .ok);
  // Before the page waits, events are scripts.
  ASSERT_TRUE(core->emit(std::nullopt, "ping", Json(0)));
  EXPECT_EQ(host->scripts["main"].size(), 1u);

  auto first = std::make_shared<std::vector<Answer>>();
  post_waiting("main", call("main", "plugin:event|next"), first);
  EXPECT_TRUE(first->empty()) << "nothing to deliver yet: the call waits";
  ASSERT_TRUE(core->emit(std::nullopt, "ping", Json{{"n", 1}}));
  ASSERT_EQ(first->size(), 1u);
  EXPECT_TRUE((*first)[0].ok);
  EXPECT_EQ((*first)[0].value, Json(R"(["ping",{"n":1}])"));

  // Events of the meantime are kept, in order, for the next call, which takes them at once;
  // events nobody listens to never enter.
  ASSERT_TRUE(core->emit(std::nullopt, "ping", Json("two\u2028")));
  ASSERT_TRUE(core->emit(std::nullopt, "other", Json(9)));
  ASSERT_TRUE(core->emit(std::string("main"), "ping", Json::array({3})));
  auto second = std::make_shared<std::vector<Answer>>();
  post_waiting("main", call("main", "plugin:event|next"), second);
  ASSERT_EQ(second->size(), 1u);
  EXPECT_EQ(Json::parse((*second)[0].value.get<std::string>()),
            (Json::array({"ping", "two\u2028", "ping", Json::array({3})})));
  EXPECT_EQ(host->scripts["main"].size(), 1u) << "no more scripts once the page waits";

  // A second call while one waits: the earlier one is answered with nothing.
  auto third = std::make_shared<std::vector<Answer>>();
  auto fourth = std::make_shared<std::vector<Answer>>();
  post_waiting("main", call("main", "plugin:event|next"), third);
  post_waiting("main", call("main", "plugin:event|next"), fourth);
  ASSERT_EQ(third->size(), 1u);
  EXPECT_EQ((*third)[0].value, Json("[]"));
  EXPECT_TRUE(fourth->empty());

  // A new document starts over with scripts; the old one's call is answered and gets nothing
  // more.
  ipc::reset_event_channel(*core->find_webview("main"));
  ASSERT_EQ(fourth->size(), 1u);
  EXPECT_FALSE((*fourth)[0].ok);
  ASSERT_TRUE(core->emit(std::nullopt, "ping", Json(5)));
  EXPECT_EQ(host->scripts["main"].size(), 2u);
  EXPECT_EQ(fourth->size(), 1u);
}

TEST_F(Routing, OnlyTheTopDocumentMayWaitForEvents) {
  ASSERT_TRUE(
      post("main", call("main", "plugin:event|listen", Json{{"event", "ping"}, {"eventId", 1}}))
          .ok);
  Json from_frame = call("main", "plugin:event|next");
  from_frame.erase("key");
  const Answer frame = post("main", from_frame);
  EXPECT_FALSE(frame.ok);
  // An earlier document's key (no longer the committed one) counts as a frame here.
  Json from_old_document = call("main", "plugin:event|next");
  from_old_document["key"] = "key-of-an-earlier-document";
  EXPECT_FALSE(post("main", from_old_document).ok);
  // A web view no capability lets wait.
  EXPECT_FALSE(post("guest", call("guest", "plugin:event|next")).ok);
  ASSERT_TRUE(core->emit(std::nullopt, "ping", Json(1)));
  EXPECT_EQ(host->scripts["main"].size(), 1u) << "events still go as scripts";
}

}  // namespace
}  // namespace lumo::framework
