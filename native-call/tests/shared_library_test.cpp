// Loads the built libLumoNativeCallCore.so with dlopen, as the executable does.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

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
