/*
 * Pins down the JSON that the protocol records are written to and read from, the shapes
 * parse_command refuses, and the exact text of responses and errors. The record tests turn a value
 * into JSON, check which keys appear, then read it back and compare it with the original. The
 * command and response tests work on raw text instead.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "protocol/command.h"
#include "protocol/native_call_core_error.h"
#include "protocol/records.h"
#include "protocol/response.h"

namespace {

using namespace lumo::call_core::protocol;
using nlohmann::json;

TEST(EventPayload, WritesOnlyTheKeysItFillsAndReadsBack) {
  NativeCallCoreEventPayload event;
  event.type = "trackMuted";
  // Set but empty differs from unset: the key is still written, with an empty string.
  event.participantIdentity = "";
  event.trackSid = "TR_1";
  event.isMuted = true;
  const json written = event;
  EXPECT_EQ(
      written,
      json::parse(
          R"({"type":"trackMuted","participantIdentity":"","trackSid":"TR_1","isMuted":true})"));
  EXPECT_EQ(written.get<NativeCallCoreEventPayload>(), event);

  // A null reads like an absent key, so the result equals a payload that holds the type alone.
  const auto with_nulls = json::parse(R"({"type":"disconnected","error":null,"reason":null})");
  EXPECT_EQ(with_nulls.get<NativeCallCoreEventPayload>(),
            NativeCallCoreEventPayload{"disconnected"});
}

TEST(ResultRecords, RoundTrip) {
  // The empty output list is still written as an array, while the unset output selection drops its
  // key.
  NativeCallCoreAudioDevicesPayload devices{{{"in-1", "Mic"}}, {}, "in-1", std::nullopt};
  const json written = devices;
  EXPECT_FALSE(written.contains("selectedOutputDeviceId"));
  EXPECT_TRUE(written.at("outputDevices").is_array());
  EXPECT_EQ(written.get<NativeCallCoreAudioDevicesPayload>(), devices);

  NativeCallCoreScreenShareSourcePayload source{"display-1", "display", "桌面", "1920 x 1080",
                                                std::nullopt};
  const json source_json = source;
  EXPECT_FALSE(source_json.contains("previewUrl"));
  EXPECT_EQ(source_json.get<NativeCallCoreScreenShareSourcePayload>(), source);

  // The numbers all differ, so one read back into a neighbouring field breaks the equality.
  NativeCallCoreCameraStageFrame frame{"u1", 1,   2,    3,     4,    5,     6,
                                       true, "U", true, false, true, false, true};
  EXPECT_EQ(json(frame).get<NativeCallCoreCameraStageFrame>(), frame);
}

TEST(CommandRecord, ReadsTextParamsAndRejectsOtherShapes) {
  const auto command = parse_command(R"({"id":"1","method":"join","params":{"a":"b"},"extra":5})");
  ASSERT_TRUE(command.has_value());
  EXPECT_EQ(command->params.at("a"), "b");
  EXPECT_TRUE(parse_command(R"({"id":"1","method":"leave","params":null})")->params.empty());

  // In order: no text, no JSON, JSON that is no object, a missing method, a numeric id, then
  // params holding a boolean, holding a number, and given as an array. A boolean or number in
  // params is refused, not turned into text.
  for (const char* bad : {"", "x", "[]", "null", R"({"id":"1"})", R"({"id":1,"method":"leave"})",
                          R"({"id":"1","method":"leave","params":{"enabled":true}})",
                          R"({"id":"1","method":"leave","params":{"n":1}})",
                          R"({"id":"1","method":"leave","params":[]})"}) {
    EXPECT_FALSE(parse_command(bad).has_value()) << bad;
  }
}

TEST(Response, SuccessHasResultAndFailureHasError) {
  // Compared as text, so the key order counts too: id, ok, then result or error.
  EXPECT_EQ(encode_response("7", empty_result()), R"({"id":"7","ok":true,"result":{}})");
  EXPECT_EQ(encode_response("7", std::unexpected(std::string("boom"))),
            R"({"id":"7","ok":false,"error":"boom"})");
  // A failure text that is not UTF-8 cannot be encoded: the fixed text answers instead.
  EXPECT_EQ(encode_response("7", std::unexpected(std::string("\xFF"))), kEncodeFailed);
}

TEST(FixedTexts, HaveTheirExactLengths) {
  // Sizes are in bytes; a rewording that changes the length fails here, one of equal length does
  // not.
  EXPECT_EQ(kCommandJsonRequired.size(), 62u);
  EXPECT_EQ(kInvalidCommandJson.size(), 58u);
  EXPECT_EQ(kEncodeFailed.size(), 75u);
}

TEST(LibraryError, Texts) {
  // invalid_params hands its text back unchanged, while unknown_method puts a prefix before the
  // name and keeps its case.
  EXPECT_EQ(NativeCallCoreError::invalid_params("enabled is required").text(),
            "enabled is required");
  EXPECT_EQ(NativeCallCoreError::unknown_method("Join").text(), "unknown native call method: Join");
}

}  // namespace
