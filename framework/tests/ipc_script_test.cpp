#include "ipc/ipc_script.h"

#include <gtest/gtest.h>

namespace lumo::framework::ipc {
namespace {

TEST(IpcScript, OnlyTheTopFrameScriptCarriesTheKey) {
  const std::string top = top_frame_script("secret-key-123", "main", "main");
  const std::string all = all_frames_script("main", "main");
  // The key is a ready JSON fragment in a string literal of the closure.
  EXPECT_NE(top.find(R"(var keyField = ",\"key\":\"secret-key-123\"";)"), std::string::npos);
  EXPECT_EQ(all.find("secret-key-123"), std::string::npos);
  EXPECT_NE(all.find("var keyField = \"\";"), std::string::npos);
  // Events go to the top document only: a frame never waits for them.
  EXPECT_NE(top.find("var eventChannel = true;"), std::string::npos);
  EXPECT_NE(all.find("var eventChannel = false;"), std::string::npos);
  for (const auto* script : {&top, &all}) {
    EXPECT_NE(script->find("__LUMO_IPC__"), std::string::npos);
    EXPECT_NE(script->find("__LUMO_SHELL__"), std::string::npos);
    EXPECT_NE(script->find("\"lumoIpc\""), std::string::npos);
    EXPECT_EQ(script->find('%'), std::string::npos) << "a placeholder was left";
  }
}

TEST(IpcScript, LabelsAreJavaScriptStringLiterals) {
  const std::string script = all_frames_script("pexo-child-a/b", "w\"x");
  EXPECT_NE(script.find("var windowLabel = \"pexo-child-a/b\";"), std::string::npos);
  EXPECT_NE(script.find("var webviewLabel = \"w\\\"x\";"), std::string::npos);
}

TEST(EventDispatchScript, EscapesTheEventName) {
  EXPECT_EQ(event_dispatch_script("a\"b\u2028", "[1]"),
            "window.__LUMO_IPC__&&window.__LUMO_IPC__.__dispatch(\"a\\\"b\\u2028\",[1]);");
}

}  // namespace
}  // namespace lumo::framework::ipc
