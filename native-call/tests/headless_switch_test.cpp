/*
 * Checks an environment switch that silences change notifications. The first test reads the switch
 * directly for each spelling; the second runs a full mute, unmute and unpublish round per spelling
 * and compares observer counts, while the room's events must stay the same. Both walk the same
 * table and clear the variable after use, because the environment is shared by the whole process.
 */
#include <cstdlib>

#include "call_core_fixture.h"
#include "media/headless_switch.h"

namespace call_core_test {
namespace {

namespace testkit = lumo::call_core::testkit;
constexpr const char* kVariable = "LUMO_HEADLESS_NO_OBJECT_WILL_CHANGE";

// An absent value removes the variable, while an empty one sets it to empty text; the table has
// both and both mean off.
void set_switch(const std::optional<std::string>& value) {
  if (value) {
    setenv(kVariable, value->c_str(), 1);
  } else {
    unsetenv(kVariable);
  }
}

struct SwitchCase {
  std::optional<std::string> value;
  bool on;
};
const SwitchCase kCases[] = {
    {std::nullopt, false}, {"true", true},   {"TRUE", false}, {"1", false},
    {"true ", false},      {" true", false}, {"", false},
};

TEST(HeadlessSwitch, OnlyExactTrueTurnsItOn) {
  for (const auto& c : kCases) {
    // The variable changes between calls in one process, so the switch has to be read afresh each
    // time, not remembered.
    set_switch(c.value);
    EXPECT_EQ(lumo::call_core::media::headless_no_object_will_change(), c.on)
        << c.value.value_or("<unset>");
  }
  unsetenv(kVariable);
}

TEST_F(EngineTest, HeadlessSwitchStopsPublicationChangeNotificationsOnly) {
  int round = 0;
  for (const auto& c : kCases) {
    // A new room name per round keeps participants and log entries of earlier rounds out.
    const std::string room_name = "headless-" + std::to_string(++round);
    SimScenario room(room_name);
    room.add_participant("p", "P", {testkit::microphone("TR_M")});
    ASSERT_TRUE(join(room_name, "me").at("ok").get<bool>());
    drain();

    const auto remote = engine.current_room()->remote_participants().at("p");
    const auto publication = remote->publication("TR_M");
    int publication_notes = 0, participant_notes = 0, room_notes = 0;
    publication->change_notifier().add_observer([&] { ++publication_notes; });
    remote->change_notifier().add_observer([&] { ++participant_notes; });
    engine.current_room()->change_notifier().add_observer([&] { ++room_notes; });

    // Set only after the join and the observers are in place, so the counts cover just the three
    // changes below.
    set_switch(c.value);
    room.set_muted("p", "TR_M", true);
    room.set_muted("p", "TR_M", false);
    room.unpublish("p", "TR_M");  // a general change: its track goes
    const auto events = drain();
    unsetenv(kVariable);

    // The room callbacks and their records do not depend on the switch.
    EXPECT_EQ(types(events),
              (std::vector<std::string>{"trackMuted", "trackUnmuted", "trackUnsubscribed"}));
    const std::string label = c.value.value_or("<unset>");
    if (c.on) {
      EXPECT_EQ(publication_notes + participant_notes + room_notes, 0) << label;
    } else {
      // Mute, unmute and unpublish each notify the publication, making 3; the participant and the
      // room hear only of the unpublish.
      EXPECT_EQ(publication_notes, 3) << label;
      EXPECT_EQ(participant_notes, 1) << label;
      EXPECT_EQ(room_notes, 1) << label;
    }
    run("leave");
  }
}

}  // namespace
}  // namespace call_core_test
