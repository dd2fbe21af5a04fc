// Loads the built libLumoNativeCallCore.so with dlopen, as the executable does.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

TEST(SharedLibrary, LoadsAndAnswersThroughItsThreeFunctions) {
  void* library = dlopen(LUMO_NATIVE_CALL_CORE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  using Version = char* (*)();
  using Execute = char* (*)(const char*);
  using Free = void (*)(char*);
  auto version = reinterpret_cast<Version>(dlsym(library, "lumo_native_call_core_version"));
  auto execute = reinterpret_cast<Execute>(dlsym(library, "lumo_native_call_core_execute"));
  auto release = reinterpret_cast<Free>(dlsym(library, "lumo_native_call_core_free_string"));
  ASSERT_NE(version, nullptr);
  ASSERT_NE(execute, nullptr);
  ASSERT_NE(release, nullptr);

  char* text = version();
  EXPECT_STREQ(text, "LumoNativeCallCore/1");
  release(text);
  text = execute(nullptr);
  EXPECT_STREQ(text, R"({"id":"unknown","ok":false,"error":"command json is required"})");
  release(text);
  release(nullptr);
  // The library stays loaded for the life of the process, as in the application.
}

}  // namespace

namespace {

// The library's dynamic symbol table offers the three functions and nothing else of its own
// (no C++ symbol of the engine, media or GTK layers leaks out).
TEST(SharedLibrary, ExportsExactlyThreeFunctions) {
  const std::string command =
      std::string("nm -D --defined-only '") + LUMO_NATIVE_CALL_CORE_PATH + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> exported;
  char line[4096];
  while (fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    const auto last = text.find_last_of(' ');
    const auto type = text.size() > 17 ? text[17] : ' ';
    if (type == 'T' || type == 'D' || type == 'B' || type == 'W' || type == 'V') {
      auto name = text.substr(last + 1);
      name.erase(name.find_last_not_of("\n") + 1);
      // The linker's own markers of the image's sections are no exports of ours.
      if (name != "__bss_start" && name != "_edata" && name != "_end" && name != "_init" &&
          name != "_fini") {
        exported.push_back(name);
      }
    }
  }
  pclose(pipe);
  std::sort(exported.begin(), exported.end());
  EXPECT_EQ(exported, (std::vector<std::string>{"lumo_native_call_core_execute",
                                                "lumo_native_call_core_free_string",
                                                "lumo_native_call_core_version"}));
}

}  // namespace
